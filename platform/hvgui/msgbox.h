#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

enum MsgType { INFORMATION = 0, QUESTION = 1, WARNING = 2, CRITICAL = 3 };

// What a message box was asked to show; handed to the answer hook instead of showing a window.
struct MsgBoxRequest
{
  MsgType type = INFORMATION;
  QString text;
  QStringList buttons;
  int defaultIndex = 0;
};

// Answers message boxes without a modal loop (tests): the hook returns the number of the button "pressed",
// 1 for the first. An empty hook shows real message boxes again.
using MsgBoxAnswerHook = std::function<int(const MsgBoxRequest &)>;
void setMsgBoxAnswerHook(MsgBoxAnswerHook hook);

// The window title of every message box; the main window sets it to the application title.
void setMsgBoxTitle(const QString &title);
QString msgBoxTitle();

// A question with three buttons; defaultIndex counts from 0. Returns 1, 2 or 3 for the button pressed and 0 when
// the box is closed without one, which callers treat as the second button.
int MsgBox(const QString &text, const QString &button1, const QString &button2, const QString &button3,
           int defaultIndex = 0);

// A message of a type with a list of buttons (one "OK" when the list is empty); defaultIndex counts from 0.
// Returns the button's number, 1 for the first, and 0 when the box is closed without one.
int MsgBox(MsgType type, const QString &text, const QStringList &buttons = QStringList(), int defaultIndex = 0);
