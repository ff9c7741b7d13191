#include "activewindow.h"
#include "documentbackup.h"
#include "filebytes.h"
#include "filemenucommands.h"
#include "filesizelimit.h"
#include "fileprogressdialog.h"
#include "heldpool.h"
#include "layer.h"
#include "msgbox.h"
#include "newstoryboard.h"
#include "panelviewswindow.h"
#include "programfolders.h"
#include "settledcanvas.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "sketch.h"
#include "storyboardbuilder.h"
#include "threadgate.h"

#include <QDir>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// A save's progress as the main window shows it: once a save has lasted half a second the window shows how far it
// is, through the pictures too, which take most of its time; a quick save shows nothing. The save is made slow by
// a clock that each of its steps moves on.
class TestSaveProgress : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void saveShowsProgressAfterHalfASecond_data();
  void saveShowsProgressAfterHalfASecond();
  void cropStageShowsProgressAndKeepsTimersRunning_data();
  void cropStageShowsProgressAndKeepsTimersRunning();
  void canvasesShowTheSameWhileTheCropStageShows_data();
  void canvasesShowTheSameWhileTheCropStageShows();
  void cropStageProgressMovesThroughOneLayer();
  void finalStepShowsProgressAndKeepsTimersRunning_data();
  void finalStepShowsProgressAndKeepsTimersRunning();
  void backupIsMadeOffTheWindowsThread_data();
  void backupIsMadeOffTheWindowsThread();
  void interruptedSaveIsSettledOffTheWindowsThread_data();
  void interruptedSaveIsSettledOffTheWindowsThread();
  void failedSaveEndsItsProgressBeforeItsMessage_data();
  void failedSaveEndsItsProgressBeforeItsMessage();
  void newFromTheKeyboardRightAfterASlowOpening();

private:
  QTemporaryDir m_root;
};

namespace
{
QProgressDialog *shownProgress(QWidget *window)
{
  for (QProgressDialog *dialog : window->findChildren<QProgressDialog *>())
    if (dialog->isVisible())
      return dialog;
  return nullptr;
}

// Notes every progress dialog that shows, with its text and its number of steps then; shownNow and step, when set,
// are called as one shows and at every step it moves from then on.
class ProgressWatcher : public QObject
{
public:
  ProgressWatcher() { qApp->installEventFilter(this); }
  ~ProgressWatcher() override { qApp->removeEventFilter(this); }

  int shown = 0;
  QString label;
  int maximum = 0;
  std::function<void()> shownNow;
  std::function<void(const QProgressDialog *)> step;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (event->type() == QEvent::Show)
      if (auto *dialog = qobject_cast<QProgressDialog *>(watched)) {
        ++shown;
        label = dialog->labelText();
        maximum = dialog->maximum();
        if (auto *bar = dialog->findChild<QProgressBar *>())
          QObject::connect(bar, &QProgressBar::valueChanged, dialog, [this, dialog] {
            if (step)
              step(dialog);
          });
        if (shownNow)
          shownNow();
      }
    return false;
  }
};

// The window's timer, ticking every 10 ms, for a stage of a save that is to keep the window answering: a worker in
// that stage waits in waitForTicks() until the timer has ticked three times with the window's progress shown (or,
// before it shows, not shown). A stage that holds the window's thread lets no tick through; the worker then gives
// up after 20 s.
class WindowTicks
{
public:
  WindowTicks(QWidget *window, bool progressShown)
  {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this, window, progressShown] {
      if (!m_waiting)
        return;
      const QProgressDialog *progress = shownProgress(window);
      if ((progress != nullptr) != progressShown)
        return;
      if (progress)
        m_shownLabel = progress->labelText();
      m_ticked.release();
    });
    m_timer.start();
  }

  // On the worker: the ticks seen, three unless the window's thread stood still.
  int waitForTicks()
  {
    m_waiting = true;
    int seen = 0;
    while (seen < 3 && m_ticked.tryAcquire(20000))
      ++seen;
    m_waiting = false;
    return seen;
  }
  // The progress's text at the last tick counted, read on the window's thread.
  QString shownLabel() const { return m_shownLabel; }

