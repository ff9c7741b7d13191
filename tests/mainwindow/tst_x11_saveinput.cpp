// xvfb screen 1366x768x24
#include "activewindow.h"
#include "animaticmovie.h"
#include "exportrun.h"
#include "fileprogressdialog.h"
#include "filebytes.h"
#include "filemenucommands.h"
#include "layer.h"
#include "msgbox.h"
#include "panel.h"
#include "panelhandle.h"
#include "psdsettingspopup.h"
#include "scene.h"
#include "serverinput.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "threadgate.h"
#include "toolhandle.h"
#include "x11screen.h"

#include <QAbstractNativeEventFilter>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUndoStack>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

namespace
{
// Key symbols of the X server.
constexpr xcb_keysym_t escapeKey = 0xff1b, returnKey = 0xff0d, downKey = 0xff54, aKey = 0x61;

// Counts the presses and releases of the pointer's buttons and of keys that reach it, as a widget that holds a
// state while a button or key is down would.
class PressRecorder : public QWidget
{
public:
  using QWidget::QWidget;
  int presses = 0;
  int releases = 0;

protected:
  bool event(QEvent *event) override
  {
    // Its keys are its own, as a text field's are, not the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride)
      event->accept();
    return QWidget::event(event);
  }
  void mousePressEvent(QMouseEvent *) override { ++presses; }
  void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
  void keyPressEvent(QKeyEvent *event) override
  {
    if (!event->isAutoRepeat())
      ++presses;
  }
  void keyReleaseEvent(QKeyEvent *event) override
  {
    if (!event->isAutoRepeat())
      ++releases;
  }
};

// The progress shown, of the window's work or of an export, which has a window of its own.
QProgressDialog *shownProgress()
{
  for (QWidget *window : QApplication::topLevelWidgets())
    if (auto *progress = qobject_cast<QProgressDialog *>(window); progress && progress->isVisible())
      return progress;
  return nullptr;
}

// Counts the times a widget is hidden.
class HideCount : public QObject
{
public:
  explicit HideCount(QWidget *widget)
  {
    if (widget)
      widget->installEventFilter(this);
  }
  int hidden = 0;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (event->type() == QEvent::Hide)
      ++hidden;
    return QObject::eventFilter(watched, event);
  }
};

// Whether the program shows the busy pointer over all its windows.
bool busyPointerShown()
{
  const QCursor *cursor = QGuiApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor;
}

// The presses of the pointer's button that the X server hands the program, as Qt reads them, before anything of the
// program sees them: whether the program showed the busy pointer then. Qt takes the pointer's input through the
// server's input extension where it has one, else as the core protocol's events.
class ServerPresses : public QAbstractNativeEventFilter
{
public:
  ServerPresses()
  {
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const char name[] = "XInputExtension";
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, uint16_t(sizeof(name) - 1), name), nullptr);
    m_inputExtension = reply && reply->present ? reply->major_opcode : 0;
    std::free(reply);
    qApp->installNativeEventFilter(this);
  }
  ~ServerPresses() override { qApp->removeNativeEventFilter(this); }
  int presses = 0;
  int underBusyPointer = 0;

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
  {
    if (eventType != "xcb_generic_event_t")
      return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & ~0x80;
    // The input extension's button press is its event 4.
    const auto *extended = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    const bool press = type == XCB_BUTTON_PRESS || (type == XCB_GE_GENERIC && m_inputExtension != 0 &&
                                                    extended->extension == m_inputExtension && extended->event_type == 4);
    if (press) {
      ++presses;
      if (busyPointerShown())
        ++underBusyPointer;
    }
    return false;
  }

private:
  uint8_t m_inputExtension = 0;
};

// A thread of the program's work held at a point of it, the first time it comes there, until the test lets it go
// (or two minutes have passed).
struct HeldWorker
{
  void holdOnce()
  {
    if (held.exchange(true))
      return;
    waits = true;
    goOn.tryAcquire(120000);
  }

  std::atomic<bool> held{false};
  std::atomic<bool> waits{false};
  ThreadGate goOn;
};

// The screen point at the middle of the window's File menu title.
QPoint fileMenuTitle(QMainWindow *window)
{
  QMenuBar *bar = window->menuBar();
  for (QAction *action : bar->actions())
    if (action->menu() && action->text() == QLatin1String("&File"))
      return bar->mapToGlobal(bar->actionGeometry(action).center());
  return QPoint();
}

