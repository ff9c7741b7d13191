/*
 * Builds fades, dissolves and wipes, and finds the panels they join. The type number given to the
 * constructor decides whether a transition is handled as having one panel or two.
 */
#include "transition.h"

#include "panel.h"

Transition::Transition(int type, Halvern::Panel *fromPanel) : m_type(type), m_fromPanel(fromPanel) {}

Transition::~Transition() = default;

Halvern::Panel *Transition::getOtherPanel(const Halvern::Panel *panel) const
{
  if (!isDissolveOrWipe())
    return nullptr;
  // The cast is valid only while types from DissolveType upwards are used by DissolveTransition
  // and its subclasses alone.
  Halvern::Panel *to = static_cast<const DissolveTransition *>(this)->getToPanel();
  return m_fromPanel == panel ? to : m_fromPanel;
}

FadeInTransition::FadeInTransition(Halvern::Panel *panel, const QColor &color) : Transition(FadeInType, panel)
{
  setColor(color);
}

FadeOutTransition::FadeOutTransition(Halvern::Panel *panel, const QColor &color) : Transition(FadeOutType, panel)
{
  setColor(color);
}

DissolveTransition::DissolveTransition(Halvern::Panel *fromPanel, Halvern::Panel *toPanel)
    : DissolveTransition(DissolveType, fromPanel, toPanel)
{
}

DissolveTransition::DissolveTransition(int type, Halvern::Panel *fromPanel, Halvern::Panel *toPanel)
    : Transition(type, fromPanel), m_toPanel(toPanel)
{
  // Replaces the base class's -1, since a dissolve or wipe reports these two lengths instead of
  // its single duration.
  setStartDuration(3);
  setEndDuration(3);
}

bool DissolveTransition::isValid() const
{
  const Halvern::Panel *from = getFromPanel();
  // Compares global indexes, so the panel index must be current: 4 to 5 is valid, 5 to 4 or 4 to 6
  // is not.
  return from && m_toPanel && m_toPanel->getGlobalIndex() == from->getGlobalIndex() + 1;
}

WipeTransition::WipeTransition(Halvern::Panel *fromPanel, Halvern::Panel *toPanel, bool direction)
    : DissolveTransition(direction ? WipeType : WipeReverseType, fromPanel, toPanel)
{
}
