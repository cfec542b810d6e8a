// The shapes editor: qelundo's Qt integration in a real window.
//
//   qelundo-qt-editor                      the editor, on the desktop
//   qelundo-qt-editor --screenshot FILE    a scripted session rendered
//                                          offscreen, written as a PNG
//   qelundo-qt-editor --german ...         starts in German
#include "Canvas.h"
#include "EditorWindow.h"
#include "ShapesDocument.h"

#include <qelundo/qt/History.h>

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

// A short session as a user would have it: shapes added, two of them dragged
// together, one recoloured, the drawing saved, blurred twice (heavy steps:
// the history dock shows their memory), one more added; a second
// drawing in another tab, a shape moved there from the first, and a further
// edit there; then back to the first for an edit that is undone.
void RunScript(shapes::EditorWindow& ioWindow)
{
    using shapes::Shape;
    shapes::ShapesDocument& first = *ioWindow.currentDocument();
    first.addShape(Shape::Rectangle, QRectF(40, 50, 140, 90), QColor(0xe0, 0x7a, 0x5f));
    first.addShape(Shape::Ellipse, QRectF(230, 70, 110, 110), QColor(0x3d, 0x85, 0xc6));
    first.addShape(Shape::Rectangle, QRectF(400, 60, 120, 70), QColor(0xf2, 0xcc, 0x8f));
    const QList<int> ids = { first.shapes()[0].id, first.shapes()[1].id };
    first.setSelection(ids);
    first.beginDrag();
    for (int i = 0; i < 10; ++i)
        first.dragBy(QPointF(6, 14));
    first.endDrag(true);
    first.recolourSelection(QColor(0x81, 0xb2, 0x9a));
    ioWindow.saveAction()->trigger();
    ioWindow.blurAction()->trigger();
    ioWindow.blurAction()->trigger();
    first.addShape(Shape::Ellipse, QRectF(420, 230, 150, 90), QColor(0x9b, 0x72, 0xcf));

    shapes::ShapesDocument& second = ioWindow.newDocument();
    second.addShape(Shape::Ellipse, QRectF(100, 100, 200, 120), QColor(0x3d, 0x85, 0xc6));

    // The selected ellipse moves to the second drawing: one linked step,
    // listed in both histories. Once the second drawing has changed again,
    // the first one cannot undo the move, and says why.
    ioWindow.tabs()->setCurrentIndex(0);
    ioWindow.moveToOtherAction()->trigger();
    ioWindow.tabs()->setCurrentIndex(1);
    second.addShape(Shape::Rectangle, QRectF(380, 60, 100, 80), QColor(0xf2, 0xcc, 0x8f));
    ioWindow.tabs()->setCurrentIndex(0);
    first.addShape(Shape::Rectangle, QRectF(120, 300, 90, 60), QColor(0xe0, 0x7a, 0x5f));
    ioWindow.undoAction()->trigger();
}

// The window showing each drawing in turn, the first drawing's on top.
QPixmap GrabBothDrawings(shapes::EditorWindow& ioWindow)
{
    QList<QPixmap> grabs;
    for (const int tab : { 1, 0 }) {
        ioWindow.tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        grabs.prepend(ioWindow.grab());
    }
    QPixmap both(grabs[0].width(), grabs[0].height() + grabs[1].height());
    both.setDevicePixelRatio(grabs[0].devicePixelRatio());
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, grabs[0]);
    painter.drawPixmap(0, grabs[0].height() / grabs[0].devicePixelRatio(), grabs[1]);
    return both;
}

} // namespace

int main(int argc, char** argv)
{
    QString screenshot;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--screenshot") == 0)
            screenshot = QString::fromLocal8Bit(argv[i + 1]);
    if (!screenshot.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qelundo shapes"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A shapes editor on qelundo's Qt integration"));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("screenshot"),
        QStringLiteral("Runs a scripted session offscreen and writes the window as a PNG."),
        QStringLiteral("file") });
    parser.addOption({ QStringLiteral("german"), QStringLiteral("Starts in German.") });
    parser.process(application);

    shapes::EditorWindow window;
    if (parser.isSet(QStringLiteral("german")))
        window.setGerman(true);
    if (screenshot.isEmpty()) {
        window.show();
        return application.exec();
    }

    RunScript(window);
    window.resize(1000, 600);
    window.show();
    QApplication::processEvents();
    if (!GrabBothDrawings(window).save(screenshot, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(screenshot));
        return 1;
    }
    const qelundo::qt::History& history = window.currentDocument()->history();
    std::printf("wrote %s: %d steps, level %d, %s, %s\n", qPrintable(screenshot), history.count(),
        history.level(), history.isClean() ? "saved" : "modified",
        qPrintable(window.undoMemoryLabel()->text()));
    return 0;
}
