/*
 * Drives the main window's update check without a network: one hook answers the query, another
 * answers the message box. runQuery() puts both in place, starts the checker and hands back the
 * notices, while m_queries keeps the addresses asked. The host comes from the settings, and the
 * date of the last release noticed from a file in a temporary folder; init() clears both before it
 * builds the window. The tables cover which hosts are asked, which answers give a notice and what
 * date is stored afterwards.
 */
#include "mainwindow.h"
#include "msgbox.h"
#include "programfolders.h"
#include "tapp.h"
#include "toolhandle.h"
#include "ttool.h"
#include "updatechecker.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Takes the pages the program hands to the system's browser.
class PageRecorder : public QObject
{
  Q_OBJECT

public:
  QList<QUrl> opened;

public slots:
  void open(const QUrl &url) { opened << url; }
};

class TestUpdateNotice : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void noHostMeansNoQuery();
  void hostIsAHostOnly_data();
  void hostIsAHostOnly();
  void visitOpensThePage();
  void noticeOncePerRelease_data();
  void noticeOncePerRelease();

private:
  QString storedDatePath() const;
  // Runs one query with the answer given (or a failed one) and returns the notices shown.
  QStringList runQuery(bool answered, const QByteArray &answer);

  QTemporaryDir m_root;
  std::unique_ptr<MainWindow> m_window;
  QStringList m_queries;
};

void TestUpdateNotice::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("stuff/config"))));
}

void TestUpdateNotice::init()
{
  QSettings().clear();
  QFile::remove(storedDatePath());
  m_queries.clear();
  m_window.reset(new MainWindow);
}

void TestUpdateNotice::cleanup()
{
  m_window.reset();
  TApp::instance()->getToolHandle()->setTool(static_cast<TTool *>(nullptr));
  // The hooks are not tied to the window and would carry over into the next test, so both go back
  // to empty ones.
  UpdateChecker::setAnswerHook(UpdateChecker::AnswerHook());
  setMsgBoxAnswerHook(MsgBoxAnswerHook());
  QSettings().clear();
}

QString TestUpdateNotice::storedDatePath() const
{
  return m_root.filePath(QStringLiteral("stuff/config/lastUpdate.dat"));
}

QStringList TestUpdateNotice::runQuery(bool answered, const QByteArray &answer)
{
  UpdateChecker::setAnswerHook([this, answered, answer](const QUrl &query, QByteArray &page) {
    m_queries << query.toString();
    // The page is filled in for a failed query too, so a checker that ignored the result would be
    // noticed.
    page = answer;
    return answered;
  });
  QStringList notices;
  // The hook refers to the local list, so it is meant for this call alone. Answer 2 leaves the web
  // page closed; visitOpensThePage() uses 1 to open it.
  setMsgBoxAnswerHook([&notices](const MsgBoxRequest &request) {
    notices << request.text;
    return 2;
  });
  m_window->startUpdateChecker();
  // Several rounds, so that an event posted while one round runs can be handled in the next.
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
  return notices;
}

void TestUpdateNotice::noHostMeansNoQuery()
{
  // The answer is a complete one; it is the missing host, cleared by init(), that keeps query,
  // notice and date file away.
  QCOMPARE(runQuery(true, "04/02/2027\nhttps://www.halvern.com/tavorin\n"), QStringList());
  QVERIFY(m_queries.isEmpty());
  QVERIFY(!QFile::exists(storedDatePath()));
}

void TestUpdateNotice::hostIsAHostOnly_data()
{
  QTest::addColumn<QString>("host");
  QTest::addColumn<QString>("query");
  const QString asked = QStringLiteral("/cgi-shl/update/update.asp?Application_Name=Tavorin&Version=3.4");
  QTest::newRow("host") << "updates.halvern.com"
                        << "https://updates.halvern.com" + asked;
  // Blanks inside the name go as well as those around it.
  QTest::newRow("blanks removed") << " updates . halvern.com "
                                  << "https://updates.halvern.com" + asked;
  QTest::newRow("with a path") << "elsewhere.example/x?" << QString();
  // Put into an address, the part before the @ would be a user name and elsewhere.example the
  // host. An empty expected query means that nothing is asked.
  QTest::newRow("with a user") << "updates.halvern.com@elsewhere.example" << QString();
  QTest::newRow("with a scheme") << "http://updates.halvern.com" << QString();
  QTest::newRow("only blanks") << "   " << QString();
}

void TestUpdateNotice::hostIsAHostOnly()
{
  QFETCH(QString, host);
  QFETCH(QString, query);
  QSettings().setValue(QStringLiteral("Preferences/UpdateHost"), host);
  runQuery(false, QByteArray());
  QCOMPARE(m_queries, query.isEmpty() ? QStringList() : QStringList(query));
}

