#include "documentbackup.h"
#include "filebytes.h"
#include "filesizelimit.h"
#include "layer.h"
#include "panelviewswindow.h"
#include "pipeunblocker.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "sketch.h"
#include "storyboardbuilder.h"
#include "storyboardlocks.h"
#include "unreadablepicture.h"
#include "wholefile.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// What stands where Save and Save As put the storyboard: a pipe, a folder, a link, files made read-only, a disk
// that fills. Driven through the window's File commands, the file dialog and the message boxes answered through
// their hooks.
class TestSaveTargets : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void pipeAtTheTargetIsRefusedAtOnce();
  void usersFileAtTheSaveLockIsLeftAlone();
  void saveAsWhereNoLockCanBeMade_data();
  void saveAsWhereNoLockCanBeMade();
  void linkToADeviceIsReplacedWithoutABackup();
  void failedSaveAsLeavesNothing_data();
  void failedSaveAsLeavesNothing();
  void readOnlyBoardAsksBeforeItIsReplaced_data();
  void readOnlyBoardAsksBeforeItIsReplaced();
  void backupKeepsTheOldestVersionAndOnlyItsOwnFile_data();
  void backupKeepsTheOldestVersionAndOnlyItsOwnFile();

private:
  QString filePath(const QString &name) const { return m_window->folder.filePath(name); }
  void answerFileDialogs(const QString &path);
  // Every entry under the window's folder, hidden ones included, with its kind, size, mode and owner.
  QStringList folderState() const;

  std::unique_ptr<PanelViewsWindow> m_window;
  QStringList m_questions;
  QList<int> m_answers;
};

void TestSaveTargets::initTestCase()
{
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_savetargets"));
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return m_answers.isEmpty() ? 1 : m_answers.takeFirst();
  });
}

void TestSaveTargets::init()
{
  m_questions.clear();
  m_answers.clear();
  m_window = std::make_unique<PanelViewsWindow>();
  QVERIFY(m_window->open({2}, QSize(320, 240), 1));
  m_questions.clear();
}

void TestSaveTargets::cleanup()
{
  FileMenuCommands::setFileDialogHook(FileMenuCommands::FileDialogHook());
  DocumentBackup::setObserver(nullptr);
  SideFolderJournal::setStepHook(nullptr);
  // Read-only files must not keep the temporary folder from going.
  QDirIterator files(m_window->folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (!QFileInfo(file).isSymLink())
      QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  }
  m_window.reset();
}

void TestSaveTargets::answerFileDialogs(const QString &path)
{
  FileMenuCommands::setFileDialogHook([path](bool, const QString &, const QString &, const QString &) { return path; });
}

QStringList TestSaveTargets::folderState() const
{
  QStringList state;
  const QDir root(m_window->folder.path());
  QDirIterator entries(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    const QString entry = entries.next();
    struct stat status {};
    ::lstat(QFile::encodeName(entry).constData(), &status);
    state << QStringLiteral("%1 %2 %3 %4:%5 %6")
                 .arg(root.relativeFilePath(entry))
                 .arg(status.st_mode, 0, 8)
                 .arg(qint64(status.st_size))
                 .arg(status.st_uid)
                 .arg(status.st_gid)
                 .arg(QString::number(qHash(S_ISREG(status.st_mode) ? FileBytes::read(entry) : QByteArray())));
  }
  state.sort();
  return state;
}

// Save As onto a name where a pipe stands returns at once with the reason, opening nothing there and leaving
// nothing behind: the backup and the reading of the replaced document's pictures only look at the name, so that a
// program waiting to write into the pipe goes on waiting, as it would not if the pipe were opened, even without
// blocking.
void TestSaveTargets::pipeAtTheTargetIsRefusedAtOnce()
{
  const QString pipe = filePath(QStringLiteral("pipe.qsb"));
  QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
  const QStringList before = folderState();
  answerFileDialogs(pipe);
  bool saved = true;
  {
    const PipeUnblocker unblocker(pipe);
    const BlockedPipeWriter writer(pipe);
    QVERIFY(writer.isBlocked());
    saved = m_window->window->files().saveAs();
    QVERIFY2(!unblocker.released(), "the save waited on the pipe");
    QVERIFY2(writer.isBlocked(), "the save opened the pipe");
  }
  QVERIFY(!saved);
  QCOMPARE(m_questions, QStringList{QStringLiteral("Cannot write file %1:\nIt is not a plain file.").arg(pipe)});
  QCOMPARE(folderState(), before);
  QCOMPARE(m_window->window->files().getCurrentFile(), m_window->path);
}

