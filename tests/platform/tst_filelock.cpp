#include "filebytes.h"
#include "filelock.h"
#include "linkedpath.h"
#include "pipeunblocker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char *const holderVariable = "TAVORIN_LOCK_HOLDER";

// The other process: takes the lock named by the variable, says "held" (or "not held") and keeps the lock until
// its input ends or it is killed.
int runLockHolder()
{
  FileLock lock(qEnvironmentVariable(holderVariable));
  std::printf("%s\n", lock.lock(QStringLiteral("holding for the test")) == FileLock::State::Held ? "held" : "not held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

class LockHolder
{
public:
  explicit LockHolder(const QString &path)
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(holderVariable), path);
    m_program.setProcessEnvironment(environment);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("filelock")});
    m_held = m_program.waitForReadyRead(60000) && m_program.readLine().trimmed() == "held";
  }
  ~LockHolder() { kill(); }
  LockHolder(const LockHolder &) = delete;
  LockHolder &operator=(const LockHolder &) = delete;

  bool isHolding() const { return m_held; }
  qint64 pid() const { return m_program.processId(); }
  // Ends as a program ends by itself.
  bool end()
  {
    m_program.closeWriteChannel();
    return m_program.waitForFinished(60000) && m_program.exitStatus() == QProcess::NormalExit;
  }
  void kill()
  {
    if (m_program.state() == QProcess::NotRunning)
      return;
    m_program.kill();
    m_program.waitForFinished(60000);
  }

private:
  QProcess m_program;
  bool m_held = false;
};

bool isPlainFile(const QString &path)
{
  const QFileInfo info(path);
  return info.isFile() && !info.isSymLink();
}
} // namespace

// The lock between processes: counted within the process, let go by the system when its holder ends however it
// ends, never written through what stands at its name.
class TestFileLock : public QObject
{
  Q_OBJECT

private slots:
  void heldOnceAndRemovedWhenLetGo();
  void linkInItsPlaceIsReplaced_data();
  void linkInItsPlaceIsReplaced();
  void otherFilesInItsPlace();
  void heldElsewhereUntilThatProcessEnds_data();
  void heldElsewhereUntilThatProcessEnds();
  void holderOfAStrangeFile_data();
  void holderOfAStrangeFile();
};

void TestFileLock::heldOnceAndRemovedWhenLetGo()
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral(".board.lock"));
  FileLock first(path);
  QCOMPARE(first.lock(QStringLiteral("open board.qsb")), FileLock::State::Held);
  QVERIFY(first.isHeld());
  QVERIFY(isPlainFile(path));
  const FileLock::Holder holder = FileLock::holderOf(path);
  QCOMPARE(holder.pid, QCoreApplication::applicationPid());
  QCOMPARE(holder.host, QSysInfo::machineHostName());
  QCOMPARE(holder.note, QStringLiteral("open board.qsb"));

  // Within the process the lock is taken again at once, and its file stays until the last lets go.
  {
    FileLock second(path);
    QCOMPARE(second.lock(QStringLiteral("saving board.qsb"), 0), FileLock::State::Held);
    FileLock moved(std::move(second));
    QVERIFY(moved.isHeld());
    QVERIFY(!second.isHeld());
  }
  QVERIFY(isPlainFile(path));
  QCOMPARE(FileLock::holderOf(path).note, QStringLiteral("open board.qsb"));
  first.unlock();
  QVERIFY(!QFileInfo::exists(path));
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestFileLock::linkInItsPlaceIsReplaced_data()
{
  LinkedPath::addRows();
}

void TestFileLock::linkInItsPlaceIsReplaced()
{
  QFETCH(bool, dangling);
  const LinkedPath link(QStringLiteral(".board.lock"), dangling);
  QVERIFY(link.isValid());
  FileLock lock(link.path());
  QCOMPARE(lock.lock(QStringLiteral("open board.qsb")), FileLock::State::Held);
  QVERIFY(link.replacedByFile());
  QVERIFY(link.outsideUntouched());
  lock.unlock();
  QVERIFY(!QFileInfo(link.path()).isSymLink() && !QFileInfo::exists(link.path()));
  QVERIFY(link.outsideUntouched());
}

