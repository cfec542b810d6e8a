// ValueEditAction: the step of one widget's edit, from the value before to
// the value after.
//
// UndoTools::Edit posts one when an edit ends; a host may post its own too:
//
//     tools.Post(qelundo::ActionPtr(new qelundo::imgui::ValueEditAction<float, SetSize>(
//         qelcore::utility::UTF8ToUTF16("Resize"), 1.0f, 2.0f, SetSize{document, id})));
//
// The value after is in effect when the step is made (the widget wrote it),
// so the step starts done: posting it calls no Apply.
#pragma once

#include <qelcore/UTF16String.h>
#include <qelundo/Action.h>

#include <utility>

namespace qelundo::imgui {

/// A done, undoable step that puts `Apply(before)` on undo and
/// `Apply(after)` on redo.
template <class T, class Apply>
class ValueEditAction : public Action {
public:
    /// Constructs the done step `inName` from `inBefore` to `inAfter`.
    /// Throws: what copying T or moving Apply throws; std::bad_alloc.
    ValueEditAction(
        const qelcore::utility::UTF16String& inName, T inBefore, T inAfter, Apply inApply)
        : Action(true, true, inName)
        , mBefore(std::move(inBefore))
        , mAfter(std::move(inAfter))
        , mApply(std::move(inApply))
    { }

    /// Returns the value before the edit.
    const T& GetBefore() const noexcept { return mBefore; }
    /// Returns the value after the edit.
    const T& GetAfter() const noexcept { return mAfter; }

protected:
    /// Calls Apply with the value after. Throws: what Apply throws.
    void RedoSelf() override { mApply(std::as_const(mAfter)); }
    /// Calls Apply with the value before. Throws: what Apply throws.
    void UndoSelf() override { mApply(std::as_const(mBefore)); }

private:
    T mBefore;
    T mAfter;
    Apply mApply;
};

} // namespace qelundo::imgui
