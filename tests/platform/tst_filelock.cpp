#include "filebytes.h"
#include "filelock.h"
#include "linkedpath.h"
#include "pipeunblocker.h"
#include "flockholder.h"
#include "readonlymount.h"
#include "unreadablepicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <iterator>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The file a name stands for, as the system numbers it; 0 where there is none.
ino_t fileNumber(const QString &path)
{
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A save lock as another program leaves it, in a new folder of that name; its path.
QString saveLockIn(const QString &folder)
{
  const QString path = folder + QStringLiteral("/.board.savelock");
  if (!QDir().mkpath(folder) || !FileBytes::write(path, "4242\nworkstation-7\nsaving board.qsb\n"))
    return QString();
  return path;
}

// Makes a lock file another user's, readable by that user alone.
bool giveToAnotherUser(const QString &path)
{
  const QByteArray name = QFile::encodeName(path);
  return ::chown(name.constData(), 65534, 65534) == 0 && ::chmod(name.constData(), 0600) == 0;
}

bool isPlainFile(const QString &path)
{
  const QFileInfo info(path);
  return info.isFile() && !info.isSymLink();
}

// A save lock held by another program, in a new folder of that name, and whether its file stays as it was.
class HeldSaveLock
{
public:
  explicit HeldSaveLock(const QString &folder) : m_path(saveLockIn(folder))
  {
    if (m_path.isEmpty())
      return;
    m_holder = std::make_unique<FlockHolder>(m_path);
    m_bytes = FileBytes::read(m_path);
    m_number = fileNumber(m_path);
  }

  bool isHeld() const { return m_holder && m_holder->isHolding(); }
  QString path() const { return m_path; }
  bool isUnchanged() const
  {
    return fileNumber(m_path) == m_number && FileBytes::read(m_path) == m_bytes && !FlockHolder::canTake(m_path);
  }

private:
  QString m_path;
  std::unique_ptr<FlockHolder> m_holder;
  QByteArray m_bytes;
  ino_t m_number = 0;
};

// What a child process's try of a lock came to, as its exit status tells it, and in words.
enum ChildLockResult
{
  HolderUnknownForWantOfFiles,
  HolderUnknownForAnotherReason,
  UnavailableToGoOn,
  NameTakenInChild,
  HeldElsewhereInChild,
  HeldInChild,
  NoFileLimitInChild
};
const char *const childLockResultWords[] = {"holder unknown, too many open files",
                                            "holder unknown, for another reason",
                                            "unavailable, the work goes on",
                                            "something else has its name",
                                            "held elsewhere",
                                            "held",
                                            "the limit of open files could not be set"};

// Tries the lock at path once in a child process that has as many files open as it may: its limit of open files is
// lowered to the files it has, so that its next open fails with "Too many open files". What it came to, in words.
// The child makes no thread, runs only system calls and the lock's own try, and ends with _exit.
QString lockTriedOutOfFiles(const QString &path)
{
  FileLock lock(path);
  const QString note = QStringLiteral("saving board.qsb");
  const QString outOfFiles = QString::fromLocal8Bit(std::strerror(EMFILE));
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0)
    return QStringLiteral("no child process: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
  if (child == 0) {
    // The lowest free number: every one below it is open.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    rlimit limit{};
    if (lowestFree < 0 || ::close(lowestFree) != 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
      ::_exit(NoFileLimitInChild);
    limit.rlim_cur = rlim_t(lowestFree);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || ::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0 || errno != EMFILE)
      ::_exit(NoFileLimitInChild);
    const FileLock::State state = lock.lock(note);
    int result = HeldInChild;
    if (state == FileLock::State::HeldElsewhere)
      result = HeldElsewhereInChild;
    else if (state == FileLock::State::Unavailable && lock.isHolderUnknown())
      result = lock.errorString() == outOfFiles ? HolderUnknownForWantOfFiles : HolderUnknownForAnotherReason;
    else if (state == FileLock::State::Unavailable)
      result = lock.isNameTaken() ? NameTakenInChild : UnavailableToGoOn;
    ::_exit(result);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return QStringLiteral("the child process was lost");
  }
  if (!WIFEXITED(status))
    return QStringLiteral("the child process ended by signal %1").arg(WTERMSIG(status));
  const int result = WEXITSTATUS(status);
  if (result >= int(std::size(childLockResultWords)))
    return QStringLiteral("the child process exited with %1").arg(result);
  return QString::fromLatin1(childLockResultWords[result]);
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
  void somethingElseAtItsNameIsLeftAlone_data();
  void somethingElseAtItsNameIsLeftAlone();
  void lockFileThatCannotBeOpenedHere_data();
  void lockFileThatCannotBeOpenedHere();
  void heldLockThatCannotBeOpenedForWantOfFiles();
  void heldLockWhoseOpenFails_data();
  void heldLockWhoseOpenFails();
  void lockLeftOnAReadOnlyDisk_data();
  void lockLeftOnAReadOnlyDisk();
  void lockFileNobodyHoldsIsTakenOver_data();
  void lockFileNobodyHoldsIsTakenOver();
  void everySpellingIsOneHold();
  void secondNameOfAHeldLockLeavesItHeld();
  void heldElsewhereUntilThatProcessEnds_data();
  void heldElsewhereUntilThatProcessEnds();
  void holderOfAStrangeFile_data();
  void holderOfAStrangeFile();
  void longNamesFit_data();
  void longNamesFit();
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
    QCOMPARE(second.lock(QStringLiteral("saving board.qsb")), FileLock::State::Held);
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

void TestFileLock::somethingElseAtItsNameIsLeftAlone_data()
{
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("a user's file") << "file" << QByteArray("the user's notes\n");
  QTest::newRow("a user's file that begins with a number") << "file" << QByteArray("2024 budget\n1\n2\n");
  QTest::newRow("more lines than a lock's") << "file" << QByteArray("42\nhost\nopen board.qsb\nmore\n");
  QTest::newRow("bytes after the last line") << "file" << QByteArray("42\nhost\nopen board.qsb\nmore");
  QTest::newRow("a nul byte") << "file" << QByteArray("42\nho\0st\nopen\n", 15);
  QTest::newRow("no process on the first line") << "file" << QByteArray("\nhost\nopen\n");
  QTest::newRow("larger than a lock's") << "file" << QByteArray("42\n") + QByteArray(2000, 'h') + "\nopen\n";
  QTest::newRow("a second name of a user's file") << "second name" << QByteArray("the user's notes\n");
  QTest::newRow("a pipe") << "pipe" << QByteArray();
  QTest::newRow("a folder") << "folder" << QByteArray();
}

// What stands at the lock's name and is no lock file of ours (a user's file, under its only name or a second one,
// a pipe, a folder) makes the lock Unavailable and is left as it was: never written, truncated, removed or opened
// as a pipe.
void TestFileLock::somethingElseAtItsNameIsLeftAlone()
{
  QFETCH(QString, kind);
  QFETCH(QByteArray, bytes);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral(".board.qsb.lock"));
  const QByteArray name = QFile::encodeName(path);
  const QString users = dir.filePath(QStringLiteral("notes.txt"));
  if (kind == QLatin1String("file")) {
    QVERIFY(FileBytes::write(path, bytes));
  } else if (kind == QLatin1String("second name")) {
    QVERIFY(FileBytes::write(users, bytes));
    QCOMPARE(::link(QFile::encodeName(users).constData(), name.constData()), 0);
  } else if (kind == QLatin1String("pipe")) {
    QCOMPARE(::mkfifo(name.constData(), 0600), 0);
  } else {
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
  }
  struct stat before {};
  QCOMPARE(::lstat(name.constData(), &before), 0);

  {
    const PipeUnblocker unblocker(path);
    FileLock lock(path);
    QCOMPARE(lock.lock(QStringLiteral("open board.qsb")), FileLock::State::Unavailable);
    QVERIFY(!unblocker.released());
    QVERIFY(!lock.isHeld());
    QVERIFY(lock.isNameTaken());
    QVERIFY(!lock.errorString().isEmpty());
    QVERIFY(!FileLock::isHeldHere(path));
    lock.unlock();
  }
  struct stat after {};
  QCOMPARE(::lstat(name.constData(), &after), 0);
  QCOMPARE(after.st_ino, before.st_ino);
  QCOMPARE(after.st_mode, before.st_mode);
  QCOMPARE(after.st_nlink, before.st_nlink);
  if (S_ISREG(after.st_mode))
    QCOMPARE(FileBytes::read(path), bytes);
  if (kind == QLatin1String("folder"))
    QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
}

void TestFileLock::lockFileThatCannotBeOpenedHere_data()
{
  QTest::addColumn<QString>("lockCase");
  QTest::addColumn<bool>("holderUnknown");
  QTest::newRow("another user's lock file, held") << "held" << true;
  QTest::newRow("another user's lock file, left") << "left" << true;
  QTest::newRow("a folder this user may not write into") << "read-only folder" << false;
}

// A lock file that this process may not open (another user's, readable by its owner alone) may be held by that
// user's program now, which cannot be told: the lock is Unavailable and says so, and the file stays as it was. A lock
// that cannot be made in a folder this user may not write into is Unavailable only.
void TestFileLock::lockFileThatCannotBeOpenedHere()
{
  QFETCH(QString, lockCase);
  QFETCH(bool, holderUnknown);
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("shared"));
  const QString path = saveLockIn(folder);
  QVERIFY(!path.isEmpty());
  std::unique_ptr<LockHolder> holder;
  if (lockCase == QLatin1String("read-only folder")) {
    QVERIFY(QFile::remove(path));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
  } else {
    if (lockCase == QLatin1String("held")) {
      holder = std::make_unique<LockHolder>(path);
      QVERIFY(holder->isHolding());
    }
    QVERIFY(giveToAnotherUser(path));
  }
  auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0700); });
  const QByteArray bytes = FileBytes::read(path);
  const ino_t number = fileNumber(path);

  {
    const WithoutReadOverride asAnotherUser;
    FileLock lock(path);
    QCOMPARE(lock.lock(QStringLiteral("saving board.qsb")), FileLock::State::Unavailable);
    QCOMPARE(lock.isHolderUnknown(), holderUnknown);
    QVERIFY(!lock.isNameTaken());
    QCOMPARE(lock.errorString(), QString::fromLocal8Bit(std::strerror(EACCES)));
  }
  QCOMPARE(fileNumber(path), number);
  QCOMPARE(FileBytes::read(path), bytes);
}