// A file of the user's at the name of the save lock is no lock: a save is refused with the reason, the opening of
// the storyboard goes on, and the file stays as it was.
void TestSaveTargets::usersFileAtTheSaveLockIsLeftAlone()
{
  const QString lock = SideFolderJournal::lockPathFor(SideFolder(QFileInfo(m_window->path)).path());
  const QByteArray notes = "the user's notes\n";
  QVERIFY(FileBytes::write(lock, notes));
  m_window->handle()->setModified(true);
  const QStringList before = folderState();
  const QByteArray document = FileBytes::read(m_window->path);

  QVERIFY(!m_window->window->files().save());
  QCOMPARE(m_questions.size(), 1);
  QVERIFY2(m_questions.first().startsWith(cannotWriteFileText(QDir::toNativeSeparators(lock), QString())
                                              .section(QLatin1Char('\n'), 0, 0)) &&
               m_questions.first().contains(QStringLiteral("not a save lock")),
           qPrintable(m_questions.first()));
  QCOMPARE(folderState(), before);
  QCOMPARE(FileBytes::read(m_window->path), document);

  m_questions.clear();
  QVERIFY(m_window->window->files().loadFile(m_window->path));
  QCOMPARE(m_questions, QStringList());
  QCOMPARE(FileBytes::read(lock), notes);
}

void TestSaveTargets::saveAsWhereNoLockCanBeMade_data()
{
  QTest::addColumn<QString>("obstacle");
  QTest::addColumn<int>("answer");
  QTest::newRow("a folder at the lock's name, Cancel") << "folder" << 2;
  QTest::newRow("a folder at the lock's name, Save Anyway") << "folder" << 1;
  QTest::newRow("a read-only folder") << "read-only" << 1;
}

