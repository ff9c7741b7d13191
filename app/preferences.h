#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

class QSettings;

// The user's preferences: what new storyboards start with, how durations and panel numbers are shown, what the
// exports draw over the frames, and the folders remembered between runs. They are kept under one key each in
// the settings group "Preferences"; load() and save() work through one table of keys and fields.
//
// The time-code format, the scene numbering and the undo levels must announce or apply a change: set them
// through TApp::setTimeCodeFormat, TApp::setSceneNumbering and TApp::setUndoLevels.
class Preferences
{
public:
  // The defaults, with the folders inside the stuff folder.
  Preferences();

  // Takes every key of the current group of the settings that holds a usable value and returns the keys taken;
  // a value the program cannot work with (a zero frame rate, a huge canvas, a folder that has gone) keeps the
  // value it replaces.
  QStringList load(const QSettings &settings);
  // Writes every key into the current group of the settings.
  void save(QSettings &settings) const;

  bool tabletPressure = true;
  bool exportObject = false;
  bool exportTimeCode = false;
  bool exportSceneNumbering = false;
  bool exportEpisodeCode = false;
  bool exportSceneTimeCode = false;
  bool hideVectorObject = false;
  bool audioLinked = false;
  int defaultPanelDuration = 5;
  qint16 animaticLabelPosition = 0;
  int undoLevels = 25;
  // Megabytes; set through TApp::setImageCacheBudget, which hands it to the image cache.
  int imageCacheBudget = 0;
  QColor cameraAColor = Qt::red;
  QColor cameraBColor = Qt::red;
  int timeCode = 2;
  int sceneNumbering = 0;
  QString importImagesPath;
  QString importSoundPath;
  QString storyBoardPath;
  QString layoutPath;
  QString lastQrvExportFolder;
  QString lastImageExportFolder;
  QString lastMovieExportFolder;
  QString lastFinalCutExportFolder;
  QString lastMagpieImportFolder;
  QSize canvasSize = QSize(640, 480);
  QSize cameraSize = QSize(640, 480);
  bool cameraVerticalFit = true;
  double defaultCameraSize = 1.0;
  int panelsPerRow = 6;
  int fps = 12;
  int markerInterval = 10;
  int thumbnailSize = 50;
  int thumbnailAlignment = 0;
};
