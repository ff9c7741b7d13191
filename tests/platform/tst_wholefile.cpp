#include "filebytes.h"
#include "linkedpath.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace
{
bool writeText(QIODevice *device)
{
  return device->write("the new file") == 12;
}

bool isPipe(const QString &path)
{
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}
} // namespace

class TestWholeFile : public QObject
{
  Q_OBJECT

private slots:
  void linkAtThePathIsReplaced_data()
  {
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    const QString longName = QString(251, QLatin1Char('m')) + QStringLiteral(".txt");
    QTest::newRow("to a file outside") << false << "in" << "m.txt";
    QTest::newRow("dangling") << true << "in" << "m.txt";
    QTest::newRow("in a folder named with %1") << true << "in%1" << "m%1.txt";
    QTest::newRow("under a name of 255 bytes") << false << "in" << longName;
  }

  // The file is made beside the link and renamed over it: the link goes, what it pointed at stays, and whatever
  // the folder's or the file's name holds, the file is made in the link's own folder.
  void linkAtThePathIsReplaced()
  {
    QFETCH(bool, dangling);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const LinkedPath linked(name, dangling, folder);
    QVERIFY(linked.isValid());
    QString error;
    QVERIFY2(WholeFile::save(linked.path(), writeText, &error), qPrintable(error));
    QVERIFY(linked.replacedByFile());
    QCOMPARE(FileBytes::read(linked.path()), QByteArray("the new file"));
    QVERIFY(linked.outsideUntouched());
    QCOMPARE(QDir(QFileInfo(linked.folder()).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{folder, QStringLiteral("outside")}));
  }

  void otherThingsAtThePathAreRefused_data()
  {
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a pipe") << true << "It is not a plain file.";
    QTest::newRow("a folder") << false << "It is a folder.";
  }

  // A pipe or a folder where the file goes is left as it is, and the writer says why with the program's reason.
  void otherThingsAtThePathAreRefused()
  {
    QFETCH(bool, pipe);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("taken"));
    if (pipe)
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
      QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    QString error;
    QVERIFY(!WholeFile::save(path, writeText, &error));
    QCOMPARE(error, QStringLiteral("Cannot write file %1:\n%2").arg(QDir::toNativeSeparators(path), reason));
    QCOMPARE(isPipe(path), pipe);
    QCOMPARE(QFileInfo(path + QStringLiteral("/inside")).isDir(), !pipe);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("taken")});
  }
};

QTEST_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
