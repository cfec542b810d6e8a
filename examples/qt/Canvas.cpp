/*
 * Paints a document's shapes over a grid and the document's pixel image, and turns mouse and key
 * events into calls on that document. The canvas keeps no copy of the shapes: an edit goes to the
 * document, whose changed signal schedules the repaint. A drag runs from press through moves to
 * release, and mLastPoint holds the pointer's last position so that each move passes on only the
 * difference.
 */
#include "Canvas.h"

#include "ShapesDocument.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace shapes {

Canvas::Canvas(ShapesDocument& ioDocument, QWidget* inParent)
    : QWidget(inParent)
    , mDocument(ioDocument)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xfb, 0xfb, 0xf8));
    setPalette(background);
    // update() only schedules a paint, so several changes in a row can share one repaint.
    connect(&mDocument, &ShapesDocument::changed, this, qOverload<>(&QWidget::update));
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xe4, 0xe4, 0xde), 1));
    for (int x = 0; x < width(); x += 20)
        painter.drawLine(x, 0, x, height());
    for (int y = 0; y < height(); y += 20)
        painter.drawLine(0, y, width(), y);

    painter.drawImage(0, 0, mDocument.pixels());

    const QList<int> selection = mDocument.selection();
    // Shapes are painted in list order, so a later one covers an earlier one, its selection frame
    // included.
    for (const Shape& shape : mDocument.shapes()) {
        painter.setBrush(shape.color);
        painter.setPen(QPen(shape.color.darker(150), 1.5));
        if (shape.kind == Shape::Rectangle)
            painter.drawRoundedRect(shape.rect, 4, 4);
        else
            painter.drawEllipse(shape.rect);
        if (selection.contains(shape.id)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 2, Qt::DashLine));
            painter.drawRect(shape.rect.adjusted(-4, -4, 4, 4));
        }
    }
}

void Canvas::mousePressEvent(QMouseEvent* inEvent)
{
    if (inEvent->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const int hit = mDocument.shapeAt(inEvent->position());
    QList<int> selection = mDocument.selection();
    if (inEvent->modifiers() & Qt::ShiftModifier) {
        // A hit of 0 means no shape. removeOne returns true when the shape was selected, so
        // Shift+click toggles it; on the background it changes nothing.
        if (hit && !selection.removeOne(hit))
            selection.append(hit);
    } else if (!hit) {
        selection.clear();
    } else if (!selection.contains(hit)) {
        // A shape that is already selected skips this, so pressing on it keeps the whole selection
        // and drags it together.
        selection = { hit };
    }
    mDocument.setSelection(selection);
    // A Shift+click that has just deselected the shape starts no drag.
    if (hit && mDocument.selection().contains(hit)) {
        mLastPoint = inEvent->position();
        mDocument.beginDrag();
    }
}

void Canvas::mouseMoveEvent(QMouseEvent* inEvent)
{
    if (!mDocument.dragging())
        return;
    const QPointF delta = inEvent->position() - mLastPoint;
    mLastPoint = inEvent->position();
    if (!delta.isNull())
        mDocument.dragBy(delta);
}

void Canvas::mouseReleaseEvent(QMouseEvent* inEvent)
{
    if (inEvent->button() == Qt::LeftButton && mDocument.dragging()) {
        // The release counts as a last move: if the last move was at x = 100 and the button goes
        // up at 103, the missing 3 are still applied before the drag ends.
        mouseMoveEvent(inEvent);
        mDocument.endDrag(true);
    }
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* inEvent)
{
    if (inEvent->button() == Qt::LeftButton && !mDocument.shapeAt(inEvent->position())) {
        // Centres the rectangle on the pointer: a double click at (200, 100) puts its corner at
        // (160, 70).
        const QRectF rect(inEvent->position() - QPointF(40, 30), QSizeF(80, 60));
        mDocument.addShape(Shape::Rectangle, rect, QColor(0x8f, 0xbc, 0x8f));
    }
}

void Canvas::keyPressEvent(QKeyEvent* inEvent)
{
    switch (inEvent->key()) {
    case Qt::Key_Escape:
        mDocument.endDrag(false);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const qreal step = (inEvent->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        const qreal dx = inEvent->key() == Qt::Key_Left ? -step
            : inEvent->key() == Qt::Key_Right           ? step
                                                        : 0;
        const qreal dy = inEvent->key() == Qt::Key_Up ? -step
            : inEvent->key() == Qt::Key_Down          ? step
                                                      : 0;
        mDocument.nudgeSelection({ dx, dy });
        break;
    }
    default:
        // The base class ignores keys it does not use, which lets the parent widgets have them.
        QWidget::keyPressEvent(inEvent);
    }
}

} // namespace shapes