private:
  QTimer m_timer;
  ThreadGate m_ticked;
  std::atomic<bool> m_waiting{false};
  QString m_shownLabel;
};

// Draws on every layer of the window's storyboard, over its whole canvas, away from the canvas's corner; the upper
// layers drawn, which a save crops each to its drawing's box (the background keeps the canvas's size).
QList<Layer *> drawCanvasWideLayers(PanelViewsWindow &window)
{
  QList<Layer *> layers;
  for (int p = 0; p < window.storyBoard()->getPanelCount(); ++p) {
    Sketch *sketch = window.panel(p)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l) {
      Layer *layer = sketch->getLayer(l);
      drawOnLayer(layer, 3 + 5 * p + l);
      if (!layer->isBackground)
        layers << layer;
    }
  }
  return layers;
}

// Each look at the progress's clock finds a second gone: the progress shows at the first step it counts.
void everyLookASecond()
{
  FileProgressDialog::setClock([now = qint64(0)]() mutable { return now += 1000; });
}

bool anyCropped(const QList<Layer *> &layers)
{
  return std::any_of(layers.begin(), layers.end(), [](const Layer *layer) { return !layer->isFullCanvas; });
}
}

void TestSaveProgress::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_saveprogress"));
}

void TestSaveProgress::cleanup()
{
  FileProgressDialog::setClock(nullptr);
  SideFolderJournal::setStepHook(nullptr);
  setMsgBoxAnswerHook(MsgBoxAnswerHook());
}

void TestSaveProgress::saveShowsProgressAfterHalfASecond_data()
{
  QTest::addColumn<int>("msPerStep");
  QTest::addColumn<bool>("shown");
  QTest::newRow("slow save") << 120 << true;
  QTest::newRow("quick save") << 0 << false;
}

void TestSaveProgress::saveShowsProgressAfterHalfASecond()
{
  QFETCH(int, msPerStep);
  QFETCH(bool, shown);
  PanelViewsWindow window;
  QVERIFY(window.open({3, 2}, QSize(640, 480), 2));
  std::atomic<qint64> now{0};
  FileProgressDialog::setClock([&now] { return now.load(); });
  // Each step of the save's journal (a picture reserved, put in place, the document moved) takes msPerStep.
  std::atomic<int> steps{0};
  SideFolderJournal::setStepHook([&](int) {
    ++steps;
    now += msPerStep;
    return true;
  });
  ProgressWatcher progress;
  // Saved under another name, every picture of the fifteen layers is written.
  QVERIFY(window.window->files().saveFile(window.folder.filePath(QStringLiteral("copy.qsb"))));
  QVERIFY(steps >= 15);
  if (shown) {
    // Shown while the pictures, one step each of the progress, are written.
    QCOMPARE(progress.shown, 1);
    QCOMPARE(progress.label, QStringLiteral("Saving Storyboard..."));
    QCOMPARE(progress.maximum, window.storyBoard()->getPanelCount() * 3);
  } else {
    QCOMPARE(progress.shown, 0);
  }
  QVERIFY(!shownProgress(window.window.get()));
}

void TestSaveProgress::cropStageShowsProgressAndKeepsTimersRunning_data()
{
  QTest::addColumn<bool>("underAnotherName");
  QTest::newRow("saved over its file") << false;
  QTest::newRow("saved under another name") << true;
}

