#include "documentbackup.h"
#include "filebytes.h"
#include "filelock.h"
#include "flockholder.h"
#include "filemenucommands.h"
#include "layer.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "newstoryboard.h"
#include "panel.h"
#include "readonlymount.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "sidefolderwaitdialog.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "storyboardlocks.h"
#include "tapp.h"
#include "timedwait.h"
#include "unreadablepicture.h"
#include "windowprogram.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUndoStack>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char *const otherProgramVariable = "TAVORIN_OTHER_TAVORIN";
// Set for another Tavorin that may not open the files its permissions do not allow, although the tests run as root.
const char *const withoutOverrideVariable = "TAVORIN_WITHOUT_READ_OVERRIDE";
const QString linePrefix = QStringLiteral("@@ ");

StoryBoard *currentStoryBoard()
{
  return TApp::instance()->getStoryBoardHandle()->getStoryBoard();
}

// The pixels of every layer of every panel, as the layers give them (read from their files where not loaded yet).
QStringList layerDigests()
{
  QStringList digests;
  StoryBoard *board = currentStoryBoard();
  for (int p = 0; board && p < board->getPanelCount(); ++p) {
    Sketch *sketch = board->getPanel(p)->getSketch();
    for (int l = 0; sketch && l < sketch->getLayerCount(); ++l) {
      const QImage image = sketch->getLayer(l)->getRaster(false).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()), qsizetype(image.sizeInBytes()));
      digests << QStringLiteral("%1x%2:%3")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    }
  }
  return digests;
}

Layer *layerOfFirstPanel(int index)
{
  return currentStoryBoard()->getPanel(0)->getSketch()->getLayer(index);
}

// The other Tavorin: this program run again as a window of its own that takes commands one a line on its standard
// input ("open <file>", "draw <layer> <seed>", "place <layer> <x> <y> <width> <height>" (the layer of the first panel
// made a magenta rectangle there and nothing else), "save", "pixels", "stall-save", "stall-aside", "stall-backup",
// "quit") and says
// what happened on its standard output, each line after "@@ ": the message boxes it showed ("box <text>", answered
// with their first button), "waiting" when it begins to wait for a lock, and the outcome of each command.
int runOtherTavorin(int argc, char **argv)
{
  // Taken before any thread starts, for every thread of the process.
  std::unique_ptr<WithoutReadOverride> asAnotherUser;
  if (qEnvironmentVariableIsSet(withoutOverrideVariable))
    asAnotherUser = std::make_unique<WithoutReadOverride>();
  QApplication app(argc, argv);
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_boardinuse_other"));
  QSettings().clear();
  auto *window = new MainWindow;
  window->show();
  QTextStream out(stdout);
  const auto say = [&out](const QString &line) {
    out << linePrefix << line << '\n';
    out.flush();
  };
  setMsgBoxAnswerHook([&](const MsgBoxRequest &request) {
    say(QStringLiteral("box ") + QString(request.text).replace(QLatin1Char('\n'), QStringLiteral("\\n")));
    return 1;
  });
  SideFolderWaitDialog::setShownObserver([&](SideFolderWaitDialog *) { say(QStringLiteral("waiting")); });
  // Says where the work stopped and stays there until the process is killed.
  const auto stallForGood = [&say](const QString &said) {
    say(said);
    for (;;)
      QThread::sleep(1);
  };
  say(QStringLiteral("ready"));
  QFile input;
  input.open(stdin, QIODevice::ReadOnly);
  for (;;) {
    const QString line = QString::fromUtf8(input.readLine()).trimmed();
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("open")) {
      say(QStringLiteral("opened %1").arg(int(window->files().loadFile(argument))));
    } else if (command == QLatin1String("draw")) {
      drawOnLayer(layerOfFirstPanel(argument.section(QLatin1Char(' '), 0, 0).toInt()),
                  argument.section(QLatin1Char(' '), 1, 1).toInt());
      say(QStringLiteral("drawn"));
    } else if (command == QLatin1String("place")) {
      const QStringList values = argument.split(QLatin1Char(' '));
      Layer *layer = layerOfFirstPanel(values.value(0).toInt());
      layer->expandToCanvas();
      QImage image = layer->getImage().copy();
      image.fill(Qt::transparent);
      QPainter(&image).fillRect(
          QRect(values.value(1).toInt(), values.value(2).toInt(), values.value(3).toInt(), values.value(4).toInt()),
          QColor(255, 0, 255));
      layer->setRaster(image);
      layer->imageState = ImageModified;
      TApp::instance()->getStoryBoardHandle()->setModified(true);
      say(QStringLiteral("placed"));
    } else if (command == QLatin1String("save")) {
      say(QStringLiteral("saved %1").arg(int(window->files().save())));
    } else if (command == QLatin1String("pixels")) {
      say(QStringLiteral("pixels ") + layerDigests().join(QLatin1Char(' ')));
    } else if (command == QLatin1String("stall-save")) {
      // Stops in the middle of the save, with its first picture written under its temporary name, until killed.
      SideFolderJournal::setSyncObserver([&](const QString &) { stallForGood(QStringLiteral("stalled")); });
      window->files().save();
    } else if (command == QLatin1String("stall-aside")) {
      // Stops the save once it has set its first picture aside, as a crash there would stop it, until killed.
      const QDir side(SideFolder(QFileInfo(window->files().getCurrentFile())).path());
      SideFolderJournal::setStepHook([&](int) {
        if (!side.entryList({QStringLiteral(".tavorin-old-1-*.tmp")}, QDir::Files | QDir::Hidden).isEmpty())
          stallForGood(QStringLiteral("stalled"));
        return true;
      });
      window->files().save();
    } else if (command == QLatin1String("stall-backup")) {
      // Stops the save once the copy that backs up the document is whole under its temporary name, until killed.
      DocumentBackup::setObserver(
          [&](const QString &temporary) { stallForGood(QStringLiteral("stalled ") + temporary); });
      window->files().save();
    } else {
      break;
    }
    QCoreApplication::processEvents();
  }
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  delete window;
  return 0;
}

