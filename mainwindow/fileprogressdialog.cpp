#include "fileprogressdialog.h"

#include "inputrefusal.h"
#include "tapp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <limits>

namespace
{
TStopWatch::Clock &clockOverride()
{
  static TStopWatch::Clock clock;
  return clock;
}

qint64 now()
{
  if (clockOverride())
    return clockOverride()();
  static QElapsedTimer timer;
  if (!timer.isValid())
    timer.start();
  return timer.elapsed();
}
}

FileProgressDialog::FileProgressDialog(QWidget *parent) : m_parent(parent) {}

FileProgressDialog::~FileProgressDialog() = default;

void FileProgressDialog::setClock(TStopWatch::Clock clock)
{
  clockOverride() = std::move(clock);
}

void FileProgressDialog::begin(const QString &label, int maximum)
{
  if (!m_parent)
    return;
  m_label = label;
  if (m_dialog) {
    m_dialog->setLabelText(labelText());
    m_dialog->setRange(0, maximum);
    m_dialog->setValue(0);
    return;
  }
  m_dialog = std::make_unique<QProgressDialog>(labelText(), QString(), 0, maximum, m_parent,
                                               Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  m_dialog->setCancelButton(nullptr);
  m_dialog->setWindowModality(Qt::ApplicationModal);
  m_dialog->setWindowTitle(TApp::instance()->getAppName());
  // Shown by setValue on this dialog's own clock, not by Qt's guess from the first steps: the steps of a save are
  // uneven, its pictures taking far longer than its document.
  m_dialog->setMinimumDuration(std::numeric_limits<int>::max());
  // Qt's own timer, started as the dialog is made, would show it after four seconds whatever this clock says, over a
  // question the work asks meanwhile (a PSD file's), which the modal dialog would then block: a first value restarts
  // that timer with the duration above.
  m_dialog->setValue(0);
  m_dialog->setAutoReset(false);
  m_dialog->setAutoClose(false);
  m_dialog->setMinimumWidth(300);
  m_refusal = std::make_unique<InputRefusal>(m_dialog.get());
  if (m_closing)
    m_refusal->keepClose(m_closing, m_closeKeys, [this] { noteClose(); });
  m_start = now();
}

void FileProgressDialog::keepClose(QWidget *window, const QList<QKeySequence> &keys)
{
  m_closing = window;
  m_closeKeys = keys;
  if (m_refusal && window)
    m_refusal->keepClose(window, keys, [this] { noteClose(); });
}

void FileProgressDialog::noteClose()
{
  if (m_closeKept)
    return;
  m_closeKept = true;
  // The next step shows the dialog where it does not show yet.
  if (m_dialog)
    m_dialog->setLabelText(labelText());
}

QString FileProgressDialog::labelText() const
{
  if (!m_closeKept)
    return m_label;
  return m_label + QLatin1Char('\n') + tr("The window will close once the save is done.");
}

void FileProgressDialog::setValue(int value)
{
  if (!m_dialog)
    return;
  if (value != m_dialog->value())
    m_dialog->setValue(value);
  showWhenDue();
}

void FileProgressDialog::showWhenDue()
{
  const bool due = m_dialog->isVisible() || m_closeKept || now() - m_start >= showAfterMs;
  // Modal, the dialog would keep the release of a button held since before the work from the widget that had its
  // press, which would go on believing it held: it shows once that release came through the events handled here.
  const bool buttonHeld = m_refusal->buttonHeldFromBefore();
  if (due && !buttonHeld && !m_dialog->isVisible()) {
    m_dialog->show();
    m_dialog->raise();
  }
  // The work runs on the GUI thread: the dialog shows and moves only while events are handled, the input among them
  // refused.
  if (due)
    QCoreApplication::processEvents();
}

void FileProgressDialog::waiting()
{
  // The work runs on another thread and the model stands as it is: the window paints, and the input that comes is
  // refused. A close kept meanwhile shows the dialog, which says so.
  if (!m_dialog || m_dialog->isVisible())
    return;
  if (m_closeKept)
    showWhenDue();
  else
    QCoreApplication::processEvents();
}

void FileProgressDialog::end()
{
  m_dialog.reset();
  m_refusal.reset();
}
