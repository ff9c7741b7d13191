#pragma once

#include <QObject>
#include <QSet>

class QFutureWatcherBase;

// The pictures that the views read in the background (the backgrounds of the shown panels, the thumbnails of
// the thumbnail views and of the timeline), added up over every job that runs, so that the main window can show
// that pictures are on their way after a storyboard opens. Each view's job runs as a QtConcurrent map watched
// by a QFutureWatcher; the views hand their watchers over once. GUI thread only.
class PictureLoads : public QObject
{
  Q_OBJECT

public:
  static PictureLoads *instance();

  // Follows every job the watcher is given from now on, until the watcher is destroyed.
  void watch(QFutureWatcherBase *watcher);
  // The pictures of the running jobs, and how many of them have arrived; 0 of 0 when none runs.
  int getTotal() const { return total; }
  int getDone() const { return done; }

signals:
  // The sums changed; a total of 0 means that every job has ended.
  void progressChanged(int done, int total);

private:
  PictureLoads() = default;
  void update();

  QSet<QFutureWatcherBase *> watchers;
  int total = 0;
  int done = 0;
};
