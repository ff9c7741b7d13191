/*
 * Builds a storyboard with one scene per given duration, installs it in the application singleton
 * and shows a timeline over it, so that tests can click, paint and undo. Undo steps reach the
 * timeline through the storyboard handle's signals, while the helpers that add transitions push no
 * command and update the timeline themselves. The singleton is shared state, so one fixture must
 * be gone before the next is built.
 */
#pragma once

#include "fakemainwindow.h"
#include "layer.h"
#include "modelcheck.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "transition.h"

#include <QList>
#include <QUndoStack>

#include <memory>

// A timeline shown at a fixed size over a storyboard installed in TApp, with an undo stack whose every step
// refreshes the timeline as the timeline view frame does.
class TimeLineFixture
{
public:
  explicit TimeLineFixture(const QList<int> &durations, int fps = 24)
  {
    Q_INIT_RESOURCE(icons);
    TApp *app = TApp::instance();
    app->setMainWindow(&mainWindow);
    app->setUndoStack(&stack);
    auto *storyBoard = new StoryBoard;
    storyBoard->setFps(fps);
    app->getStoryBoardHandle()->setStoryBoard(storyBoard);
    for (int duration : durations) {
      auto *scene = new Halvern::Scene(false);
      storyBoard->addScene(scene);
      scene->getPanel(0)->setDuration(duration);
    }
    storyBoard->renumberScenes();
    storyBoard->rebuildPanelIndex();
    QObject::connect(&stack, &QUndoStack::indexChanged, app->getStoryBoardHandle(),
                     &StoryBoardHandle::notifyStoryBoardChanged);

    timeLine = std::make_unique<TimeLine>();
    timeLine->resize(800, timeLine->height());
    // The timeline is the context object, so the connection ends with it and the lambda cannot run
    // on a reset pointer.
    QObject::connect(app->getStoryBoardHandle(), &StoryBoardHandle::storyBoardChanged, timeLine.get(),
                     [this] { timeLine->refresh(false); });
    // The storyboard was installed before the connection above existed, so the first refresh is
    // made by hand.
    timeLine->refresh(false);
    timeLine->show();
  }

  ~TimeLineFixture()
  {
    // This dereferences the timeline: a test that resets it early must put another in its place.
    timeLine->waitForThumbnails();
    timeLine.reset();
    // Clearing can emit indexChanged, so it comes after the timeline is gone and while the
    // storyboard is still installed.
    stack.clear();
    TApp *app = TApp::instance();
    app->getPanelSelection()->selectNone(false);
    app->getPanelHandle()->setPanel(nullptr);
    app->getStoryBoardHandle()->setStoryBoard(nullptr);
    app->setUndoStack(nullptr);
    app->setMainWindow(nullptr);
  }

  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  Halvern::Panel *panel(int index) const { return storyBoard()->getPanel(index); }

  // A dissolve between two neighbouring panels, with its sides in the previous and the next panel.
  Transition *addDissolve(int from, int startSide, int endSide)
  {
    // Both panels share this one object. With panels of 10 and 20 frames, addDissolve(0, 4, 6)
    // covers frames 6 to 16. The panel after from must exist.
    auto *dissolve = new DissolveTransition(panel(from), panel(from + 1));
    dissolve->setStartDuration(startSide);
    dissolve->setEndDuration(endSide);
    panel(from)->setEndTransition(dissolve);
    panel(from + 1)->setStartTransition(dissolve);
    timeLine->updatePanelData(false);
    return dissolve;
  }

  Transition *addFadeIn(int index, int duration)
  {
    auto *fade = new FadeInTransition(panel(index), Qt::black);
    fade->setDuration(duration);
    panel(index)->setStartTransition(fade);
    timeLine->updatePanelData(false);
    return fade;
  }

  // Paints a panel's background in one colour.
  void fillPanel(int index, const QColor &color)
  {
    Layer *background = panel(index)->getSketch()->getLayer(0);
    background->setRaster(ModelCheck::filledImage(background->getImageSize(), color));
  }

  // The panel ends as the storyboard has them, in tenths.
  QList<int> storyBoardEnds() const
  {
    QList<int> ends;
    for (int i = 0; i < storyBoard()->getPanelCount(); ++i)
      ends << storyBoard()->getPanelEndFrame(i) * 10;
    return ends;
  }

  QList<int> timeLineEnds() const
  {
    // Taken unscaled, to compare directly with storyBoardEnds().
    QList<int> ends;
    for (int i = 0; i < timeLine->getPanelCount(); ++i)
      ends << timeLine->getPanelEnd(i);
    return ends;
  }

  FakeMainWindow mainWindow;
  QUndoStack stack;
  std::unique_ptr<TimeLine> timeLine;
};
