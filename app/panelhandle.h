#pragma once

#include <QObject>

namespace Halvern
{
class Panel;
}

// Holds the current panel (not owned) and announces when another one becomes current.
class PanelHandle : public QObject
{
  Q_OBJECT

public:
  Halvern::Panel *getPanel() const { return m_panel; }
  // A null panel is accepted and means none; setting the current panel again announces nothing.
  void setPanel(Halvern::Panel *panel);

signals:
  void panelSwitched();

private:
  Halvern::Panel *m_panel = nullptr;
};
