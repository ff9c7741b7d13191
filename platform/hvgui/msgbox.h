#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

enum MsgType
{
  INFORMATION = 0,
  QUESTION = 1,
  WARNING = 2,
  CRITICAL = 3
};

// What a message box was asked to show; handed to the answer hook instead of showing a window.
struct MsgBoxRequest
{
  MsgType type = INFORMATION;
  QString text;
  QStringList buttons;
  int defaultIndex = 0;
  // The button that Escape and the window's close button press, counted from 0.
  int escapeIndex = 0;
};

// Answers message boxes without a modal loop (tests): the hook returns the number of the button "pressed",
// 1 for the first. An empty hook shows real message boxes again.
using MsgBoxAnswerHook = std::function<int(const MsgBoxRequest &)>;
void setMsgBoxAnswerHook(MsgBoxAnswerHook hook);

// The window title of every message box; the main window sets it to the application title.
void setMsgBoxTitle(const QString &title);
QString msgBoxTitle();

// A question with three buttons, as Yes, No and Cancel; defaultIndex counts from 0. Returns 1, 2 or 3 for the
// button pressed; Escape and the window's close button press the third. A hook's 0 (closed without a choice)
// must be taken as the third, never as the second.
int MsgBox(const QString &text, const QString &button1, const QString &button2, const QString &button3,
           int defaultIndex = 0);

// A message of a type with a list of buttons (one "OK" when the list is empty); defaultIndex counts from 0.
// Returns the button's number, 1 for the first; Escape and the window's close button press the last button, which
// is the one that leaves things as they are ("Cancel", "No").
int MsgBox(MsgType type, const QString &text, const QStringList &buttons = QStringList(), int defaultIndex = 0);
