// A Qt application that uses the installed qelundo-qt: a history, its undo
// action, its list model and view.
#include <qelundo/qt/qelundoqt.h>

#include <QAction>
#include <QApplication>

#include <cstdio>
#include <string>

namespace {

// Posts one Append step to a Qt history, triggers the undo action made from that history, and
// turns the checks into the exit code. The view is attached before the step is posted, so its
// model has to pick up the change.
class Append : public qelundo::Action {
public:
    explicit Append(std::string& ioText)
        : Action(true, false, qelcore::utility::UTF8ToUTF16("Typing"))
        , mText(ioText)
    { }

protected:
    void RedoSelf() override { mText += 'x'; }
    void UndoSelf() override { mText.pop_back(); }

private:
    std::string& mText;
};

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is built, which reads it to choose its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::string text;
    qelundo::qt::History history;
    qelundo::qt::HistoryView view(&history);
    QAction* undo = history.createUndoAction(&application);
    history.post(new Append(text));
    const bool ok = undo->text() == QStringLiteral("&Undo Typing") && view.model()->rowCount() == 2;
    undo->trigger();
    if (!ok || !text.empty() || !history.isClean()) {
        std::puts("qelundo-qt consumer: wrong result");
        return 1;
    }
    std::puts("qelundo-qt consumer: ok");
    return 0;
}
