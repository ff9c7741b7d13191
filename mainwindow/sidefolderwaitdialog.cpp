/*
 * Takes the lock on a document's side folder, waiting in a modal dialog while it is busy.
 * takeLock() tries once without a dialog; only a busy folder opens one, which then retries on a
 * timer until the lock is taken or refused, the time limit passes or the user cancels. The dialog
 * works on the caller's lock by reference and leaves its outcome in m_ending and m_message, which
 * takeLock() copies before the dialog is destroyed.
 */
#include "sidefolderwaitdialog.h"

#include "msgbox.h"
#include "tapp.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// One observer shared by all dialogs, created at the first use; while it is empty, showEvent()
// does nothing extra.
SideFolderWaitDialog::ShownObserver &shownObserver()
{
  static SideFolderWaitDialog::ShownObserver observer;
  return observer;
}
} // namespace

bool SideFolderWaitDialog::takeLock(QWidget *parent, FileLock &lock, const QString &documentPath,
                                    StoryboardLocks::Activity activity)
{
  QString message;
  switch (StoryboardLocks::trySideFolder(lock, documentPath, activity, &message)) {
  case StoryboardLocks::FolderState::Taken:
    return true;
  case StoryboardLocks::FolderState::Refused:
    MsgBox(WARNING, message);
    return false;
  case StoryboardLocks::FolderState::Busy:
    break;
  }
  Ending ending = Ending::Cancelled;
  {
    SideFolderWaitDialog dialog(parent, lock, documentPath, activity);
    dialog.exec();
    ending = dialog.m_ending;
    // tryAgain() sets a message only for a refusal or a passed limit, so cancelling brings up no
    // box.
    message = dialog.m_message;
  }
  if (ending != Ending::Taken)
    lock.unlock();
  // Told once the dialog has gone, so that no box opens over it.
  if (!message.isEmpty())
    MsgBox(WARNING, message);
  return ending == Ending::Taken;
}

void SideFolderWaitDialog::setShownObserver(ShownObserver observer)
{
  shownObserver() = std::move(observer);
}

SideFolderWaitDialog::SideFolderWaitDialog(QWidget *parent, FileLock &lock, const QString &documentPath,
                                           StoryboardLocks::Activity activity)
    : QDialog(parent), m_lock(lock), m_documentPath(documentPath), m_activity(activity)
{
  setWindowTitle(TApp::instance()->getAppName());
  setWindowModality(Qt::ApplicationModal);
  m_text = new QLabel(StoryboardLocks::waitingText(documentPath, activity));
  m_text->setWordWrap(true);
  m_text->setMinimumWidth(360);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
  m_cancel = buttons->button(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
  layout->addWidget(buttons);
  m_timer.setInterval(tryInterval);
  connect(&m_timer, &QTimer::timeout, this, &SideFolderWaitDialog::tryAgain);
  m_timer.start();
  // The limit counts from here, not from the first attempt in takeLock().
  m_waited.start();
}

QString SideFolderWaitDialog::text() const
{
  return m_text->text();
}

void SideFolderWaitDialog::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  if (m_observed || !shownObserver())
    return;
  // Marked before the call is queued, so a dialog shown again does not report twice.
  m_observed = true;
  // The zero timer lets the observer run from the event loop, after showing is complete. By then
  // the dialog may be hidden or the observer removed, hence the second test.
  QTimer::singleShot(0, this, [this] {
    if (shownObserver() && isVisible())
      shownObserver()(this);
  });
}

// Reached by the Cancel button, Escape and closing the window. Stopping the timer prevents a later
// attempt from taking the lock after the user gave up. No ending is set, so m_ending keeps its
// initial value.
void SideFolderWaitDialog::reject()
{
  if (!m_ended) {
    m_ended = true;
    m_timer.stop();
  }
  QDialog::reject();
}

void SideFolderWaitDialog::tryAgain()
{
  if (m_ended)
    return;
  QString message;
  switch (StoryboardLocks::trySideFolder(m_lock, m_documentPath, m_activity, &message)) {
  case StoryboardLocks::FolderState::Taken:
    end(Ending::Taken);
    return;
  case StoryboardLocks::FolderState::Refused:
    m_message = message;
    end(Ending::Refused);
    return;
  case StoryboardLocks::FolderState::Busy:
    break;
  }
  // Checked only after a failed attempt, so a folder freed just at the limit is still taken.
  if (m_waited.elapsed() >= StoryboardLocks::waitLimit()) {
    m_message = StoryboardLocks::notFinishedMessage(m_documentPath, m_activity);
    end(Ending::NotFinished);
    return;
  }
  // The holder may change while this waits: an opening elsewhere may follow the save waited for.
  const QString text = StoryboardLocks::waitingText(m_documentPath, m_activity);
  if (text != m_text->text())
    m_text->setText(text);
}

void SideFolderWaitDialog::end(Ending ending)
{
  m_ended = true;
  m_timer.stop();
  // takeLock() goes by this value and not by the dialog's result, which is the same for a refusal,
  // a passed limit and a cancel.
  m_ending = ending;
  if (ending == Ending::Taken)
    accept();
  else
    QDialog::reject();
}