// Save As onto a storyboard whose lock cannot be made asks first whether to go on, since nobody can tell whether it
// is open elsewhere: Cancel leaves everything as it was, Save Anyway saves and leaves what stands at the lock's name.
// Where the save itself cannot write, it says so alone.
void TestSaveTargets::saveAsWhereNoLockCanBeMade()
{
  QFETCH(QString, obstacle);
  QFETCH(int, answer);
  const QString folder = filePath(QStringLiteral("boards"));
  QVERIFY(QDir().mkpath(folder));
  const QString target = folder + QStringLiteral("/take.qsb");
  const QString lock = StoryboardLocks::openLockPath(target);
  if (obstacle == QLatin1String("folder"))
    QVERIFY(QDir().mkpath(lock + QStringLiteral("/inside")));
  else
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  const auto writable =
      qScopeGuard([&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
  const QStringList before = folderState();
  m_window->handle()->setModified(true);
  answerFileDialogs(target);
  m_answers = {answer};
  bool saved = false;
  {
    const WithoutReadOverride asAUser;
    saved = m_window->window->files().saveAs();
  }
  QCOMPARE(m_questions.size(), 1);
  const QString cannotTell = QStringLiteral("Tavorin cannot tell whether take.qsb is open in another Tavorin");
  if (obstacle == QLatin1String("read-only")) {
    QVERIFY(!saved);
    QVERIFY2(!m_questions.first().startsWith(cannotTell) && m_questions.first().startsWith(QStringLiteral("Cannot write")),
             qPrintable(m_questions.first()));
  } else {
    QVERIFY2(m_questions.first().startsWith(cannotTell) &&
                 m_questions.first().contains(QStringLiteral("A folder has that name")),
             qPrintable(m_questions.first()));
    QCOMPARE(saved, answer == 1);
    QCOMPARE(m_window->window->files().getCurrentFile(), saved ? target : m_window->path);
    QVERIFY(QFileInfo(lock + QStringLiteral("/inside")).isDir());
  }
  if (!saved)
    QCOMPARE(folderState(), before);
}

// Save As over a link to a device replaces the link with the document: nothing is read through the link, so no
// backup of it is made, and the new document has the permissions of a new file, not the device's.
void TestSaveTargets::linkToADeviceIsReplacedWithoutABackup()
{
  const QString link = filePath(QStringLiteral("zero.qsb"));
  QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
  const mode_t previousMask = ::umask(022);
  answerFileDialogs(link);
  const bool saved = m_window->window->files().saveAs();
  ::umask(previousMask);
  QVERIFY(saved);
  QCOMPARE(m_questions, QStringList());
  const QFileInfo document(link);
  QVERIFY(!document.isSymLink());
  QVERIFY(document.isFile());
  QVERIFY(document.size() > 0);
  struct stat status {};
  QCOMPARE(::lstat(QFile::encodeName(link).constData(), &status), 0);
  QCOMPARE(status.st_mode & 07777, mode_t(0644));
  QVERIFY(!QFileInfo::exists(filePath(QStringLiteral("zero.bak"))));
  QVERIFY(!QFileInfo(filePath(QStringLiteral("zero.bak"))).isSymLink());
}

void TestSaveTargets::failedSaveAsLeavesNothing_data()
{
  QTest::addColumn<QString>("obstacle");
  QTest::addColumn<QString>("message");
  QTest::newRow("folder at the name") << "folder" << "Cannot write file %1:\nIt is a folder.";
  QTest::newRow("pipe at the name") << "pipe" << "Cannot write file %1:\nIt is not a plain file.";
  QTest::newRow("disk fills") << "full" << QString();
  QTest::newRow("read-only board, answered No") << "read-only" << QString();
}

// A Save As that fails, or that the user stops, leaves the folder exactly as it was: no side folder, no backup, no
// temporary file, and whatever stood at the name untouched.
void TestSaveTargets::failedSaveAsLeavesNothing()
{
  QFETCH(QString, obstacle);
  QFETCH(QString, message);
  const QString target = filePath(QStringLiteral("take.qsb"));
  if (obstacle == QLatin1String("folder")) {
    QVERIFY(QDir().mkpath(target));
    QVERIFY(FileBytes::write(target + QStringLiteral("/notes.txt"), "the user's notes"));
  } else if (obstacle == QLatin1String("pipe")) {
    QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
  } else if (obstacle == QLatin1String("read-only")) {
    QVERIFY(QFile::copy(m_window->path, target));
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  }
  const QStringList before = folderState();
  m_window->handle()->setModified(true);
  answerFileDialogs(target);
  m_answers = {2, 1};
  bool saved = true;
  {
    const PipeUnblocker unblocker(target);
    if (obstacle == QLatin1String("full")) {
      const FileSizeLimit limit(2048);
      saved = m_window->window->files().saveAs();
    } else {
      saved = m_window->window->files().saveAs();
    }
    QVERIFY(!unblocker.released());
  }
  QVERIFY(!saved);
  QCOMPARE(folderState(), before);
  QVERIFY(m_window->handle()->isModified());
  QCOMPARE(m_window->window->files().getCurrentFile(), m_window->path);
  QCOMPARE(m_questions.size(), 1);
  if (obstacle == QLatin1String("full"))
    QVERIFY2(m_questions.first().contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(m_questions.first()));
  else if (obstacle == QLatin1String("read-only"))
    QVERIFY2(m_questions.first().startsWith(QStringLiteral("This save would replace")), qPrintable(m_questions.first()));
  else
    QCOMPARE(m_questions.first(), message.arg(target));
}

void TestSaveTargets::readOnlyBoardAsksBeforeItIsReplaced_data()
{
  QTest::addColumn<bool>("saveAs");
  QTest::newRow("Save of the open board") << false;
  QTest::newRow("Save As over another board") << true;
}

// A board whose file and pictures are read-only is replaced only once the user says so: No leaves every file as it
// was and the board modified; Yes saves, and every file replaced keeps its permissions, and its owner and group
// where the system lets the program give them.
void TestSaveTargets::readOnlyBoardAsksBeforeItIsReplaced()
{
  QFETCH(bool, saveAs);
  const QString name = saveAs ? QStringLiteral("other") : QStringLiteral("board");
  const QString document = filePath(name + QStringLiteral(".qsb"));
  FileMenuCommands &files = m_window->window->files();
  if (saveAs) {
    QVERIFY(files.saveFile(document));
    QVERIFY(files.loadFile(m_window->path));
  }
  // Made read-only, and given to another owner where the test may.
  const bool mayChangeOwner = ::geteuid() == 0;
  QStringList readOnly{document};
  for (const QString &picture : QDir(filePath(name)).entryList(QDir::Files))
    readOnly << filePath(name + QLatin1Char('/') + picture);
  for (const QString &file : std::as_const(readOnly)) {
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (mayChangeOwner)
      QCOMPARE(::chown(QFile::encodeName(file).constData(), 4321, 4322), 0);
  }
  Layer *drawn = m_window->panel(0)->getSketch()->getLayer(0);
  drawOnLayer(drawn, 9);
  m_window->handle()->setModified(true);
  const QStringList before = folderState();
  const QByteArray previous = FileBytes::read(document);
  const QString drawnPicture = filePath(name + QStringLiteral("/%1_1_1_1.png").arg(name));
  const QByteArray previousPicture = FileBytes::read(drawnPicture);

  answerFileDialogs(document);
  const auto save = [&] { return saveAs ? files.saveAs() : files.save(); };
  m_questions.clear();
  m_answers = {2};
  QVERIFY(!save());
  QCOMPARE(m_questions.size(), 1);
  const QString question = m_questions.first();
  QVERIFY2(question.startsWith(QStringLiteral("This save would replace ")) &&
               question.contains(QStringLiteral(" read-only files: %1.qsb, %1/%1_1_1_1.png").arg(name)) &&
               question.endsWith(QStringLiteral(".\nReplace them anyway? They keep their permissions; No leaves "
                                                "every file as it is.")),
           qPrintable(question));
  QCOMPARE(folderState(), before);
  QVERIFY(m_window->handle()->isModified());

  m_questions.clear();
  m_answers = {1};
  QVERIFY(save());
  QCOMPARE(m_questions, QStringList{question});
  QVERIFY(!m_window->handle()->isModified());
  QVERIFY(FileBytes::read(drawnPicture) != previousPicture);
  QVERIFY(QFileInfo::exists(filePath(name + QStringLiteral(".bak"))));
  QCOMPARE(FileBytes::read(filePath(name + QStringLiteral(".bak"))), previous);
  int replaced = 0;
  for (const QString &file : std::as_const(readOnly)) {
    if (!QFileInfo::exists(file))
      continue;
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(file).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0444));
    if (mayChangeOwner) {
      QCOMPARE(status.st_uid, uid_t(4321));
      QCOMPARE(status.st_gid, gid_t(4322));
    }
    ++replaced;
  }
  QVERIFY(replaced >= 2);
  QCOMPARE(drawn->imageFile.getQString(), drawnPicture);
}