// The save's first stage finds the boxes of the layers drawn over the whole canvas on the encoding pool, here kept
// busy as on a loaded machine. That stage belongs to the save's progress: once it has lasted half a second the
// progress shows and the window's timers run, before any layer is cropped.
void TestSaveProgress::cropStageShowsProgressAndKeepsTimersRunning()
{
  QFETCH(bool, underAnotherName);
  PanelViewsWindow window;
  QVERIFY(window.open({2}, QSize(640, 480), 1));
  const QList<Layer *> layers = drawCanvasWideLayers(window);
  QCOMPARE(layers.size(), 2);
  everyLookASecond();
  HeldPoolThreads busy(TThreadPools::encoding(), TThreadPools::encoding()->maxThreadCount());
  QVERIFY(busy.held());

  // Counted while the pool is held, when no box can have been found; the pool goes once the progress was seen.
  int ticks = 0;
  bool letGo = false;
  QString shownLabel;
  bool croppedMeanwhile = false;
  QTimer ticking;
  ticking.setInterval(10);
  QObject::connect(&ticking, &QTimer::timeout, [&] {
    if (letGo)
      return;
    ++ticks;
    if (const QProgressDialog *progress = shownProgress(window.window.get()))
      shownLabel = progress->labelText();
    for (const Layer *layer : std::as_const(layers))
      croppedMeanwhile = croppedMeanwhile || !layer->isFullCanvas;
    if (ticks >= 5 && !shownLabel.isEmpty()) {
      letGo = true;
      busy.letGo(busy.threads());
    }
  });
  ticking.start();
  const QString path = underAnotherName ? window.folder.filePath(QStringLiteral("copy.qsb")) : window.path;
  QVERIFY(window.window->files().saveFile(path));
  ticking.stop();
  QVERIFY2(!busy.heldTooLong(), "the save's first stage let no timer run for 30 s");
  QVERIFY2(letGo, qPrintable(QStringLiteral("%1 ticks, progress \"%2\"").arg(ticks).arg(shownLabel)));
  QCOMPARE(shownLabel, QStringLiteral("Saving Storyboard..."));
  QVERIFY(!croppedMeanwhile);
  // Every layer was cropped to its drawing by the save.
  for (const Layer *layer : std::as_const(layers))
    QVERIFY(!layer->isFullCanvas);
  QVERIFY(!shownProgress(window.window.get()));
}

void TestSaveProgress::canvasesShowTheSameWhileTheCropStageShows_data()
{
  cropStageShowsProgressAndKeepsTimersRunning_data();
}

// The save's first stage crops the layers drawn over the whole canvas while the window paints: the panels' canvases
// show, once a layer was cropped and while the progress shows, what they showed before the save. The canvas is large
// beside the panels' views, which draw it from their reduced pictures.
void TestSaveProgress::canvasesShowTheSameWhileTheCropStageShows()
{
  QFETCH(bool, underAnotherName);
  PanelViewsWindow window;
  QVERIFY(window.open({2}, QSize(1600, 1200), 1));
  QVERIFY(window.waitForSketches());
  const QList<Layer *> layers = drawCanvasWideLayers(window);
  QCOMPARE(layers.size(), 2);
  QList<SketchArea *> canvases;
  QList<QImage> before;
  for (int k = 0; k < 2; ++k) {
    SketchArea *canvas = window.view(k)->getCanvas();
    QCOMPARE(canvas->getSketch(), window.panel(k)->getSketch());
    canvases << canvas;
    before << SettledCanvas::grab(*canvas);
    QVERIFY(!before.last().isNull());
    QVERIFY(canvas->reducedLayers().shownLevel(layers.at(k)) > 0);
  }
  // The progress shows at the stage's first step, while the encoding pool, held, has found no box. The pool goes
  // once the progress shows; then every step grabs the canvases.
  everyLookASecond();
  HeldPoolThreads busy(TThreadPools::encoding(), TThreadPools::encoding()->maxThreadCount());
  QVERIFY(busy.held());
  ProgressWatcher progress;
  bool letGo = false;
  progress.shownNow = [&busy, &letGo] {
    if (!letGo)
      busy.letGo(busy.threads());
    letGo = true;
  };
  QList<QImage> during;
  progress.step = [&](const QProgressDialog *dialog) {
    if (!during.isEmpty() || !dialog->isVisible() || !anyCropped(layers))
      return;
    for (SketchArea *canvas : std::as_const(canvases))
      during << canvas->grab().toImage();
  };
  const QString path = underAnotherName ? window.folder.filePath(QStringLiteral("copy.qsb")) : window.path;
  QVERIFY(window.window->files().saveFile(path));
  QVERIFY2(!busy.heldTooLong(), "the save's first stage let no event through for 30 s");
  QCOMPARE(during.size(), canvases.size());
  for (int k = 0; k < canvases.size(); ++k)
    QVERIFY2(during.at(k) == before.at(k), qPrintable(QStringLiteral("panel %1").arg(k + 1)));
  for (const Layer *layer : layers)
    QVERIFY(!layer->isFullCanvas);
}

