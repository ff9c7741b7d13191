#pragma once

#include "panelstripframe.h"

// Layout 2 of the main window: three panels one above the other, each a row with its captions beside the
// sketch; Up and Down step the current panel.
class HorizontalViewFrame : public PanelStripFrame
{
  Q_OBJECT

public:
  explicit HorizontalViewFrame(QWidget *parent) : PanelStripFrame(parent, false) {}
};
