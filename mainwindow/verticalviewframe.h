#pragma once

#include "panelstripframe.h"

// Layout 1 of the main window, current at start: three panels side by side, each a column with its captions
// under the sketch; Left and Right step the current panel.
class VerticalViewFrame : public PanelStripFrame
{
  Q_OBJECT

public:
  explicit VerticalViewFrame(QWidget *parent) : PanelStripFrame(parent, true) {}
};
