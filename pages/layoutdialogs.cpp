/*
 * Puts a replaceable function in front of each dialog and of opening a document: a set hook
 * answers the call, and an empty one lets the real dialog or TSystem do it. The hooks are shared
 * by the whole process and stay until replaced, so passing an empty function brings the real
 * behaviour back.
 */
#include "layoutdialogs.h"

#include "tsystem.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace
{
LayoutDialogs::FileDialogHook fileDialogHook;
LayoutDialogs::PrintDialogHook printDialogHook;
LayoutDialogs::PageSetupHook pageSetupHook;
LayoutDialogs::DocumentOpener documentOpener;
}

void LayoutDialogs::setFileDialogHook(FileDialogHook hook)
{
  fileDialogHook = std::move(hook);
}

QString LayoutDialogs::getFileName(QWidget *parent, bool save, const QString &caption, const QString &folder,
                                   const QString &filter)
{
  // The hook does not receive the parent widget.
  if (fileDialogHook)
    return fileDialogHook(save, caption, folder, filter);
  return save ? QFileDialog::getSaveFileName(parent, caption, folder, filter)
              : QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

void LayoutDialogs::setPrintDialogHook(PrintDialogHook hook)
{
  printDialogHook = std::move(hook);
}

bool LayoutDialogs::execPrintDialog(QWidget *parent, QPrinter &printer, int pages)
{
  if (printDialogHook)
    return printDialogHook(printer, pages);
  // The dialog works directly on the caller's printer, so the accepted settings are there on
  // return.
  QPrintDialog dialog(&printer, parent);
  dialog.setMinMax(1, pages);
  return dialog.exec() == QDialog::Accepted;
}

void LayoutDialogs::setPageSetupHook(PageSetupHook hook)
{
  pageSetupHook = std::move(hook);
}

bool LayoutDialogs::execPageSetupDialog(QWidget *parent, QPrinter &printer)
{
  if (pageSetupHook)
    return pageSetupHook(printer);
  QPageSetupDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

void LayoutDialogs::setDocumentOpener(DocumentOpener opener)
{
  documentOpener = std::move(opener);
}

bool LayoutDialogs::openDocument(const QString &path)
{
  if (documentOpener)
    return documentOpener(path);
  return TSystem::showDocument(TFilePath(path));
}
