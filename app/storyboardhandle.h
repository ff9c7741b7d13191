#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

class StoryBoard;

namespace Halvern
{
class Panel;
}

// Owns the current storyboard, remembers whether it was modified since it was loaded or saved, and announces
// its changes. Also answers the settings of the current storyboard and writes time codes and panel numbers.
class StoryBoardHandle : public QObject
{
  Q_OBJECT

public:
  StoryBoard *getStoryBoard() const { return m_storyBoard; }
  // Takes ownership of the new storyboard and deletes the old one after announcing storyBoardHasToDelete();
  // the modified flag ends cleared.
  void setStoryBoard(StoryBoard *storyBoard);

  bool isModified() const { return m_modified; }
  void setModified(bool modified) { m_modified = modified; }

  void notifyCameraSizeChanged();
  void notifyFPSChanged();

  Halvern::Panel *getPanel(int globalIndex) const;
  int getPanelCount() const;
  QSize getCameraSize() const;
  double getCameraAspectRatio() const;
  bool isCameraVerticalFit() const;
  double getDefaultCameraSize() const;
  QSize getCanvasSize() const;

  // Each setter does nothing without a storyboard and does not compare with the old value.
  void setDefaultCameraSize(double size);
  void setCameraSize(const QSize &size);
  void setCanvasSize(const QSize &size);
  void setFPS(int fps);
  void setCameraVerticalFit(bool verticalFit);

  // A picture file scaled down to fit the canvas; a null image without a storyboard or for an unreadable file,
  // with the reason in errorText when given.
  QImage loadImage(const QString &path, QString *errorText = nullptr) const;
  QImage loadPsdImage(const QString &path, QString *errorText = nullptr) const;
  // Either of the two by the file's suffix: Photoshop files come with any case of theirs.
  QImage loadPicture(const QString &path, QString *errorText = nullptr) const;
  // Puts a picture file into a new scene of its own after the current panel's scene (the first scene without
  // a current panel), as the undoable step "Add Scene", and makes its panel current. Nothing, and false, without
  // a storyboard or for an unreadable picture, with the reason in errorText when given.
  bool importImageAsPanel(const QString &path, QString *errorText = nullptr);

  // The text of a frame count in a time-code format; empty without a storyboard or for a negative count.
  QString frameToTimeCode(int frames, int format) const;
  // A panel's duration in the preferred format; empty for a null panel, a panel in no scene, or no storyboard.
  QString getPanelTimeCode(const Halvern::Panel *panel) const;
  // The zero text of the preferred format.
  QString getTimeCodePlaceholder() const;
  // A panel's label by the preferred scene numbering; empty like getPanelTimeCode().
  QString getPanelNumberString(const Halvern::Panel *panel) const;

signals:
  void cameraSizeChanged();
  void storyBoardChanged();
  void storyBoardSwitched();
  void timeCodeChanged();
  void sceneNumberingChanged();
  void FPSChanged();
  void storyBoardHasToDelete();

public slots:
  // Marks the storyboard modified and announces it; every index change of the main undo stack lands here.
  void notifyStoryBoardChanged();
  void notifyTimeCodeChanged();
  void notifySceneNumberingChanged();

private:
  // Scales a picture larger than the canvas down to the canvas width (wide pictures) or height, keeping its
  // aspect ratio.
  QImage fitToCanvas(const QImage &image) const;

  StoryBoard *m_storyBoard = nullptr;
  bool m_modified = false;
};