void TestSaveTargets::backupKeepsTheOldestVersionAndOnlyItsOwnFile_data()
{
  QTest::addColumn<QString>("usersFile");
  QTest::addColumn<bool>("fails");
  for (const bool fails : {false, true}) {
    const char *const outcome = fails ? "failed save" : "save";
    QTest::addRow("%s, nothing at the backup's name", outcome) << QString() << fails;
    QTest::addRow("%s, a backup stood before", outcome) << "before" << fails;
    QTest::addRow("%s, a file came during the save", outcome) << "during" << fails;
    QTest::addRow("%s, a file came while the copy was made", outcome) << "copying" << fails;
  }
  QTest::newRow("failed save, a file came once the backup stood") << "placed" << true;
}

// The first save over the board backs up the version it replaces as board.bak, with its mode, where nothing has
// that name: a file of the user's there (one that stood before the save, or came at any time during it) is never
// replaced. A save that fails in its final step (here its new document goes missing just before it takes the
// board's name) removes the backup it made, and only that very file: one put at the name since (the user's, or a
// sync tool's write) stays.
void TestSaveTargets::backupKeepsTheOldestVersionAndOnlyItsOwnFile()
{
  QFETCH(QString, usersFile);
  QFETCH(bool, fails);
  const QString board = m_window->path;
  const QString backup = filePath(QStringLiteral("board.bak"));
  QVERIFY(QFile::setPermissions(board, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  const QByteArray previous = FileBytes::read(board);
  const QByteArray users = "the user's own board.bak\n";
  // Written whole beside it and renamed over the name, as a sync tool writes: a file of its own.
  const auto putUsersFile = [&] {
    const QString side = filePath(QStringLiteral("users.tmp"));
    return FileBytes::write(side, users) &&
           ::rename(QFile::encodeName(side).constData(), QFile::encodeName(backup).constData()) == 0;
  };
  if (usersFile == QLatin1String("before"))
    QVERIFY(putUsersFile());

  bool put = false;
  bool backupStood = false;
  int copies = 0;
  DocumentBackup::setObserver([&](const QString &) {
    ++copies;
    if (usersFile == QLatin1String("copying"))
      put = putUsersFile();
  });
  const QString journal = SideFolderJournal::journalPathFor(SideFolder(QFileInfo(board)).path());
  bool madeToFail = false;
  SideFolderJournal::setStepHook([&](int) {
    if (usersFile == QLatin1String("during") && !put)
      put = putUsersFile();
    // Once the journal stands, the final step runs, after the backup.
    if (!QFileInfo::exists(journal) || madeToFail)
      return true;
    if (usersFile == QLatin1String("placed")) {
      backupStood = FileBytes::read(backup) == previous;
      put = putUsersFile();
    }
    if (fails)
      madeToFail = QFile::remove(SideFolderJournal::documentTempPath(board));
    return true;
  });
  m_window->storyBoard()->setTitle(QStringLiteral("Second"));
  const bool saved = m_window->window->files().saveFile(board);
  SideFolderJournal::setStepHook(nullptr);
  DocumentBackup::setObserver(nullptr);

  QCOMPARE(saved, !fails);
  QCOMPARE(madeToFail, fails);
  QCOMPARE(m_questions.size(), fails ? 1 : 0);
  if (fails)
    QCOMPARE(FileBytes::read(board), previous);
  else
    QVERIFY(FileBytes::read(board) != previous);
  if (usersFile == QLatin1String("placed"))
    QVERIFY(backupStood);
  if (!usersFile.isEmpty() && usersFile != QLatin1String("before"))
    QVERIFY(put);
  if (usersFile.isEmpty() && fails) {
    QVERIFY(!QFileInfo::exists(backup));
  } else if (usersFile.isEmpty()) {
    QCOMPARE(FileBytes::read(backup), previous);
    QCOMPARE(QFileInfo(backup).permissions(), QFileInfo(board).permissions());
  } else {
    QCOMPARE(FileBytes::read(backup), users);
  }
  // Where the name is taken before the backup is made, no copy is made either.
  const bool nameTaken = usersFile == QLatin1String("before") || usersFile == QLatin1String("during");
  QCOMPARE(copies, nameTaken ? 0 : 1);
  // No copy is left under its temporary name.
  QCOMPARE(QDir(m_window->folder.path()).entryList({QStringLiteral(".board.qsb.bak-*")}, QDir::Files | QDir::Hidden),
           QStringList());
}

QTEST_MAIN(TestSaveTargets)
#include "tst_savetargets.moc"
