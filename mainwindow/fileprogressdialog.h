#pragma once

#include "fileprogress.h"

#include <QPointer>

#include <memory>

class QProgressDialog;
class QWidget;

// The progress dialog of a storyboard load or save: window-modal to its parent, titled with the application's
// name, without a cancel button (a half-read or half-written document is worth nothing) and shown only when the
// work lasts long enough to be noticed.
class FileProgressDialog : public FileProgress
{
public:
  explicit FileProgressDialog(QWidget *parent);
  ~FileProgressDialog() override;

  void begin(const QString &label, int maximum) override;
  void setValue(int value) override;
  void end() override;

private:
  QPointer<QWidget> m_parent;
  std::unique_ptr<QProgressDialog> m_dialog;
};
