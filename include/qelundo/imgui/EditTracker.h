// EditTracker: follows ImGui widgets from activation to deactivation and
// makes each finished edit one ValueEditAction.
//
// A slider or a drag changes its value in every frame of the drag; ImGui
// tells when the widget became active and when it stopped. The tracker
// keeps the value that a widget had when it became active, per widget (two
// widgets may overlap by a frame when the focus moves from one to the
// other), and gives the step when the widget stops with another value.
// UndoTools::Edit is its usual face.
//
// A widget that disappears while it is active (its window closed, its
// object removed) ends its edit without a step: ImGui drops the activation,
// and the tracker forgets the edit the next frame that a tracked widget is
// drawn.
//
// Focus: the steps' restorers ask the tracker to give the edited widget the
// keyboard (navigation) focus and scroll it into view; that happens when the
// widget is drawn within a frame after the undo or redo, and is forgotten
// otherwise. The restorers hold the tracker weakly.
#pragma once

#include <qelundo/Action.h>
#include <qelundo/StateRestorer.h>
#include <qelundo/imgui/ValueEditAction.h>

#include <imgui.h>

#include <any>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace qelundo::imgui {

/// Where the focus goes back to after an undo or a redo.
struct FocusRequest {
    ImGuiID id = 0; ///< The widget's ImGui id; 0: none.
    int frame = 0; ///< The ImGui frame in which the request was made.
};

/// A restorer that gives an ImGui widget the focus again.
class FocusRestorer : public StateRestorer {
public:
    /// Makes a restorer for widget `inId`, telling `inRequest` when it runs.
    FocusRestorer(std::weak_ptr<FocusRequest> inRequest, ImGuiID inId) noexcept;
    /// Asks for the focus on the widget (nothing when the tracker is gone).
    void Restore() override;
    /// Returns the widget's id.
    ImGuiID GetId() const noexcept { return mId; }

private:
    std::weak_ptr<FocusRequest> mRequest;
    ImGuiID mId;
};

/// Tracks the edits of ImGui widgets.
class EditTracker {
public:
    /// Makes a tracker with no edit in progress.
    EditTracker();
    EditTracker(const EditTracker&) = delete;
    EditTracker& operator=(const EditTracker&) = delete;
    ~EditTracker();

    /// Follows the widget drawn last (ImGui's last item), given the value
    /// `inBefore` it had before it was drawn in this frame, its value
    /// `inCurrent` now, and whether it reported a change. Returns the step
    /// when an edit ended with a value other than the one it began with, or
    /// when the widget changed the value without being active; otherwise an
    /// empty pointer. The step's restorers focus the widget.
    /// Throws: what copying or comparing T, or moving Apply, throws;
    /// std::bad_alloc.
    template <class T, class Apply>
    ActionPtr Track(
        std::string_view inStepName, T inBefore, const T& inCurrent, Apply inApply, bool inChanged)
    {
        Seen seen = Observe(inChanged);
        switch (seen.kind) {
        case Seen::kBegin:
            Begin(seen.id, std::any(std::move(inBefore)));
            return ActionPtr();
        case Seen::kEnd:
            if (const T* started = std::any_cast<T>(&seen.before);
                started && !(*started == inCurrent))
                return MakeStep(inStepName, *started, inCurrent, std::move(inApply), seen.id);
            return ActionPtr();
        case Seen::kInstant:
            if (!(inBefore == inCurrent))
                return MakeStep(
                    inStepName, std::move(inBefore), inCurrent, std::move(inApply), seen.id);
            return ActionPtr();
        case Seen::kNothing:
            break;
        }
        return ActionPtr();
    }

    /// Makes a restorer that focuses the widget `inId` (from
    /// ImGui::GetItemID or ImGui::GetID), for a host's own steps.
    /// Throws: std::bad_alloc.
    StateRestorerPtr MakeFocusRestorer(ImGuiID inId) const;

    /// Returns the number of edits in progress.
    std::size_t GetPendingCount() const noexcept { return mPending.size(); }
    /// Forgets every edit in progress (nothing is posted).
    void Clear() noexcept;

private:
    struct Seen {
        enum Kind { kNothing, kBegin, kEnd, kInstant } kind = kNothing;
        ImGuiID id = 0;
        std::any before;
    };
    struct Pending {
        ImGuiID id = 0;
        int lastFrame = 0;
        std::any before;
    };

    Seen Observe(bool inChanged);
    void Begin(ImGuiID inId, std::any inBefore);
    void FocusIfRequested(ImGuiID inId, int inFrame);
    static qelcore::utility::UTF16String StepName(std::string_view inName);

    template <class T, class Apply>
    ActionPtr MakeStep(std::string_view inStepName, T inBefore, const T& inAfter, Apply inApply,
        ImGuiID inId) const
    {
        ActionPtr step(new ValueEditAction<T, Apply>(
            StepName(inStepName), std::move(inBefore), inAfter, std::move(inApply)));
        const StateRestorerPtr focus = MakeFocusRestorer(inId);
        step->SetBeforeRestorer(focus);
        step->SetAfterRestorer(focus);
        return step;
    }

    std::vector<Pending> mPending;
    std::shared_ptr<FocusRequest> mFocus;
};

} // namespace qelundo::imgui
