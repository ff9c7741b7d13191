#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Presses the key where the window system sends it: to the focus widget of the active window, or to the window.
inline void pressKey(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
  QWidget *focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : window, key, modifiers);
}
