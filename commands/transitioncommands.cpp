#include "transitioncommands.h"

#include "panel.h"
#include "storyboard.h"
#include "transition.h"
#include "undo.h"

#include <QObject>
#include <QUndoCommand>

#include <algorithm>

namespace
{
Halvern::Panel *toPanelOf(const Transition *transition)
{
  return transition && transition->isDissolveOrWipe()
             ? static_cast<const DissolveTransition *>(transition)->getToPanel()
             : nullptr;
}

// A transition's length in a panel on one side: its length as the panel's start or end transition.
int lengthOnSide(const Transition *transition, bool asStart)
{
  return asStart ? transition->getLengthAsStart() : transition->getLengthAsEnd();
}

void setLengthOnSide(Transition *transition, bool asStart, int frames)
{
  if (!transition->isDissolveOrWipe())
    transition->setDuration(frames);
  else if (asStart)
    transition->setEndDuration(frames);
  else
    transition->setStartDuration(frames);
}

Transition *transitionOnSide(const Halvern::Panel *panel, bool asStart)
{
  return asStart ? panel->getStartTransition() : panel->getEndTransition();
}

void setTransitionOnSide(Halvern::Panel *panel, bool asStart, Transition *transition)
{
  if (asStart)
    panel->setStartTransition(transition);
  else
    panel->setEndTransition(transition);
}

// Places a transition on one side of a panel. The new transition and the one on the other side are fitted
// into the panel so that neither length is negative and both together never exceed the duration. A dissolve
// or wipe that the new transition replaces is taken off its other panel too, in the same step: a transition
// held by one of its two panels only would blend with a panel that no longer blends back.
class UndoCreateTransition final : public QUndoCommand
{
public:
  UndoCreateTransition(Halvern::Panel *panel, Transition *transition, bool atStart)
      : QUndoCommand(atStart ? QObject::tr("Fade In Transition") : QObject::tr("Fade Out Transition")), m_panel(panel),
        m_transition(transition), m_atStart(atStart), m_replaced(transitionOnSide(panel, atStart)),
        m_lengthBefore(lengthOnSide(transition, atStart)), m_other(transitionOnSide(panel, !atStart)),
        m_otherLength(m_other ? lengthOnSide(m_other.getPointer(), !atStart) : 0)
  {
    if (m_replaced && m_replaced->isDissolveOrWipe()) {
      // The replaced dissolve's other panel holds it on the opposite side.
      Halvern::Panel *partner = atStart ? m_replaced->getFromPanel() : toPanelOf(m_replaced.getPointer());
      if (partner && partner != panel && transitionOnSide(partner, !atStart) == m_replaced.getPointer())
        m_partner = partner;
    }
  }

  void redo() override
  {
    if (m_partner)
      setTransitionOnSide(m_partner.getPointer(), !m_atStart, nullptr);
    setTransitionOnSide(m_panel.getPointer(), m_atStart, m_transition.getPointer());
    const int duration = m_panel->getDuration();
    const int length = std::clamp(m_lengthBefore, 0, duration);
    setLengthOnSide(m_transition.getPointer(), m_atStart, length);
    if (m_other && length + m_otherLength > duration)
      setLengthOnSide(m_other.getPointer(), !m_atStart, std::max(0, duration - length));
  }

  void undo() override
  {
    setTransitionOnSide(m_panel.getPointer(), m_atStart, m_replaced.getPointer());
    setLengthOnSide(m_transition.getPointer(), m_atStart, m_lengthBefore);
    if (m_other)
      setLengthOnSide(m_other.getPointer(), !m_atStart, m_otherLength);
    if (m_partner)
      setTransitionOnSide(m_partner.getPointer(), !m_atStart, m_replaced.getPointer());
  }

private:
  TSmartPointerT<Halvern::Panel> m_panel;
  TSmartPointerT<Transition> m_transition;
  bool m_atStart;
  TSmartPointerT<Transition> m_replaced;
  int m_lengthBefore;
  TSmartPointerT<Transition> m_other;
  int m_otherLength;
  TSmartPointerT<Halvern::Panel> m_partner;
};

// Takes a transition off its panels: a fade off its own panel, a dissolve or wipe off both panels it joins.
// A side is cleared only while it still holds this transition; undo puts it back on the sides it cleared.
class UndoDeleteTransition final : public QUndoCommand
{
public:
  explicit UndoDeleteTransition(Transition *transition)
      : QUndoCommand(QObject::tr("Delete Transition")), m_transition(transition)
  {
  }

