#include "ShapesDocument.h"

#include <qelundo/ActionGroup.h>

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>

namespace shapes {

namespace {

using qelcore::utility::UTF16String;

UTF16String ToUTF16(const QString& inText)
{
    const auto* units = reinterpret_cast<const unsigned short*>(inText.utf16());
    return UTF16String(units, units + inText.size());
}

// An editor step whose name is translated each time it is shown, so that the
// menus and the history list follow a change of language.
class EditorAction : public qelundo::Action {
public:
    EditorAction(ShapesDocument& ioDocument, const char* inName)
        : Action(true, false, UTF16String())
        , mDocument(ioDocument)
        , mName(inName)
    { }

    UTF16String GetActionString() const override
    {
        return ToUTF16(QCoreApplication::translate("Editor", mName));
    }

protected:
    ShapesDocument& mDocument;

private:
    const char* mName;
};

// Puts a selection back when the history undoes or redoes a step.
class SelectionRestorer : public qelundo::StateRestorer {
public:
    SelectionRestorer(ShapesDocument& ioDocument, QList<int> inSelection)
        : mDocument(ioDocument)
        , mSelection(std::move(inSelection))
    { }
    void Restore() override { mDocument.setSelection(mSelection); }

private:
    ShapesDocument& mDocument;
    QList<int> mSelection;
};

class AddShape : public EditorAction {
public:
    AddShape(ShapesDocument& ioDocument, const Shape& inShape)
        : EditorAction(ioDocument,
            inShape.kind == Shape::Rectangle ? QT_TRANSLATE_NOOP("Editor", "Add Rectangle")
                                             : QT_TRANSLATE_NOOP("Editor", "Add Ellipse"))
        , mShape(inShape)
    { }

protected:
    void RedoSelf() override
    {
        mDocument.insertShape(static_cast<int>(mDocument.shapes().size()), mShape);
    }
    void UndoSelf() override { mDocument.removeShape(mShape.id); }

private:
    Shape mShape;
};

class DeleteShapes : public EditorAction {
public:
    DeleteShapes(ShapesDocument& ioDocument, QList<int> inIds,
        const char* inName = QT_TRANSLATE_NOOP("Editor", "Delete"))
        : EditorAction(ioDocument, inName)
        , mIds(std::move(inIds))
    { }

protected:
    void RedoSelf() override
    {
        mRemoved.clear();
        for (const int id : mIds) {
            const Shape shape = *mDocument.find(id);
            mRemoved.append({ mDocument.removeShape(id), shape });
        }
    }
    void UndoSelf() override
    {
        for (auto removed = mRemoved.crbegin(); removed != mRemoved.crend(); ++removed)
            mDocument.insertShape(removed->first, removed->second);
    }

private:
    QList<int> mIds;
    QList<std::pair<int, Shape>> mRemoved;
};

// Shapes that arrive from another drawing, put on top.
class InsertShapes : public EditorAction {
public:
    InsertShapes(ShapesDocument& ioDocument, QVector<Shape> inShapes)
        : EditorAction(ioDocument, QT_TRANSLATE_NOOP("Editor", "Move from Other Drawing"))
        , mShapes(std::move(inShapes))
    { }

protected:
    void RedoSelf() override
    {
        for (const Shape& shape : mShapes)
            mDocument.insertShape(static_cast<int>(mDocument.shapes().size()), shape);
    }
    void UndoSelf() override
    {
        for (auto shape = mShapes.crbegin(); shape != mShapes.crend(); ++shape)
            mDocument.removeShape(shape->id);
    }

private:
    QVector<Shape> mShapes;
};

class Recolour : public EditorAction {
public:
    Recolour(ShapesDocument& ioDocument, QList<int> inIds, const QColor& inColor)
        : EditorAction(ioDocument, QT_TRANSLATE_NOOP("Editor", "Recolour"))
        , mIds(std::move(inIds))
        , mColor(inColor)
    {
        for (const int id : mIds)
            mOld.append(mDocument.find(id)->color);
    }

protected:
    void RedoSelf() override
    {
        for (const int id : mIds)
            mDocument.setColor(id, mColor);
    }
    void UndoSelf() override
    {
        for (qsizetype i = 0; i < mIds.size(); ++i)
            mDocument.setColor(mIds[i], mOld[i]);
    }

private:
    QList<int> mIds;
    QColor mColor;
    QList<QColor> mOld;
};

class MoveShapes : public EditorAction {
public:
    MoveShapes(ShapesDocument& ioDocument, QList<int> inIds, const QPointF& inDelta)
        : EditorAction(ioDocument, QT_TRANSLATE_NOOP("Editor", "Move"))
        , mIds(std::move(inIds))
        , mDelta(inDelta)
    { }

protected:
    void RedoSelf() override { mDocument.moveShapes(mIds, mDelta); }
    void UndoSelf() override { mDocument.moveShapes(mIds, -mDelta); }

private:
    QList<int> mIds;
    QPointF mDelta;
};

// Blurs the drawing into the pixel layer. It keeps the layer it replaced
// (a real buffer of the drawing's size) and computes the blur again on redo,
// so it costs what it keeps.
class Blur : public EditorAction {
public:
    explicit Blur(ShapesDocument& ioDocument)
        : EditorAction(ioDocument, QT_TRANSLATE_NOOP("Editor", "Blur"))
    { }

