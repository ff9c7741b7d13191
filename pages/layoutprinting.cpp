/*
 * Draws the pages of a layout onto a printer or into a PDF file, one device page per layout page.
 * The two printer makers carry a page set-up over to a fresh printer, which printPages() then
 * draws on or, for a PDF, only takes its page layout and resolution from. While one page is drawn,
 * the pictures of the following page are already being read on pool threads, and each page waits
 * for its own reads first. Failures come back as false with a text in the caller's string.
 */
#include "layoutprinting.h"

#include "layer.h"
#include "pageviewer.h"
#include "panel.h"
#include "printlayout.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tkeyedtasks.h"
#include "tpdffile.h"
#include "tthreadpools.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <memory>

namespace
{
QString tr(const char *text)
{
  return QCoreApplication::translate("LayoutPrinting", text);
}

// Lets a failing path set the text and return in one statement; a null error just drops the text.
bool fail(QString *error, const QString &text)
{
  if (error)
    *error = text;
  return false;
}

// A native printer that has an output file name does not count: its pages go through QPrinter, not
// through TPdfFile.
bool writesFile(const QPrinter &printer)
{
  return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

// Appends to the list, so one list can gather several sketches; a null sketch adds nothing. The
// smart pointers hold the layers for the reads that follow.
void addLayersInFile(const Sketch *sketch, QList<TSmartPointerT<Layer>> *layers)
{
  for (int i = 0; sketch && i < sketch->getLayerCount(); ++i) {
    Layer *layer = sketch->getLayer(i);
    if (layer && layer->imageState == ImageInFile)
      layers->append(TSmartPointerT<Layer>(layer));
  }
}

// The reads of one page's pictures, waited for before the page is drawn (reads no pool thread has begun then are
// made by the waiting thread).
using PageReads = std::unique_ptr<TKeyedTasks<const Layer *>>;

// Reads the pictures of page n's panels that are still only in their files into the image cache, side by side on
// the program's loading pool, while the page before it is drawn.
PageReads fetchPagePictures(const PrintLayout *layout, int n)
{
  auto reads = std::make_unique<TKeyedTasks<const Layer *>>(TThreadPools::loading());
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  // Page n counts from 0: with 6 panels a page, page 2 covers panels 12 to 17. A last page that is
  // only partly filled meets null panels, which are skipped.
  const int perPage = layout->panelsPerPage();
  if (!storyBoard)
    return reads;
  QList<TSmartPointerT<Layer>> layers;
  for (int i = n * perPage; i < n * perPage + perPage; ++i) {
    const Halvern::Panel *panel = storyBoard->getPanel(i);
    if (!panel)
      continue;
    addLayersInFile(panel->getSketch(), &layers);
    if (panel->hasSketchNote())
      addLayersInFile(panel->getSketchNote(), &layers);
  }
  // Each task captures its own smart pointer, so a layer outlives its read even after this list is
  // gone.
  for (const TSmartPointerT<Layer> &layer : std::as_const(layers)) {
    // Read without touching the image state, which belongs to the GUI thread.
    reads->start(layer.getPointer(), [layer] { layer->getRaster(false); });
  }
  return reads;
}

// Takes the reads by reference and leaves the pointer empty; an empty one, as after the last page,
// returns at once.
void waitFor(PageReads &reads)
{
  if (reads)
    reads->waitForDone();
  reads.reset();
}
}

int LayoutPrinting::pageCount(const PrintLayout *layout, int panelCount)
{
  // At least 1, which keeps the division valid without a layout or slots. The sum rounds up: 13
  // panels at 6 a page give (13 + 5) / 6 = 3 pages, and no panels give 0.
  const int perPage = std::max(1, layout ? layout->panelsPerPage() : 0);
  return (std::max(0, panelCount) + perPage - 1) / perPage;
}

double LayoutPrinting::printScale(const QRectF &paper, const PrintLayout *layout)
{
  const QSizeF layoutPaper = layout->getPaperSize();
  if (layoutPaper.width() <= 0 || layoutPaper.height() <= 0)
    return 1;
  // One factor for both directions keeps proportions and the whole page on the paper: 800 x 1000
  // units on 1600 x 1800 pixels give min(2, 1.8) = 1.8.
  return std::min(paper.width() / layoutPaper.width(), paper.height() / layoutPaper.height());
}

std::unique_ptr<QPrinter> LayoutPrinting::makeOutputPrinter(const QPrinter &chosen, bool highResolution)
{
  auto printer = std::make_unique<QPrinter>(highResolution ? QPrinter::HighResolution : QPrinter::ScreenResolution);
  // The name and format come first: choosing a printer sets its own defaults for the settings after them.
  printer->setOutputFormat(chosen.outputFormat());
  if (chosen.outputFormat() == QPrinter::NativeFormat)
    printer->setPrinterName(chosen.printerName());
  printer->setOutputFileName(chosen.outputFileName());
  printer->setFullPage(true);
  printer->setPageOrientation(chosen.pageLayout().orientation());
  printer->setPageSize(chosen.pageLayout().pageSize());
  printer->setCopyCount(chosen.copyCount());
  printer->setCollateCopies(chosen.collateCopies());
  printer->setDuplex(chosen.duplex());
  printer->setColorMode(chosen.colorMode());
  printer->setDocName(chosen.docName());
  return printer;
}

std::unique_ptr<QPrinter> LayoutPrinting::makePdfPrinter(const QPrinter &source, bool highResolution,
                                                         const QString &path)
{
  auto printer = std::make_unique<QPrinter>(highResolution ? QPrinter::HighResolution : QPrinter::ScreenResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(path);
  printer->setFullPage(true);
  printer->setPageOrientation(source.pageLayout().orientation());
  printer->setPageSize(source.pageLayout().pageSize());
  return printer;
}

bool LayoutPrinting::printPages(PageViewer *viewer, QPrinter &printer, int from, int to, QString *error,
                                const std::function<void(int)> &progress)
{
  // A PDF is drawn into a file of its own beside its path, which takes the printer's page layout and resolution.
  std::unique_ptr<TPdfFile> pdf;
  QPagedPaintDevice *device = &printer;
  // Both this rectangle and the writer's below cover the full paper, margins included, in the
  // pixels of the device that is drawn on.
  QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  if (writesFile(printer)) {
    pdf = std::make_unique<TPdfFile>(printer.outputFileName());
    QPdfWriter *writer = pdf->open(printer.pageLayout(), printer.resolution());
    if (!writer)
      return fail(error, pdf->errorText());
    device = writer;
    paper = writer->pageLayout().fullRectPixels(writer->resolution());
  }
  // Only for use once pdf is set; the reason goes in first, so that errorText() can be asked
  // afterwards.
  const auto pdfFailed = [&pdf, error](const QString &reason) {
    pdf->fail(reason);
    return fail(error, pdf->errorText());
  };
  const QString printerName = printer.printerName();
  QPainter painter;
  if (!painter.begin(device)) {
    if (pdf)
      return pdfFailed(tr("the PDF cannot be started"));
    return fail(error, tr("Cannot print on %1:\n%2.").arg(printerName, tr("the printer cannot be started")));
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double s = printScale(paper, viewer->getLayout());
  bool paged = true;
  PrintLayout *layout = viewer->getLayout();
  // Page numbers start at 1 here and at 0 in fetchPagePictures(), so inside the loop the plain
  // page number already means the following page.
  PageReads next = fetchPagePictures(layout, from - 1);
  for (int page = from; page <= to && paged; ++page) {
    PageReads current = std::move(next);
    // Started before the wait below, so the next page's reads overlap both that wait and the
    // drawing.
    next = page < to ? fetchPagePictures(layout, page) : PageReads();
    waitFor(current);
    viewer->drawPrintPage(&painter, page - 1, s);
    if (progress)
      progress(page - from + 1);
    // No new page after the last one, which would come out blank. A failed newPage() ends the
    // loop.
    if (page < to)
      paged = device->newPage();
  }
  // Reads are still pending here when a new page failed or the range was empty.
  waitFor(next);
  // The painter must end before commit(), because QPdfWriter completes its document only then.
  painter.end();
  if (pdf) {
    if (!paged)
      return pdfFailed(tr("the PDF cannot be written"));
    return pdf->commit() || fail(error, pdf->errorText());
  }
  if (!paged || printer.printerState() == QPrinter::Error)
    return fail(error, tr("Cannot print on %1:\n%2.").arg(printerName, tr("the printer reported an error")));
  return true;
}
