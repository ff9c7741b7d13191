#pragma once

// A storyboard installed in the application for the command tests, with the application's undo stack, and
// shorthands for its panels. Scenes are given as lists of panel durations; every panel has a drawing.

#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "transition.h"

#include <QList>
#include <QStringList>
#include <QUndoStack>

class CommandFixture
{
public:
  CommandFixture() { TApp::instance()->setUndoStack(&stack); }
  ~CommandFixture()
  {
    stack.clear();
    TApp *app = TApp::instance();
    app->getPanelSelection()->selectNone(false);
    app->getPanelHandle()->setPanel(nullptr);
    app->getStoryBoardHandle()->setStoryBoard(nullptr);
    app->setUndoStack(nullptr);
  }
  CommandFixture(const CommandFixture &) = delete;
  CommandFixture &operator=(const CommandFixture &) = delete;

  StoryBoard &install(const QList<QList<int>> &scenes, const QSize &canvas = QSize(80, 60))
  {
    auto *board = new StoryBoard;
    StoryBoardBuilder builder(*board);
    builder.canvas(canvas);
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
    for (const QList<int> &durations : scenes)
      builder.addScene(durations);
    return builder.finish();
  }

  StoryBoard &board() const { return *TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  Halvern::Panel *panel(int globalIndex) const { return board().getPanel(globalIndex); }

  // Scenes as panel numbers by their global index before the edit, e.g. "0 1|2", when panels were tagged.
  QString shape() const
  {
    QStringList scenes;
    for (Halvern::Scene *scene : board().getScenes()) {
      QStringList panels;
      for (Halvern::Panel *p : scene->getPanels())
        panels << p->getNote1();
      scenes << panels.join(QLatin1Char(' '));
    }
    return scenes.join(QLatin1Char('|'));
  }

  // Tags every panel with its global index in Note1, for shape().
  void tagPanels()
  {
    for (int i = 0; i < board().getPanelCount(); ++i)
      panel(i)->setNote1(QString::number(i));
  }

  // A dissolve of the given lengths between two panels; it joins them on both sides unless told otherwise.
  static DissolveTransition *dissolve(Halvern::Panel *from, Halvern::Panel *to, int startDuration, int endDuration,
                                      bool fromHoldsIt = true)
  {
    auto *transition = new DissolveTransition(from, to);
    transition->setStartDuration(startDuration);
    transition->setEndDuration(endDuration);
    if (fromHoldsIt)
      from->setEndTransition(transition);
    to->setStartTransition(transition);
    return transition;
  }

  QUndoStack stack;
};
