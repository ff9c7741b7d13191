#pragma once

#include "storyboardlocks.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

// The wait for another Tavorin's save or opening of a storyboard before this one saves or opens it. A modal dialog
// names the other program and the storyboard, with Cancel, and tries the side folder's lock on a timer, so that
// the event loop runs on and the windows keep painting and answering. It ends when the lock is taken, on Cancel,
// and when the other has not finished within StoryboardLocks::waitLimit().
class SideFolderWaitDialog : public QDialog
{
  Q_OBJECT

public:
  // Takes the side folder's lock of the document for the activity, waiting in the dialog while another process
  // holds it. False, with nothing done, when the user cancelled, when the other process did not finish in time or
  // when something else stands at the lock's name; the user is told of the last two.
  static bool takeLock(QWidget *parent, FileLock &lock, const QString &documentPath,
                       StoryboardLocks::Activity activity);

  // For tests, as the message boxes' answer hook: called with each dialog once it shows, from its event loop;
  // an empty observer removes it.
  using ShownObserver = std::function<void(SideFolderWaitDialog *)>;
  static void setShownObserver(ShownObserver observer);

  QString text() const;
  QPushButton *cancelButton() const { return m_cancel; }

  // How often the lock is tried, in milliseconds.
  static constexpr int tryInterval = 50;

  // Cancel, Escape and the window's close button: nothing is done.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  enum class Ending
  {
    Cancelled,
    Taken,
    Refused,
    NotFinished
  };

  SideFolderWaitDialog(QWidget *parent, FileLock &lock, const QString &documentPath,
                       StoryboardLocks::Activity activity);
  void tryAgain();
  void end(Ending ending);

  FileLock &m_lock;
  const QString m_documentPath;
  const StoryboardLocks::Activity m_activity;
  QLabel *m_text = nullptr;
  QPushButton *m_cancel = nullptr;
  QTimer m_timer;
  QElapsedTimer m_waited;
  Ending m_ending = Ending::Cancelled;
  // What the user is told once the dialog has gone.
  QString m_message;
  bool m_observed = false;
  // Whether the wait has ended: a try still queued then does nothing.
  bool m_ended = false;
};
