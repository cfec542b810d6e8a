// The shapes editor's main window: documents in tabs, one history each, one
// Edit menu through a HistoryGroup, a history dock, Save and Revert, an undo
// limit for new documents, a memory budget for every drawing's history with
// the undo memory in use (both under the history list, so that the status
// bar's messages have its whole width), and a German translation switch.
#pragma once

#include <qelundo/qt/HistoryGroup.h>
#include <qelundo/qt/LinkedHistories.h>
#include <qelundo/qt/QtLocalizer.h>

#include <QMainWindow>
#include <QTranslator>

QT_BEGIN_NAMESPACE
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QSpinBox;
class QTabWidget;
class QToolBar;
QT_END_NAMESPACE

namespace qelundo {
class MultiUndoer;
}

namespace qelundo::qt {
class HistoryView;
}

namespace shapes {

class Canvas;
class ShapesDocument;

/// The editor's main window.
class EditorWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit EditorWindow(QWidget* inParent = nullptr);
    ~EditorWindow() override;

    /// Opens a new, empty drawing in a new tab and makes it current.
    ShapesDocument& newDocument();
    /// Returns the drawing of the current tab, or null.
    ShapesDocument* currentDocument() const;
    Canvas* currentCanvas() const;
    ShapesDocument* documentAt(int inTab) const;

    qelundo::qt::HistoryGroup& group() { return mGroup; }
    QTabWidget* tabs() const { return mTabs; }
    qelundo::qt::HistoryView* historyView() const { return mHistoryView; }
    QAction* undoAction() const { return mUndo; }
    QAction* redoAction() const { return mRedo; }
    QAction* saveAction() const { return mSave; }
    QAction* revertAction() const { return mRevert; }
    QAction* germanAction() const { return mGerman; }
    QAction* moveToOtherAction() const { return mMoveToOther; }
    QSpinBox* limitBox() const { return mLimit; }
    /// The undo memory budget of every drawing, in MB (0: none).
    QSpinBox* budgetBox() const { return mBudget; }
    /// The memory in use under the history list: "Undo: 37 MB of 64 MB".
    QLabel* undoMemoryLabel() const { return mUndoMemory; }
    QAction* blurAction() const { return mBlur; }

    /// The steps that every drawing keeps whatever they cost.
    static constexpr int kMinimumSteps = 3;

    /// Switches the German translation on or off.
    void setGerman(bool inGerman);

protected:
    void changeEvent(QEvent* inEvent) override;

private:
    void makeActions();
    void makeMenus();
    void makeHistoryPanel();
    void retranslate();
    void updateTitle();
    void currentTabChanged();
    void save();
    void revert();
    void addShape(int inKind);
    void recolour();
    void moveToOtherDrawing();
    void explainBlockedUndo();
    ShapesDocument* documentOf(const qelundo::MultiUndoer* inUndoer) const;
    void applyBudget();
    void updateUndoMemory();

    qelundo::qt::QtLocalizer mLocalizer;
    qelundo::qt::HistoryGroup mGroup;
    qelundo::qt::LinkedHistories mLinks;
    QTranslator mLibraryGerman;
    QTranslator mEditorGerman;
    QTabWidget* mTabs;
    QDockWidget* mHistoryDock;
    qelundo::qt::HistoryView* mHistoryView;
    QMenu* mFileMenu = nullptr;
    QMenu* mEditMenu = nullptr;
    QMenu* mShapeMenu = nullptr;
    QMenu* mLanguageMenu = nullptr;
    QToolBar* mToolBar = nullptr;
    QLabel* mLimitLabel = nullptr;
    QSpinBox* mLimit = nullptr;
    QLabel* mBudgetLabel = nullptr;
    QSpinBox* mBudget = nullptr;
    QLabel* mUndoMemory = nullptr;
    QAction* mBlur = nullptr;
    QAction* mNew = nullptr;
    QAction* mSave = nullptr;
    QAction* mRevert = nullptr;
    QAction* mUndo = nullptr;
    QAction* mRedo = nullptr;
    QAction* mAddRectangle = nullptr;
    QAction* mAddEllipse = nullptr;
    QAction* mRecolour = nullptr;
    QAction* mDelete = nullptr;
    QAction* mMoveToOther = nullptr;
    QAction* mGerman = nullptr;
    QString mBlockedMessage; // the status bar's reason, while it shows
    int mDocumentsMade = 0;
    int mColourIndex = 0;
};

} // namespace shapes
