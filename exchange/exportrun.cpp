/*
 * Runs an export's writing on its own thread while the GUI thread keeps a progress dialog alive,
 * and words the failures of exports. continueExportBehindProgress() starts the run and processes
 * events until finished() arrives, then joins the thread. On the other side, the subclass's
 * write() reports through frameWritten() and closes with end(). The two threads share atomic
 * counters and flags, and an error text guarded by the mutex.
 */
#include "exportrun.h"

#include "camera.h"
#include "inputrefusal.h"
#include "panel.h"
#include "sketch.h"
#include "storyboard.h"
#include "tapp.h"
#include "tworkerhook.h"
#include "wholefile.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace
{
TWorkerHook &frameHook()
{
  static TWorkerHook hook;
  return hook;
}
} // namespace

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// at the latest.
ExportRun::~ExportRun()
{
  cancel();
  wait();
}

// Call it once for a run: assigning to a std::thread that is still joinable ends the program, and
// the outcome and frame count are not reset.
void ExportRun::start()
{
  m_thread = std::thread([this] { write(); });
}

// The flag is set under the mutex although it is atomic. Otherwise a writer waiting on m_ready
// with that mutex could test the flag, miss the notification and then sleep on.
void ExportRun::cancel()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
  }
  m_ready.notify_all();
}

// Does nothing for a run that was never started or is already joined. The writing thread must not
// call it, as a thread cannot join itself.
void ExportRun::wait()
{
  if (m_thread.joinable())
    m_thread.join();
}

QString ExportRun::errorText() const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_error;
}

// The error is stored before the outcome, so whoever reads Failed also finds its text. An error
// outranks a cancel. The signal goes out after the lock is released, because a directly connected
// slot that calls errorText() would otherwise deadlock.
void ExportRun::end(const QString &error, bool cancelled)
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = error;
  }
  m_outcome = !error.isEmpty() ? Failed : cancelled ? Cancelled : Written;
  emit finished();
}

void ExportRun::setFrameHook(std::function<void()> hook)
{
  frameHook().set(std::move(hook));
}

void ExportRun::frameWritten(int frames)
{
  // Counted before the hook runs, so a hook that holds the thread sees this frame included.
  m_written = frames;
  frameHook()();
}

void prepareExportProgress(QProgressDialog &progress)
{
  progress.setWindowTitle(TApp::instance()->getAppName());
  progress.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(400);
  progress.setMinimumWidth(300);
  progress.setValue(0);
}

void runExportBehindProgress(QProgressDialog &progress, ExportRun &run)
{
  prepareExportProgress(progress);
  continueExportBehindProgress(progress, run, 0);
}

void continueExportBehindProgress(QProgressDialog &progress, ExportRun &run, int base)
{
  QEventLoop loop;
  bool done = false;
  // The signal comes from the writing thread. Queued, the lambda runs on the GUI thread, so done
  // needs no lock, and the posted event wakes the waiting loop below.
  QObject::connect(
      &run, &ExportRun::finished, &loop, [&] { done = true; }, Qt::QueuedConnection);
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] { run.cancel(); });
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
    // QProgressDialog::cancel() resets the dialog without the canceled() signal.
    if (progress.wasCanceled())
      run.cancel();
    else
      progress.setValue(base + run.framesWritten());
  });
  ticks.start(50);
  // Nobody may edit the storyboard that the frames are read from: input is refused as it comes, also before the
  // modal progress shows, but for the progress's own, which cancels.
  const InputRefusal refusal(&progress, InputRefusal::ProgressAnswers);
  run.start();
  // A cancel does not leave this loop. It ends only with finished(), so the caller never goes on
  // while frames are still being written.
  while (!done)
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  run.wait();
  ticks.stop();
}

QString cannotWriteText(const QString &path, const QString &reason)
{
  return cannotWriteFileText(QDir::toNativeSeparators(path), reason);
}

QString folderInPlaceText(const QString &path)
{
  return cannotWriteText(path, QObject::tr("A folder has that name"));
}

// Stops at the first path that fails, so the error names that one alone. It is left untouched when
// false is returned.
bool cannotReplaceAny(const QStringList &paths, QString *error)
{
  for (const QString &path : paths) {
    const QString why = WholeFile::whyNotReplaceable(path);
    if (!why.isEmpty()) {
      *error = QFileInfo(path).isDir() ? folderInPlaceText(path) : cannotWriteText(path, why);
      return true;
    }
  }
  return false;
}

QString linkedFolderText(const QString &folder)
{
  return QObject::tr("The folder %1 is a link: nothing is written through it.\nChoose another name or folder.")
      .arg(QDir::toNativeSeparators(folder));
}

// Five failures give three lines and "... and 2 more.", while three or fewer give just their own
// lines.
QString firstFailures(const QStringList &failures)
{
  const int shown = 3;
  QStringList lines = failures.mid(0, shown);
  if (failures.size() > shown)
    lines << QObject::tr("... and %1 more.").arg(failures.size() - shown);
  return lines.join(QLatin1Char('\n'));
}

QString frameFailureText(const StoryBoard *storyBoard, int firstFrame, int frameCount, int framesWritten,
                         const QString &reason)
{
  // Keeps the frame inside the export: with firstFrame 100 and 24 frames, 10 written gives 110,
  // and all 24 written gives 123, the last one, instead of 124.
  const int stoppedAt = firstFrame + std::max(0, std::min(framesWritten, frameCount - 1));
  const Halvern::Panel *panel = storyBoard ? storyBoard->getPanelAtFrame(stoppedAt) : nullptr;
  const Camera *camera = panel && panel->getSketch() ? panel->getSketch()->getCamera() : nullptr;
  // Only a camera placed at its start and at its end moves; any other frames are an animatic's still pictures.
  // A failure after the last frame, of the sound or the file's end, is the movie's.
  const bool moving = framesWritten >= frameCount || (camera && camera->startPlaced && camera->endPlaced);
  const QString text = moving ? QObject::tr("It is not possible to generate the movie.\n%1.", "WARNING")
                              : QObject::tr("It is not possible to generate the animatic.\n%1.", "WARNING");
  return text.arg(failureReason(reason));
}
