#include "updatechecker.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace
{
UpdateChecker::AnswerHook &answerHook()
{
  static UpdateChecker::AnswerHook hook;
  return hook;
}

// The page is two short lines; anything much longer is not its answer.
const qint64 maximumAnswerSize = 4096;
}

void UpdateChecker::setAnswerHook(AnswerHook hook)
{
  answerHook() = std::move(hook);
}

UpdateChecker::UpdateChecker(const QUrl &query) : m_host(query.host())
{
  if (answerHook()) {
    QByteArray answer;
    const bool answered = answerHook()(query, answer);
    // The caller connects to done() after construction: the answer arrives from the event loop, as a real one.
    QTimer::singleShot(0, this, [this, answered, answer] {
      if (answered)
        takeAnswer(answer);
      emit done(!answered);
    });
    return;
  }
  m_network = new QNetworkAccessManager(this);
  QNetworkRequest request(query);
  request.setTransferTimeout(30000);
  m_reply = m_network->get(request);
  connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::onReplyFinished);
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::onReplyFinished()
{
  const bool failed = m_reply->error() != QNetworkReply::NoError;
  if (!failed)
    takeAnswer(m_reply->read(maximumAnswerSize));
  m_reply->deleteLater();
  m_reply = nullptr;
  emit done(failed);
}

void UpdateChecker::takeAnswer(const QByteArray &answer)
{
  const QList<QByteArray> lines = answer.split('\n');
  if (lines.size() < 2)
    return;
  m_latestVersionDate = QDate::fromString(QString::fromUtf8(lines.at(0).trimmed()), QStringLiteral("MM/dd/yyyy"));
  const QUrl page(QString::fromUtf8(lines.at(1).trimmed()), QUrl::StrictMode);
  // Only a secure page of the update host is opened for the user: the answer must not send them elsewhere.
  if (page.isValid() && page.scheme() == QLatin1String("https") && !m_host.isEmpty() &&
      page.host().compare(m_host, Qt::CaseInsensitive) == 0)
    m_updateUrl = page;
}
