// The cost of a post, an undo+redo and a jump with a history list attached:
// qelundo-qt's History with its HistoryView, against Qt's QUndoStack with a
// QUndoView, both shown on the offscreen platform, at L = 100 and 10,000
// kept entries. Each operation is timed once without and once with the
// event loop run after it (Qt's view lays itself out again there after the
// model reset that every change of QUndoStack sends). The bare qelundo
// MultiUndoer, the History without a model, and the History with its model
// but no view show what the History and the model each add (each column is
// the median of its own runs; subtract them for what a layer adds).
//
// Then the long histories: the first paint of a view of a 100,000-step
// history (made, shown and painted), and the switch of a group (and of the
// view following it) from a short history to that one, against QUndoView of
// a QUndoStack and QUndoGroup::setActiveStack.
//
//   qelundo-qt-benchmark [repetitions]
#include "Increment.h"

#include <qelundo/qelundo.h>
#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryGroup.h>
#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/HistoryView.h>

#include <QApplication>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>
#include <QUndoView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Named, as the history list shows it.
struct Increment : qelundo::bench::Increment {
    explicit Increment(int& ioValue)
        : qelundo::bench::Increment(ioValue, qelcore::utility::UTF8ToUTF16("Increment"))
    { }
};

class QtIncrement : public QUndoCommand {
public:
    explicit QtIncrement(int& ioValue)
        : QUndoCommand(QStringLiteral("Increment"))
        , mValue(ioValue)
    { }
    void redo() override { ++mValue; }
    void undo() override { --mValue; }

private:
    int& mValue;
};

// One implementation, filled with L entries; the three operations.
struct Subject {
    virtual ~Subject() = default;
    virtual void post() = 0;
    virtual void undoRedo() = 0;
    virtual void jump(bool inBack) = 0;
    int value = 0;
};

struct Bare : Subject {
    explicit Bare(int inLevels)
        : history(inLevels + 1)
        , levels(inLevels)
    {
        for (int i = 0; i < inLevels; ++i)
            history.PostAction(new Increment(value));
    }
    void post() override { history.PostAction(new Increment(value)); }
    void undoRedo() override
    {
        history.Undo();
        history.Redo();
    }
    void jump(bool inBack) override { history.GotoLevel(inBack ? levels : 0); }
    qelundo::MultiUndoer history;
    int levels;
};

// The qelundo-qt History, with whatever a subclass attaches to it; the
// subclass fills it once its own members are built, so that they see every
// post as they would in an application.
struct WithHistory : Subject {
    explicit WithHistory(int inLevels)
        : history(inLevels + 1)
        , levels(inLevels)
    { }
    void fill()
    {
        for (int i = 0; i < levels; ++i)
            post();
    }
    void post() override { history.post(new Increment(value)); }
    void undoRedo() override
    {
        history.undo();
        history.redo();
    }
    void jump(bool inBack) override { history.setLevel(inBack ? levels : 0); }
    qelundo::qt::History history;
    int levels;
};

struct HistoryOnly : WithHistory {
    explicit HistoryOnly(int inLevels)
        : WithHistory(inLevels)
    {
        fill();
    }
};

struct WithModel : WithHistory {
    explicit WithModel(int inLevels)
        : WithHistory(inLevels)
        , model(&history)
    {
        fill();
    }
    qelundo::qt::HistoryModel model;
};

struct WithView : WithHistory {
    explicit WithView(int inLevels)
        : WithHistory(inLevels)
        , view(&history)
    {
        fill();
        view.resize(300, 400);
        view.show();
        QApplication::processEvents();
    }
    qelundo::qt::HistoryView view;
};

struct QtWithView : Subject {
    explicit QtWithView(int inLevels)
        : view(&stack)
        , levels(inLevels)
    {
        stack.setUndoLimit(inLevels);
        for (int i = 0; i < inLevels; ++i)
            stack.push(new QtIncrement(value));
        view.resize(300, 400);
        view.show();
        QApplication::processEvents();
    }
    void post() override { stack.push(new QtIncrement(value)); }
    void undoRedo() override
    {
        stack.undo();
        stack.redo();
    }
    void jump(bool inBack) override { stack.setIndex(inBack ? 0 : levels); }
    QUndoStack stack;
    QUndoView view;
    int levels;
};

using Clock = std::chrono::steady_clock;

// Nanoseconds per operation over `inCount` operations.
double Time(Subject& ioSubject, const std::string& inWorkload, bool inEventLoop, int inCount)
{
    const auto start = Clock::now();
    for (int i = 0; i < inCount; ++i) {
        if (inWorkload == "post")
            ioSubject.post();
        else if (inWorkload == "undo+redo")
            ioSubject.undoRedo();
        else
            ioSubject.jump(i % 2 == 0);
        if (inEventLoop)
            QApplication::processEvents();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / inCount;
}

double MillisecondsSince(Clock::time_point inStart)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - inStart).count();
}

// Shows `ioView` and runs the event loop until it has painted.
void ShowAndPaint(QWidget& ioView)
{
    ioView.resize(300, 400);
    ioView.show();
    QApplication::processEvents();
    ioView.repaint();
}

constexpr int kLongHistory = 100000;

