#include "activewindow.h"
#include "fileprogressdialog.h"
#include "heldpool.h"
#include "layer.h"
#include "newstoryboard.h"
#include "panelviewswindow.h"
#include "programfolders.h"
#include "sidefolderjournal.h"
#include "sketch.h"
#include "storyboardbuilder.h"

#include <QDir>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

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

// Notes every progress dialog that shows, with its text and its number of steps then.
class ProgressWatcher : public QObject
{
public:
  ProgressWatcher() { qApp->installEventFilter(this); }
  ~ProgressWatcher() override { qApp->removeEventFilter(this); }

  int shown = 0;
  QString label;
  int maximum = 0;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (event->type() == QEvent::Show)
      if (auto *dialog = qobject_cast<QProgressDialog *>(watched)) {
        ++shown;
        label = dialog->labelText();
        maximum = dialog->maximum();
      }
    return false;
  }
};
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
  qint64 now = 0;
  FileProgressDialog::setClock([&now] { return now; });
  // Each step of the save's journal (a picture reserved, put in place, the document moved) takes msPerStep.
  int steps = 0;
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
  QList<Layer *> layers;
  for (int p = 0; p < window.storyBoard()->getPanelCount(); ++p) {
    Sketch *sketch = window.panel(p)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l) {
      Layer *layer = sketch->getLayer(l);
      drawOnLayer(layer, 3 + 5 * p + l);
      // The background keeps the canvas's size.
      if (layer->needsDrawnCrop() && !layer->isBackground)
        layers << layer;
    }
  }
  QCOMPARE(layers.size(), 2);
  // Each look at the clock finds a second gone.
  qint64 now = 0;
  FileProgressDialog::setClock([&now] { return now += 1000; });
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

// An opening slow enough to show its progress: the dialog goes as the opening ends, and the window gets its
// activation back only through the event loop. New from the keyboard right after it (as the window tests' helper
// presses it) brings its dialog all the same.
void TestSaveProgress::newFromTheKeyboardRightAfterASlowOpening()
{
  PanelViewsWindow window;
  QVERIFY(ActiveWindow::waitFor(window.window.get()));
  const QString path = window.folder.filePath(QStringLiteral("board.qsb"));
  QVERIFY(PanelStoryBoard::write(path, {3, 2}, QSize(640, 480), 2));
  // Each look at the clock finds a second gone.
  qint64 now = 0;
  FileProgressDialog::setClock([&now] { return now += 1000; });
  ProgressWatcher progress;
  QVERIFY(window.window->files().loadFile(path));
  QCOMPARE(progress.shown, 1);
  QVERIFY(newStoryBoardInWindow(window.window.get()));
  QCOMPARE(window.storyBoard()->getPanelCount(), 1);
}

QTEST_MAIN(TestSaveProgress)
#include "tst_saveprogress.moc"
