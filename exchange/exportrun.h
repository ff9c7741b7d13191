#pragma once

#include "wholefile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QProgressDialog;
class StoryBoard;

// An export that writes its frames on a thread of its own, while the GUI thread shows its progress: started,
// cancelled from any thread, waited for; finished() comes once, from the writing thread, when the outcome is known.
// A subclass's destructor cancels and waits before its own members go.
class ExportRun : public QObject
{
  Q_OBJECT

public:
  enum Outcome
  {
    Running,
    Written,
    Cancelled,
    Failed
  };

  ~ExportRun() override;

  void start();
  // Safe on any thread.
  void cancel();
  // Blocks until the run has ended.
  void wait();
  int framesWritten() const { return m_written.load(); }
  Outcome outcome() const { return m_outcome.load(); }
  QString errorText() const;

  // Called by the writing thread of every run each time a frame has gone to the writer (tests hold the thread with
  // it); empty by default.
  static void setFrameHook(std::function<void()> hook);

signals:
  void finished();

protected:
  ExportRun() = default;
  // The work of the writing thread, which ends with end().
  virtual void write() = 0;
  // Says the outcome (failed with an error, else cancelled or written) and emits finished().
  void end(const QString &error, bool cancelled);
  // Counts the frames gone to the writer so far, one more than before.
  void frameWritten(int frames);

  std::atomic<bool> m_cancelled{false};
  std::atomic<int> m_written{0};
  mutable std::mutex m_mutex;
  std::condition_variable m_ready;

private:
  std::thread m_thread;
  std::atomic<Outcome> m_outcome{Running};
  QString m_error;
};

// The run of consecutive frames that holds frame n, among runs in order that have a first frame and a duration;
// null for a frame outside them.
template <class PanelRun>
const PanelRun *panelRunAt(const QList<PanelRun> &runs, int n)
{
  auto after =
      std::upper_bound(runs.cbegin(), runs.cend(), n, [](int frame, const PanelRun &run) { return frame < run.first; });
  if (after == runs.cbegin())
    return nullptr;
  const PanelRun *run = &*(after - 1);
  return n < run->first + run->duration ? run : nullptr;
}

// Makes a progress dialog the one of an export: modal, of the application's title, without a close button, shown
// after 400 ms and at least 300 pixels wide.
void prepareExportProgress(QProgressDialog &progress);

// Runs an export behind a progress dialog made the one of an export: the dialog follows the frames written and its
// Cancel cancels the run, while the user's input anywhere else is refused (InputRefusal). Returns when the run has
// ended.
void runExportBehindProgress(QProgressDialog &progress, ExportRun &run);

// One of several runs of an export behind one dialog, prepared once by prepareExportProgress: the dialog shows
// base plus the frames this run wrote.
void continueExportBehindProgress(QProgressDialog &progress, ExportRun &run, int base);

// "Cannot write file %1:\n%2." with the file's path and the system's reason.
QString cannotWriteText(const QString &path, const QString &reason);
// "Cannot write file %1:\nA folder has that name." for a folder standing where an export's file goes.
QString folderInPlaceText(const QString &path);
// True, with the error text in *error, when no file can be put at one of the paths: a folder (not a link to one)
// stands there (folderInPlaceText), or a pipe or a device.
bool cannotReplaceAny(const QStringList &paths, QString *error);
// Says that the folder an export would write into is a link, which the export does not follow.
QString linkedFolderText(const QString &folder);
// The first three of the failures of one export run, each a text naming its file and reason, one after the other,
// and how many more there are.
QString firstFailures(const QStringList &failures);

// The warning of movie frames that could not be written: of frameCount frames from the storyboard frame
// firstFrame on, framesWritten went in before the failure. It speaks of the animatic when the camera of the panel
// where the writing stopped stays still, else (also for a failure after the last frame) of the movie.
QString frameFailureText(const StoryBoard *storyBoard, int firstFrame, int frameCount, int framesWritten,
                         const QString &reason);
