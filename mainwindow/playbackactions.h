#pragma once

class Previewer;
class QAction;
class QActionGroup;
class QObject;

// The VCR actions of a window that hosts an animatic player, made one way for every host: the four stepping
// actions drive the player directly; Play, Pause and Loop are checkable members of one exclusive group, Pause
// checked, and the host connects them to playOnce(), stop() and playLooping().
struct PlaybackActions
{
  QActionGroup *group = nullptr;
  QAction *first = nullptr;
  QAction *last = nullptr;
  QAction *next = nullptr;
  QAction *previous = nullptr;
  QAction *play = nullptr;
  QAction *pause = nullptr;
  QAction *loop = nullptr;

  // The actions, children of owner, in the order First, Last, Next, Previous, Play, Pause, Loop.
  static PlaybackActions create(QObject *owner, Previewer *player);

  // What the hosts' buttons do. Play plays the range once, Pause stops, Loop keeps playing until paused.
  static void playOnce(Previewer *player);
  static void stop(Previewer *player);
  static void playLooping(Previewer *player);
};
