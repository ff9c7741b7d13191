#include "exportrun.h"

#include "tapp.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

ExportRun::~ExportRun()
{
  cancel();
  wait();
}

void ExportRun::start()
{
  m_thread = std::thread([this] { write(); });
}

void ExportRun::cancel()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
  }
  m_ready.notify_all();
}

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

void ExportRun::end(const QString &error, bool cancelled)
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = error;
  }
  m_outcome = !error.isEmpty() ? Failed : cancelled ? Cancelled : Written;
  emit finished();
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
  run.start();
  while (!done) {
    // Until the modal progress dialog shows, nobody may edit the storyboard that the frames are read from.
    QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
    if (!progress.isVisible())
      flags |= QEventLoop::ExcludeUserInputEvents;
    loop.processEvents(flags);
  }
  run.wait();
  ticks.stop();
}
