#pragma once

#include "hvdialog.h"

// The camera settings of the current storyboard.
class CameraPopup : public HvDialog
{
  Q_OBJECT

public:
  CameraPopup() = default;
};