// A lock file held by another program that this process cannot open for want of open files (its limit reached, in
// a process of its own) may be that program's save: the lock's holder is unknown, never a lock that cannot be made,
// which would let the work go on beside the holder. The file stays as it was.
void TestFileLock::heldLockThatCannotBeOpenedForWantOfFiles()
{
  QTemporaryDir dir;
  const HeldSaveLock held(dir.filePath(QStringLiteral("shared")));
  QVERIFY(held.isHeld());
  QCOMPARE(lockTriedOutOfFiles(held.path()), QStringLiteral("holder unknown, too many open files"));
  QVERIFY(held.isUnchanged());
}

void TestFileLock::heldLockWhoseOpenFails_data()
{
  QTest::addColumn<int>("error");
  QTest::newRow("too many open files in the process") << EMFILE;
  QTest::newRow("too many open files in the system") << ENFILE;
  QTest::newRow("no memory") << ENOMEM;
  QTest::newRow("a failing disk") << EIO;
  QTest::newRow("busy, another process's lease on it") << EAGAIN;
}

// Whatever keeps a lock file that stands from being opened, the lock is Unavailable with its holder unknown and the
// system's reason, and the file stays as it was.
void TestFileLock::heldLockWhoseOpenFails()
{
  QFETCH(int, error);
  QTemporaryDir dir;
  const HeldSaveLock held(dir.filePath(QStringLiteral("shared")));
  QVERIFY(held.isHeld());
  QStringList asked;
  FileLock::setOpenFailureHook([&asked, error](const QString &opened) {
    asked << opened;
    return error;
  });
  const auto unhooked = qScopeGuard([] { FileLock::setOpenFailureHook(nullptr); });

  {
    FileLock lock(held.path());
    QCOMPARE(lock.lock(QStringLiteral("saving board.qsb")), FileLock::State::Unavailable);
    QVERIFY(lock.isHolderUnknown());
    QVERIFY(!lock.isNameTaken());
    QVERIFY(!lock.isHeld());
    QCOMPARE(lock.errorString(), QString::fromLocal8Bit(std::strerror(error)));
  }
  QCOMPARE(asked, QStringList{QDir::cleanPath(held.path())});
  QVERIFY(held.isUnchanged());
}

