#pragma once

#include "fileprogress.h"
#include "tstopwatch.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QList>
#include <QPointer>

#include <memory>

class InputRefusal;
class QProgressDialog;
class QWidget;

// The progress dialog of a storyboard load or save: modal to the whole application, titled with the application's
// name, without a cancel button (a half-read or half-written document is worth nothing) and shown once the work
// has lasted half a second, at the first step reported after that. A begin() while the dialog is open starts the
// next stage of the same work (the pictures of a save after its document) in the same dialog.
// From begin() to end() the user's input is refused as the event loop delivers it, wherever it is aimed (the dialog
// included, which Escape or the window's close must not take away), so that nothing typed or clicked meanwhile is
// acted on after the work, nor changes the storyboard during it, the pointer showing the program busy meanwhile.
class FileProgressDialog : public FileProgress
{
  Q_DECLARE_TR_FUNCTIONS(FileProgressDialog)

public:
  explicit FileProgressDialog(QWidget *parent);
  ~FileProgressDialog() override;

  void begin(const QString &label, int maximum) override;
  void setValue(int value) override;
  void end() override;
  void waiting() override;

  // A close of the window by the window system or a press of one of the keys during the work is kept for after it
  // (closeKept) instead of dropped, and the dialog, shown from then on, says that the window will close.
  void keepClose(QWidget *window, const QList<QKeySequence> &keys);
  bool closeKept() const { return m_closeKept; }

  // Work that lasts this long shows the dialog.
  static constexpr qint64 showAfterMs = 500;
  // The clock the half second is measured on; tests hand in their own, null restores the default.
  static void setClock(TStopWatch::Clock clock);

private:
  // Shows the dialog once it is due, and lets the events come meanwhile.
  void showWhenDue();
  void noteClose();
  QString labelText() const;

  QPointer<QWidget> m_parent;
  std::unique_ptr<QProgressDialog> m_dialog;
  std::unique_ptr<InputRefusal> m_refusal;
  qint64 m_start = 0;
  QString m_label;
  QPointer<QWidget> m_closing;
  QList<QKeySequence> m_closeKeys;
  bool m_closeKept = false;
};