class OtherTavorin
{
public:
  // Without the override, the program opens only what its permissions allow, as another user's would.
  explicit OtherTavorin(bool withoutReadOverride = false)
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(otherProgramVariable), QStringLiteral("1"));
    if (withoutReadOverride)
      environment.insert(QString::fromLatin1(withoutOverrideVariable), QStringLiteral("1"));
    m_program.setProcessEnvironment(environment);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("boardinuse")});
    m_ready = waitFor({QStringLiteral("ready")}) == QLatin1String("ready");
  }
  ~OtherTavorin()
  {
    if (m_program.state() != QProcess::NotRunning)
      kill();
  }
  OtherTavorin(const OtherTavorin &) = delete;
  OtherTavorin &operator=(const OtherTavorin &) = delete;

  bool isReady() const { return m_ready; }
  qint64 pid() const { return m_program.processId(); }
  void send(const QString &command)
  {
    m_program.write((command + QLatin1Char('\n')).toUtf8());
    m_program.waitForBytesWritten(10000);
  }
  // Sends a command and gives the line that answers it, the first that begins with the word.
  QString command(const QString &line, const QString &word)
  {
    send(line);
    return waitFor({word});
  }
  // The first line said since the last one read that begins with one of the words, or an empty text, with the
  // running test failed for it, when the program said none within a minute.
  QString waitFor(const QStringList &words)
  {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      while (m_program.canReadLine()) {
        const QString line = QString::fromUtf8(m_program.readLine()).trimmed();
        if (!line.startsWith(linePrefix))
          continue;
        const QString said = line.mid(linePrefix.size());
        if (said.startsWith(QLatin1String("box ")))
          m_boxes << said.mid(4).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        for (const QString &word : words) {
          if (said.startsWith(word))
            return said;
        }
      }
      const qint64 left = 60000 - clock.elapsed();
      if (left <= 0 || !m_program.waitForReadyRead(int(left))) {
        TimedWait::gaveUp(QStringLiteral("the other Tavorin said none of \"%1\" within a minute")
                              .arg(words.join(QStringLiteral("\", \""))));
        return QString();
      }
    }
  }
  // The message boxes the program showed so far.
  QStringList boxes() const { return m_boxes; }
  // Closes its window and ends as a user's program ends; true when it did.
  bool quit()
  {
    send(QStringLiteral("quit"));
    return m_program.waitForFinished(60000) && m_program.exitStatus() == QProcess::NormalExit &&
           m_program.exitCode() == 0;
  }
  void kill()
  {
    m_program.kill();
    m_program.waitForFinished(60000);
  }

private:
  QProcess m_program;
  QStringList m_boxes;
  bool m_ready = false;
};
} // namespace

// Two Tavorins on one storyboard, the second a real process of its own: neither breaks a save of the other, an
// opening waits for a save running elsewhere, and a storyboard open in one is named as such to the other before it
// opens or saves over it, until the program that has it open is gone, however it ended.
class TestBoardInUse : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void savedWhileAnotherTavorinWorksOnIt_data();
  void savedWhileAnotherTavorinWorksOnIt();
  void openElsewhereIsToldUntilThatProgramEnds_data();
  void openElsewhereIsToldUntilThatProgramEnds();
  void waitForAnotherSaveKeepsTheWindowAnswering_data();
  void waitForAnotherSaveKeepsTheWindowAnswering();
  void secondTavorinIsAskedOrTold_data();
  void secondTavorinIsAskedOrTold();
  void anotherUsersSaveLockIsToldBeforeAnythingIsDone_data();
  void anotherUsersSaveLockIsToldBeforeAnythingIsDone();
  void stoppedBackupGoesWithTheNextSaveOrOpening_data();
  void stoppedBackupGoesWithTheNextSaveOrOpening();
  void boardOnAReadOnlyDiskOpensDespiteALeftLock();
  void anotherUsersInterruptedSaveIsNeverWrittenOver();
  void pictureAnotherTavorinSavedShowsWholeHere();

private:
  void answerMessages(const QList<int> &answers);
  // A storyboard of one panel with a drawn background and two drawn layers, saved at path by the window.
  void makeBoard(const QString &path);
  // The hidden files a save leaves behind in the side folder and beside it; none when it is whole.
  QStringList leftoversOf(const QString &path) const;

  MainWindow *m_window = nullptr;
  QTemporaryDir *m_folder = nullptr;
  QStringList m_questions;
  QList<int> m_answers;
};

void TestBoardInUse::initTestCase()
{
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_boardinuse"));
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return m_answers.isEmpty() ? 0 : m_answers.takeFirst();
  });
}

void TestBoardInUse::init()
{
  QSettings().clear();
  answerMessages({});
  m_folder = new QTemporaryDir;
  m_window = new MainWindow;
  m_window->show();
  QApplication::setActiveWindow(m_window);
  QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestBoardInUse::cleanup()
{
  SideFolderJournal::setSyncObserver(nullptr);
  SideFolderWaitDialog::setShownObserver(nullptr);
  FileMenuCommands::setFileDialogHook(FileMenuCommands::FileDialogHook());
  StoryboardLocks::setWaitLimit(30000);
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  delete m_folder;
}

void TestBoardInUse::answerMessages(const QList<int> &answers)
{
  m_answers = answers;
  m_questions.clear();
}

void TestBoardInUse::makeBoard(const QString &path)
{
  QVERIFY(newStoryBoardInWindow(m_window));
  Sketch *sketch = currentStoryBoard()->getPanel(0)->getSketch();
  drawOnLayer(sketch->getLayer(0), 1);
  addDrawnLayer(sketch, 2);
  addDrawnLayer(sketch, 3);
  answerMessages({});
  QVERIFY(m_window->files().saveFile(path));
  QCOMPARE(m_questions, QStringList());
}

QStringList TestBoardInUse::leftoversOf(const QString &path) const
{
  QStringList found;
  const QFileInfo document(path);
  const QDir side(document.absolutePath() + QLatin1Char('/') + document.baseName());
  for (const QString &name : side.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (name.startsWith(QLatin1Char('.')))
      found << name;
  for (const QString &name :
       document.absoluteDir().entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot))
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".savejournal")))
      found << name;
  return found;
}

