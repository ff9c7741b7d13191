#pragma once

#include <QString>

#include <functional>
#include <memory>

class PageViewer;
class PrintLayout;
class QPrinter;
class QRectF;

// Printing a storyboard through a page layout: how many pages it takes, the printer that prints, and the pages
// drawn onto it.
namespace LayoutPrinting
{
// Pages for a number of panels: one per panelsPerPage() panels, one per panel when the layout has no panel slot.
int pageCount(const PrintLayout *layout, int panelCount);

// Page units to a device's units: the smaller of the two ratios of the paper sizes, the device's paper given in its
// pixels.
double printScale(const QRectF &paper, const PrintLayout *layout);

// The printer that prints what a print dialog chose: screen or high resolution, the full page, and of the chosen
// printer its name, output format and file, orientation, page size, copies, duplex and colour mode.
std::unique_ptr<QPrinter> makeOutputPrinter(const QPrinter &chosen, bool highResolution);

// The printer of a PDF file: screen or high resolution, the full page, and the source printer's orientation and page
// size.
std::unique_ptr<QPrinter> makePdfPrinter(const QPrinter &source, bool highResolution, const QString &path);

// Draws pages from .. to (from 1) of the viewer's layout onto the printer, a new device page between two; progress,
// when given, hears the number of pages done. A printer of a PDF file draws into a file made whole beside the path
// and put there only when complete. False, with a text that names the output and the reason, when the printer or
// its file cannot be written.
bool printPages(PageViewer *viewer, QPrinter &printer, int from, int to, QString *error,
                const std::function<void(int)> &progress = {});
}
