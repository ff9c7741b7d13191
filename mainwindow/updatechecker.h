#pragma once

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the maker's update page whether a newer release exists. The page answers with two lines of text: the
// release date of the latest version as "MM/dd/yyyy" and the address of the page that describes it, which is
// taken only as an https page on the host asked. The query starts on construction and ends with done(), also
// when it fails.
class UpdateChecker : public QObject
{
  Q_OBJECT

public:
  // Answers a query instead of the network (tests): fills the page's answer and returns false when the query
  // is to fail.
  using AnswerHook = std::function<bool(const QUrl &query, QByteArray &answer)>;
  static void setAnswerHook(AnswerHook hook);

  explicit UpdateChecker(const QUrl &query);
  ~UpdateChecker() override;

  // Both are empty until a successful query found them in the answer.
  QDate getLatestVersionDate() const { return m_latestVersionDate; }
  QUrl getUpdateUrl() const { return m_updateUrl; }

signals:
  // failed is true when the page could not be read.
  void done(bool failed);

private slots:
  void onReplyFinished();

private:
  void takeAnswer(const QByteArray &answer);

  QNetworkAccessManager *m_network = nullptr;
  QNetworkReply *m_reply = nullptr;
  QString m_host;
  QDate m_latestVersionDate;
  QUrl m_updateUrl;
};
