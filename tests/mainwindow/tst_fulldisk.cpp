#include "filebytes.h"
#include "filesizelimit.h"
#include "layoutitem.h"
#include "layoutxmlwriter.h"
#include "printlayout.h"
#include "quarvscene.h"
#include "resolutionlist.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace
{
enum class Writer
{
  Layout,
  QuarvProject,
  QuarvScene,
  ResolutionList
};

// Saves the small file of the writer at path; the error text when the save failed, else an empty text.
QString saveWith(Writer writer, const QString &path)
{
  QString error;
  switch (writer) {
  case Writer::Layout: {
    PrintLayout layout;
    for (int i = 0; i < 8; ++i)
      layout.addItem(new TextItem);
    LayoutXmlWriter layoutWriter(&layout, nullptr, QFileInfo(path));
    if (!layoutWriter.save())
      error = layoutWriter.errorString();
    break;
  }
  case Writer::QuarvProject: {
    QuarvProject project;
    project.setDefaultFolders();
    project.save(path, &error);
    break;
  }
  case Writer::QuarvScene: {
    QuarvProject project;
    project.setDefaultFolders();
    QuarvScene scene;
    scene.setProject(&project, QFileInfo(path).absolutePath());
    scene.setCamera(QSize(1920, 1080), QSizeF(16, 9), 24);
    scene.save(path, &error);
    break;
  }
  case Writer::ResolutionList: {
    // The shipped list is read until the user has a copy of it.
    const QString shipped = QFileInfo(path).absolutePath() + QStringLiteral("/shipped/reslist.txt");
    QByteArray lines;
    for (int i = 0; i < 8; ++i)
      lines += "Camera " + QByteArray::number(i) + ", 1920x1080, 16/9\n";
    if (!QFileInfo::exists(shipped) &&
        !(QDir().mkpath(QFileInfo(shipped).absolutePath()) && FileBytes::write(shipped, lines)))
      return QStringLiteral("the shipped list cannot be written");
    ResolutionList list(shipped, path);
    list.load();
    list.save(&error);
    break;
  }
  }
  return error;
}
} // namespace

// The program's small files on a disk that fills while they are written: the file already there stays whole.
class TestFullDisk : public QObject
{
  Q_OBJECT

private slots:
  void flushFailureKeepsTheFile_data()
  {
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("name");
    QTest::newRow("page layout") << int(Writer::Layout) << "board.qly";
    QTest::newRow("Quarv project") << int(Writer::QuarvProject) << "Pilot_prj.xml";
    QTest::newRow("Quarv scene") << int(Writer::QuarvScene) << "Scene_001.qrv";
    QTest::newRow("resolution list") << int(Writer::ResolutionList) << "reslist.txt";
  }

  // Every byte fits Qt's buffer, so the disk refuses them only at the final flush: the save fails naming the file
  // and the system's reason, and the earlier file is left byte for byte.
  void flushFailureKeepsTheFile()
  {
    QFETCH(int, writer);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QCOMPARE(saveWith(Writer(writer), path), QString());
    const QByteArray before = FileBytes::read(path);
    QVERIFY(before.size() > 32);
    QString error;
    {
      FileSizeLimit limit(before.size() / 2);
      error = saveWith(Writer(writer), path);
    }
    QCOMPARE(error, QStringLiteral("Cannot write file %1:\n%2.")
                        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(EFBIG))));
    QCOMPARE(FileBytes::read(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
  }

  void linkInTheFilesPlaceIsReplaced_data() { flushFailureKeepsTheFile_data(); }

  // A received folder may hold a link where the file goes, to a file elsewhere or to nothing: the save puts its
  // file in the link's place and writes nothing through it.
  void linkInTheFilesPlaceIsReplaced()
  {
    QFETCH(int, writer);
    QFETCH(QString, name);
    QTemporaryDir dir, elsewhere;
    const QString path = dir.filePath(name);
    const QString existing = elsewhere.filePath(QStringLiteral("theirs.txt"));
    const QString missing = elsewhere.filePath(QStringLiteral("made.txt"));
    QVERIFY(FileBytes::write(existing, "someone else's file"));
    for (const QString &target : {existing, missing}) {
      QFile::remove(path);
      QVERIFY(QFile::link(target, path));
      QCOMPARE(saveWith(Writer(writer), path), QString());
      QVERIFY(!QFileInfo(path).isSymLink());
      QVERIFY(QFileInfo(path).isFile());
      QCOMPARE(FileBytes::read(existing), QByteArray("someone else's file"));
      QVERIFY(!QFileInfo::exists(missing));
      QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }
  }
};

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
