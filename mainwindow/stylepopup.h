#pragma once

#include "hvdialog.h"

class ColorEdit;
class QCheckBox;
class QComboBox;
class QFontComboBox;

// Restyles the caption texts of the storyboard's panels in one undoable step: font, size, one of bold, italic
// or underline, alignment and colour, each only when its box is ticked, for the selected panels or for all.
// The choices stay as they were left between showings.
class StylePopup : public HvDialog
{
  Q_OBJECT

public:
  StylePopup();

public slots:
  void onOkClicked();
  void onFontCheckBoxToggled(bool on);
  void onSizeCheckBoxToogled(bool on);
  void onStyleCheckBoxToogled(bool on);
  void onAlignmentCheckBoxToogled(bool on);
  void onColorCheckBoxToggled(bool on);

private:
  QFontComboBox *fontBox = nullptr;
  QComboBox *sizeBox = nullptr;
  QComboBox *styleBox = nullptr;
  QComboBox *alignmentBox = nullptr;
  ColorEdit *colorEdit = nullptr;
  QCheckBox *fontCheckBox = nullptr;
  QCheckBox *sizeCheckBox = nullptr;
  QCheckBox *styleCheckBox = nullptr;
  QCheckBox *alignmentCheckBox = nullptr;
  QCheckBox *colorCheckBox = nullptr;
  QCheckBox *selectedPanelsCheckBox = nullptr;
};
