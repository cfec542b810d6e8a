// QString beside the library's UTF-16 strings: names for actions, and
// MakeAction with a QString name, so that Qt code writes tr("Typing")
// wherever the library takes a name.
//
//     history.post(qelundo::qt::MakeAction(tr("Rename"),
//         [&] { item->setText(newName); }, [&] { item->setText(oldName); }));
//     class Nudge : public qelundo::Action {
//         Nudge() : Action(true, false, qelundo::qt::ToUTF16(tr("Move"))) { } ...
#pragma once

#include <qelcore/UTF16String.h>
#include <qelundo/FunctionAction.h>

#include <QString>

#include <utility>

namespace qelundo::qt {

/// Returns `inText` as a QString (both are UTF-16: the code units are
/// copied). Throws: std::bad_alloc.
inline QString ToQString(const qelcore::utility::UTF16String& inText)
{
    return QString(
        reinterpret_cast<const QChar*>(inText.data()), static_cast<qsizetype>(inText.size()));
}

/// Returns `inText` as the library's UTF-16 string, for Action's
/// constructor and every other name the library takes. Throws:
/// std::bad_alloc.
inline qelcore::utility::UTF16String ToUTF16(const QString& inText)
{
    const auto* units = reinterpret_cast<const unsigned short*>(inText.utf16());
    return qelcore::utility::UTF16String(units, units + inText.size());
}

/// qelundo::MakeAction with a QString name: a fresh, undoable action from a
/// do and an undo callable, optionally a viability callable.
/// Throws: std::bad_alloc; what copying the callables throws.
template <class DoFn, class UndoFn, class ViableFn = AlwaysViable>
ActionPtr MakeAction(
    const QString& inName, DoFn&& inDo, UndoFn&& inUndo, ViableFn&& inViable = ViableFn())
{
    using Made = FunctionAction<std::decay_t<DoFn>, std::decay_t<UndoFn>, std::decay_t<ViableFn>>;
    return ActionPtr(new Made(ToUTF16(inName), std::forward<DoFn>(inDo),
        std::forward<UndoFn>(inUndo), std::forward<ViableFn>(inViable)));
}

} // namespace qelundo::qt
