#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class QFutureWatcherBase;

// The pictures that the views read in the background (the backgrounds of the shown panels, the thumbnails of
// the thumbnail views and of the timeline), added up over every job that runs, so that the main window can show
// that pictures are on their way after a storyboard opens. Each view's jobs run as TMappedTasks, whose watcher
// tells of them; the views hand their watchers over once. The jobs count from the first that starts until
// the last ends, those ended meanwhile as done, so that the sums only grow while pictures are on their way.
// The sums are taken from the event loop, never while a watcher is handed over or goes: a view may do either
// inside its paint, where nothing may repaint the window. GUI thread only.
class PictureLoads : public QObject
{
  Q_OBJECT

public:
  static PictureLoads *instance();

  // Follows every job the watcher is given from now on, until the watcher is destroyed.
  void watch(QFutureWatcherBase *watcher);
  // The pictures of the jobs since the first of those running started, and how many of them have arrived; 0 of 0
  // when none runs.
  int getTotal() const { return total; }
  int getDone() const { return done; }

signals:
  // The sums changed; a total of 0 means that every job has ended.
  void progressChanged(int done, int total);

private:
  PictureLoads();
  // Takes the sums again from the event loop, once however often it is asked for before.
  void updateLater();
  void update();
  // A job no longer running counts as done, in full, until every job has ended.
  void ended(QFutureWatcherBase *watcher);

  struct Job
  {
    int total = 0;
    int done = 0;
  };
  QSet<QFutureWatcherBase *> watchers;
  // The job each running watcher was last seen with, and the pictures of the jobs ended since the first started.
  QHash<QFutureWatcherBase *, Job> running;
  int endedTotal = 0;
  bool updateQueued = false;
  // Qt drops a job's progress signals that come within 40 ms of the last one sent: while jobs run, the sums are
  // also taken again on this clock, so that the last pictures of a burst are counted.
  QTimer refresh;
  int total = 0;
  int done = 0;
};
