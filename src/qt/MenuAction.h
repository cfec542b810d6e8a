// The undo or redo menu action of a History or a HistoryGroup: both offer
// the same slots and signals under the same names.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QObject>

namespace qelundo::qt::detail {

// A new QAction, owned by `inParent`, that triggers `ioSource`'s undo (or
// redo) and follows its text and enabled state; it is disabled once
// `ioSource` is destroyed.
template <class Source>
QAction* MakeMenuAction(Source& ioSource, QObject* inParent, bool inUndo)
{
    const QString text = inUndo ? ioSource.undoText() : ioSource.redoText();
    // Not counted for branches: the clean-up after a constructor that throws; Qt
    // does not recover from failed allocations.
    auto* action = new QAction(text, inParent); // GCOVR_EXCL_BR_LINE
    action->setEnabled(inUndo ? ioSource.canUndo() : ioSource.canRedo());
    action->setShortcuts(inUndo ? QKeySequence::Undo : QKeySequence::Redo);
    Source* source = &ioSource;
    // The action reads the source's state instead of the signal's argument:
    // a slot that changes the source while a signal is being delivered
    // makes later receivers of that signal see an outdated argument.
    if (inUndo) {
        QObject::connect(action, &QAction::triggered, source, &Source::undo);
        QObject::connect(source, &Source::undoTextChanged, action,
            [action, source] { action->setText(source->undoText()); });
        QObject::connect(source, &Source::canUndoChanged, action,
            [action, source] { action->setEnabled(source->canUndo()); });
    } else {
        QObject::connect(action, &QAction::triggered, source, &Source::redo);
        QObject::connect(source, &Source::redoTextChanged, action,
            [action, source] { action->setText(source->redoText()); });
        QObject::connect(source, &Source::canRedoChanged, action,
            [action, source] { action->setEnabled(source->canRedo()); });
    }
    QObject::connect(source, &QObject::destroyed, action, [action] { action->setEnabled(false); });
    return action;
}

} // namespace qelundo::qt::detail
