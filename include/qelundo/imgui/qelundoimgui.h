// Everything of qelundo-imgui: the history with its change counter, the
// tools (menu items, shortcuts, history panel, widget edits as steps) and
// the edit tracker behind them.
#pragma once

#include <qelundo/imgui/EditTracker.h>
#include <qelundo/imgui/History.h>
#include <qelundo/imgui/Outcome.h>
#include <qelundo/imgui/UndoTools.h>
#include <qelundo/imgui/ValueEditAction.h>
