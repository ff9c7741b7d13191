#include "actionlookup.h"
#include "animaticplayer.h"
#include "windowprogram.h"
#include "basictools.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "paintwarnings.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "previewwindow.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>

// The "Preview" window as the main window opens it: it plays the current panel or the selected panels, follows
// the selection while shown, and its buttons show the playback state.
class TestPreviewWindow : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void playsTheCurrentPanelOrTheSelection();
  void buttonsFollowPlayback();
  void hiddenWindowLeavesThePlayerAlone();

private:
  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  DockPreview *openPreview();

  MainWindow *m_window = nullptr;
};

void TestPreviewWindow::initTestCase()
{
  PaintWarnings::failOnThem();
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_previewwindow"));
  setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
}

void TestPreviewWindow::init()
{
  QSettings().clear();
  m_window = new MainWindow;
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window, 30000));
  // Six scenes of one panel of ten frames each, the first panel current.
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(new StoryBoard);
  for (int i = 0; i < 6; ++i)
    addScene(*TApp::instance()->getPanelSelection(), i);
  for (int i = 0; i < 6; ++i)
    storyBoard()->getPanel(i)->setDuration(10);
  storyBoard()->rebuildPanelIndex();
  TApp::instance()->getPanelHandle()->setPanel(storyBoard()->getPanel(0));
  TApp::instance()->getPanelSelection()->selectNone(true);
}

void TestPreviewWindow::cleanup()
{
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

DockPreview *TestPreviewWindow::openPreview()
{
  QTest::keyClick(m_window, Qt::Key_P, Qt::AltModifier);
  auto *window = qobject_cast<DockPreview *>(m_window->getPreviewWindow());
  return window && QTest::qWaitForWindowExposed(window, 30000) ? window : nullptr;
}

void TestPreviewWindow::playsTheCurrentPanelOrTheSelection()
{
  TApp::instance()->getPanelHandle()->setPanel(storyBoard()->getPanel(3));
  DockPreview *window = openPreview();
  QVERIFY(window);
  QCOMPARE(window->windowTitle(), QStringLiteral("Preview"));
  Previewer *player = window->getPreviewer();
  // No panel selection: the current panel alone.
  QVERIFY(player->panelSelectionMode);
  QCOMPARE(player->getStartFrame(), 30);
  QCOMPARE(player->getEndFrame(), 39);

  // Selecting panels 2 and 5 while it plays stops it and switches it to them.
  FIND_ACTION(play, window, QStringLiteral("&Play"));
  FIND_ACTION(pause, window, QStringLiteral("&Pause"));
  play->trigger();
  QVERIFY(player->isPlaying());
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  selection->select(2, true);
  selection->select(5, true);
  QVERIFY(!player->isPlaying());
  QVERIFY(pause->isChecked());
  QCOMPARE(player->getPanelSelection(), (QList<int>{2, 5}));
  QCOMPARE(player->getStartFrame(), 20);
  QCOMPARE(player->getEndFrame(), 59);
  QCOMPARE(player->getRangeLength(), 20);
}

void TestPreviewWindow::buttonsFollowPlayback()
{
  DockPreview *window = openPreview();
  QVERIFY(window);
  Previewer *player = window->getPreviewer();
  FIND_ACTION(play, window, QStringLiteral("&Play"));
  FIND_ACTION(pause, window, QStringLiteral("&Pause"));
  FIND_ACTION(loop, window, QStringLiteral("&Loop"));
  QVERIFY(pause->isChecked());
  play->trigger();
  QVERIFY(player->isPlaying() && !player->loop);
  // Loop during playback keeps playing, now looping; Play again clears the loop.
  loop->trigger();
  QVERIFY(player->isPlaying() && player->loop);
  play->trigger();
  QVERIFY(player->isPlaying() && !player->loop);
  // At the end of the range, without a loop, Pause is checked again.
  QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 5000);
  QVERIFY(pause->isChecked());
  QCOMPARE(player->getCurrentFrame(), player->getStartFrame());
  // Hiding the window stops the player; shown again, Pause is checked.
  play->trigger();
  QVERIFY(player->isPlaying());
  window->hide();
  QVERIFY(!player->isPlaying());
  QVERIFY(pause->isChecked());
  QVERIFY(QSettings().contains(QStringLiteral("Preferences/PreviewerGeometry")));
}

void TestPreviewWindow::hiddenWindowLeavesThePlayerAlone()
{
  DockPreview *window = openPreview();
  QVERIFY(window);
  Previewer *player = window->getPreviewer();
  window->hide();
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  selection->select(1, true);
  QVERIFY(player->getPanelSelection().isEmpty());
  // Opened again, it reads the selection.
  QCOMPARE(openPreview(), window);
  QCOMPARE(player->getPanelSelection(), QList<int>{1});
  QCOMPARE(player->getStartFrame(), 10);
}

QTEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"
