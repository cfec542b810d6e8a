// Everything of qelundo-qt: the Qt-aware history, its list model and view,
// the group of histories and the localiser that asks Qt's translations.
#pragma once

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryGroup.h>
#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/HistoryView.h>
#include <qelundo/qt/LinkedHistories.h>
#include <qelundo/qt/QtLocalizer.h>
#include <qelundo/qt/QtStrings.h>
