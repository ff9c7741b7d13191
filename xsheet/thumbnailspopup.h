#pragma once

#include "hvdialog.h"

class IntLineEdit;
class QAbstractButton;
class QButtonGroup;
class QRadioButton;
class QSlider;
class QPushButton;

namespace Halvern
{
class Scene;
}

// "Generate Thumbnails": replaces the panel thumbnails of every exposure-sheet page of the chosen scenes (all, a
// range, or the scene of the current page) by fresh ones of the chosen size and alignment, as one undoable step.
class ThumbnailsPopup : public HvDialog
{
  Q_OBJECT

public:
  explicit ThumbnailsPopup(QWidget *parent);

  void resetFields();

public slots:
  void onSceneButtonClicked(QAbstractButton *button);
  void onSizeChanged();
  void onSliderChanged(int value);
  void onGenerateClicked();

private:
  QRadioButton *m_allScenes;
  QRadioButton *m_fromScene;
  QRadioButton *m_currentScene;
  IntLineEdit *m_from;
  IntLineEdit *m_to;
  QRadioButton *m_left;
  QRadioButton *m_center;
  QRadioButton *m_right;
  QSlider *m_slider;
  IntLineEdit *m_size;
  QButtonGroup *m_sceneGroup;
};