  void redo() override
  {
    m_clearedStart = nullptr;
    m_clearedEnd = nullptr;
    for (Halvern::Panel *panel : {m_transition->getFromPanel(), toPanelOf(m_transition.getPointer())}) {
      if (!panel)
        continue;
      if (panel->getStartTransition() == m_transition.getPointer()) {
        m_clearedStart = panel;
        panel->setStartTransition(nullptr);
      }
      if (panel->getEndTransition() == m_transition.getPointer()) {
        m_clearedEnd = panel;
        panel->setEndTransition(nullptr);
      }
    }
  }

  void undo() override
  {
    if (m_clearedStart)
      m_clearedStart->setStartTransition(m_transition.getPointer());
    if (m_clearedEnd)
      m_clearedEnd->setEndTransition(m_transition.getPointer());
  }

private:
  TSmartPointerT<Transition> m_transition;
  TSmartPointerT<Halvern::Panel> m_clearedStart;
  TSmartPointerT<Halvern::Panel> m_clearedEnd;
};

class UndoChangeDuration final : public QUndoCommand
{
public:
  UndoChangeDuration(Transition *transition, int delta)
      : QUndoCommand(QObject::tr("Edit Transition")), m_transition(transition), m_delta(delta)
  {
  }

  void redo() override { m_transition->setDuration(m_transition->getDuration() + m_delta); }
  void undo() override { m_transition->setDuration(m_transition->getDuration() - m_delta); }

private:
  TSmartPointerT<Transition> m_transition;
  int m_delta;
};

class UndoChangeDissolveDuration final : public QUndoCommand
{
public:
  UndoChangeDissolveDuration(Transition *transition, int delta, bool startSide)
      : QUndoCommand(QObject::tr("Edit Transition")), m_transition(transition), m_delta(delta), m_startSide(startSide)
  {
  }

  void redo() override { add(m_delta); }
  void undo() override { add(-m_delta); }

private:
  void add(int delta)
  {
    if (m_startSide)
      m_transition->setStartDuration(m_transition->getStartDuration() + delta);
    else
      m_transition->setEndDuration(m_transition->getEndDuration() + delta);
  }

  TSmartPointerT<Transition> m_transition;
  int m_delta;
  bool m_startSide;
};

// Puts a new dissolve or wipe on both its panels as one macro.
void placeBetween(const QString &text, Transition *transition, Halvern::Panel *from, Halvern::Panel *to)
{
  const UndoMacro macro(text);
  pushUndo(new UndoCreateTransition(from, transition, false));
  pushUndo(new UndoCreateTransition(to, transition, true));
}
}

void addFadeIn(Halvern::Panel *panel, const QColor &color)
{
  if (panel)
    pushUndo(new UndoCreateTransition(panel, new FadeInTransition(panel, color), true));
}

void addFadeOut(Halvern::Panel *panel, const QColor &color)
{
  if (panel)
    pushUndo(new UndoCreateTransition(panel, new FadeOutTransition(panel, color), false));
}

void addDissolve(Halvern::Panel *from, Halvern::Panel *to)
{
  if (from && to && from != to)
    placeBetween(QObject::tr("Dissolve Transition"), new DissolveTransition(from, to), from, to);
}

void addWipe(Halvern::Panel *from, Halvern::Panel *to, bool direction)
{
  if (from && to && from != to)
    placeBetween(QObject::tr("Wipe Transition"), new WipeTransition(from, to, direction), from, to);
}

void deleteTransition(Transition *transition)
{
  if (transition)
    pushUndo(new UndoDeleteTransition(transition));
}

void changeFadeDuration(Transition *transition, int delta)
{
  if (!transition)
    return;
  transition->setDuration(transition->getDuration() - delta);
  pushUndo(new UndoChangeDuration(transition, delta));
}

void changeDissolveDuration(Transition *transition, int delta, bool startSide)
{
  if (!transition)
    return;
  if (startSide)
    transition->setStartDuration(transition->getStartDuration() - delta);
  else
    transition->setEndDuration(transition->getEndDuration() - delta);
  pushUndo(new UndoChangeDissolveDuration(transition, delta, startSide));
}

void removeInvalidTransitions(StoryBoard *storyBoard)
{
  if (!storyBoard)
    return;
  const int count = storyBoard->getPanelCount();
  for (int i = 0; i < count; ++i) {
    Halvern::Panel *panel = storyBoard->getPanel(i);
    if (!panel || !panel->hasTransitions())
      continue;
    if (Transition *start = panel->getStartTransition(); start && !start->isValid())
      deleteTransition(start);
    if (Transition *end = panel->getEndTransition(); end && !end->isValid())
      deleteTransition(end);
  }
}