void TestBoardInUse::savedWhileAnotherTavorinWorksOnIt_data()
{
  QTest::addColumn<bool>("otherSaves");
  QTest::newRow("the other opens it, then saves") << false;
  QTest::newRow("the other saves its own changes") << true;
}

// The window saves a drawn layer; while the pictures of its save wait under their temporary names, the other
// Tavorin opens the storyboard (or saves its own changes to it). Both saves end whole, the other opens only what
// the save left, and neither says anything of an interrupted save or of missing pictures; the other, saving after
// this window, is told that the picture drawn here changed on disk.
void TestBoardInUse::savedWhileAnotherTavorinWorksOnIt()
{
  QFETCH(bool, otherSaves);
  const QString path = m_folder->filePath(QStringLiteral("board.qsb"));
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  answerMessages({});
  QVERIFY(m_window->files().loadFile(path));
  const QStringList original = layerDigests();
  QCOMPARE(original.size(), 3);

  OtherTavorin other;
  QVERIFY(other.isReady());
  const QString openedElsewhere = StoryboardLocks::openElsewhereQuestion(path, StoryboardLocks::Activity::Opening);
  if (otherSaves) {
    QCOMPARE(other.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
    QCOMPARE(other.command(QStringLiteral("draw 2 7"), QStringLiteral("drawn")), QStringLiteral("drawn"));
    // Its layers have read their pictures as this window's save begins: the one saved here is another file then.
    QVERIFY(other.command(QStringLiteral("pixels"), QStringLiteral("pixels")).startsWith(QStringLiteral("pixels ")));
  }

  drawOnLayer(layerOfFirstPanel(1), 5);
  const QString command = otherSaves ? QStringLiteral("save") : QStringLiteral("open ") + path;
  QString otherSaid;
  SideFolderJournal::setSyncObserver([&](const QString &) {
    if (!otherSaid.isEmpty())
      return;
    other.send(command);
    otherSaid = other.waitFor({QStringLiteral("waiting"), QStringLiteral("opened"), QStringLiteral("saved")});
  });
  answerMessages({});
  const bool saved = m_window->files().saveFile(path);
  SideFolderJournal::setSyncObserver(nullptr);
  QVERIFY2(saved, qPrintable(m_questions.join(QLatin1Char('\n'))));
  QCOMPARE(m_questions, QStringList());
  // The other one waited for the save to end.
  QCOMPARE(otherSaid, QStringLiteral("waiting"));

  QString otherSaw;
  if (!otherSaves) {
    QCOMPARE(other.waitFor({QStringLiteral("opened")}), QStringLiteral("opened 1"));
    otherSaw = other.command(QStringLiteral("pixels"), QStringLiteral("pixels"));
    other.send(QStringLiteral("save"));
  }
  QCOMPARE(other.waitFor({QStringLiteral("saved")}), QStringLiteral("saved 1"));
  // Told that the storyboard is open here, which it chose to open all the same, and, once its save follows this
  // one, that the picture drawn here changed on disk since it opened the storyboard: its layer there was not drawn
  // on, and goes on naming that picture.
  const QStringList boxes = other.boxes();
  QCOMPARE(boxes.value(0), openedElsewhere);
  QCOMPARE(boxes.size(), otherSaves ? 2 : 1);
  if (otherSaves)
    QVERIFY2(boxes.at(1).startsWith(QStringLiteral("1 picture in %1 changed on disk since the storyboard was opened: "
                                                   "board_1_1_2.png.")
                                        .arg(QDir::toNativeSeparators(m_folder->filePath(QStringLiteral("board"))))),
             qPrintable(boxes.at(1)));
  QVERIFY(other.quit());

  // Reopened, every picture is there and holds what was drawn last on its layer.
  answerMessages({});
  QVERIFY(m_window->files().loadFile(path));
  QCOMPARE(m_questions, QStringList());
  const QStringList reopened = layerDigests();
  QCOMPARE(reopened.size(), 3);
  QCOMPARE(reopened.at(0), original.at(0));
  QVERIFY(reopened.at(1) != original.at(1));
  QCOMPARE(reopened.at(2) != original.at(2), otherSaves);
  if (!otherSaves)
    QCOMPARE(otherSaw, QStringLiteral("pixels ") + reopened.join(QLatin1Char(' ')));
  QCOMPARE(leftoversOf(path), QStringList{QStringLiteral(".board.qsb.lock")});
}

void TestBoardInUse::openElsewhereIsToldUntilThatProgramEnds_data()
{
  QTest::addColumn<QString>("end");
  QTest::newRow("it quits") << QStringLiteral("quit");
  QTest::newRow("it is killed") << QStringLiteral("kill");
  QTest::newRow("it is killed while saving") << QStringLiteral("kill while saving");
}

// Opening, or saving over, a storyboard that the other Tavorin has open asks first, and Cancel leaves everything as
// it was. Once that program is gone, by its own end or killed (even in the middle of a save), nothing of it holds
// the storyboard: it opens at once, whole, without a question, and closing it here removes its lock.
void TestBoardInUse::openElsewhereIsToldUntilThatProgramEnds()
{
  QFETCH(QString, end);
  // A lock left held would make the opening below fail after this long, rather than wait for the default.
  StoryboardLocks::setWaitLimit(5000);
  const QString path = m_folder->filePath(QStringLiteral("board.qsb"));
  const QString openLock = StoryboardLocks::openLockPath(path);
  const QString folderLock = SideFolderJournal::lockPathFor(m_folder->filePath(QStringLiteral("board")));
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  answerMessages({});
  QVERIFY(m_window->files().loadFile(path));
  const QStringList original = layerDigests();
  QVERIFY(newStoryBoardInWindow(m_window));
  QVERIFY(!QFileInfo::exists(openLock));

  OtherTavorin other;
  QVERIFY(other.isReady());
  QCOMPARE(other.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
  QCOMPARE(other.boxes(), QStringList());
  const QByteArray saved = FileBytes::read(path);

  const QString opening = StoryboardLocks::openElsewhereQuestion(path, StoryboardLocks::Activity::Opening);
  answerMessages({2});
  QVERIFY(!m_window->files().loadFile(path));
  QCOMPARE(m_questions, QStringList{opening});
  QVERIFY2(opening.contains(QStringLiteral("board.qsb")) && opening.contains(QString::number(other.pid())),
           qPrintable(opening));
  QCOMPARE(m_window->files().getCurrentFile(), QString());
  QCOMPARE(currentStoryBoard()->getPanelCount(), 1);
  QCOMPARE(currentStoryBoard()->getPanel(0)->getSketch()->getLayerCount(), 1);

  answerMessages({2});
  QVERIFY(!m_window->files().saveFile(path));
  QCOMPARE(m_questions,
           QStringList{StoryboardLocks::openElsewhereQuestion(path, StoryboardLocks::Activity::Saving)});
  QCOMPARE(FileBytes::read(path), saved);

  if (end == QLatin1String("quit")) {
    QVERIFY(other.quit());
    QVERIFY(!QFileInfo::exists(openLock));
  } else if (end == QLatin1String("kill")) {
    other.kill();
    QVERIFY(QFileInfo::exists(openLock));
  } else {
    QCOMPARE(other.command(QStringLiteral("draw 1 9"), QStringLiteral("drawn")), QStringLiteral("drawn"));
    QCOMPARE(other.command(QStringLiteral("stall-save"), QStringLiteral("stalled")), QStringLiteral("stalled"));
    QVERIFY(QFileInfo::exists(folderLock));
    // Meanwhile an opening or a save here waits for that save, says so when it does not end in time, and leaves
    // the files of the save under way as they are.
    const QStringList underWay = leftoversOf(path);
    QVERIFY2(underWay.filter(QStringLiteral(".tavorin-new-")).size() == 1, qPrintable(underWay.join(QLatin1Char(' '))));
    const QString savingThere = QStringLiteral("another Tavorin (process %1 on %2) is saving board.qsb")
                                    .arg(QString::number(other.pid()), QSysInfo::machineHostName());
    StoryboardLocks::setWaitLimit(300);
    answerMessages({1});
    QVERIFY(!m_window->files().loadFile(path));
    QCOMPARE(m_questions.size(), 2);
    QCOMPARE(m_questions.at(0), opening);
    QVERIFY2(m_questions.at(1).startsWith(QStringLiteral("Cannot open board.qsb now: ") + savingThere),
             qPrintable(m_questions.at(1)));
    answerMessages({1});
    QVERIFY(!m_window->files().saveFile(path));
    QCOMPARE(m_questions.size(), 2);
    QVERIFY2(m_questions.at(1).startsWith(QStringLiteral("Cannot save board.qsb now: ") + savingThere),
             qPrintable(m_questions.at(1)));
    QCOMPARE(SideFolderJournal::recover(m_folder->filePath(QStringLiteral("board")), path), InterruptedSave::None);
    QCOMPARE(leftoversOf(path), underWay);
    QCOMPARE(FileBytes::read(path), saved);
    StoryboardLocks::setWaitLimit(5000);
    other.kill();
  }
  QVERIFY(!QFileInfo::exists(folderLock) || end == QLatin1String("kill while saving"));

  answerMessages({});
  QVERIFY(m_window->files().loadFile(path));
  QCOMPARE(m_questions, QStringList());
  QCOMPARE(layerDigests(), original);
  QCOMPARE(FileLock::holderOf(openLock).pid, QCoreApplication::applicationPid());
  // What the program that is gone left of its lock and its save went with the opening.
  QCOMPARE(leftoversOf(path), QStringList{QStringLiteral(".board.qsb.lock")});

  QVERIFY(newStoryBoardInWindow(m_window));
  QCOMPARE(leftoversOf(path), QStringList());
}

void TestBoardInUse::waitForAnotherSaveKeepsTheWindowAnswering_data()
{
  QTest::addColumn<QString>("command");
  QTest::newRow("open") << QStringLiteral("open");
  QTest::newRow("save") << QStringLiteral("save");
  QTest::newRow("save as") << QStringLiteral("save as");
}

// While the other Tavorin's save of the storyboard runs, an opening, a save or a Save As onto it waits in a dialog
// that names the other program and the storyboard: the event loop runs on, so that timers tick and the window
// paints, and Cancel ends the wait with everything as it was, no file touched and nothing said.
void TestBoardInUse::waitForAnotherSaveKeepsTheWindowAnswering()
{
  QFETCH(QString, command);
  const QString path = m_folder->filePath(QStringLiteral("board.qsb"));
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  const bool keepsItOpen = command == QLatin1String("save");
  if (keepsItOpen)
    drawOnLayer(layerOfFirstPanel(1), 5);
  else
    QVERIFY(newStoryBoardInWindow(m_window));

  OtherTavorin other;
  QVERIFY(other.isReady());
  QCOMPARE(other.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
  QCOMPARE(other.command(QStringLiteral("draw 1 9"), QStringLiteral("drawn")), QStringLiteral("drawn"));
  QCOMPARE(other.command(QStringLiteral("stall-save"), QStringLiteral("stalled")), QStringLiteral("stalled"));

  const QByteArray document = FileBytes::read(path);
  const QStringList files = leftoversOf(path);
  StoryBoard *const board = currentStoryBoard();
  const QStringList pixels = layerDigests();
  const QString openFile = m_window->files().getCurrentFile();
  const bool modified = TApp::instance()->getStoryBoardHandle()->isModified();
  const int steps = m_window->getUndoStack()->count();
  const QString title = m_window->windowTitle();

  // Counted while the wait runs: the ticks of a timer and the window's paints.
  int ticks = 0;
  int paints = 0;
  QTimer ticking;
  ticking.setInterval(10);
  connect(&ticking, &QTimer::timeout, this, [&] {
    ++ticks;
    m_window->update();
  });
  struct PaintCounter : QObject
  {
    int *paints;
    bool eventFilter(QObject *, QEvent *event) override
    {
      if (event->type() == QEvent::Paint)
        ++*paints;
      return false;
    }
  } counter;
  counter.paints = &paints;
  QStringList shown;
  int ticksAtCancel = -1;
  int paintsAtCancel = -1;
  // Cancel comes once the ticks and paints were seen, or after giveUpMs without them. The wait itself would last
  // a little longer, so that only Cancel ends it where the window answers, while a wait that holds the event loop
  // ends soon enough for the test to fail rather than run out of time.
  const qint64 giveUpMs = 10000;
  StoryboardLocks::setWaitLimit(int(giveUpMs) + 5000);
  SideFolderWaitDialog::setShownObserver([&](SideFolderWaitDialog *dialog) {
    shown << dialog->text();
    paints = 0;
    m_window->installEventFilter(&counter);
    auto *watch = new QTimer(dialog);
    QElapsedTimer waited;
    waited.start();
    connect(watch, &QTimer::timeout, dialog, [&, dialog, waited] {
      if ((ticks < 10 || paints < 2) && waited.elapsed() < giveUpMs)
        return;
      ticksAtCancel = ticks;
      paintsAtCancel = paints;
      QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    });
    watch->start(10);
  });
  ticking.start();

  answerMessages({1});
  bool done = true;
  if (command == QLatin1String("open")) {
    done = m_window->files().loadFile(path);
  } else if (command == QLatin1String("save")) {
    done = m_window->files().saveFile(path);
  } else {
    FileMenuCommands::setFileDialogHook([&](bool, const QString &, const QString &, const QString &) { return path; });
    done = m_window->files().saveAs();
  }
  ticking.stop();
  m_window->removeEventFilter(&counter);
  QVERIFY(!done);

  QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
  QCOMPARE(shown.size(), 1);
  const StoryboardLocks::Activity activity =
      command == QLatin1String("open") ? StoryboardLocks::Activity::Opening : StoryboardLocks::Activity::Saving;
  QCOMPARE(shown.first(), StoryboardLocks::waitingText(path, activity));
  QVERIFY2(shown.first().contains(QString::number(other.pid())) && shown.first().contains(QStringLiteral("saving board.qsb")),
           qPrintable(shown.first()));
  QVERIFY2(ticksAtCancel >= 10 && paintsAtCancel >= 2,
           qPrintable(QStringLiteral("%1 ticks, %2 paints").arg(ticksAtCancel).arg(paintsAtCancel)));
  // Asked only whether to go on with a storyboard open elsewhere, before the wait.
  if (keepsItOpen)
    QCOMPARE(m_questions, QStringList());
  else
    QCOMPARE(m_questions, QStringList{StoryboardLocks::openElsewhereQuestion(path, activity)});

  QCOMPARE(FileBytes::read(path), document);
  QCOMPARE(leftoversOf(path), files);
  QCOMPARE(currentStoryBoard(), board);
  QCOMPARE(layerDigests(), pixels);
  QCOMPARE(m_window->files().getCurrentFile(), openFile);
  QCOMPARE(TApp::instance()->getStoryBoardHandle()->isModified(), modified);
  QCOMPARE(m_window->getUndoStack()->count(), steps);
  QCOMPARE(m_window->windowTitle(), title);
  QVERIFY(!FileLock::isHeldHere(SideFolderJournal::lockPathFor(m_folder->filePath(QStringLiteral("board")))));
  other.kill();
}

void TestBoardInUse::secondTavorinIsAskedOrTold_data()
{
  QTest::addColumn<QString>("lockCase");
  // Whether the window, too, could make no lock and was told so as it opened the storyboard.
  QTest::addColumn<bool>("windowTold");
  QTest::addColumn<bool>("told");
  QTest::newRow("a name of 252 bytes") << QStringLiteral("long name") << false << false;
  QTest::newRow("a read-only folder") << QStringLiteral("read-only folder") << true << true;
  QTest::newRow("a folder at the lock's name") << QStringLiteral("folder") << true << true;
  QTest::newRow("another user's unreadable lock") << QStringLiteral("unreadable") << false << true;
  QTest::newRow("a user's file at the lock's name") << QStringLiteral("user's file") << true << true;
  QTest::newRow("opened through a linked folder, saved under its real path")
      << QStringLiteral("linked folder") << false << false;
  QTest::newRow("a copy of the folder made with links") << QStringLiteral("linked copy") << false << false;
}

// The window has the storyboard open; another Tavorin that opens it is asked first when the window's lock holds it,
// and told that nobody can tell whether it is open elsewhere when no lock can be made there, as the window was when
// it opened it. Neither goes on without a word, and a user's file at the lock's name stays as it was.
void TestBoardInUse::secondTavorinIsAskedOrTold()
{
  QFETCH(QString, lockCase);
  QFETCH(bool, windowTold);
  QFETCH(bool, told);
  const QString folder = m_folder->filePath(QStringLiteral("real"));
  QVERIFY(QDir().mkpath(folder));
  QString path = folder + QStringLiteral("/board.qsb");
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  QVERIFY(newStoryBoardInWindow(m_window));
  if (lockCase == QLatin1String("long name")) {
    const QString base = QString(248, QLatin1Char('b'));
    QVERIFY(QDir(folder).rename(QStringLiteral("board"), base));
    QVERIFY(QDir(folder).rename(QStringLiteral("board.qsb"), base + QStringLiteral(".qsb")));
    path = folder + QLatin1Char('/') + base + QStringLiteral(".qsb");
  }
  const QString lockPath = StoryboardLocks::openLockPath(path);
  const QByteArray usersBytes = "the user's notes on the board\n";
  if (lockCase == QLatin1String("folder"))
    QVERIFY(QDir().mkpath(lockPath + QStringLiteral("/inside")));
  else if (lockCase == QLatin1String("user's file"))
    QVERIFY(FileBytes::write(lockPath, usersBytes));
  else if (lockCase == QLatin1String("read-only folder"))
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther));
  auto writable = qScopeGuard([&] {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  });

  answerMessages({1});
  {
    // This window, too, may not write into a read-only folder.
    std::unique_ptr<WithoutReadOverride> asAUser;
    if (lockCase == QLatin1String("read-only folder"))
      asAUser = std::make_unique<WithoutReadOverride>();
    QString opened = path;
    if (lockCase == QLatin1String("linked folder")) {
      QVERIFY(QFile::link(folder, m_folder->filePath(QStringLiteral("linked"))));
      opened = m_folder->filePath(QStringLiteral("linked/board.qsb"));
    }
    QVERIFY(m_window->files().loadFile(opened));
  }
  const QString cannotTell = QStringLiteral("Tavorin cannot tell whether %1 is open in another Tavorin")
                                 .arg(QFileInfo(path).fileName());
  if (windowTold) {
    QCOMPARE(m_questions.size(), 1);
    QVERIFY2(m_questions.first().startsWith(cannotTell), qPrintable(m_questions.first()));
  } else {
    QCOMPARE(m_questions, QStringList());
  }
  if (lockCase == QLatin1String("linked folder")) {
    QVERIFY(m_window->files().saveFile(path));
    QCOMPARE(m_questions, QStringList());
  } else if (lockCase == QLatin1String("linked copy")) {
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), folder,
                                                      m_folder->filePath(QStringLiteral("backup"))}),
             0);
    QVERIFY(QFileInfo::exists(m_folder->filePath(QStringLiteral("backup/")) + QFileInfo(lockPath).fileName()));
  } else if (lockCase == QLatin1String("unreadable")) {
    // The window's lock as another user's program would leave it: readable by its owner alone.
    QCOMPARE(::chmod(QFile::encodeName(lockPath).constData(), 0600), 0);
    QCOMPARE(::chown(QFile::encodeName(lockPath).constData(), 65534, 65534), 0);
  }

  const bool asAnotherUser = lockCase == QLatin1String("read-only folder") || lockCase == QLatin1String("unreadable");
  OtherTavorin other(asAnotherUser);
  QVERIFY(other.isReady());
  QCOMPARE(other.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
  const QStringList boxes = other.boxes();
  QCOMPARE(boxes.size(), 1);
  if (told)
    QVERIFY2(boxes.first().startsWith(cannotTell), qPrintable(boxes.first()));
  else
    QCOMPARE(boxes.first(), StoryboardLocks::openElsewhereQuestion(path, StoryboardLocks::Activity::Opening));
  QVERIFY(other.quit());

  QVERIFY(newStoryBoardInWindow(m_window));
  if (lockCase == QLatin1String("user's file"))
    QCOMPARE(FileBytes::read(lockPath), usersBytes);
  if (lockCase == QLatin1String("folder"))
    QVERIFY(QFileInfo(lockPath + QStringLiteral("/inside")).isDir());
}