// The canvas shown for the current panel.
SketchArea *shownCanvas(const QWidget *window)
{
  const Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  if (!panel)
    return nullptr;
  for (SketchArea *area : window->findChildren<SketchArea *>())
    if (area->isVisible() && area->getSketch() == panel->getSketch())
      return area;
  return nullptr;
}

// The paint brush made the current tool over the canvas shown, and what a stroke there would change; the tool before
// is made current again as this goes, also when a test fails.
class BrushOnCanvas
{
public:
  BrushOnCanvas() : m_tools(TApp::instance()->getToolHandle()), m_toolBefore(m_tools->getToolName()) {}
  ~BrushOnCanvas() { m_tools->setTool(m_toolBefore); }
  BrushOnCanvas(const BrushOnCanvas &) = delete;
  BrushOnCanvas &operator=(const BrushOnCanvas &) = delete;

  // False when no canvas with a current layer shows in the window within 30 s.
  bool take(const MainWindow *window)
  {
    m_tools->setTool(QStringLiteral("PaintBrush"));
    if (!QTest::qWaitFor([window] { return shownCanvas(window) != nullptr; }, 30000))
      return false;
    area = shownCanvas(window);
    layer = area->getSketch()->getCurrentLayer();
    if (!layer)
      return false;
    before = layer->getImage().copy();
    steps = window->getUndoStack()->index();
    centre = area->mapToGlobal(area->rect().center());
    return true;
  }

  SketchArea *area = nullptr;
  Layer *layer = nullptr;
  // The layer's pixels and the window's undo steps as the brush was taken.
  QImage before;
  int steps = 0;
  QPoint centre;

private:
  ToolHandle *m_tools;
  QString m_toolBefore;
};
} // namespace

// Input given from the X server while a save runs, its final step slowed as renames on a network folder are: with
// its progress showing, modal to the whole program, and in the half second before it shows. The input is taken in at
// once and refused under the busy pointer, wherever it is aimed; nothing of it is acted on after the save, but for
// the window's close or Quit, which the save carries out once it is over. The release of a press made before the
// save reaches the widget that had the press once the save is over. An export's frames are read from the storyboard
// as a save's pictures are: input during it is refused alike, but for its progress's Cancel. A question that the
// work asks, or a message that comes meanwhile, gets its input.
// The X server runs without a window manager, which hands the program each event as the server makes it: the test
// knows the program was given its input once a pointer move it made after it has come.
class TestX11SaveInput : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void inputDuringTheSaveIsRefusedAtOnce_data();
  void inputDuringTheSaveIsRefusedAtOnce();
  void strokeInTheSavesFirstMomentsIsRefusedUnderTheBusyPointer();
  void closeDuringTheSaveIsCarriedOutOnceItIsDone_data();
  void closeDuringTheSaveIsCarriedOutOnceItIsDone();
  void strokeAfterAClickAndEscapeDuringTheSaveIsDrawn();
  void messageThatComesDuringTheSaveTakesItsInput();
  void questionOfAnImportTakesItsInput();
  void releaseOfAPressFromBeforeTheSaveReachesItsWidget_data();
  void releaseOfAPressFromBeforeTheSaveReachesItsWidget();
  void inputDuringAnExportIsRefusedButForItsCancel_data();
  void inputDuringAnExportIsRefusedButForItsCancel();

private:
  // Where the progress stands when the test gives its input.
  enum class Progress
  {
    Shown,
    NotYet,
    Either
  };
  // What came of work given input.
  struct Outcome
  {
    bool done = false;
    // The program was given the input during the work.
    bool taken = false;
    // The progress showed as the work went on after that.
    bool progressShown = false;
    // The progress that showed as the input was given went away meanwhile, if only for a moment.
    bool progressHidden = false;
    // The program showed the busy pointer as the input was given.
    bool busyPointer = false;
  };
  // Runs work, whose thread the worker holds. While it waits, with the progress as asked (shown and active, or not
  // shown yet), give makes its input. A pointer move of the test's own follows once the progress is as asked after
  // the input, and the worker goes on once the program has been given that move (taken runs then), or after 30 s.
  Outcome whileGiving(HeldWorker &worker, const std::function<bool()> &work, Progress before,
                      const std::function<void()> &give, Progress after, const std::function<void()> &taken = {});
  // Makes the next save's final step wait in worker once the step's record stands, and the progress show at its
  // first step or never.
  void holdSaveFinalStep(HeldWorker &worker, bool progressAtOnce);
  // Saves the board over its file, its final step held, as whileGiving gives input.
  Outcome saveWhileGiving(Progress before, const std::function<void()> &give, Progress after,
                          const std::function<void()> &taken = {});
  // Returns once the program has been given all the input made before: a pointer move made now has reached it.
  bool inputHandled();
  // A point of the screen area that no pointer move of the test went to last.
  QPoint freshPoint(const QRect &area);

  QTemporaryDir m_root;
  std::unique_ptr<StartedWindow> m_started;
  ServerInput m_input;
  QStringList m_questions;
  int m_fileDialogs = 0;
  int m_moves = 0;
};

