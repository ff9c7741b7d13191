#include "activewindow.h"
#include "fileprogressdialog.h"
#include "newstoryboard.h"
#include "panelviewswindow.h"
#include "programfolders.h"
#include "sidefolderjournal.h"

#include <QDir>
#include <QProgressDialog>
#include <QTest>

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
