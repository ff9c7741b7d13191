#pragma once

#include "hvdialog.h"

// The application preferences dialog.
class PreferencesPopup : public HvDialog
{
  Q_OBJECT

public:
  PreferencesPopup() = default;
};