void TestX11SaveInput::initTestCase()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  const QString problem = setUpWindowTest(m_root);
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  QVERIFY2(m_input.isValid(), "the X server has no test extension");
}

void TestX11SaveInput::init()
{
  m_questions.clear();
  m_fileDialogs = 0;
  // Cancel to the question about unsaved changes, which keeps everything as it is; the first button to any other.
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return request.buttons.size() == 3 ? 3 : 1;
  });
  FileMenuCommands::setFileDialogHook([this](bool, const QString &, const QString &, const QString &) {
    ++m_fileDialogs;
    return QString();
  });
  m_started = std::make_unique<StartedWindow>();
  QVERIFY(m_started->openBoard());
  QVERIFY(ActiveWindow::waitFor(m_started->window.get()));
  drawOnLayer(TApp::instance()->getStoryBoardHandle()->getStoryBoard()->getPanel(0)->getSketch()->getLayer(0), 1);
}

void TestX11SaveInput::cleanup()
{
  SideFolderJournal::setStepHook(nullptr);
  FileProgressDialog::setClock(nullptr);
  m_started.reset();
  setMsgBoxAnswerHook({});
  FileMenuCommands::setFileDialogHook({});
  FileMenuCommands::setFileNamesDialogHook({});
}

TestX11SaveInput::Outcome TestX11SaveInput::whileGiving(HeldWorker &worker, const std::function<bool()> &work,
                                                        Progress before, const std::function<void()> &give,
                                                        Progress after, const std::function<void()> &taken)
{
  // Input is given to the progress once it holds the keyboard: until then the window system may still send it to
  // the window that the progress blocks, where Qt drops it.
  const auto progressIs = [](Progress progress) {
    const QProgressDialog *shown = shownProgress();
    return progress == Progress::Either || (progress == Progress::Shown ? shown && shown->isActiveWindow() : !shown);
  };
  Outcome outcome;
  std::unique_ptr<SeenInput> seen;
  std::unique_ptr<HideCount> hides;
  bool given = false, marked = false, wentOn = false;
  QPoint marker;
  QElapsedTimer waited;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!worker.waits || wentOn)
      return;
    if (!waited.isValid())
      waited.start();
    if (!given && progressIs(before)) {
      // Made now, the watch comes after the work's own filter and sees the input first.
      seen = std::make_unique<SeenInput>();
      hides = std::make_unique<HideCount>(shownProgress());
      outcome.busyPointer = busyPointerShown();
      give();
      m_input.flush();
      given = true;
    }
    if (given && !marked && progressIs(after)) {
      // A pointer move reaches the program wherever the keyboard is: over the progress, or over the window when
      // none shows.
      const QProgressDialog *shown = shownProgress();
      marker = freshPoint(shown ? shown->frameGeometry() : m_started->window->geometry());
      m_input.moveTo(marker);
      m_input.flush();
      marked = true;
    }
    outcome.taken = marked && seen->sawMoveTo(marker);
    if (outcome.taken || waited.elapsed() > 30000) {
      if (outcome.taken && taken)
        taken();
      outcome.progressShown = shownProgress() != nullptr;
      outcome.progressHidden = hides && hides->hidden > 0;
      wentOn = true;
      worker.goOn.release();
    }
  });
  driver.start();
  outcome.done = work();
  driver.stop();
  return outcome;
}

void TestX11SaveInput::holdSaveFinalStep(HeldWorker &worker, bool progressAtOnce)
{
  if (progressAtOnce)
    FileProgressDialog::setClock([now = qint64(0)]() mutable { return now += 1000; });
  else
    FileProgressDialog::setClock([] { return qint64(0); });
  const QString journal = SideFolderJournal::journalPathFor(SideFolder(QFileInfo(m_started->board)).path());
  SideFolderJournal::setStepHook([&worker, journal](int) {
    if (QFileInfo::exists(journal))
      worker.holdOnce();
    return true;
  });
}

