// The shapes editor's document: coloured rectangles and ellipses, a
// selection, and the History that every change goes through.
#pragma once

#include <qelundo/qelundo.h>
#include <qelundo/qt/History.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <chrono>
#include <memory>
#include <utility>

namespace qelundo {
class ActionGroup;
}

namespace shapes {

/// One shape of a drawing.
struct Shape {
    enum Kind { Rectangle, Ellipse };
    int id = 0;
    Kind kind = Rectangle;
    QRectF rect;
    QColor color;
};

/// A drawing: its shapes (bottom first), its selection and its history.
class ShapesDocument : public QObject {
    Q_OBJECT

public:
    /// Makes an empty drawing called `inName` whose history keeps
    /// `inMaxLevels` - 1 steps.
    ShapesDocument(const QString& inName, std::int32_t inMaxLevels, QObject* inParent = nullptr);
    ~ShapesDocument() override;

    QString name() const { return mName; }
    qelundo::qt::History& history() { return mHistory; }
    const QVector<Shape>& shapes() const { return mShapes; }
    const Shape* find(int inId) const;
    QList<int> selection() const { return mSelection; }
    /// The pixel layer under the shapes, as large as the drawing.
    const QImage& pixels() const { return mPixels; }
    /// Returns the id of the topmost shape at `inPoint`, or 0.
    int shapeAt(const QPointF& inPoint) const;

    /// Selects `inIds` (not an undoable step).
    void setSelection(const QList<int>& inIds);

    // User edits: each posts one step.
    void addShape(Shape::Kind inKind, const QRectF& inRect, const QColor& inColor);
    void deleteSelection();
    void recolourSelection(const QColor& inColor);
    /// Moves the selection by `inDelta` as one step.
    void moveSelection(const QPointF& inDelta);
    /// Moves the selection by `inDelta` as part of a run of nudges (the arrow
    /// keys): the run is one "Move" step, ended by a pause of more than
    /// kNudgePause, another change, an undo, a save or a new selection.
    void nudgeSelection(const QPointF& inDelta);
    /// Moves the selection into `ioTarget` (on top, selected there) as one
    /// linked step: a row in each drawing's history, undone and redone
    /// together from either drawing.
    void moveSelectionTo(ShapesDocument& ioTarget);
    /// The longest pause between two nudges of one step.
    static constexpr std::chrono::milliseconds kNudgePause { 1000 };
    /// Replaces the clock that measures the pauses between nudges (tests).
    void setClock(qelundo::Coalescer::Clock inClock) { mClock = std::move(inClock); }
    /// Blurs the drawing into the pixel layer as one step, which keeps the
    /// layer's pixels from before: a heavy step, priced at what it keeps.
    void blur();

    /// Starts a drag of the selection; the moves until endDrag() are one step.
    void beginDrag();
    /// Moves the dragged shapes by `inDelta` now.
    void dragBy(const QPointF& inDelta);
    /// Ends the drag: posts its one step (`inCommit`) or takes it back.
    void endDrag(bool inCommit);
    bool dragging() const { return static_cast<bool>(mDrag); }

    // The raw changes that the actions make; they post nothing.
    void insertShape(int inIndex, const Shape& inShape);
    int removeShape(int inId);
    void moveShapes(const QList<int>& inIds, const QPointF& inDelta);
    void setColor(int inId, const QColor& inColor);
    void setPixels(const QImage& inPixels);
    /// Returns the drawing (layer and shapes) blurred, as a new layer.
    QImage blurredDrawing() const;

Q_SIGNALS:
    /// Sent after every change of the shapes or the selection.
    void changed();

private:
    void post(qelundo::ActionPtr inAction);

    QString mName;
    qelundo::qt::History mHistory;
    QVector<Shape> mShapes;
    QList<int> mSelection;
    QImage mPixels;
    int mNextId = 1;
    std::unique_ptr<qelundo::ActionGroup> mDrag;
    qelundo::Coalescer::Clock mClock = [] { return std::chrono::steady_clock::now(); };
    qelundo::Coalescer mNudges;
};

} // namespace shapes
