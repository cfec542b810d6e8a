// A wxWidgets program that uses the installed qelundo-wx: a history, its
// events and the localiser, without a display (wxInitializer, no windows).
#include <qelundo/wx/qelundowx.h>

#include <wx/init.h>

#include <cstdio>
#include <string>

namespace {

// Runs one Append step through the wx history, posting and then undoing it with a WxLocalizer
// installed, and reports the outcome in the exit code. wxWidgets has to start first, or the run
// ends early.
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

int main()
{
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::puts("qelundo-wx consumer: wxWidgets did not start");
        return 1;
    }
    qelundo::wx::WxLocalizer localizer;
    qelcore::config::Localizer::Install(&localizer);
    std::string text;
    int changes = 0;
    {
        qelundo::wx::History history;
        history.Bind(qelundo::wx::EVT_HISTORY_CHANGED,
            [&changes](qelundo::wx::HistoryEvent&) { ++changes; });
        history.Post(new Append(text));
        const bool ok = history.GetUndoText() == wxS("&Undo Typing") && history.IsModified();
        history.Undo();
        // The counter must read exactly 2, one change event for Post and one for Undo.
        if (!ok || !text.empty() || !history.IsClean() || changes != 2) {
            std::puts("qelundo-wx consumer: wrong result");
            return 1;
        }
    }
    // The inner block has already destroyed the history; the localiser is taken out while it still
    // exists, so no pointer to a dead local stays installed.
    qelcore::config::Localizer::Install(nullptr);
    std::puts("qelundo-wx consumer: ok");
    return 0;
}