TestX11SaveInput::Outcome TestX11SaveInput::saveWhileGiving(Progress before, const std::function<void()> &give,
                                                            Progress after, const std::function<void()> &taken)
{
  HeldWorker worker;
  holdSaveFinalStep(worker, before != Progress::NotYet);
  const Outcome outcome = whileGiving(
      worker, [this] { return m_started->window->files().saveFile(m_started->board); }, before, give, after, taken);
  SideFolderJournal::setStepHook(nullptr);
  return outcome;
}

QPoint TestX11SaveInput::freshPoint(const QRect &area)
{
  // Another point each time, so that the server makes a move.
  ++m_moves;
  return area.center() + QPoint(m_moves % 20, m_moves % 20 - 10);
}

bool TestX11SaveInput::inputHandled()
{
  const QPoint point = freshPoint(m_started->window->geometry());
  const SeenInput seen;
  m_input.moveTo(point);
  m_input.flush();
  if (QTest::qWaitFor([&] { return seen.sawMoveTo(point); }, 30000))
    return true;
  TimedWait::gaveUp(QStringLiteral("a pointer move made by the X server did not reach the program within 30 s"));
  return false;
}

void TestX11SaveInput::inputDuringTheSaveIsRefusedAtOnce_data()
{
  QTest::addColumn<QString>("input");
  QTest::addColumn<bool>("progressShown");
  for (const char *input : {"click on the File menu", "Ctrl+S", "Ctrl+L"}) {
    QTest::addRow("%s, progress shown", input) << QString::fromLatin1(input) << true;
    QTest::addRow("%s, before the progress shows", input) << QString::fromLatin1(input) << false;
  }
}

// A click on the File menu or a key of the File menu given during the save, under the busy pointer: the program takes
// it in during the save, and after it no menu opens, no question or file dialog comes, and the changes made after
// the save are not saved.
void TestX11SaveInput::inputDuringTheSaveIsRefusedAtOnce()
{
  QFETCH(QString, input);
  QFETCH(bool, progressShown);
  MainWindow *window = m_started->window.get();
  const QPoint fileMenu = fileMenuTitle(window);
  QVERIFY(!fileMenu.isNull());
  const Progress progress = progressShown ? Progress::Shown : Progress::NotYet;
  const Outcome outcome = saveWhileGiving(
      progress,
      [&] {
        if (input.startsWith(QLatin1String("Ctrl+"))) {
          m_input.controlKey(xcb_keysym_t(input.back().toLower().unicode()));
        } else {
          m_input.moveTo(fileMenu);
          m_input.press();
          m_input.release();
        }
      },
      progress);
  QVERIFY(outcome.done);
  QCOMPARE(outcome.progressShown, progressShown);
  QVERIFY2(outcome.busyPointer, "the input was refused with no busy pointer shown");
  // A change after the save, which Save would write and Load would ask about.
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  handle->getStoryBoard()->setTitle(QStringLiteral("Changed after the save"));
  handle->setModified(true);
  QVERIFY(inputHandled());

  QVERIFY2(!QApplication::activePopupWidget(), "a menu opened after the save");
  QVERIFY2(m_questions.isEmpty(), qPrintable(m_questions.join(QLatin1Char('\n'))));
  QCOMPARE(m_fileDialogs, 0);
  QVERIFY(window->isVisible());
  QVERIFY(handle->isModified());
  QVERIFY(!FileBytes::read(m_started->board).contains("Changed after the save"));
  QVERIFY2(outcome.taken, "the input waited for the end of the save");
}

