#pragma once

#include "tsmartobject.h"

#include <QColor>

namespace Halvern
{
class Panel;
}

// How a transition opens or closes a panel.
enum TransitionType
{
  FadeInType = 0,
  FadeOutType = 1,
  DissolveType = 2,
  WipeType = 3,
  WipeReverseType = 4
};

// A panel's opening or closing transition. A fade belongs to one panel; a dissolve or wipe is one object shared
// by the outgoing panel (as its end transition) and the incoming one (as its start transition).
class Transition : public TSmartObject
{
public:
  ~Transition() override;

  // A fade is always valid; a dissolve or wipe only while its two panels are still neighbours.
  virtual bool isValid() const { return true; }

  int getType() const { return m_type; }
  bool isDissolveOrWipe() const { return m_type >= DissolveType; }

  int getDuration() const { return m_duration; }
  void setDuration(int frames) { m_duration = frames; }
  QColor getColor() const { return m_color; }
  void setColor(const QColor &color) { m_color = color; }
  int getStartDuration() const { return m_startDuration; }
  void setStartDuration(int frames) { m_startDuration = frames; }
  int getEndDuration() const { return m_endDuration; }
  void setEndDuration(int frames) { m_endDuration = frames; }

  Halvern::Panel *getFromPanel() const { return m_fromPanel; }
  void setFromPanel(Halvern::Panel *panel) { m_fromPanel = panel; }
  // The panel on the other side of a dissolve or wipe from panel, one of its two; null for a fade.
  Halvern::Panel *getOtherPanel(const Halvern::Panel *panel) const;

  // Frames this transition takes in a panel where it is the start (opening) or the end (closing) transition.
  int getLengthAsStart() const { return isDissolveOrWipe() ? m_endDuration : m_duration; }
  int getLengthAsEnd() const { return isDissolveOrWipe() ? m_startDuration : m_duration; }

protected:
  Transition(int type, Halvern::Panel *fromPanel);

private:
  int m_type;
  int m_duration = 3;
  QColor m_color = Qt::black;
  int m_startDuration = -1;
  int m_endDuration = -1;
  Halvern::Panel *m_fromPanel;
};

class FadeInTransition : public Transition
{
public:
  FadeInTransition(Halvern::Panel *panel, const QColor &color);
};

class FadeOutTransition : public Transition
{
public:
  FadeOutTransition(Halvern::Panel *panel, const QColor &color);
};

class DissolveTransition : public Transition
{
public:
  DissolveTransition(Halvern::Panel *fromPanel, Halvern::Panel *toPanel);

  bool isValid() const override;

  Halvern::Panel *getToPanel() const { return m_toPanel; }
  void setToPanel(Halvern::Panel *panel) { m_toPanel = panel; }

protected:
  DissolveTransition(int type, Halvern::Panel *fromPanel, Halvern::Panel *toPanel);

private:
  Halvern::Panel *m_toPanel;
};

class WipeTransition : public DissolveTransition
{
public:
  // direction true reveals the incoming panel from the left edge, false from the right edge.
  WipeTransition(Halvern::Panel *fromPanel, Halvern::Panel *toPanel, bool direction);
};
