/*
 * Both MsgBox overloads fill a MsgBoxRequest and pass it to showMessage, which gives it to the
 * installed hook or else builds a QMessageBox and blocks in exec until it closes. The hook and the
 * title live in function-local statics that are read anew for each box and have no lock. Results
 * count from 1, while the default and escape indexes count from 0.
 */
#include "msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace
{
MsgBoxAnswerHook &answerHook()
{
  static MsgBoxAnswerHook hook;
  return hook;
}

QString &storedTitle()
{
  static QString title;
  return title;
}

QMessageBox::Icon iconOf(MsgType type)
{
  switch (type) {
  case QUESTION:
    return QMessageBox::Question;
  case WARNING:
    return QMessageBox::Warning;
  case CRITICAL:
    return QMessageBox::Critical;
  default:
    return QMessageBox::Information;
  }
}

// The escape button rejects; in a question of three the second says no; the others accept.
QMessageBox::ButtonRole roleOf(const MsgBoxRequest &request, int index)
{
  // A lone button is its own escape button (index 0), so the size test is what keeps it an
  // accepting one.
  if (index == request.escapeIndex && request.buttons.size() > 1)
    return QMessageBox::RejectRole;
  if (request.type == QUESTION && request.buttons.size() == 3 && index == 1)
    return QMessageBox::NoRole;
  return QMessageBox::AcceptRole;
}

int showMessage(const MsgBoxRequest &request)
{
  if (answerHook())
    return answerHook()(request);

  QMessageBox box(iconOf(request.type), msgBoxTitle(), request.text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  QList<QAbstractButton *> buttons;
  for (int i = 0; i < request.buttons.size(); ++i)
    buttons.append(box.addButton(request.buttons.at(i), roleOf(request, i)));
  // An index outside the list, such as -1, leaves the choice of default button to QMessageBox.
  if (request.defaultIndex >= 0 && request.defaultIndex < buttons.size())
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons.at(request.defaultIndex)));
  if (request.escapeIndex >= 0 && request.escapeIndex < buttons.size())
    box.setEscapeButton(buttons.at(request.escapeIndex));
  box.exec();
  // The number follows the order of the request, not the order on screen, which Qt arranges by
  // role. The second button gives 1 + 1 = 2; a clicked button not in the list gives -1 + 1 = 0.
  return int(buttons.indexOf(box.clickedButton())) + 1;
}
} // namespace

void setMsgBoxAnswerHook(MsgBoxAnswerHook hook)
{
  answerHook() = std::move(hook);
}

void setMsgBoxTitle(const QString &title)
{
  storedTitle() = title;
}

QString msgBoxTitle()
{
  return storedTitle().isEmpty() ? QApplication::applicationDisplayName() : storedTitle();
}

int MsgBox(const QString &text, const QString &button1, const QString &button2, const QString &button3,
           int defaultIndex)
{
  MsgBoxRequest request;
  request.type = QUESTION;
  request.text = text;
  request.buttons = QStringList{button1, button2, button3};
  request.defaultIndex = defaultIndex;
  request.escapeIndex = 2;
  return showMessage(request);
}

int MsgBox(MsgType type, const QString &text, const QStringList &buttons, int defaultIndex)
{
  MsgBoxRequest request;
  request.type = type;
  request.text = text;
  request.buttons = buttons.isEmpty() ? QStringList{QApplication::translate("MsgBox", "OK")} : buttons;
  request.defaultIndex = defaultIndex;
  // Counted from request.buttons after "OK" has been put in, so an empty argument gives 1 - 1 = 0,
  // not -1.
  request.escapeIndex = int(request.buttons.size()) - 1;
  return showMessage(request);
}
