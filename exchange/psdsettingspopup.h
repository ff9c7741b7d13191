#pragma once

#include "hvdialog.h"

// The "Import PSD File" dialog that asks how a layered PSD file becomes panels or layers.
class PsdSettingsPopup : public HvDialog
{
  Q_OBJECT

public:
  PsdSettingsPopup() = default;
};