// A stroke begun on the canvas right after Ctrl+S, before the save's progress shows: the busy pointer shows over the
// program's windows from the save's first moment, so that the press, refused, is refused under it. The stroke draws
// nothing, then or after the save, and the pointer is the windows' own again once the save is over.
void TestX11SaveInput::strokeInTheSavesFirstMomentsIsRefusedUnderTheBusyPointer()
{
  MainWindow *window = m_started->window.get();
  BrushOnCanvas brush;
  QVERIFY(brush.take(window));
  const QPoint centre = brush.centre;
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  // Unmodified once the save is over.
  handle->setModified(true);

  // The save's final step waits until the program has taken in the stroke, its progress never due.
  HeldWorker worker;
  holdSaveFinalStep(worker, false);
  const ServerPresses presses;
  const SeenInput keys;
  std::unique_ptr<SeenInput> seen;
  bool stroked = false, marked = false, wentOn = false;
  QPoint marker;
  QElapsedTimer waited;
  waited.start();
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    // The key has reached the program, whose save now runs: the stroke comes at once.
    if (!stroked && keys.sawKey(Qt::Key_S)) {
      seen = std::make_unique<SeenInput>();
      m_input.moveTo(centre - QPoint(60, 20));
      m_input.press();
      m_input.moveTo(centre);
      m_input.moveTo(centre + QPoint(60, 20));
      m_input.release();
      m_input.flush();
      stroked = true;
    }
    if (stroked && !marked && presses.presses > 0) {
      marker = freshPoint(window->geometry());
      m_input.moveTo(marker);
      m_input.flush();
      marked = true;
    }
    if (!wentOn && worker.waits && ((marked && seen->sawMoveTo(marker)) || waited.elapsed() > 30000)) {
      wentOn = true;
      worker.goOn.release();
    }
  });
  driver.start();
  m_input.moveTo(centre - QPoint(60, 20));
  QVERIFY(m_input.controlKey('s'));
  m_input.flush();
  QTRY_VERIFY_WITH_TIMEOUT(wentOn && !handle->isModified(), 60000);
  driver.stop();
  SideFolderJournal::setStepHook(nullptr);
  QVERIFY2(stroked && marked, "the save's key or the stroke's press did not reach the program");
  QVERIFY(shownProgress() == nullptr);

  QCOMPARE(presses.underBusyPointer, presses.presses);
  QVERIFY2(!busyPointerShown(), "the busy pointer stayed after the save");
  QVERIFY(inputHandled());
  QCOMPARE(window->getUndoStack()->index(), brush.steps);
  QVERIFY(brush.layer->getImage() == brush.before);
}

void TestX11SaveInput::closeDuringTheSaveIsCarriedOutOnceItIsDone_data()
{
  QTest::addColumn<QString>("input");
  QTest::addColumn<bool>("progressShown");
  QTest::addColumn<bool>("changedAfter");
  for (const char *input : {"the window system's close", "Ctrl+Q"})
    for (const bool progressShown : {true, false})
      for (const bool changedAfter : {false, true})
        QTest::addRow("%s, %s%s", input, progressShown ? "progress shown" : "before the progress shows",
                      changedAfter ? ", changed as the save ends" : "")
            << QString::fromLatin1(input) << progressShown << changedAfter;
}

// The window's close by the window system (its close button) or Ctrl+Q given during the save, the progress shown or
// not yet: the progress shows and says that the window will close, the window stays while the save runs, and closes
// once it is done, asking first about the changes the save did not take.
void TestX11SaveInput::closeDuringTheSaveIsCarriedOutOnceItIsDone()
{
  QFETCH(QString, input);
  QFETCH(bool, progressShown);
  QFETCH(bool, changedAfter);
  MainWindow *window = m_started->window.get();
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  // No to the question about unsaved changes, which closes the window without saving them.
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return request.buttons.size() == 3 ? 2 : 1;
  });
  bool visibleDuringTheSave = false;
  QString told;
  HeldWorker worker;
  holdSaveFinalStep(worker, progressShown);
  const Progress before = progressShown ? Progress::Shown : Progress::NotYet;
  const Outcome outcome = whileGiving(
      worker,
      [&] {
        const bool saved = window->files().saveFile(m_started->board);
        if (changedAfter) {
          handle->getStoryBoard()->setTitle(QStringLiteral("Changed after the save"));
          handle->setModified(true);
        }
        return saved;
      },
      before,
      [&] {
        if (input == QLatin1String("Ctrl+Q"))
          m_input.controlKey('q');
        else
          m_input.askToClose(xcb_window_t(window->winId()));
      },
      Progress::Shown,
      [&] {
        visibleDuringTheSave = window->isVisible();
        told = shownProgress() ? shownProgress()->labelText() : QString();
      });
  SideFolderJournal::setStepHook(nullptr);
  QVERIFY(outcome.done);
  QVERIFY2(told.contains(QLatin1String("The window will close once the save is done.")),
           qPrintable(QStringLiteral("the progress said \"%1\"").arg(told)));
  QVERIFY2(outcome.taken, "the input waited for the end of the save");
  QVERIFY2(visibleDuringTheSave, "the window closed during the save");

  QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
  const QStringList asked =
      changedAfter ? QStringList{QStringLiteral("You modified the current storyboard.\nDo you want to save changes?")}
                   : QStringList();
  QCOMPARE(m_questions, asked);
  QVERIFY(!FileBytes::read(m_started->board).contains("Changed after the save"));
}