void TestFileLock::lockLeftOnAReadOnlyDisk_data()
{
  QTest::addColumn<QString>("lockCase");
  QTest::addColumn<int>("state");
  QTest::addColumn<bool>("holderUnknown");
  QTest::newRow("this user's, left by a save") << "left" << int(FileLock::State::Held) << false;
  QTest::newRow("held by another process") << "held" << int(FileLock::State::HeldElsewhere) << false;
  QTest::newRow("another user's, readable by that user alone")
      << "other user's" << int(FileLock::State::Unavailable) << true;
}

// A lock file on a disk mounted read-only (a snapshot, an archive disc, a read-only share) is opened for reading
// and locked so: one that nobody holds is taken, one held elsewhere is told as such, and only a file this process
// may not open leaves its holder unknown. The file stays as it was.
void TestFileLock::lockLeftOnAReadOnlyDisk()
{
  QFETCH(QString, lockCase);
  QFETCH(int, state);
  QFETCH(bool, holderUnknown);
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("archive"));
  const QString path = saveLockIn(folder);
  QVERIFY(!path.isEmpty());
  QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
  if (lockCase == QLatin1String("other user's"))
    QVERIFY(giveToAnotherUser(path));
  std::unique_ptr<FlockHolder> holder;
  if (lockCase == QLatin1String("held")) {
    holder = std::make_unique<FlockHolder>(path);
    QVERIFY(holder->isHolding());
  }
  const QByteArray bytes = FileBytes::read(path);
  const ino_t number = fileNumber(path);
  const ReadOnlyMount readOnly(folder);
  if (!readOnly.isValid())
    QSKIP("No folder can be mounted read-only here.");
  QVERIFY(::access(QFile::encodeName(folder).constData(), W_OK) != 0 && errno == EROFS);

  {
    const WithoutReadOverride asThisUser;
    FileLock lock(path);
    QCOMPARE(int(lock.lock(QStringLiteral("opening board.qsb"))), state);
    QCOMPARE(lock.isHolderUnknown(), holderUnknown);
    QVERIFY(!lock.isNameTaken());
    if (holderUnknown)
      QCOMPARE(lock.errorString(), QString::fromLocal8Bit(std::strerror(EACCES)));
    lock.unlock();
  }
  QCOMPARE(fileNumber(path), number);
  QCOMPARE(FileBytes::read(path), bytes);
}