// A second name of a user's file, or a pipe, at the lock's name is taken away, not written to or waited on; a
// folder there is refused and stays as it is.
void TestFileLock::otherFilesInItsPlace()
{
  QTemporaryDir dir;
  const QString users = dir.filePath(QStringLiteral("notes.txt"));
  QVERIFY(FileBytes::write(users, "the user's notes"));
  const QString linked = dir.filePath(QStringLiteral(".linked.lock"));
  QVERIFY(::link(QFile::encodeName(users).constData(), QFile::encodeName(linked).constData()) == 0);
  FileLock hardLinked(linked);
  QCOMPARE(hardLinked.lock(QStringLiteral("open notes")), FileLock::State::Held);
  QCOMPARE(FileBytes::read(users), QByteArray("the user's notes"));
  hardLinked.unlock();
  QCOMPARE(FileBytes::read(users), QByteArray("the user's notes"));

  const QString pipe = dir.filePath(QStringLiteral(".pipe.lock"));
  QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
  {
    const PipeUnblocker unblocker(pipe);
    FileLock piped(pipe);
    QCOMPARE(piped.lock(QStringLiteral("open")), FileLock::State::Held);
    QVERIFY(isPlainFile(pipe));
  }
  QVERIFY(!QFileInfo::exists(pipe));

  const QString folder = dir.filePath(QStringLiteral(".folder.lock"));
  QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
  FileLock refused(folder);
  QCOMPARE(refused.lock(QStringLiteral("open"), 200), FileLock::State::Unavailable);
  QVERIFY(!refused.isHeld());
  QVERIFY(!refused.errorString().isEmpty());
  QVERIFY(QFileInfo(folder + QStringLiteral("/inside")).isDir());
}

void TestFileLock::heldElsewhereUntilThatProcessEnds_data()
{
  QTest::addColumn<bool>("killed");
  QTest::newRow("it ends") << false;
  QTest::newRow("it is killed") << true;
}

// Another process's lock is waited for as long as asked, once told to the observer, and is free as soon as that
// process is gone, killed or not: a file it left locks nothing.
void TestFileLock::heldElsewhereUntilThatProcessEnds()
{
  QFETCH(bool, killed);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral(".board.savelock"));
  LockHolder holder(path);
  QVERIFY(holder.isHolding());
  QCOMPARE(FileLock::holderOf(path).pid, holder.pid());
  QCOMPARE(FileLock::holderOf(path).note, QStringLiteral("holding for the test"));

  QStringList waitedFor;
  FileLock::setWaitObserver([&](const QString &waited) { waitedFor << waited; });
  FileLock lock(path);
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(lock.lock(QStringLiteral("saving"), 300), FileLock::State::HeldElsewhere);
  QVERIFY(clock.elapsed() >= 300);
  QCOMPARE(lock.lock(QStringLiteral("saving")), FileLock::State::HeldElsewhere);
  FileLock::setWaitObserver(nullptr);
  QCOMPARE(waitedFor, QStringList{path});
  QVERIFY(!lock.isHeld());

  if (killed) {
    holder.kill();
    QVERIFY(isPlainFile(path));
  } else {
    QVERIFY(holder.end());
    QVERIFY(!QFileInfo::exists(path));
  }
  QCOMPARE(lock.lock(QStringLiteral("saving")), FileLock::State::Held);
  QCOMPARE(FileLock::holderOf(path).pid, QCoreApplication::applicationPid());
  lock.unlock();
  QVERIFY(!QFileInfo::exists(path));
}

void TestFileLock::holderOfAStrangeFile_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<qint64>("pid");
  QTest::addColumn<QString>("host");
  QTest::newRow("empty") << QByteArray() << qint64(0) << QString();
  QTest::newRow("no process") << QByteArray("tavorin\nhost\nnote\n") << qint64(0) << QString();
  QTest::newRow("control characters") << QByteArray("42\nho\x1b[2Jst\x07\nnote\n") << qint64(42)
                                      << QStringLiteral("ho[2Jst");
  QTest::newRow("huge host") << QByteArray("7\n") + QByteArray(4 << 20, 'h') << qint64(0) << QString();
  QTest::newRow("long host") << QByteArray("7\n") + QByteArray(600, 'h') + "\nnote\n" << qint64(7)
                             << QString(255, QLatin1Char('h'));
}

// What a lock's file says of its holder is outside input: only its first bytes are read, and only what can be
// shown on one line.
void TestFileLock::holderOfAStrangeFile()
{
  QFETCH(QByteArray, bytes);
  QFETCH(qint64, pid);
  QFETCH(QString, host);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral(".board.lock"));
  QVERIFY(FileBytes::write(path, bytes));
  const FileLock::Holder holder = FileLock::holderOf(path);
  QCOMPARE(holder.pid, pid);
  QCOMPARE(holder.host, host);
  QVERIFY(holder.note.size() <= 255);
}

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsSet(holderVariable))
    return runLockHolder();
  QCoreApplication app(argc, argv);
  TestFileLock test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_filelock.moc"
