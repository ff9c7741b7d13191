#pragma once

#include "hvdialog.h"

#include <QSize>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks the name under which the camera settings are stored in the resolution list.
class ResolutionNamePopup : public HvDialog
{
  Q_OBJECT

public:
  ResolutionNamePopup();

  QString getName() const;
  void clearName();

private:
  QLineEdit *nameField = nullptr;
};

// The camera of the current storyboard: its size in pixels, aspect ratio, fit and default size, and the list
// of named resolutions to pick one from, store the current one in, or delete one from. Nothing is applied
// before OK, which also keeps the values as the preferences of new storyboards.
class CameraPopup : public HvDialog
{
  Q_OBJECT

public:
  CameraPopup();
  ~CameraPopup() override;

  // Fills the fields from the current storyboard; nothing without one.
  void updateFields();
  // Refills the resolution list and selects the first entry of that size and aspect, else "<custom>".
  void updateCameraList(const QSize &size, double aspect);

public slots:
  void addCameraRes();
  void removeCameraRes();
  void setCamera(const QString &text);
  void onOkClicked();
  void onCancelClicked();
  void onCameraWidthChanged();
  void onCameraHeightChanged();

private:
  // The aspect ratio of the typed size, shown while the height is not 0.
  void showTypedAspectRatio();
  // OK and "+" wait for a size the camera can have.
  void updateButtons();

  QLineEdit *widthField = nullptr;
  QLineEdit *heightField = nullptr;
  QLabel *aspectRatioLabel = nullptr;
  QLineEdit *defaultSizeField = nullptr;
  QComboBox *fitCombo = nullptr;
  QComboBox *cameraCombo = nullptr;
  QPushButton *addButton = nullptr;
  QPushButton *removeButton = nullptr;
  QPushButton *okButton = nullptr;
  QPushButton *cancelButton = nullptr;
  ResolutionNamePopup *namePopup = nullptr;
};
