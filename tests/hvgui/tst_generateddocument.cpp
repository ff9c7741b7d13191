/*
 * Checks the message that showGeneratedDocument gives, without starting a program or opening a
 * box. The opener passed in records the path and returns the row's success or failure, and the
 * message box hook records the request and answers 1. Each data row pairs a file name and that
 * outcome with the reason expected in the message.
 */
#include "generateddocument.h"
#include "msgbox.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The end of an export that opens its file: information naming the file and its folder, with the kind of
// program missing where none could show it.
class TestGeneratedDocument : public QObject
{
  Q_OBJECT

private slots:
  void saysWhereAndWhy_data();
  void saysWhereAndWhy();
};

void TestGeneratedDocument::saysWhereAndWhy_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("shown");
  QTest::addColumn<QString>("why");
  QTest::newRow("movie shown") << "film.mov" << true << "";
  QTest::newRow("movie, no player") << "film.mov" << false << "because a QuickTime player was not found.";
  QTest::newRow("3gp, no player") << "film.3gp" << false << "because a QuickTime player was not found.";
  QTest::newRow("avi, no player") << "film.avi" << false << "because an AVI player was not found.";
  QTest::newRow("swf, no player") << "film.swf" << false << "because a Flash player was not found.";
  QTest::newRow("pdf, no reader") << "pages.pdf" << false << "because a PDF reader was not found.";
  // A kind with no program named for it still gets the message, but with no reason added, even
  // though showing it failed.
  QTest::newRow("another kind, nothing to show it") << "still.png" << false << "";
}

void TestGeneratedDocument::saysWhereAndWhy()
{
  QFETCH(QString, name);
  QFETCH(bool, shown);
  QFETCH(QString, why);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  // The file is never created; only its name and folder matter to the message.
  const QString path = folder.filePath(name);
  QList<MsgBoxRequest> messages;
  setMsgBoxAnswerHook([&messages](const MsgBoxRequest &request) {
    messages << request;
    return 1;
  });
  QStringList opened;
  showGeneratedDocument(path, [&opened, shown](const QString &file) {
    opened << file;
    return shown;
  });
  // Taken off before the checks, because a failing QCOMPARE returns at once and would leave the
  // hook holding a reference to the local list.
  setMsgBoxAnswerHook({});
  QCOMPARE(opened, QStringList{path});
  QCOMPARE(messages.size(), 1);
  QCOMPARE(messages.first().type, INFORMATION);
  const QString expected = QStringLiteral("%1 was written in the folder %2.")
                               .arg(name, QDir::toNativeSeparators(folder.path()));
  QCOMPARE(messages.first().text.section(QStringLiteral("\n\n"), 0, 0), expected);
  // Any text ends with an empty string, so for rows without a reason it is the next check that
  // tells: a blank line stands in the text only when a reason follows.
  QCOMPARE(messages.first().text.endsWith(why), true);
  QCOMPARE(messages.first().text.contains(QStringLiteral("\n\n")), !why.isEmpty());
}

QTEST_MAIN(TestGeneratedDocument)
#include "tst_generateddocument.moc"