// Milliseconds from a new view of a filled history to its first paint.
double FirstPaint(bool inQt)
{
    int value = 0;
    if (inQt) {
        QUndoStack stack;
        for (int i = 0; i < kLongHistory; ++i)
            stack.push(new QtIncrement(value));
        const auto start = Clock::now();
        QUndoView view(&stack);
        ShowAndPaint(view);
        return MillisecondsSince(start);
    }
    qelundo::qt::History history;
    for (int i = 0; i < kLongHistory; ++i)
        history.post(new Increment(value));
    const auto start = Clock::now();
    qelundo::qt::HistoryView view(&history);
    ShowAndPaint(view);
    return MillisecondsSince(start);
}

// Milliseconds for a group's switch from a short history to a long one, with
// a view that follows the group, until the view has painted.
double GroupSwitch(bool inQt)
{
    int value = 0;
    if (inQt) {
        QUndoGroup group;
        QUndoStack shortStack(&group);
        QUndoStack longStack(&group);
        shortStack.push(new QtIncrement(value));
        for (int i = 0; i < kLongHistory; ++i)
            longStack.push(new QtIncrement(value));
        group.setActiveStack(&shortStack);
        QUndoView view(&group);
        ShowAndPaint(view);
        const auto start = Clock::now();
        group.setActiveStack(&longStack);
        QApplication::processEvents();
        view.repaint();
        return MillisecondsSince(start);
    }
    qelundo::qt::HistoryGroup group;
    qelundo::qt::History shortHistory;
    qelundo::qt::History longHistory;
    shortHistory.post(new Increment(value));
    for (int i = 0; i < kLongHistory; ++i)
        longHistory.post(new Increment(value));
    group.addHistory(&longHistory);
    group.setActiveHistory(&shortHistory);
    qelundo::qt::HistoryView view(&group);
    ShowAndPaint(view);
    const auto start = Clock::now();
    group.setActiveHistory(&longHistory);
    QApplication::processEvents();
    view.repaint();
    return MillisecondsSince(start);
}

double Median(std::vector<double> inValues)
{
    std::sort(inValues.begin(), inValues.end());
    return inValues.empty() ? 0 : inValues[inValues.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<std::string> workloads = { "post", "undo+redo", "jump" };
    const std::vector<int> sizes = { 100, 10000 };
    const std::vector<std::string> names = { "bare", "history", "model", "qelundo", "Qt" };
    const auto make = [](const std::string& inName, int inLevels) -> std::unique_ptr<Subject> {
        if (inName == "bare")
            return std::make_unique<Bare>(inLevels);
        if (inName == "history")
            return std::make_unique<HistoryOnly>(inLevels);
        if (inName == "model")
            return std::make_unique<WithModel>(inLevels);
        if (inName == "qelundo")
            return std::make_unique<WithView>(inLevels);
        return std::make_unique<QtWithView>(inLevels);
    };

    // samples[workload/L/loop][implementation], interleaved in random order.
    std::map<std::string, std::map<std::string, std::vector<double>>> samples;
    std::mt19937 random(12345);
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (int levels : sizes) {
            std::vector<std::string> order = names;
            std::shuffle(order.begin(), order.end(), random);
            for (const std::string& name : order) {
                const std::unique_ptr<Subject> subject = make(name, levels);
                for (const std::string& workload : workloads) {
                    for (bool loop : { false, true }) {
                        const int count
                            = (levels > 1000 ? 100 : 1000) / (workload == "jump" ? 5 : 1);
                        const std::string key = workload + " | " + std::to_string(levels) + " | "
                            + (loop ? "yes" : "no");
                        samples[key][name].push_back(Time(*subject, workload, loop, count));
                    }
                }
            }
            std::fputc('.', stderr);
        }
    }
    std::fputc('\n', stderr);

    std::printf("| workload | L | event loop | MultiUndoer ns/op | History ns/op | History + "
                "model ns/op | History + view ns/op | Qt + QUndoView ns/op | qelundo/Qt |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (const std::string& workload : workloads)
        for (int levels : sizes)
            for (const char* loop : { "no", "yes" }) {
                const std::string key = workload + " | " + std::to_string(levels) + " | " + loop;
                const double bare = Median(samples[key]["bare"]);
                const double history = Median(samples[key]["history"]);
                const double model = Median(samples[key]["model"]);
                const double ours = Median(samples[key]["qelundo"]);
                const double qt = Median(samples[key]["Qt"]);
                std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.3f |\n", key.c_str(), bare,
                    history, model, ours, qt, qt > 0 ? ours / qt : 0.0);
            }

    std::map<std::string, std::vector<double>> longSamples;
    for (int repetition = 0; repetition < std::max(3, repetitions / 2); ++repetition) {
        for (bool qt : { false, true }) {
            longSamples[std::string("first paint") + (qt ? " Qt" : "")].push_back(FirstPaint(qt));
            longSamples[std::string("group switch") + (qt ? " Qt" : "")].push_back(GroupSwitch(qt));
        }
        std::fputc('.', stderr);
    }
    std::fputc('\n', stderr);
    std::printf("\n| long history (100,000 steps) | qelundo ms | Qt ms | qelundo/Qt |\n");
    std::printf("|---|---:|---:|---:|\n");
    for (const char* row : { "first paint", "group switch" }) {
        const double ours = Median(longSamples[row]);
        const double qt = Median(longSamples[std::string(row) + " Qt"]);
        std::printf(
            "| %s of a view | %.1f | %.1f | %.2f |\n", row, ours, qt, qt > 0 ? ours / qt : 0.0);
    }
    return 0;
}
