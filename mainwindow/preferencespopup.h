#pragma once

#include "hvdialog.h"

#include <QMap>
#include <QString>

class ColorEdit;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QCheckBox;
class TimeWidget;

// The application's preferences: language, panel numbering and duration format, default panel duration, undo
// levels, what the exports draw, the exposure-sheet marker interval and the camera colours. Each opening shows
// the current values; OK applies them all (the language at the next start), Cancel none.
class PreferencesPopup : public HvDialog
{
  Q_OBJECT

public:
  PreferencesPopup();

  // Shows the current preferences and the stored language.
  void updateFields();

  // The languages offered, by their index in the language box: "English", then the translation folders.
  QMap<int, QString> languages;

public slots:
  void onOkClicked();
  void onCancelClicked();
  void fillLanguageMaps();
  void onTimeCodeCurrentIndexChanged(int index);

private:
  QComboBox *languageCombo = nullptr;
  QComboBox *sceneNumberingCombo = nullptr;
  QComboBox *timeCodeCombo = nullptr;
  TimeWidget *defaultDurationField = nullptr;
  QSpinBox *undoLevelsField = nullptr;
  QCheckBox *exportObjectBox = nullptr;
  QCheckBox *exportTimeCodeBox = nullptr;
  QCheckBox *exportSceneTimeCodeBox = nullptr;
  QCheckBox *exportEpisodeCodeBox = nullptr;
  QCheckBox *exportSceneNumberingBox = nullptr;
  QRadioButton *bottomButton = nullptr;
  QRadioButton *topButton = nullptr;
  QLineEdit *markerIntervalField = nullptr;
  ColorEdit *cameraAColorEdit = nullptr;
  ColorEdit *cameraBColorEdit = nullptr;
};
