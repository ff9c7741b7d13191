/*
 * Stores the new panel before announcing it, so listeners already read it.
 */
#include "panelhandle.h"

void PanelHandle::setPanel(Halvern::Panel *panel)
{
  if (panel == m_panel)
    return;
  m_panel = panel;
  emit panelSwitched();
}
