#include "filebytes.h"
#include "linkedpath.h"
#include "tflash.h"
#include "tlevelwriter.h"
#include "tpdffile.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace
{
bool writeText(QIODevice *device)
{
  return device->write("the new file") == 12;
}

// Writes a small file of the writer's kind ("file", "avi", "mov", "swf" or "pdf") at path, the round giving its
// content; the writer's error text, empty when the file was put in place.
QString writeWith(const QString &writer, const QString &path, int round)
{
  QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
  picture.fill(round == 1 ? Qt::red : Qt::blue);
  if (writer == QLatin1String("file")) {
    QString error;
    WholeFile::save(
        path, [&](QIODevice *device) { return device->write(QByteArray::number(round)) > 0; }, &error);
    return error;
  }
  if (writer == QLatin1String("avi") || writer == QLatin1String("mov")) {
    TLevelWriter movie(path, writer, nullptr, {picture.size(), 24});
    if (movie.isOpen() && movie.writeFrame(movie.firstFrameNumber(), picture) && movie.finish())
      return QString();
    return movie.errorText();
  }
  if (writer == QLatin1String("swf")) {
    TFlash::Settings settings;
    settings.stage = picture.size();
    settings.frameCount = 1;
    TFlash flash(path, settings);
    const int id = flash.isOpen() ? flash.definePicture(TFlash::preparePicture(picture)) : 0;
    if (id > 0 && flash.writeFrame(id, QTransform()) && flash.finish())
      return QString();
    return flash.errorText();
  }
  TPdfFile pdf(path);
  QPdfWriter *pages = pdf.open(QPageLayout(QPageSize(QPageSize::A6), QPageLayout::Portrait, QMarginsF()), 72);
  if (!pages)
    return pdf.errorText();
  QPainter painter(pages);
  painter.fillRect(QRect(0, 0, 20, 20), picture.pixel(0, 0));
  painter.end();
  return pdf.commit() ? QString() : pdf.errorText();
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

  void longNamesReplaceTheirEarlierFile_data()
  {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("nameBytes");
    QTest::addColumn<QString>("letter");
    for (const char *writer : {"file", "avi", "mov", "swf", "pdf"}) {
      for (int bytes : {249, 250, 252, 255})
        QTest::addRow("%s, %d bytes", writer, bytes) << QString::fromLatin1(writer) << bytes << "m";
      QTest::addRow("%s, 255 bytes of two-byte letters", writer) << QString::fromLatin1(writer) << 255 << "\u00e9";
    }
  }

  // Every writer replaces its own earlier file under a name as long as the file system takes, again and again:
  // the name that the file is made under beside it fits too. The file keeps the mode of the one it replaces, and
  // nothing else is left in the folder.
  void longNamesReplaceTheirEarlierFile()
  {
    QFETCH(QString, writer);
    QFETCH(int, nameBytes);
    QFETCH(QString, letter);
    QTemporaryDir dir;
    const QString suffix = writer == QLatin1String("file") ? QStringLiteral(".txt") : QLatin1Char('.') + writer;
    QString name;
    while (QFile::encodeName(name + letter + suffix).size() <= nameBytes)
      name += letter;
    while (QFile::encodeName(name + suffix).size() < nameBytes)
      name += QLatin1Char('m');
    name += suffix;
    QCOMPARE(QFile::encodeName(name).size(), nameBytes);
    const QString path = dir.filePath(name);
    QCOMPARE(writeWith(writer, path, 1), QString());
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, mode));
    const QByteArray first = FileBytes::read(path);
    for (int round = 2; round <= 3; ++round)
      QCOMPARE(writeWith(writer, path, round), QString());
    QVERIFY(FileBytes::read(path) != first);
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{name});
  }

  void writersTellTheFileAndWhy_data()
  {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("place"); // "missing folder", "pipe", "folder"
    QTest::addColumn<QString>("reason");
    for (const char *writer : {"file", "avi", "mov", "swf", "pdf"}) {
      QTest::addRow("%s, a missing folder", writer)
          << QString::fromLatin1(writer) << "missing folder" << QString::fromLocal8Bit(std::strerror(ENOENT));
      QTest::addRow("%s, a pipe", writer) << QString::fromLatin1(writer) << "pipe"
                                          << "It is not a plain file";
      QTest::addRow("%s, a folder", writer) << QString::fromLatin1(writer) << "folder"
                                            << "It is a folder";
    }
  }

  // Every writer that cannot write its file says so in the same words: the file's path, then its reason as a
  // sentence of its own, ended once.
  void writersTellTheFileAndWhy()
  {
    QFETCH(QString, writer);
    QFETCH(QString, place);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(place == QLatin1String("missing folder") ? QStringLiteral("missing/film")
                                                                               : QStringLiteral("film"));
    if (place == QLatin1String("pipe"))
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (place == QLatin1String("folder"))
      QVERIFY(QDir().mkpath(path));
    QCOMPARE(writeWith(writer, path, 1),
             QStringLiteral("Cannot write file %1:\n%2.").arg(QDir::toNativeSeparators(path), reason));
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
