#pragma once

// Test helpers for the storyboard model: storyboards from panel durations, built by StoryBoardBuilder and made
// current in a TestModelContext, and a consistency check of the invariants every edit must keep.
// Header-only so that the model tests, which link only the model, can use it as well as the command tests.

#include "panel.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "testmodelcontext.h"
#include "transition.h"

#include <QLineF>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <cmath>
#include <memory>

namespace ModelCheck
{
// A storyboard made current in its own context, with one scene per list of durations. Panels are made
// without content (no drawing), which is all the frame map, captions and transitions need.
class TestStoryBoard
{
public:
  explicit TestStoryBoard(const QList<QList<int>> &sceneDurations = {})
  {
    for (const QList<int> &durations : sceneDurations)
      appendScene(durations);
    m_builder.finish();
  }

  // Appends a scene of panels without content; the caller rebuilds the index.
  Halvern::Scene *appendScene(const QList<int> &durations) { return m_builder.addScene(durations, false); }

  // Gives the storyboard another canvas size, and the preferences the same, so that new layers get it too.
  void setCanvasSize(const QSize &size) { m_builder.canvas(size); }

  TestModelContext context;
  StoryBoard storyBoard;

private:
  StoryBoardBuilder m_builder{storyBoard, &context};
};

// Points, rectangles and matrices equal but for rounding.
// A picture of one colour in the model's pixel format.
inline QImage filledImage(const QSize &size, const QColor &color)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

inline bool nearPoint(const QPointF &a, const QPointF &b, double tolerance = 1e-9)
{
  return QLineF(a, b).length() < tolerance;
}

inline bool nearRect(const QRectF &a, const QRectF &b, double tolerance = 1e-9)
{
  return std::fabs(a.x() - b.x()) < tolerance && std::fabs(a.y() - b.y()) < tolerance &&
         std::fabs(a.width() - b.width()) < tolerance && std::fabs(a.height() - b.height()) < tolerance;
}

inline bool nearMatrix(const QTransform &a, const QTransform &b, double tolerance = 1e-9)
{
  const double differences[] = {a.m11() - b.m11(), a.m12() - b.m12(), a.m21() - b.m21(),
                                a.m22() - b.m22(), a.dx() - b.dx(),   a.dy() - b.dy()};
  for (double difference : differences)
    if (std::fabs(difference) > tolerance)
      return false;
  return true;
}

inline QString panelName(const Halvern::Panel *panel)
{
  return QStringLiteral("panel %1").arg(panel ? panel->getGlobalIndex() : -1);
}

// Checks a transition held by a panel on one side: the right kind for that side, and a dissolve or wipe held
// by both neighbours. Appends what is wrong.
inline void checkTransition(const Halvern::Panel *panel, const Transition *transition, bool asStart,
                            QStringList &problems)
{
  if (!transition)
    return;
  const QString where = panelName(panel) + (asStart ? QStringLiteral(" start") : QStringLiteral(" end"));
  if (transition->isDissolveOrWipe()) {
    const auto *dissolve = static_cast<const DissolveTransition *>(transition);
    if (!dissolve->isValid())
      problems << where + QStringLiteral(": dissolve or wipe does not join neighbours");
    if ((asStart ? dissolve->getToPanel() : dissolve->getFromPanel()) != panel)
      problems << where + QStringLiteral(": dissolve or wipe names another panel on this side");
    const Halvern::Panel *other = asStart ? dissolve->getFromPanel() : dissolve->getToPanel();
    if (other && (asStart ? other->getEndTransition() : other->getStartTransition()) != transition)
      problems << where + QStringLiteral(": dissolve or wipe not held by its other panel");
    return;
  }
  const int expectedType = asStart ? FadeInType : FadeOutType;
  if (transition->getType() != expectedType)
    problems << where + QStringLiteral(": fade of the wrong kind for this side");
  if (transition->getFromPanel() != panel)
    problems << where + QStringLiteral(": fade belongs to another panel");
}

// Every invariant of a storyboard whose panel index is current; empty when all hold.
inline QStringList checkConsistency(const StoryBoard &storyBoard)
{
  QStringList problems;
  const QStringList titles = storyBoard.getCaptionTitles();
  int globalIndex = 0;
  int endFrame = 0;
  for (int s = 0; s < storyBoard.getSceneCount(); ++s) {
    const Halvern::Scene *scene = storyBoard.getScene(s);
    if (scene->getNumber() != s + 1)
      problems << QStringLiteral("scene %1 has number %2").arg(s).arg(scene->getNumber());
    for (int j = 0; j < scene->getPanelCount(); ++j, ++globalIndex) {
      const Halvern::Panel *panel = scene->getPanel(j);
      if (panel->getScene() != scene)
        problems << panelName(panel) + QStringLiteral(": scene pointer wrong");
      if (panel->getNumber() != j + 1)
        problems << panelName(panel) + QStringLiteral(": number %1, expected %2").arg(panel->getNumber()).arg(j + 1);
      if (storyBoard.getPanel(globalIndex) != panel || panel->getGlobalIndex() != globalIndex)
        problems << QStringLiteral("global index %1 does not match the scenes").arg(globalIndex);
      if (panel->getDuration() < 1)
        problems << panelName(panel) + QStringLiteral(": duration below 1");
      endFrame += panel->getDuration();
      if (storyBoard.getPanelEndFrame(globalIndex) != endFrame)
        problems << panelName(panel) + QStringLiteral(": end frame %1, expected %2")
                                           .arg(storyBoard.getPanelEndFrame(globalIndex))
                                           .arg(endFrame);
      if (storyBoard.getPanelAtFrame(endFrame - 1) != panel)
        problems << panelName(panel) + QStringLiteral(": not found at its last frame");
      if (panel->getCaptionCount() != titles.size())
        problems << panelName(panel) +
                        QStringLiteral(": %1 captions for %2 titles").arg(panel->getCaptionCount()).arg(titles.size());
      for (int c = 0; c < std::min<int>(panel->getCaptionCount(), titles.size()); ++c)
        if (panel->getCaption(c)->title != titles.at(c))
          problems << panelName(panel) + QStringLiteral(": caption %1 titled \"%2\", column \"%3\"")
                                             .arg(c)
                                             .arg(panel->getCaption(c)->title, titles.at(c));
      checkTransition(panel, panel->getStartTransition(), true, problems);
      checkTransition(panel, panel->getEndTransition(), false, problems);
    }
  }
  if (storyBoard.getPanelCount() != globalIndex || storyBoard.getPanels().size() != globalIndex)
    problems << QStringLiteral("panel count %1, scenes hold %2").arg(storyBoard.getPanelCount()).arg(globalIndex);
  if (storyBoard.getFrameCount() != endFrame)
    problems << QStringLiteral("frame count %1, durations sum to %2").arg(storyBoard.getFrameCount()).arg(endFrame);
  if (storyBoard.getPanelEndFrames().size() != globalIndex)
    problems << QStringLiteral("frame map has %1 entries for %2 panels")
                    .arg(storyBoard.getPanelEndFrames().size())
                    .arg(globalIndex);
  if (storyBoard.getPanelAtFrame(endFrame))
    problems << QStringLiteral("a panel found past the last frame");
  return problems;
}
}
