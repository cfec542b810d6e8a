// Everything of qelundo-wx: the history with its events and Edit menu, the
// history list control, the group of histories and the localiser that asks
// wxWidgets' translations.
#pragma once

#include <qelundo/wx/History.h>
#include <qelundo/wx/HistoryEvent.h>
#include <qelundo/wx/HistoryGroup.h>
#include <qelundo/wx/HistoryListCtrl.h>
#include <qelundo/wx/WxLocalizer.h>
