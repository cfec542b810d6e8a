// The drawing area of one document: shows the shapes and turns mouse and
// keyboard input into edits.
#pragma once

#include <QPointF>
#include <QWidget>

namespace shapes {

class ShapesDocument;

/// Paints a ShapesDocument; click selects (Shift adds), dragging moves the
/// selection as one step, a double click on the background adds a
/// rectangle, Delete deletes, Escape cancels a drag.
class Canvas : public QWidget {
    Q_OBJECT

public:
    explicit Canvas(ShapesDocument& ioDocument, QWidget* inParent = nullptr);

    ShapesDocument& document() const { return mDocument; }
    QSize sizeHint() const override { return { 640, 440 }; }

protected:
    void paintEvent(QPaintEvent* inEvent) override;
    void mousePressEvent(QMouseEvent* inEvent) override;
    void mouseMoveEvent(QMouseEvent* inEvent) override;
    void mouseReleaseEvent(QMouseEvent* inEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* inEvent) override;
    void keyPressEvent(QKeyEvent* inEvent) override;

private:
    ShapesDocument& mDocument;
    QPointF mLastPoint;
};

} // namespace shapes