void TestFileLock::lockFileNobodyHoldsIsTakenOver_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("secondName");
  const QByteArray leftBehind = "999999999\nsome host\nopen board.qsb\n";
  QTest::newRow("left by a process that is gone") << leftBehind << false;
  QTest::newRow("empty, its maker gone before it wrote") << QByteArray() << false;
  QTest::newRow("half written") << QByteArray("999999999\nsome h") << false;
  QTest::newRow("with a second name in a copy of the folder") << leftBehind << true;
}

// A lock file that nobody holds is taken over: written anew, or replaced where it has a second name (a copy of the
// folder made with links), which then keeps what it held.
void TestFileLock::lockFileNobodyHoldsIsTakenOver()
{
  QFETCH(QByteArray, bytes);
  QFETCH(bool, secondName);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral(".board.qsb.lock"));
  const QString copy = dir.filePath(QStringLiteral("backup.lock"));
  QVERIFY(FileBytes::write(path, bytes));
  if (secondName)
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()), 0);

  FileLock lock(path);
  QCOMPARE(lock.lock(QStringLiteral("open board.qsb")), FileLock::State::Held);
  QCOMPARE(FileLock::holderOf(path).pid, QCoreApplication::applicationPid());
  QCOMPARE(FileLock::holderOf(path).note, QStringLiteral("open board.qsb"));
  if (secondName) {
    QCOMPARE(FileBytes::read(copy), bytes);
    QVERIFY(fileNumber(path) != fileNumber(copy));
  }
  LockHolder other(path);
  QVERIFY(!other.isHolding());
  lock.unlock();
  QVERIFY(!QFileInfo::exists(path));
  QCOMPARE(QFileInfo::exists(copy), secondName);
  if (secondName)
    QCOMPARE(FileBytes::read(copy), bytes);
}