    std::uint64_t bytes() const { return static_cast<std::uint64_t>(mKept.sizeInBytes()); }

protected:
    void RedoSelf() override
    {
        mKept = mDocument.pixels();
        mDocument.setPixels(mDocument.blurredDrawing());
    }
    void UndoSelf() override { mDocument.setPixels(mKept); }

private:
    QImage mKept;
};

// The cost of a step for the history's memory budget: a blur keeps its
// pixels; every other step about the size of the step itself.
std::uint64_t CostOf(const qelundo::Action& inAction)
{
    if (const auto* blur = dynamic_cast<const Blur*>(&inAction))
        return blur->bytes();
    return 256;
}

const QSize kLayerSize(640, 440);

} // namespace

ShapesDocument::ShapesDocument(const QString& inName, std::int32_t inMaxLevels, QObject* inParent)
    : QObject(inParent)
    , mName(inName)
    , mHistory(inMaxLevels)
    , mPixels(kLayerSize, QImage::Format_ARGB32_Premultiplied)
    // An empty name: each step shows its first nudge's name, translated.
    , mNudges(mHistory.undoer(), UTF16String(), kNudgePause, [this] { return mClock(); })
{
    mPixels.fill(Qt::transparent);
    mHistory.budgetedUndoer().SetCostFunction(&CostOf);
}

ShapesDocument::~ShapesDocument()
{
    // A drag still open is taken back while the shapes are there (a group
    // left alone would commit itself into a history that is going away).
    if (mDrag) {
        try {
            mDrag->Cancel();
        } catch (...) {
            // The document goes anyway.
        }
    }
}

const Shape* ShapesDocument::find(int inId) const
{
    const auto found = std::find_if(mShapes.begin(), mShapes.end(),
        [inId](const Shape& inShape) { return inShape.id == inId; });
    return found == mShapes.end() ? nullptr : &*found;
}

int ShapesDocument::shapeAt(const QPointF& inPoint) const
{
    for (auto shape = mShapes.crbegin(); shape != mShapes.crend(); ++shape)
        if (shape->rect.contains(inPoint))
            return shape->id;
    return 0;
}

void ShapesDocument::setSelection(const QList<int>& inIds)
{
    QList<int> present;
    for (const int id : inIds)
        if (find(id))
            present.append(id);
    // Qt 6.4's QList<int>::operator== hands a null pointer to memcmp for two
    // empty lists, which UBSan reports; std::equal does not.
    if (std::equal(present.cbegin(), present.cend(), mSelection.cbegin(), mSelection.cend()))
        return;
    mSelection = present;
    mNudges.Close(); // nudges of another selection are a step of their own
    Q_EMIT changed();
}

void ShapesDocument::post(qelundo::ActionPtr inAction)
{
    inAction->SetBeforeRestorer(new SelectionRestorer(*this, mSelection));
    mHistory.post(inAction);
    inAction->SetAfterRestorer(new SelectionRestorer(*this, mSelection));
}

void ShapesDocument::addShape(Shape::Kind inKind, const QRectF& inRect, const QColor& inColor)
{
    const Shape shape { mNextId++, inKind, inRect, inColor };
    post(new AddShape(*this, shape));
    setSelection({ shape.id });
    // The step's after state is the new shape selected.
    if (qelundo::ActionPtr added = mHistory.undoer().CouldUndoAction())
        added->SetAfterRestorer(new SelectionRestorer(*this, mSelection));
}

void ShapesDocument::deleteSelection()
{
    if (mSelection.isEmpty())
        return;
    post(new DeleteShapes(*this, mSelection));
}

void ShapesDocument::recolourSelection(const QColor& inColor)
{
    if (mSelection.isEmpty())
        return;
    post(new Recolour(*this, mSelection, inColor));
}

void ShapesDocument::moveSelection(const QPointF& inDelta)
{
    if (mSelection.isEmpty())
        return;
    post(new MoveShapes(*this, mSelection, inDelta));
}

void ShapesDocument::nudgeSelection(const QPointF& inDelta)
{
    if (mSelection.isEmpty())
        return;
    qelundo::ActionPtr move(new MoveShapes(*this, mSelection, inDelta));
    move->SetBeforeRestorer(new SelectionRestorer(*this, mSelection));
    move->SetAfterRestorer(new SelectionRestorer(*this, mSelection));
    mNudges.Post(move);
}

// The shapes get new ids in the target, whose ids are its own.
void ShapesDocument::moveSelectionTo(ShapesDocument& ioTarget)
{
    if (mSelection.isEmpty() || &ioTarget == this)
        return;
    QVector<Shape> moved;
    QList<int> arrived;
    for (const int id : mSelection) {
        Shape shape = *find(id);
        shape.id = ioTarget.mNextId++;
        moved.append(shape);
        arrived.append(shape.id);
    }
    qelundo::ActionPtr out(
        new DeleteShapes(*this, mSelection, QT_TRANSLATE_NOOP("Editor", "Move to Other Drawing")));
    out->SetBeforeRestorer(new SelectionRestorer(*this, mSelection));
    out->SetAfterRestorer(new SelectionRestorer(*this, {}));
    qelundo::ActionPtr in(new InsertShapes(ioTarget, moved));
    in->SetBeforeRestorer(new SelectionRestorer(ioTarget, ioTarget.mSelection));
    in->SetAfterRestorer(new SelectionRestorer(ioTarget, arrived));
    qelundo::LinkedStep::Post({ { mHistory.undoer(), out }, { ioTarget.mHistory.undoer(), in } });
}

void ShapesDocument::blur()
{
    post(new Blur(*this));
}

void ShapesDocument::beginDrag()
{
    // An empty name: the step shows its first move's name, translated.
    mDrag = std::make_unique<qelundo::ActionGroup>(mHistory.undoer(), UTF16String());
}

void ShapesDocument::dragBy(const QPointF& inDelta)
{
    if (!mDrag || mSelection.isEmpty())
        return;
    qelundo::ActionPtr move(new MoveShapes(*this, mSelection, inDelta));
    move->SetBeforeRestorer(new SelectionRestorer(*this, mSelection));
    move->SetAfterRestorer(new SelectionRestorer(*this, mSelection));
    mDrag->Add(move);
}

void ShapesDocument::endDrag(bool inCommit)
{
    if (!mDrag)
        return;
    std::unique_ptr<qelundo::ActionGroup> drag = std::move(mDrag);
    if (inCommit)
        drag->Commit();
    else
        drag->Cancel();
}

void ShapesDocument::insertShape(int inIndex, const Shape& inShape)
{
    mShapes.insert(std::clamp<qsizetype>(inIndex, 0, mShapes.size()), inShape);
    Q_EMIT changed();
}

int ShapesDocument::removeShape(int inId)
{
    const auto found = std::find_if(mShapes.begin(), mShapes.end(),
        [inId](const Shape& inShape) { return inShape.id == inId; });
    if (found == mShapes.end())
        return -1;
    const int index = static_cast<int>(found - mShapes.begin());
    mShapes.erase(found);
    mSelection.removeAll(inId);
    Q_EMIT changed();
    return index;
}

void ShapesDocument::moveShapes(const QList<int>& inIds, const QPointF& inDelta)
{
    for (Shape& shape : mShapes)
        if (inIds.contains(shape.id))
            shape.rect.translate(inDelta);
    Q_EMIT changed();
}

void ShapesDocument::setPixels(const QImage& inPixels)
{
    mPixels = inPixels;
    Q_EMIT changed();
}

// Drawn at a sixth of the size and scaled back smoothly: a soft copy of the
// drawing, in a buffer of its own.
QImage ShapesDocument::blurredDrawing() const
{
    QImage drawing = mPixels.copy();
    {
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Shape& shape : mShapes) {
            painter.setBrush(shape.color);
            painter.setPen(Qt::NoPen);
            if (shape.kind == Shape::Rectangle)
                painter.drawRoundedRect(shape.rect.adjusted(-8, -8, 8, 8), 10, 10);
            else
                painter.drawEllipse(shape.rect.adjusted(-8, -8, 8, 8));
        }
    }
    return drawing.scaled(drawing.size() / 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(drawing.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void ShapesDocument::setColor(int inId, const QColor& inColor)
{
    for (Shape& shape : mShapes)
        if (shape.id == inId)
            shape.color = inColor;
    Q_EMIT changed();
}

} // namespace shapes
