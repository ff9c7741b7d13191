#include "msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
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

int showMessage(const MsgBoxRequest &request)
{
  if (answerHook())
    return answerHook()(request);

  QMessageBox box(iconOf(request.type), msgBoxTitle(), request.text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  QList<QAbstractButton *> buttons;
  for (const QString &text : request.buttons)
    buttons.append(box.addButton(text, QMessageBox::AcceptRole));
  if (request.defaultIndex >= 0 && request.defaultIndex < buttons.size())
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons.at(request.defaultIndex)));
  box.exec();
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
  return showMessage(request);
}

int MsgBox(MsgType type, const QString &text, const QStringList &buttons, int defaultIndex)
{
  MsgBoxRequest request;
  request.type = type;
  request.text = text;
  request.buttons = buttons.isEmpty() ? QStringList{QApplication::translate("MsgBox", "OK")} : buttons;
  request.defaultIndex = defaultIndex;
  return showMessage(request);
}
