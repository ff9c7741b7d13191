#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// The dialogs of the page-layout window and its page viewer, each of which a test can answer instead of a user.
namespace LayoutDialogs
{
// A file name to open or to save; empty when cancelled.
using FileDialogHook =
    std::function<QString(bool save, const QString &caption, const QString &folder, const QString &filter)>;
void setFileDialogHook(FileDialogHook hook);
QString getFileName(QWidget *parent, bool save, const QString &caption, const QString &folder, const QString &filter);

// The print dialog on a printer, its page range limited to 1 .. pages; true when accepted. The answer sets the
// printer as the dialog would.
using PrintDialogHook = std::function<bool(QPrinter &printer, int pages)>;
void setPrintDialogHook(PrintDialogHook hook);
bool execPrintDialog(QWidget *parent, QPrinter &printer, int pages);

// The page set-up dialog on a printer; true when accepted.
using PageSetupHook = std::function<bool(QPrinter &printer)>;
void setPageSetupHook(PageSetupHook hook);
bool execPageSetupDialog(QWidget *parent, QPrinter &printer);

// Opens a finished PDF with the program the system associates with it; false when there is none.
using DocumentOpener = std::function<bool(const QString &path)>;
void setDocumentOpener(DocumentOpener opener);
bool openDocument(const QString &path);
}
