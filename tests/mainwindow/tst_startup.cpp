/*
 * Checks the startup code against a throwaway root folder: which cache folder a process gets, what
 * its removal leaves standing, and that the GL callbacks passed in are the ones used. The root
 * goes into the environment once, before the slots run; each test then calls initEnvironment()
 * again in the same process and ends without its cache folder, so the next starts from none.
 */
#include "paintwarnings.h"
#include "startup.h"
#include "tenv.h"
#include "tofflinegl.h"
#include "tsystem.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cacheFolderIsNamedByTheProcessAndRemovedAlone();
  void existingCacheFolderIsReused();
  void glFactoriesAreRegistered();

private:
  QString cacheFolder() const;

  QTemporaryDir m_root;
};

void TestStartup::initTestCase()
{
  PaintWarnings::failOnThem();
  QStandardPaths::setTestModeEnabled(true);
  QVERIFY(m_root.isValid());
  qputenv("TAVORINROOT", QFile::encodeName(m_root.path()));
}

QString TestStartup::cacheFolder() const
{
  // Built from the root and the process number, without asking imageCacheDir(), so the two can be
  // compared: process 1234 gives cache/1234 under the root.
  return QDir(m_root.path()).filePath(QStringLiteral("cache/%1").arg(QCoreApplication::applicationPid()));
}

void TestStartup::cacheFolderIsNamedByTheProcessAndRemovedAlone()
{
  // Another instance's folder beside ours.
  const QString other = QDir(m_root.path()).filePath(QStringLiteral("cache/999999999"));
  QVERIFY(QDir().mkpath(other));

  initEnvironment();
  QCOMPARE(TEnv::getApplicationName(), QStringLiteral("Tavorin"));
  QCOMPARE(TEnv::getApplicationVersion(), QStringLiteral("3.4"));
  QCOMPARE(TEnv::getStuffDir().getQString(), m_root.path());
  QCOMPARE(imageCacheDir().getQString(), cacheFolder());
  QVERIFY(QFileInfo(cacheFolder()).isDir());

  // A file inside makes the removal deal with a folder that is not empty.
  QFile leftOver(QDir(cacheFolder()).filePath(QStringLiteral("layer.png")));
  QVERIFY(leftOver.open(QIODevice::WriteOnly));
  leftOver.close();

  removeImageCacheDir();
  QVERIFY(!QFileInfo::exists(cacheFolder()));
  QVERIFY(QFileInfo(other).isDir());
  QVERIFY(QFileInfo(QDir(m_root.path()).filePath(QStringLiteral("cache"))).isDir());
}

void TestStartup::existingCacheFolderIsReused()
{
  QVERIFY(QDir().mkpath(cacheFolder()));
  const QString kept = QDir(cacheFolder()).filePath(QStringLiteral("kept"));
  QFile file(kept);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  initEnvironment();
  // The file survives only if startup neither empties nor recreates a folder already there.
  QVERIFY(QFileInfo::exists(kept));
  removeImageCacheDir();
  QVERIFY(!QFileInfo::exists(cacheFolder()));
}

void TestStartup::glFactoriesAreRegistered()
{
  int made = 0;
  int context = 7;
  initEnvironment([&context] { return static_cast<void *>(&context); },
                  [&made](const QSize &) -> TOfflineGL::Imp * {
                    // Counting the calls and returning null lets the test run without any real GL
                    // context.
                    ++made;
                    return nullptr;
                  });
  QCOMPARE(tglGetCurrentContext(), static_cast<void *>(&context));
  TOfflineGL drawing(QSize(8, 8));
  QCOMPARE(made, 1);
  QVERIFY(!drawing.isValid());
  // Both callbacks hold references to this function's locals, so they are unset before it returns.
  tglSetCurrentContextGetter(TGLContextGetter());
  TOfflineGL::defineImpGenerator(TOfflineGL::ImpGenerator());
  removeImageCacheDir();
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
