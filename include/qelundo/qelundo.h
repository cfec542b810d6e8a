// Everything a host uses of qelundo: actions, restorers, composites, the
// history and its observer, and the qelcore services they rely on.
#pragma once

#include <qelcore/qelcore.h>
#include <qelundo/Action.h>
#include <qelundo/ActionGroup.h>
#include <qelundo/BudgetedUndoer.h>
#include <qelundo/ClearUndoStackAction.h>
#include <qelundo/Coalescer.h>
#include <qelundo/CoalescingAction.h>
#include <qelundo/FunctionAction.h>
#include <qelundo/LinkedStep.h>
#include <qelundo/MultiAction.h>
#include <qelundo/MultiUndoer.h>
#include <qelundo/MultiUndoerHooks.h>
#include <qelundo/NonCriticalActionFailure.h>
#include <qelundo/StateRestorer.h>