// The progress of the save's first stage moves while a single large layer is scanned for its drawing's box, before
// the layer is cropped.
void TestSaveProgress::cropStageProgressMovesThroughOneLayer()
{
  PanelViewsWindow window;
  QVERIFY(window.open({1}, QSize(1600, 1200), 1));
  const QList<Layer *> layers = drawCanvasWideLayers(window);
  QCOMPARE(layers.size(), 1);
  everyLookASecond();
  ProgressWatcher progress;
  // The steps shown while the layer was still canvas-wide, each as a value and the stage's maximum.
  QList<QPair<int, int>> steps;
  progress.step = [&](const QProgressDialog *dialog) {
    if (layers.first()->isFullCanvas)
      steps.append({dialog->value(), dialog->maximum()});
  };
  QVERIFY(window.window->files().saveFile(window.path));
  QVERIFY(!layers.first()->isFullCanvas);
  const bool between = std::any_of(steps.begin(), steps.end(), [](const QPair<int, int> &step) {
    return step.first > 0 && step.first < step.second;
  });
  QVERIFY2(between, qPrintable(QStringLiteral("%1 steps shown before the crop").arg(steps.size())));
}

void TestSaveProgress::finalStepShowsProgressAndKeepsTimersRunning_data()
{
  QTest::addColumn<bool>("underAnotherName");
  QTest::addColumn<bool>("progressShown");
  // Every drawn picture replaces its file, which is moved aside first.
  QTest::newRow("saved over its file") << false << true;
  // Every picture is new, and the folder is new.
  QTest::newRow("saved under another name") << true << true;
  // Before its half second is up, the progress is not shown yet: the window answers all the same.
  QTest::newRow("saved over its file, progress not shown yet") << false << false;
}

// The save's final step, each of whose steps is slowed here as renames on a network folder are, keeps the progress
// up and the window's timers running, also before the progress shows. At its first step once its journal stands
// (while files move), the step waits until the window's timer has ticked three times with the progress shown (or,
// before it shows, not shown); a final step that holds the window's thread lets no tick through, and the step gives
// up after 20 s. The save then succeeds with every drawing.
void TestSaveProgress::finalStepShowsProgressAndKeepsTimersRunning()
{
  QFETCH(bool, underAnotherName);
  QFETCH(bool, progressShown);
  PanelViewsWindow window;
  QVERIFY(window.open({3}, QSize(640, 480), 1));
  drawCanvasWideLayers(window);
  if (progressShown)
    everyLookASecond();
  else
    FileProgressDialog::setClock([] { return qint64(0); });
  const QString path = underAnotherName ? window.folder.filePath(QStringLiteral("copy.qsb")) : window.path;
  const QString journal = SideFolderJournal::journalPathFor(SideFolder(QFileInfo(path)).path());

  WindowTicks ticks(window.window.get(), progressShown);
  bool waited = false;
  int ticksSeen = 0;
  int finalSteps = 0;
  SideFolderJournal::setStepHook([&](int) {
    if (!QFileInfo::exists(journal))
      return true;
    ++finalSteps;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!waited) {
      waited = true;
      ticksSeen = ticks.waitForTicks();
    }
    return true;
  });
  QVERIFY(window.window->files().saveFile(path));
  SideFolderJournal::setStepHook(nullptr);
  QVERIFY(waited);
  QVERIFY(finalSteps > 1);
  QCOMPARE(ticksSeen, 3);
  QCOMPARE(ticks.shownLabel(), progressShown ? QStringLiteral("Saving Storyboard...") : QString());
  QVERIFY(!shownProgress(window.window.get()));

  // Every drawing, as the save left the layers, is in the document read again.
  QList<QImage> saved;
  for (int p = 0; p < window.storyBoard()->getPanelCount(); ++p) {
    Sketch *sketch = window.panel(p)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l)
      saved << sketch->getLayer(l)->getImage().convertToFormat(QImage::Format_ARGB32);
  }
  QVERIFY(window.window->files().loadFile(path));
  QList<QImage> reopened;
  for (int p = 0; p < window.storyBoard()->getPanelCount(); ++p) {
    Sketch *sketch = window.panel(p)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l)
      reopened << sketch->getLayer(l)->getImage().convertToFormat(QImage::Format_ARGB32);
  }
  QCOMPARE(reopened.size(), 6);
  QVERIFY(reopened == saved);
}

