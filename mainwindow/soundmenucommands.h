#pragma once

#include <QCoreApplication>

class AudioStrip;
class MainWindow;
class SoundSequence;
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

  // Whether the commands above would act: a track beside the current one on that side, a clip to split under the
  // current frame.
  bool canMoveTrackUp() const;
  bool canMoveTrackDown() const;
  bool canSplitClip() const;

  // The current audio track, only in the two timeline layouts; null otherwise.
  AudioStrip *currentTrack() const;
  bool inTimelineLayout() const;

private:
  // The timeline's current frame; 0 without a timeline.
  int currentFrame() const;
  // The clip under the current frame of the current track; null when none or without a timeline.
  SoundSequence *clipAtCurrentFrame() const;

  MainWindow &window;
  TApp *application;
};