// The lock of one file is held once by the process, whatever the spelling of its path (through a linked folder) or
// the name of the file: the second lock counts on the first, letting go of one keeps the file locked for other
// processes, and it goes when the last lets go.
void TestFileLock::everySpellingIsOneHold()
{
  QTemporaryDir dir;
  const QString real = dir.filePath(QStringLiteral("real"));
  QVERIFY(QDir().mkpath(real));
  QVERIFY(QFile::link(real, dir.filePath(QStringLiteral("linked"))));
  const QString linkedPath = dir.filePath(QStringLiteral("linked/.board.qsb.lock"));
  const QString realPath = real + QStringLiteral("/.board.qsb.lock");

  auto first = std::make_unique<FileLock>(linkedPath);
  QCOMPARE(first->lock(QStringLiteral("open board.qsb")), FileLock::State::Held);
  QVERIFY(FileLock::isHeldHere(realPath));
  FileLock second(realPath);
  QCOMPARE(second.lock(QStringLiteral("open board.qsb")), FileLock::State::Held);
  first.reset();
  QVERIFY(QFileInfo::exists(realPath));
  QVERIFY(FileLock::isHeldHere(linkedPath));
  {
    LockHolder other(realPath);
    QVERIFY(!other.isHolding());
  }
  second.unlock();
  QVERIFY(!QFileInfo::exists(realPath));
  QVERIFY(!FileLock::isHeldHere(realPath));
  LockHolder other(linkedPath);
  QVERIFY(other.isHolding());
}

// A second name of a lock file held by another process (a copy of its folder made with links, as "cp -al" makes) is
// no reason to replace it: the lock is tried first, and stays the other's until that process is gone.
void TestFileLock::secondNameOfAHeldLockLeavesItHeld()
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral(".board.qsb.lock"));
  QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("backup"))));
  const QString copy = dir.filePath(QStringLiteral("backup/.board.qsb.lock"));
  LockHolder holder(path);
  QVERIFY(holder.isHolding());
  QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()), 0);
  const QByteArray holderBytes = FileBytes::read(path);

  for (const QString &name : {path, copy}) {
    FileLock lock(name);
    QCOMPARE(lock.lock(QStringLiteral("open board.qsb")), FileLock::State::HeldElsewhere);
  }
  QCOMPARE(fileNumber(path), fileNumber(copy));
  QCOMPARE(FileLock::holderOf(path).pid, holder.pid());
  QCOMPARE(FileBytes::read(copy), holderBytes);

  holder.kill();
  FileLock lock(path);
  QCOMPARE(lock.lock(QStringLiteral("open board.qsb")), FileLock::State::Held);
  QCOMPARE(FileLock::holderOf(path).pid, QCoreApplication::applicationPid());
  QCOMPARE(FileBytes::read(copy), holderBytes);
}