void TestBoardInUse::anotherUsersSaveLockIsToldBeforeAnythingIsDone_data()
{
  QTest::addColumn<QString>("command");
  QTest::newRow("save") << QStringLiteral("save");
  QTest::newRow("open") << QStringLiteral("open");
}

// Another user's Tavorin saves the storyboard; its save lock, made with that user's umask, is readable by its owner
// alone. This user's Tavorin cannot tell whether that save runs: its save or opening is told so, naming the lock
// and the system's reason, and reads, moves, removes and writes nothing.
void TestBoardInUse::anotherUsersSaveLockIsToldBeforeAnythingIsDone()
{
  QFETCH(QString, command);
  const QString path = m_folder->filePath(QStringLiteral("board.qsb"));
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  QVERIFY(newStoryBoardInWindow(m_window));

  const bool saving = command == QLatin1String("save");
  OtherTavorin other(true);
  QVERIFY(other.isReady());
  if (saving) {
    QCOMPARE(other.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
    QCOMPARE(other.command(QStringLiteral("draw 1 9"), QStringLiteral("drawn")), QStringLiteral("drawn"));
  }
  const QString lockPath = SideFolderJournal::lockPathFor(m_folder->filePath(QStringLiteral("board")));
  QVERIFY(FileBytes::write(lockPath, "4242\nworkstation-7\nsaving board.qsb\n"));
  QCOMPARE(::chown(QFile::encodeName(lockPath).constData(), 65534, 65534), 0);
  QCOMPARE(::chmod(QFile::encodeName(lockPath).constData(), 0600), 0);
  const FlockHolder holder(lockPath);
  QVERIFY(holder.isHolding());
  // The new document of that user's save, under way beside the board.
  QVERIFY(FileBytes::write(SideFolderJournal::documentTempPath(path), "the other user's save\n"));
  const QByteArray document = FileBytes::read(path);
  const QStringList files = leftoversOf(path);
  const QStringList pictures = QDir(m_folder->filePath(QStringLiteral("board"))).entryList(QDir::Files);

  if (saving)
    QCOMPARE(other.command(QStringLiteral("save"), QStringLiteral("saved")), QStringLiteral("saved 0"));
  else
    QCOMPARE(other.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 0"));
  const QStringList boxes = other.boxes();
  QCOMPARE(boxes.size(), 1);
  const QString told = QStringLiteral("Cannot %1 board.qsb now: Tavorin cannot tell whether another Tavorin is "
                                      "saving it, since its save lock %2 cannot be opened (%3).")
                           .arg(saving ? QStringLiteral("save") : QStringLiteral("open"), lockPath,
                                QString::fromLocal8Bit(std::strerror(EACCES)));
  QVERIFY2(boxes.first().startsWith(told), qPrintable(boxes.first()));
  // Nor does the recovery of an interrupted save take that save's files away.
  {
    const WithoutReadOverride asThisUser;
    QCOMPARE(SideFolderJournal::recover(m_folder->filePath(QStringLiteral("board")), path), InterruptedSave::None);
  }
  QCOMPARE(FileBytes::read(path), document);
  QCOMPARE(leftoversOf(path), files);
  QCOMPARE(QDir(m_folder->filePath(QStringLiteral("board"))).entryList(QDir::Files), pictures);
  QVERIFY(other.quit());
}

void TestBoardInUse::stoppedBackupGoesWithTheNextSaveOrOpening_data()
{
  QTest::addColumn<bool>("save");
  QTest::newRow("the next save") << true;
  QTest::newRow("the next opening") << false;
}

// Another Tavorin's save is stopped for good (killed) once the copy that backs up the document is whole under its
// temporary name, before it takes the backup's name. The next save or opening of the storyboard here removes that
// copy, and leaves the user's files whose names only look like it.
void TestBoardInUse::stoppedBackupGoesWithTheNextSaveOrOpening()
{
  QFETCH(bool, save);
  const QString path = m_folder->filePath(QStringLiteral("board.qsb"));
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  QVERIFY(newStoryBoardInWindow(m_window));
  // As long as the temporary names, one with other characters than letters and digits, and a link of the user's.
  const QStringList usersFiles = {m_folder->filePath(QStringLiteral(".board.qsb.bak-notes.txt")),
                                  m_folder->filePath(QStringLiteral("board.qsb.bak-ABCDEF")),
                                  m_folder->filePath(QStringLiteral(".other.qsb.bak-ABCDEF")),
                                  m_folder->filePath(QStringLiteral(".board.qsb.bak-v2-old"))};
  for (const QString &file : usersFiles)
    QVERIFY(FileBytes::write(file, "the user's\n"));
  const QString usersLink = m_folder->filePath(QStringLiteral(".board.qsb.bak-LINKED"));
  QVERIFY(QFile::link(usersFiles.first(), usersLink));

  QString temporary;
  {
    OtherTavorin other;
    QVERIFY(other.isReady());
    QCOMPARE(other.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
    QCOMPARE(other.command(QStringLiteral("draw 1 9"), QStringLiteral("drawn")), QStringLiteral("drawn"));
    temporary = other.command(QStringLiteral("stall-backup"), QStringLiteral("stalled ")).section(QLatin1Char(' '), 1);
    QVERIFY(!temporary.isEmpty());
    other.kill();
  }
  QVERIFY2(QFileInfo(temporary).isFile(), qPrintable(temporary));
  QCOMPARE(QFileInfo(temporary).absolutePath(), QFileInfo(path).absolutePath());

  answerMessages({});
  if (save) {
    drawOnLayer(layerOfFirstPanel(0), 4);
    QVERIFY(m_window->files().saveFile(path));
  } else {
    QVERIFY(m_window->files().loadFile(path));
  }
  QCOMPARE(m_questions, QStringList());
  QVERIFY2(!QFileInfo::exists(temporary), qPrintable(temporary));
  for (const QString &file : usersFiles)
    QCOMPARE(FileBytes::read(file), QByteArray("the user's\n"));
  QCOMPARE(QFileInfo(usersLink).symLinkTarget(), usersFiles.first());
  // The backup of the save that went on is whole; the stopped one made none.
  QCOMPARE(QFileInfo::exists(m_folder->filePath(QStringLiteral("board.bak"))), save);
}

// A board copied to a disk that is mounted read-only while one of its saves was under way keeps that save's lock,
// this user's. It opens as before: the lock is taken for reading, and only the open lock, which cannot be made
// there, is asked about.
void TestBoardInUse::boardOnAReadOnlyDiskOpensDespiteALeftLock()
{
  const QString folder = m_folder->filePath(QStringLiteral("archive"));
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/board.qsb");
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  QVERIFY(m_window->files().loadFile(path));
  const QStringList saved = layerDigests();
  QVERIFY(newStoryBoardInWindow(m_window));
  const QString lockPath = SideFolderJournal::lockPathFor(folder + QStringLiteral("/board"));
  QVERIFY(FileBytes::write(lockPath, "4242\nworkstation-7\nsaving board.qsb\n"));
  QCOMPARE(::chmod(QFile::encodeName(lockPath).constData(), 0644), 0);
  const ReadOnlyMount readOnly(folder);
  if (!readOnly.isValid())
    QSKIP("No folder can be mounted read-only here.");

  answerMessages({1});
  QVERIFY2(m_window->files().loadFile(path), qPrintable(m_questions.join(QLatin1Char('\n'))));
  QCOMPARE(m_questions, QStringList{StoryboardLocks::cannotTellQuestion(path, StoryboardLocks::Activity::Opening,
                                                                        QString::fromLocal8Bit(std::strerror(EROFS)))});
  QCOMPARE(layerDigests(), saved);
  QVERIFY(QFileInfo(lockPath).isFile());
}

// One user's save is killed once it has set a picture aside; its journal, written under that user's umask of 077,
// can be read by that user alone, and the lock it left is removed. Another user opens the storyboard and is told
// truthfully why the journal was left alone; that user's save is refused and changes nothing. When the first user
// opens the storyboard again, the interrupted save is undone: every picture holds what was saved before it. The
// picture set aside is back then, although it was missing when the other user's window opened the storyboard:
// that window's save again keeps it byte for byte, saves the layer drawn on beside it and says so.
void TestBoardInUse::anotherUsersInterruptedSaveIsNeverWrittenOver()
{
  const QString path = m_folder->filePath(QStringLiteral("board.qsb"));
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  QVERIFY(m_window->files().loadFile(path));
  const QStringList saved = layerDigests();
  QVERIFY(newStoryBoardInWindow(m_window));
  const QString side = m_folder->filePath(QStringLiteral("board"));
  const QString journal = SideFolderJournal::journalPathFor(side);
  {
    OtherTavorin firstUser;
    QVERIFY(firstUser.isReady());
    QCOMPARE(firstUser.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
    QCOMPARE(firstUser.command(QStringLiteral("draw 1 9"), QStringLiteral("drawn")), QStringLiteral("drawn"));
    QCOMPARE(firstUser.command(QStringLiteral("stall-aside"), QStringLiteral("stalled")), QStringLiteral("stalled"));
    firstUser.kill();
  }
  const QString setAside = side + QStringLiteral("/.tavorin-old-1-board_1_1_2.png.tmp");
  const QString picture = side + QStringLiteral("/board_1_1_2.png");
  QVERIFY(QFileInfo::exists(setAside));
  QVERIFY(!QFileInfo::exists(picture));
  QCOMPARE(::chown(QFile::encodeName(journal).constData(), 65534, 65534), 0);
  QCOMPARE(::chmod(QFile::encodeName(journal).constData(), 0600), 0);
  QVERIFY(QFile::remove(SideFolderJournal::lockPathFor(side)));
  // Every file of the storyboard but the locks, which the next program takes over.
  QMap<QString, QByteArray> before;
  for (const QFileInfo &file : QDir(side).entryInfoList(QDir::Files | QDir::Hidden) +
                                   QDir(m_folder->path()).entryInfoList(QDir::Files | QDir::Hidden))
    if (!file.fileName().endsWith(QLatin1String("lock")))
      before.insert(file.absoluteFilePath(), FileBytes::read(file.absoluteFilePath()));
  QVERIFY(before.contains(journal));

  SideFolderJournal::LeftJournal unreadable;
  unreadable.kind = SideFolderJournal::LeftJournal::Kind::Unreadable;
  unreadable.path = journal;
  unreadable.why = QString::fromLocal8Bit(std::strerror(EACCES));
  OtherTavorin secondUser(true);
  QVERIFY(secondUser.isReady());
  QCOMPARE(secondUser.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
  QCOMPARE(secondUser.boxes().value(0), unreadable.openingText());
  QVERIFY2(secondUser.boxes().value(1).contains(QStringLiteral("1 picture missing")) &&
               secondUser.boxes().value(1).contains(QStringLiteral("board_1_1_2.png")),
           qPrintable(secondUser.boxes().join(QLatin1Char('\n'))));
  QCOMPARE(secondUser.command(QStringLiteral("draw 1 5"), QStringLiteral("drawn")), QStringLiteral("drawn"));
  QCOMPARE(secondUser.command(QStringLiteral("save"), QStringLiteral("saved")), QStringLiteral("saved 0"));
  QCOMPARE(secondUser.boxes().mid(2), QStringList{unreadable.savingText(path)});
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    QCOMPARE(FileBytes::read(it.key()), it.value());

  // Opened here while the other user's window has it open too.
  answerMessages({1});
  QVERIFY(m_window->files().loadFile(path));
  QCOMPARE(m_questions, QStringList({StoryboardLocks::openElsewhereQuestion(path, StoryboardLocks::Activity::Opening),
                                     SideFolderJournal::recoveryMessage(InterruptedSave::RolledBack, path)}));
  QCOMPARE(layerDigests(), saved);
  QVERIFY(!QFileInfo::exists(journal));
  const QByteArray back = FileBytes::read(picture);
  QCOMPARE(back, before.value(setAside));

  // The other user's window, its layer drawn on while the picture was missing, saves again.
  QCOMPARE(secondUser.command(QStringLiteral("save"), QStringLiteral("saved")), QStringLiteral("saved 1"));
  QCOMPARE(FileBytes::read(picture), back);
  QCOMPARE(secondUser.boxes().size(), 4);
  QVERIFY2(secondUser.boxes().value(3).contains(QStringLiteral("board_1_1_2.png as board_1_1_2_2.png")),
           qPrintable(secondUser.boxes().value(3)));
  QVERIFY(FileBytes::read(path).contains("<pixmap>board_1_1_2_2.png</pixmap>"));
  QVERIFY(secondUser.quit());

  // Reopened, the storyboard shows that window's drawing on the blank layer, and its other layers as they were.
  answerMessages({});
  QVERIFY(m_window->files().loadFile(path));
  QCOMPARE(m_questions, QStringList());
  const QStringList reopened = layerDigests();
  QCOMPARE(reopened.size(), 3);
  QVERIFY(reopened.at(1) != saved.at(1));
  QCOMPARE((QStringList{reopened.at(0), reopened.at(2)}), (QStringList{saved.at(0), saved.at(2)}));
}

// The storyboard is open here and, opened anyway, in another Tavorin, which makes the upper layer of the first panel
// a small rectangle elsewhere and saves. Here that layer is not drawn on; another layer is, and the storyboard is
// saved: the user is told that the picture changed on disk, and the storyboard, opened again, shows the other
// Tavorin's rectangle whole where it drew it, the layer's box that of its picture.
void TestBoardInUse::pictureAnotherTavorinSavedShowsWholeHere()
{
  const QString path = m_folder->filePath(QStringLiteral("board.qsb"));
  makeBoard(path);
  QVERIFY(!QTest::currentTestFailed());
  answerMessages({});
  QVERIFY(m_window->files().loadFile(path));
  const QRect placed(100, 70, 40, 30);
  QVERIFY(layerOfFirstPanel(2)->bbox.topLeft() != placed.topLeft());
  {
    OtherTavorin other;
    QVERIFY(other.isReady());
    QCOMPARE(other.command(QStringLiteral("open ") + path, QStringLiteral("opened")), QStringLiteral("opened 1"));
    QCOMPARE(other.command(QStringLiteral("place 2 %1 %2 %3 %4")
                               .arg(placed.x())
                               .arg(placed.y())
                               .arg(placed.width())
                               .arg(placed.height()),
                           QStringLiteral("placed")),
             QStringLiteral("placed"));
    QCOMPARE(other.command(QStringLiteral("save"), QStringLiteral("saved")), QStringLiteral("saved 1"));
    QVERIFY(other.quit());
  }
  QHash<QString, QRect> boxes;
  SideFolder::filesNamedBy(path, &boxes);
  QCOMPARE(boxes.value(QStringLiteral("board_1_1_3.png")), placed);

  drawOnLayer(layerOfFirstPanel(1), 5);
  TApp::instance()->getStoryBoardHandle()->setModified(true);
  answerMessages({});
  QVERIFY(m_window->files().saveFile(path));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY2(m_questions.first().contains(
               QStringLiteral("1 picture in %1 changed on disk since the storyboard was opened: board_1_1_3.png")
                   .arg(QDir::toNativeSeparators(m_folder->filePath(QStringLiteral("board"))))),
           qPrintable(m_questions.first()));

  answerMessages({});
  QVERIFY(m_window->files().loadFile(path));
  QCOMPARE(m_questions, QStringList());
  QCOMPARE(layerOfFirstPanel(2)->bbox, placed);
  const QImage shown = currentStoryBoard()
                           ->getPanel(0)
                           ->getSketch()
                           ->render(false, false, Qt::white, 1.0, false)
                           .convertToFormat(QImage::Format_RGB32);
  const QRect inside = placed.adjusted(1, 1, -1, -1);
  for (const QPoint &corner : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()})
    QCOMPARE(shown.pixelColor(corner), QColor(255, 0, 255));
}

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsSet(otherProgramVariable))
    return runOtherTavorin(argc, argv);
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  TestBoardInUse test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_boardinuse.moc"
