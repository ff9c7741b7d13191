/*
 * Builds the progress dialog for a load or save and hands it to the caller, or null without a
 * parent.
 */
#include "fileprogressdialog.h"

#include "tapp.h"

#include <QProgressDialog>

std::unique_ptr<QProgressDialog> makeFileProgressDialog(const QString &label, int maximum, QWidget *parent)
{
  if (!parent)
    return nullptr;
  // CustomizeWindowHint drops the default title bar buttons, leaving just the title.
  auto dialog = std::make_unique<QProgressDialog>(label, QString(), 0, maximum, parent,
                                                  Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  dialog->setCancelButton(nullptr);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(TApp::instance()->getAppName());
  // In milliseconds: work expected to end sooner shows no dialog.
  dialog->setMinimumDuration(400);
  dialog->setMinimumWidth(300);
  return dialog;
}
