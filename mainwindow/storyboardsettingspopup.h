#pragma once

#include "hvdialog.h"

#include <QSize>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class StoryBoard;
class TimeWidget;

// The storyboard settings: production texts, timecode offset, frame rate and printing resolution, and for a
// new storyboard the canvas size. One instance asks them for New, another edits the current storyboard (its
// canvas fields are disabled). OK writes the values into the current storyboard.
class StoryboardSettingsPopup : public HvDialog
{
  Q_OBJECT

public:
  explicit StoryboardSettingsPopup(bool forNewStoryboard);

  bool isForNewStoryboard() const { return forNewStoryboard; }

  // Fills the fields from the current storyboard; without one every field stays as it is. For a new
  // storyboard the texts keep what was typed last and the offset starts at 0.
  void resetFields(bool forNewStoryboard);

  // Writes the four texts, the timecode offset and the printing resolution straight into a storyboard, without
  // undo and without a signal.
  void writeTextsAndPrinting(StoryBoard *storyBoard) const;

  QString getProduction() const;
  QString getTitle() const;
  QString getEpisode() const;
  QString getEpisodeCode() const;
  int getTimecodeOffset() const;
  int getFrameRate() const;
  // The typed width and height; 0 for a field that holds no number.
  QSize getCanvasSize() const;

public slots:
  void onOkClicked();
  void onCancelClicked();

private slots:
  // OK waits for a canvas size the canvas can have: both fields 1..5000 for a new storyboard.
  void updateOkButton();

private:
  QLineEdit *makeSizeField();

  QLineEdit *productionField;
  QLineEdit *titleField;
  QLineEdit *episodeField;
  QLineEdit *episodeCodeField;
  QRadioButton *normalButton;
  QRadioButton *highButton;
  TimeWidget *offsetField;
  QLineEdit *widthField;
  QLineEdit *heightField;
  QSpinBox *frameRateField;
  QPushButton *okButton;
  QPushButton *cancelButton;
  bool forNewStoryboard;
};