// A click on the File menu, Escape and the window system's close of the progress while it shows: the progress stays,
// and a stroke on the canvas once the save is over is drawn, neither a menu opened by the click nor the stroke's
// press closing it.
void TestX11SaveInput::strokeAfterAClickAndEscapeDuringTheSaveIsDrawn()
{
  MainWindow *window = m_started->window.get();
  const QPoint fileMenu = fileMenuTitle(window);
  QVERIFY(!fileMenu.isNull());
  const Outcome outcome = saveWhileGiving(
      Progress::Shown,
      [&] {
        m_input.moveTo(fileMenu);
        m_input.press();
        m_input.release();
        m_input.key(escapeKey);
        m_input.askToClose(xcb_window_t(shownProgress()->winId()));
      },
      Progress::Shown);
  QVERIFY(outcome.done);
  QVERIFY2(outcome.progressShown && !outcome.progressHidden, "the progress went before the save's end");

  // Once what was given is handled, the window is active again without the test's help, or a menu is open.
  QVERIFY(inputHandled());
  QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow() || QApplication::activePopupWidget(), 30000);
  BrushOnCanvas brush;
  QVERIFY(brush.take(window));
  SketchArea *area = brush.area;
  const QPoint centre = brush.centre;
  m_input.moveTo(centre - QPoint(60, 20));
  m_input.sync();
  // A menu open takes the pointer: the press goes to it.
  QTRY_VERIFY_WITH_TIMEOUT(area->underMouse() || QApplication::activePopupWidget(), 30000);
  m_input.press();
  m_input.moveTo(centre);
  m_input.moveTo(centre + QPoint(60, 20));
  m_input.release();
  m_input.flush();
  QTRY_COMPARE_WITH_TIMEOUT(window->getUndoStack()->index(), brush.steps + 1, 30000);
  QVERIFY2(!QApplication::activePopupWidget(), "a menu opened after the save");
  QVERIFY(brush.layer->getImage() != brush.before);
  QVERIFY2(outcome.taken, "the input waited for the end of the save");
}

// A message that comes while the save waits (the update notice's, whenever the network answers), in a loop of its own
// inside the save's: it takes the Return the user gives it, and the save goes on once it is answered.
void TestX11SaveInput::messageThatComesDuringTheSaveTakesItsInput()
{
  setMsgBoxAnswerHook({});
  HeldWorker worker;
  holdSaveFinalStep(worker, true);
  // What the timers below reach lives as long as this function.
  QObject scope;
  int answer = -1;
  bool opened = false, given = false;
  QElapsedTimer waited;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, &scope, [&] {
    if (!worker.waits)
      return;
    if (!waited.isValid())
      waited.start();
    const QProgressDialog *progress = shownProgress();
    if (!opened && progress && progress->isActiveWindow()) {
      opened = true;
      QTimer::singleShot(0, &scope, [&] {
        answer = MsgBox(INFORMATION, QStringLiteral("An update is available."),
                        {QStringLiteral("Visit"), QStringLiteral("Later")}, 0);
        worker.goOn.release();
      });
    }
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!given && box && box->isActiveWindow()) {
      m_input.key(returnKey);
      m_input.flush();
      given = true;
    }
    // Where the input never reaches the box, or no box comes, the test fails rather than hangs.
    if (waited.elapsed() > 30000) {
      if (box)
        box->hide();
      else
        worker.goOn.release();
    }
  });
  driver.start();
  QVERIFY(m_started->window->files().saveFile(m_started->board));
  driver.stop();
  SideFolderJournal::setStepHook(nullptr);
  QVERIFY2(given, "no message was active over the save's progress");
  QCOMPARE(answer, 1);
}

