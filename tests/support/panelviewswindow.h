#pragma once

// The main window with a storyboard of coloured, captioned panels opened from a file, as the panel view tests
// drive it: the columns frame current, the window active, the background preload finished.

#include "activewindow.h"
#include "backgroundpreload.h"
#include "basictools.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "paintwarnings.h"
#include "panelstoryboard.h"
#include "panelstripframe.h"
#include "panelview.h"
#include "scene.h"
#include "sketcharea.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timedwait.h"
#include "windowprogram.h"

#include <QApplication>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class PanelViewsWindow
{
public:
  // Once per test program, before the first window; a window repainted inside its own paint fails the test.
  static void setUpApplication(const QString &name)
  {
    setUpWindowProgram(QStringLiteral("HalvernTest"), name);
    PaintWarnings::failOnThem();
  }

  // A fresh program clears the stored settings first; a restart keeps them.
  explicit PanelViewsWindow(bool clearSettings = true)
  {
    if (clearSettings)
      QSettings().clear();
    window = std::make_unique<MainWindow>();
    window->resize(1280, 900);
    window->show();
    QApplication::setActiveWindow(window.get());
  }

  ~PanelViewsWindow()
  {
    // The window goes without its question, whatever a test left behind.
    handle()->setModified(false);
    window.reset();
    handle()->setStoryBoard(nullptr);
  }

  // Writes and opens a storyboard of scenes of the given panel counts; false when either fails.
  bool open(const QList<int> &panelsPerScene, const QSize &canvas = QSize(320, 240), int upperLayers = 0)
  {
    path = folder.filePath(QStringLiteral("board.qsb"));
    if (!PanelStoryBoard::write(path, panelsPerScene, canvas, upperLayers))
      return false;
    if (!window->files().loadFile(path))
      return false;
    openedPanels.clear();
    for (int i = 0; i < storyBoard()->getPanelCount(); ++i)
      openedPanels << panel(i);
    // The file's progress dialog, when it showed, took the activation, which comes back through the event loop.
    return ActiveWindow::waitFor(window.get()) && QTest::qWaitForWindowExposed(window.get(), 30000);
  }

  StoryBoardHandle *handle() const { return TApp::instance()->getStoryBoardHandle(); }
  StoryBoard *storyBoard() const { return handle()->getStoryBoard(); }
  Halvern::Panel *panel(int i) const { return storyBoard() ? storyBoard()->getPanel(i) : nullptr; }
  PanelStripFrame *frame() const { return qobject_cast<PanelStripFrame *>(window->getCurrentViewFrame()); }
  PanelView *view(int k) const { return frame() ? frame()->getPanelView(k) : nullptr; }

  // Waits until the shown panels' canvases carry their sketches, which the preload hands over however slow the
  // machine; false, with the running test failed for it, when they do not within 60 s.
  bool waitForSketches() const
  {
    const bool shown = QTest::qWaitFor(
        [this] {
          for (int k = 0; k < PanelStripFrame::viewCount; ++k) {
            PanelView *v = view(k);
            if (v && v->getPanel() && v->getCanvas()->getSketch() != v->getPanel()->getSketch())
              return false;
          }
          return true;
        },
        60000);
    if (!shown)
      TimedWait::gaveUp(QStringLiteral("the panels' canvases did not get their sketches within 60 s"));
    return shown;
  }

  // Scene by scene, the panels by their place in the storyboard as opened ("+" for a panel made since):
  // "0,1|+|2,3".
  QString signature() const
  {
    QStringList scenes;
    for (int s = 0; s < storyBoard()->getSceneCount(); ++s) {
      QStringList panels;
      const Halvern::Scene *scene = storyBoard()->getScene(s);
      for (int p = 0; p < scene->getPanelCount(); ++p) {
        const int original = openedPanels.indexOf(scene->getPanel(p));
        panels << (original < 0 ? QStringLiteral("+") : QString::number(original));
      }
      scenes << panels.join(QLatin1Char(','));
    }
    return scenes.join(QLatin1Char('|'));
  }

  QTemporaryDir folder;
  QString path;
  QList<Halvern::Panel *> openedPanels;
  std::unique_ptr<MainWindow> window;
};
