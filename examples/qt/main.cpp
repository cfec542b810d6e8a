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
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

// A short session as a user would have it: shapes added, two of them dragged
// together, one recoloured, the drawing saved, more edits, one undone; a
// second drawing in another tab; then back to the first.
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
    first.addShape(Shape::Ellipse, QRectF(420, 230, 150, 90), QColor(0x9b, 0x72, 0xcf));
    first.addShape(Shape::Rectangle, QRectF(120, 300, 90, 60), QColor(0xe0, 0x7a, 0x5f));
    ioWindow.undoAction()->trigger();
    first.setSelection({ first.shapes()[3].id });

    shapes::ShapesDocument& second = ioWindow.newDocument();
    second.addShape(Shape::Ellipse, QRectF(100, 100, 200, 120), QColor(0x3d, 0x85, 0xc6));
    ioWindow.tabs()->setCurrentIndex(0);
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
    if (!window.grab().save(screenshot, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(screenshot));
        return 1;
    }
    const qelundo::qt::History& history = window.currentDocument()->history();
    std::printf("wrote %s: %d steps, level %d, %s\n", qPrintable(screenshot), history.count(),
        history.level(), history.isClean() ? "saved" : "modified");
    return 0;
}