// The question an import of a PSD file asks about each file, while the import's own input is refused: the user,
// taking a while, opens its list of modes with a click, picks one from the keyboard, and clicks Ok. The import's
// progress does not come over the question meanwhile.
void TestX11SaveInput::questionOfAnImportTakesItsInput()
{
  const QString file = m_root.filePath(QStringLiteral("layers.psd"));
  QFile::remove(file);
  QVERIFY(QFile::copy(QStringLiteral(TAVORIN_TEST_DATA "/psd/rgb_rle.psd"), file));
  FileMenuCommands::setFileNamesDialogHook(
      [file](const QString &, const QString &, const QString &) { return QStringList{file}; });
  FileProgressDialog::setClock([now = qint64(0)]() mutable { return now += 1000; });
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  QList<const Halvern::Scene *> before;
  for (int i = 0; i < board->getSceneCount(); ++i)
    before << board->getScene(i);

  // What the timers below reach lives as long as this function.
  QObject scope;
  enum class Step
  {
    OpenList,
    PickMode,
    Accept,
    Done
  } step = Step::OpenList;
  bool progressOverQuestion = false;
  QElapsedTimer shown;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, &scope, [&] {
    auto *question = qobject_cast<PsdSettingsPopup *>(QApplication::activeModalWidget());
    if (!shown.isValid()) {
      if (!question)
        return;
      shown.start();
    }
    auto *modes = question ? question->findChild<QComboBox *>(QStringLiteral("modeCombo")) : nullptr;
    const auto click = [this](const QWidget *widget) {
      m_input.moveTo(widget->mapToGlobal(widget->rect().center()));
      m_input.press();
      m_input.release();
      m_input.flush();
    };
    // The progress, whose work waits for the answer, never comes over the question.
    if (question && shownProgress())
      progressOverQuestion = true;
    // The user takes a while, long enough for Qt's own timer of a progress dialog to have shown it.
    if (step == Step::OpenList && modes && question->isActiveWindow() && shown.elapsed() > 5000) {
      click(modes);
      step = Step::PickMode;
    } else if (step == Step::PickMode && QApplication::activePopupWidget()) {
      m_input.key(downKey);
      m_input.key(returnKey);
      m_input.flush();
      step = Step::Accept;
    } else if (step == Step::Accept && modes && modes->currentText() == QLatin1String("Layers") &&
               !QApplication::activePopupWidget()) {
      click(question->findChild<QPushButton *>(QStringLiteral("okButton")));
      step = Step::Done;
    }
    // Where the input never gets there, the test fails rather than hangs.
    if (shown.elapsed() > 30000) {
      if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
      for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *asked = qobject_cast<PsdSettingsPopup *>(window); asked && asked->isVisible())
          asked->reject();
    }
  });
  driver.start();
  TRIGGER_ACTION(m_started->window.get(), QStringLiteral("Image As &Sketch..."));
  driver.stop();
  QCOMPARE(step, Step::Done);
  QVERIFY(!progressOverQuestion);
  // One scene more, the picture's layers the layers of its panel.
  QCOMPARE(board->getSceneCount(), before.size() + 1);
  for (int i = 0; i < board->getSceneCount(); ++i)
    if (!before.contains(board->getScene(i)))
      QCOMPARE(board->getScene(i)->getPanel(0)->getSketch()->getLayerCount(), 2);
}

void TestX11SaveInput::releaseOfAPressFromBeforeTheSaveReachesItsWidget_data()
{
  QTest::addColumn<bool>("byKey");
  // A widget that takes no focus, as a tool button: the window's deactivation tells it nothing.
  QTest::newRow("pointer's button") << false;
  // The widget with the keyboard's focus: the key's release goes to the progress, which takes the keyboard.
  QTest::newRow("key") << true;
}