void TestSaveProgress::backupIsMadeOffTheWindowsThread_data()
{
  QTest::addColumn<bool>("progressShown");
  QTest::newRow("progress shown") << true;
  QTest::newRow("progress not shown yet") << false;
}

// The first save over the file backs up the version it replaces: the copy is read, written and renamed to the
// backup's name with the rest of the save's file work, off the window's thread, in the save's progress. Once the
// copy is whole, before it takes the backup's name (slowed here, as a rename on a network folder is), the backup
// waits until the window's timer has ticked three times with the progress shown (or, before it shows, not shown);
// a backup made on the window's thread says so at once. The backup then holds the version from before the save.
void TestSaveProgress::backupIsMadeOffTheWindowsThread()
{
  QFETCH(bool, progressShown);
  PanelViewsWindow window;
  QVERIFY(window.open({2}, QSize(640, 480), 1));
  drawCanvasWideLayers(window);
  window.storyBoard()->setTitle(QStringLiteral("Second"));
  const QByteArray previous = FileBytes::read(window.path);
  QVERIFY(!previous.isEmpty());
  const QString backup = window.folder.filePath(QStringLiteral("board.bak"));
  if (progressShown)
    everyLookASecond();
  else
    FileProgressDialog::setClock([] { return qint64(0); });

  WindowTicks ticks(window.window.get(), progressShown);
  QString copy;
  bool onWindowsThread = false;
  bool backupStood = false;
  int ticksSeen = 0;
  DocumentBackup::setObserver([&](const QString &temporary) {
    copy = temporary;
    backupStood = QFileInfo::exists(backup);
    onWindowsThread = QThread::currentThread() == window.window->thread();
    if (!onWindowsThread)
      ticksSeen = ticks.waitForTicks();
  });
  const bool saved = window.window->files().saveFile(window.path);
  DocumentBackup::setObserver(nullptr);
  QVERIFY(saved);
  QVERIFY(!copy.isEmpty());
  QVERIFY(!onWindowsThread);
  QVERIFY(!backupStood);
  QCOMPARE(ticksSeen, 3);
  QCOMPARE(ticks.shownLabel(), progressShown ? QStringLiteral("Saving Storyboard...") : QString());
  QVERIFY(!shownProgress(window.window.get()));
  QCOMPARE(FileBytes::read(backup), previous);
  QVERIFY(!QFileInfo::exists(copy));
  QVERIFY(FileBytes::read(window.path) != previous);
}

void TestSaveProgress::interruptedSaveIsSettledOffTheWindowsThread_data()
{
  QTest::addColumn<bool>("progressShown");
  QTest::newRow("progress shown") << true;
  QTest::newRow("progress not shown yet") << false;
}

