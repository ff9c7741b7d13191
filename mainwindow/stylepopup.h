#pragma once

#include "hvdialog.h"

// The captions style applied to the panels' captions.
class StylePopup : public HvDialog
{
  Q_OBJECT

public:
  StylePopup() = default;
};
