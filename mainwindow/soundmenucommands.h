#pragma once

#include <QCoreApplication>

class AudioStrip;
class MainWindow;
class TApp;

// The Audio menu of the main window: importing a sound file into the current track, and the track and clip
// commands. They act on the current audio track of the timeline layouts and do nothing in the other layouts.
class SoundMenuCommands
{
  Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
  explicit SoundMenuCommands(MainWindow &window);

  void importSound();
  void addTrack();
  void removeTrack();
  void clearTrack();
  void moveTrackUp();
  void moveTrackDown();
  // Splits the current track's clip under the current frame there.
  void splitClip();

  // The current audio track, only in the two timeline layouts; null otherwise.
  AudioStrip *currentTrack() const;
  bool inTimelineLayout() const;

private:
  MainWindow &window;
  TApp *application;
};