// A widget of the window given a press before the save, whose release comes while the save runs: the release
// reaches it once the save is over, not during it, and it is not left believing the button or key down.
void TestX11SaveInput::releaseOfAPressFromBeforeTheSaveReachesItsWidget()
{
  QFETCH(bool, byKey);
  MainWindow *window = m_started->window.get();
  auto *widget = new PressRecorder(window);
  widget->setFocusPolicy(byKey ? Qt::StrongFocus : Qt::NoFocus);
  widget->setGeometry(QRect(window->rect().center() - QPoint(60, 20), QSize(120, 40)));
  widget->show();
  widget->raise();
  QVERIFY(QTest::qWaitForWindowExposed(window, 30000));
  xcb_keycode_t key = 0;
  if (byKey) {
    widget->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(widget->hasFocus(), 30000);
    key = m_input.keyDown(aKey);
    QVERIFY2(key, "the keyboard has no A key");
  } else {
    m_input.moveTo(widget->mapToGlobal(widget->rect().center()));
    m_input.sync();
    QTRY_VERIFY_WITH_TIMEOUT(widget->underMouse(), 30000);
    m_input.press();
  }
  m_input.flush();
  QTRY_COMPARE_WITH_TIMEOUT(widget->presses, 1, 30000);

  int releasesDuringTheSave = -1;
  const Outcome outcome = saveWhileGiving(
      Progress::Either,
      [&] {
        if (byKey)
          m_input.keyUp(key);
        else
          m_input.release();
      },
      Progress::Shown, [&] { releasesDuringTheSave = widget->releases; });
  QVERIFY(outcome.done);
  QVERIFY2(outcome.taken, "the input waited for the end of the save");
  QCOMPARE(releasesDuringTheSave, 0);
  QTRY_COMPARE_WITH_TIMEOUT(widget->releases, 1, 30000);
  QVERIFY(inputHandled());
  QCOMPARE(widget->presses, 1);
  QCOMPARE(widget->releases, 1);
}

void TestX11SaveInput::inputDuringAnExportIsRefusedButForItsCancel_data()
{
  QTest::addColumn<QString>("input");
  QTest::newRow("click on the File menu") << "click on the File menu";
  QTest::newRow("Ctrl+L") << "Ctrl+L";
  QTest::newRow("Cancel on the progress") << "Cancel";
}

// A movie export whose frames are written on a thread of its own, held at its first frame: a click on the File menu
// or a key given before its progress shows is taken in during the export, under the busy pointer, and acted on
// neither then nor after; a click on the progress's Cancel, once the progress shows, cancels the export.
void TestX11SaveInput::inputDuringAnExportIsRefusedButForItsCancel()
{
  QFETCH(QString, input);
  const bool cancel = input == QLatin1String("Cancel");
  MainWindow *window = m_started->window.get();
  const QPoint fileMenu = fileMenuTitle(window);
  QVERIFY(!fileMenu.isNull());
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const QSize size(320, 240);
  const AnimaticFrames frames(board, 0, board->getPanelCount(), size, AnimaticFrames::Options());
  QVERIFY(frames.frameCount() > 1);
  QTemporaryDir folder;
  TLevelWriter writer(folder.filePath(QStringLiteral("film.avi")), QStringLiteral("avi"), nullptr, {size, 24, 0, 0});
  QVERIFY(writer.isOpen());
  AnimaticMovieRun run(frames, writer, SoundMixSnapshot());
  HeldWorker worker;
  ExportRun::setFrameHook([&worker] { worker.holdOnce(); });
  const auto unhook = qScopeGuard([] { ExportRun::setFrameHook({}); });
  QProgressDialog progress(QStringLiteral("Generating Movie..."), QStringLiteral("Cancel"), 0, frames.frameCount());
  prepareExportProgress(progress);
  // Shown by the test, or not at all.
  progress.setMinimumDuration(std::numeric_limits<int>::max());
  if (cancel)
    progress.show();

  const Progress when = cancel ? Progress::Shown : Progress::NotYet;
  const Outcome outcome = whileGiving(
      worker,
      [&] {
        continueExportBehindProgress(progress, run, 0);
        return true;
      },
      when,
      [&] {
        if (cancel) {
          const QPushButton *button = progress.findChild<QPushButton *>();
          m_input.moveTo(button->mapToGlobal(button->rect().center()));
          m_input.press();
          m_input.release();
        } else if (input.startsWith(QLatin1String("Ctrl+"))) {
          m_input.controlKey(xcb_keysym_t(input.back().toLower().unicode()));
        } else {
          m_input.moveTo(fileMenu);
          m_input.press();
          m_input.release();
        }
      },
      cancel ? Progress::Either : when);
  QVERIFY(outcome.done);
  QVERIFY2(outcome.busyPointer, "the export showed no busy pointer");
  QVERIFY(inputHandled());
  QCOMPARE(run.outcome(), cancel ? ExportRun::Cancelled : ExportRun::Written);
  QVERIFY2(!QApplication::activePopupWidget(), "a menu opened after the export");
  QVERIFY2(m_questions.isEmpty(), qPrintable(m_questions.join(QLatin1Char('\n'))));
  QCOMPARE(m_fileDialogs, 0);
  QVERIFY2(outcome.taken, "the input waited for the end of the export");
}

QTEST_MAIN(TestX11SaveInput)
#include "tst_x11_saveinput.moc"