// A save first settles what an interrupted save of the board left: here a picture it had set aside, found without its
// record, which goes back to its name. That move runs off the window's thread too, in the save's progress: before
// it (slowed here, as a rename on a network folder is) the recovery waits until the window's timer has ticked three
// times with the progress shown (or, before it shows, not shown). The picture is back, and the save goes on.
void TestSaveProgress::interruptedSaveIsSettledOffTheWindowsThread()
{
  QFETCH(bool, progressShown);
  PanelViewsWindow window;
  QVERIFY(window.open({2}, QSize(640, 480), 1));
  const QString side = window.folder.filePath(QStringLiteral("board"));
  const QString picture = side + QStringLiteral("/board_1_2_2.png");
  const QByteArray bytes = FileBytes::read(picture);
  QVERIFY(!bytes.isEmpty());
  QVERIFY(QFile::rename(picture, side + QStringLiteral("/.tavorin-old-1-board_1_2_2.png.tmp")));
  window.storyBoard()->setTitle(QStringLiteral("Second"));
  if (progressShown)
    everyLookASecond();
  else
    FileProgressDialog::setClock([] { return qint64(0); });

  WindowTicks ticks(window.window.get(), progressShown);
  int steps = 0;
  bool onWindowsThread = false;
  int ticksSeen = 0;
  SideFolderJournal::setRecoveryHook([&](int) {
    ++steps;
    onWindowsThread = onWindowsThread || QThread::currentThread() == window.window->thread();
    if (steps == 1 && !onWindowsThread)
      ticksSeen = ticks.waitForTicks();
    return true;
  });
  QStringList told;
  setMsgBoxAnswerHook([&told](const MsgBoxRequest &request) {
    told << request.text;
    return 0;
  });
  const bool saved = window.window->files().saveFile(window.path);
  SideFolderJournal::setRecoveryHook(nullptr);
  setMsgBoxAnswerHook(nullptr);
  QVERIFY(saved);
  QVERIFY2(told.join(QLatin1Char('\n')).contains(QStringLiteral("went back to its name")),
           qPrintable(told.join(QLatin1Char('\n'))));
  QVERIFY(steps > 0);
  QVERIFY(!onWindowsThread);
  QCOMPARE(ticksSeen, 3);
  QCOMPARE(ticks.shownLabel(), progressShown ? QStringLiteral("Saving Storyboard...") : QString());
  QCOMPARE(FileBytes::read(picture), bytes);
}

void TestSaveProgress::failedSaveEndsItsProgressBeforeItsMessage_data()
{
  QTest::addColumn<QString>("failure");
  QTest::newRow("a folder where the new document goes") << "folder";
  QTest::newRow("a disk that fills") << "disk";
}

// A save that fails once its progress has shown ends the progress before it tells why: no progress is left on the
// screen behind the message.
void TestSaveProgress::failedSaveEndsItsProgressBeforeItsMessage()
{
  QFETCH(QString, failure);
  PanelViewsWindow window;
  QVERIFY(window.open({2}, QSize(1600, 1200), 1));
  drawCanvasWideLayers(window);
  if (failure == QLatin1String("folder"))
    QVERIFY(QDir().mkpath(SideFolderJournal::documentTempPath(window.path)));
  QStringList messages;
  bool progressBehindMessage = false;
  setMsgBoxAnswerHook([&](const MsgBoxRequest &request) {
    messages << request.text;
    progressBehindMessage = progressBehindMessage || shownProgress(window.window.get());
    return 1;
  });
  everyLookASecond();
  ProgressWatcher progress;
  bool saved = true;
  if (failure == QLatin1String("disk")) {
    const FileSizeLimit limit(1024);
    saved = window.window->files().saveFile(window.path);
  } else {
    saved = window.window->files().saveFile(window.path);
  }
  QVERIFY(!saved);
  QVERIFY(progress.shown > 0);
  QCOMPARE(messages.size(), 1);
  QVERIFY2(!progressBehindMessage, qPrintable(messages.first()));
  QVERIFY(!shownProgress(window.window.get()));
}

// An opening slow enough to show its progress: the dialog goes as the opening ends, and the window gets its
// activation back only through the event loop. New from the keyboard right after it (as the window tests' helper
// presses it) brings its dialog all the same.
void TestSaveProgress::newFromTheKeyboardRightAfterASlowOpening()
{
  PanelViewsWindow window;
  QVERIFY(ActiveWindow::waitFor(window.window.get()));
  const QString path = window.folder.filePath(QStringLiteral("board.qsb"));
  QVERIFY(PanelStoryBoard::write(path, {3, 2}, QSize(640, 480), 2));
  everyLookASecond();
  ProgressWatcher progress;
  QVERIFY(window.window->files().loadFile(path));
  QCOMPARE(progress.shown, 1);
  QVERIFY(newStoryBoardInWindow(window.window.get()));
  QCOMPARE(window.storyBoard()->getPanelCount(), 1);
}

QTEST_MAIN(TestSaveProgress)
#include "tst_saveprogress.moc"