void TestUpdateNotice::visitOpensThePage()
{
  QSettings().setValue(QStringLiteral("Preferences/UpdateHost"), QStringLiteral("updates.halvern.com"));
  PageRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  UpdateChecker::setAnswerHook([](const QUrl &, QByteArray &page) {
    page = "04/02/2027\nhttps://updates.halvern.com/tavorin/news\n";
    return true;
  });
  setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 1; });
  m_window->startUpdateChecker();
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
  // Taken back before the comparison, since a failed QCOMPARE returns at once and the handler
  // would outlive the local recorder.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QCOMPARE(recorder.opened, QList<QUrl>({QUrl(QStringLiteral("https://updates.halvern.com/tavorin/news"))}));
}

void TestUpdateNotice::noticeOncePerRelease_data()
{
  QTest::addColumn<QByteArray>("stored");
  QTest::addColumn<bool>("answered");
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<bool>("noticeShown");
  QTest::addColumn<QByteArray>("storedAfter");

  const QByteArray page = "\nhttps://updates.halvern.com/tavorin/news\n";
  QTest::newRow("first start") << QByteArray() << true << "04/02/2027" + page << true << QByteArray("04/02/2027");
  QTest::newRow("same release") << QByteArray("04/02/2027") << true << "04/02/2027" + page << false
                                << QByteArray("04/02/2027");
  QTest::newRow("later release") << QByteArray("04/02/2027") << true << "11/30/2027" + page << true
                                 << QByteArray("11/30/2027");
  // 01/15/2026 lies before the stored 04/02/2027, so there is no notice and the later date stays.
  QTest::newRow("earlier release") << QByteArray("04/02/2027") << true << "01/15/2026" + page << false
                                   << QByteArray("04/02/2027");
  QTest::newRow("failed query") << QByteArray() << false << "04/02/2027" + page << false << QByteArray();
  QTest::newRow("no page") << QByteArray() << true << QByteArray("04/02/2027\n") << false << QByteArray();
  QTest::newRow("no date") << QByteArray() << true << "someday" + page << false << QByteArray();
  QTest::newRow("not a web page") << QByteArray() << true << QByteArray("04/02/2027\nfile:///etc/passwd\n") << false
                                  << QByteArray();
  QTest::newRow("plain http page") << QByteArray() << true
                                   << QByteArray("04/02/2027\nhttp://updates.halvern.com/tavorin\n") << false
                                   << QByteArray();
  QTest::newRow("page on another host") << QByteArray() << true
                                        << QByteArray("04/02/2027\nhttps://elsewhere.example/tavorin\n") << false
                                        << QByteArray();
  // The address starts with the host's name, but what counts is the part after the @.
  QTest::newRow("page on the host as a user name") << QByteArray() << true
                                                   << QByteArray("04/02/2027\nhttps://updates.halvern.com@elsewhere."
                                                                 "example/\n")
                                                   << false << QByteArray();
  // 100000 bytes that are no date count as nothing stored: the notice appears, and the file then
  // holds just the ten characters of the new date.
  QTest::newRow("damaged stored date") << QByteArray(100000, 'x') << true << "04/02/2027" + page << true
                                       << QByteArray("04/02/2027");
}

void TestUpdateNotice::noticeOncePerRelease()
{
  QFETCH(QByteArray, stored);
  QFETCH(bool, answered);
  QFETCH(QByteArray, answer);
  QFETCH(bool, noticeShown);
  QFETCH(QByteArray, storedAfter);

  // The file closes at the end of this block, which writes the bytes out before the checker runs.
  if (!stored.isEmpty()) {
    QFile file(storedDatePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(stored);
  }
  QSettings().setValue(QStringLiteral("Preferences/UpdateHost"), QStringLiteral(" updates.halvern.com "));

  const QStringList notices = runQuery(answered, answer);
  // One query is expected in every row, so a missing notice comes from the result or the stored
  // date and not from a query that was left out.
  QCOMPARE(m_queries,
           QStringList(QStringLiteral(
               "https://updates.halvern.com/cgi-shl/update/update.asp?Application_Name=Tavorin&Version=3.4")));
  QCOMPARE(notices.size(), noticeShown ? 1 : 0);
  if (noticeShown)
    QCOMPARE(notices.first(),
             QStringLiteral("An update is available for this software.\nVisit the Web site for more information."));
  QFile file(storedDatePath());
  // An empty expectation means no file at all, not an empty one.
  if (storedAfter.isEmpty()) {
    QVERIFY(!file.exists());
  } else {
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), storedAfter);
  }
}

QTEST_MAIN(TestUpdateNotice)
#include "tst_updatenotice.moc"