void TestFileLock::heldElsewhereUntilThatProcessEnds_data()
{
  QTest::addColumn<bool>("killed");
  QTest::newRow("it ends") << false;
  QTest::newRow("it is killed") << true;
}

// Another process's lock is told at once, without waiting, and is free as soon as that process is gone, killed or
// not: a file it left locks nothing.
void TestFileLock::heldElsewhereUntilThatProcessEnds()
{
  QFETCH(bool, killed);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral(".board.savelock"));
  LockHolder holder(path);
  QVERIFY(holder.isHolding());
  QCOMPARE(FileLock::holderOf(path).pid, holder.pid());
  QCOMPARE(FileLock::holderOf(path).note, QStringLiteral("holding for the test"));

  FileLock lock(path);
  QCOMPARE(lock.lock(QStringLiteral("saving")), FileLock::State::HeldElsewhere);
  QVERIFY(!lock.isHeld());
  QVERIFY(!lock.isNameTaken());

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

void TestFileLock::longNamesFit_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  QTest::newRow("short") << QStringLiteral("board.qsb") << QStringLiteral(".board.qsb.lock");
  QTest::newRow("fits exactly") << QString(249, QLatin1Char('b')) << QLatin1Char('.') + QString(249, QLatin1Char('b')) + QStringLiteral(".lock");
  QTest::newRow("252 bytes") << QString(248, QLatin1Char('b')) + QStringLiteral(".qsb") << QString();
  QTest::newRow("255 bytes") << QString(251, QLatin1Char('b')) + QStringLiteral(".qsb") << QString();
  QTest::newRow("three-byte characters") << QString(84, QChar(0x4e2d)) + QStringLiteral(".qs") << QString();
  QString films;
  for (int i = 0; i < 63; ++i)
    films += QString::fromUcs4(U"\U0001F3AC", 1);
  QTest::newRow("four-byte characters") << films + QStringLiteral(".qs") << QString();
}

// The lock's name beside a file keeps to the file system's limit for every name the file system takes, cut short
// with a checksum of the whole name (never half a character), so that two long names that begin alike get locks
// of their own; a name that fits is kept as it is.
void TestFileLock::longNamesFit()
{
  QFETCH(QString, name);
  QFETCH(QString, expected);
  QTemporaryDir dir;
  QVERIFY(FileBytes::write(dir.filePath(name), "board"));
  const QString lockPath = FileLock::pathBeside(dir.filePath(name), QStringLiteral(".lock"));
  QCOMPARE(QFileInfo(lockPath).absolutePath(), QFileInfo(dir.filePath(name)).absolutePath());
  const QString lockName = QFileInfo(lockPath).fileName();
  if (!expected.isEmpty())
    QCOMPARE(lockName, expected);
  QVERIFY2(QFile::encodeName(lockName).size() <= 255, qPrintable(lockName));
  QVERIFY(lockName.startsWith(QLatin1Char('.')) && lockName.endsWith(QStringLiteral(".lock")));
  QCOMPARE(QFile::decodeName(QFile::encodeName(lockName)), lockName);
  QCOMPARE(FileLock::pathBeside(dir.filePath(name), QStringLiteral(".lock")), lockPath);

  const QString other = name.chopped(1) + (name.endsWith(QLatin1Char('b')) ? QLatin1Char('c') : QLatin1Char('b'));
  QVERIFY(FileLock::pathBeside(dir.filePath(other), QStringLiteral(".lock")) != lockPath);

  FileLock lock(lockPath);
  QCOMPARE(lock.lock(QStringLiteral("open board")), FileLock::State::Held);
  QVERIFY(QFileInfo(lockPath).isFile());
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
