#pragma once

#include "msgbox.h"

#include <QList>
#include <QStringList>

#include <functional>

// Answers the message boxes of its lifetime instead of showing them and keeps what they asked: each answer is
// the next of the list, then the first button. whileShown, when set, runs for each box before it is answered, as
// the user's doing while the box is open.
class RecordedMessages
{
public:
  RecordedMessages()
  {
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      requests.append(request);
      if (whileShown)
        whileShown(request);
      return answers.isEmpty() ? 1 : answers.takeFirst();
    });
  }
  ~RecordedMessages() { setMsgBoxAnswerHook({}); }
  RecordedMessages(const RecordedMessages &) = delete;
  RecordedMessages &operator=(const RecordedMessages &) = delete;

  QStringList texts() const
  {
    QStringList list;
    for (const MsgBoxRequest &request : requests)
      list << request.text;
    return list;
  }

  QList<MsgBoxRequest> requests;
  QList<int> answers;
  std::function<void(const MsgBoxRequest &)> whileShown;
};
