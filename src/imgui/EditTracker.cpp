/*
 * Turns ImGui's per-frame item queries into begin, end and instant edit events, and brings
 * keyboard focus back to a widget. Observe looks at the item submitted last. After it reports a
 * begin, Begin stores the value from before the edit in mPending, and Observe moves it out again
 * when it reports the end. A FocusRestorer writes into a shared FocusRequest, which the next
 * Observe with the same id consumes.
 */
#include <qelundo/imgui/EditTracker.h>

#include <imgui_internal.h>

#include <algorithm>

namespace qelundo::imgui {

namespace {

// A request is served in the frame it was made in or in the next one: an
// undo from a shortcut comes before the widgets are drawn, one from a menu
// after them.
bool IsRecent(const FocusRequest& inRequest, int inFrame)
{
    // A request made in frame 10 still passes in frame 11 (11 - 10 = 1) and fails in frame 12.
    return inRequest.id != 0 && inFrame - inRequest.frame <= 1;
}

// Abandoned: not seen active in this frame or the one before, so ImGui has
// dropped the widget's activation (it was not drawn).
bool IsAbandoned(int inLastFrame, int inFrame)
{
    return inFrame - inLastFrame > 1;
}

} // namespace

FocusRestorer::FocusRestorer(std::weak_ptr<FocusRequest> inRequest, ImGuiID inId) noexcept
    : mRequest(std::move(inRequest))
    , mId(inId)
{ }

void FocusRestorer::Restore()
{
    // The request is held weakly, so a restorer that outlives its tracker finds nothing to write
    // to.
    const std::shared_ptr<FocusRequest> request = mRequest.lock();
    if (!request || ImGui::GetCurrentContext() == nullptr)
        return;
    request->id = mId;
    request->frame = ImGui::GetFrameCount();
}

EditTracker::EditTracker()
    : mFocus(std::make_shared<FocusRequest>())
{ }

EditTracker::~EditTracker() = default;

StateRestorerPtr EditTracker::MakeFocusRestorer(ImGuiID inId) const
{
    return StateRestorerPtr(new FocusRestorer(mFocus, inId));
}

// The request is reset in place, not replaced, so that restorers already handed out still write to
// the one Observe reads.
void EditTracker::Clear() noexcept
{
    mPending.clear();
    *mFocus = FocusRequest();
}

qelcore::utility::UTF16String EditTracker::StepName(std::string_view inName)
{
    return qelcore::utility::UTF8ToUTF16(inName);
}

EditTracker::Seen EditTracker::Observe(bool inChanged)
{
    Seen seen;
    seen.id = ImGui::GetItemID();
    const int frame = ImGui::GetFrameCount();
    FocusIfRequested(seen.id, frame);
    if (seen.id == 0)
        return seen;
    const auto pending = std::find_if(mPending.begin(), mPending.end(),
        [&](const Pending& inPending) { return inPending.id == seen.id; });
    // A new activation drops an entry left under the same id: its value belongs to an earlier
    // edit.
    if (ImGui::IsItemActivated()) {
        if (pending != mPending.end())
            mPending.erase(pending);
        seen.kind = Seen::kBegin;
        return seen;
    }
    if (pending != mPending.end()) {
        if (IsAbandoned(pending->lastFrame, frame)) {
            mPending.erase(pending);
        } else if (ImGui::IsItemActive()) {
            pending->lastFrame = frame;
        } else {
            seen.kind = Seen::kEnd;
            // Moved out before the erase destroys the entry.
            seen.before = std::move(pending->before);
            mPending.erase(pending);
        }
        return seen;
    }
    // With no pending edit and the item not active, the change began and ended in this frame.
    if (inChanged && !ImGui::IsItemActive())
        seen.kind = Seen::kInstant;
    return seen;
}

void EditTracker::Begin(ImGuiID inId, std::any inBefore)
{
    const int frame = ImGui::GetFrameCount();
    // A widget that vanished in mid-edit may not reach Observe again, so stale entries are swept
    // whenever an edit begins.
    mPending.erase(
        std::remove_if(mPending.begin(), mPending.end(),
            [frame](const Pending& inPending) { return IsAbandoned(inPending.lastFrame, frame); }),
        mPending.end());
    mPending.push_back(Pending { inId, frame, std::move(inBefore) });
}

void EditTracker::FocusIfRequested(ImGuiID inId, int inFrame)
{
    if (mFocus->id == 0)
        return;
    if (!IsRecent(*mFocus, inFrame)) {
        *mFocus = FocusRequest();
        return;
    }
    // Another item leaves the request standing; the matching one clears it first, so that it moves
    // the focus once.
    if (mFocus->id != inId)
        return;
    *mFocus = FocusRequest();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(inId, window);
    ImGui::GetCurrentContext()->NavDisableHighlight = false;
    ImGui::ScrollToItem();
}

} // namespace qelundo::imgui
