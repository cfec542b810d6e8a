// FunctionAction: an action made from callables, for hosts that would rather
// not write a class per change.
//
//     int count = 0;
//     history.PostAction(qelundo::MakeAction("Increment",
//         [&] { ++count; },          // do and redo
//         [&] { --count; }));        // undo
//
//     history.PostAction(qelundo::MakeAction("Edit Note",
//         [&] { note.Apply(); }, [&] { note.Revert(); },
//         [&] { return note.IsOpen(); }));   // viability: false once the note is closed
//
// It is an ordinary Action: undoable, fresh until it is first done, with the
// same flags, texts, restorers and failure rules as a derived class.
#pragma once

#include <qelcore/UTF16String.h>
#include <qelundo/Action.h>

#include <string_view>
#include <type_traits>
#include <utility>

namespace qelundo {

/// The viability of an action that never goes stale.
struct AlwaysViable {
    /// Returns true.
    bool operator()() const noexcept { return true; }
};

/// An undoable action whose change is `DoFn` (called by RedoSelf), taken
/// back by `UndoFn` (called by UndoSelf), and which stays viable while
/// `ViableFn` returns true. Each callable takes no argument; whatever it
/// throws passes on as it would from a derived class's code.
template <class DoFn, class UndoFn, class ViableFn = AlwaysViable>
class FunctionAction : public Action {
public:
    /// Constructs a fresh, undoable action named `inName`.
    /// Throws: what copying or moving the callables throws; std::bad_alloc.
    FunctionAction(const qelcore::utility::UTF16String& inName, DoFn inDo, UndoFn inUndo,
        ViableFn inViable = ViableFn())
        : Action(true, false, inName)
        , mDo(std::move(inDo))
        , mUndo(std::move(inUndo))
        , mViable(std::move(inViable))
    { }

protected:
    /// Returns what the viability callable returns.
    bool DoStillViable() const override { return static_cast<bool>(mViable()); }
    /// Calls the do callable.
    void RedoSelf() override { mDo(); }
    /// Calls the undo callable.
    void UndoSelf() override { mUndo(); }

private:
    DoFn mDo;
    UndoFn mUndo;
    ViableFn mViable;
};

/// Makes a fresh, undoable action named `inName` (UTF-8) from a do and an
/// undo callable, optionally with a viability callable returning bool.
/// Throws: std::bad_alloc; what copying the callables throws.
template <class DoFn, class UndoFn, class ViableFn = AlwaysViable>
ActionPtr MakeAction(
    std::string_view inName, DoFn&& inDo, UndoFn&& inUndo, ViableFn&& inViable = ViableFn())
{
    using Made = FunctionAction<std::decay_t<DoFn>, std::decay_t<UndoFn>, std::decay_t<ViableFn>>;
    return ActionPtr(new Made(qelcore::utility::UTF8ToUTF16(inName), std::forward<DoFn>(inDo),
        std::forward<UndoFn>(inUndo), std::forward<ViableFn>(inViable)));
}

} // namespace qelundo
