// What the Qt tests share: the appending document of the layers' tests,
// QString in GoogleTest's messages, a window shown and active, and a click on
// a menu bar's item.
#pragma once

#include "support/AppendAction.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

/// Shows a QString as text in GoogleTest's messages.
inline void PrintTo(const QString& inText, std::ostream* ioStream)
{
    *ioStream << '"' << inText.toStdString() << '"';
}

namespace qelundo::qt::test {

using qelundo::test::Append;
using qelundo::test::Faults;

inline QString Q(const char* inText)
{
    return QString::fromUtf8(inText);
}

/// Shows `ioWindow` at `inSize` and waits until it is exposed and active, as
/// a user's window is before the first click.
inline void showActive(QWidget& ioWindow, QSize inSize)
{
    ioWindow.resize(inSize);
    ioWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ioWindow));
    ioWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ioWindow));
}

/// Opens the menu of `ioWindow`'s menu bar that holds `inItem` and clicks the
/// item, as a user does.
inline void clickMenuItem(QMainWindow& ioWindow, QAction* inItem)
{
    QMenu* menu = nullptr;
    for (QAction* entry : ioWindow.menuBar()->actions())
        if (entry->menu() && entry->menu()->actions().contains(inItem))
            menu = entry->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(ioWindow.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(inItem).center());
}

} // namespace qelundo::qt::test
