/*
 * Prints the exposure sheet pages of a run of scenes into one PDF. A printer object supplies only
 * the layout and resolution, the file object supplies the PDF writer, and one painter on that
 * writer is handed to the viewer page by page. The file is committed only after the painter has
 * ended and every page break has succeeded.
 */
#include "xsheetpdf.h"

#include "scene.h"
#include "storyboard.h"
#include "tpdffile.h"
#include "xsheetviewerinterface.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

bool writeXSheetPdf(XSheetViewerInterface *viewer, StoryBoard *storyBoard, const QString &path, int first, int last,
                    QWidget *progressParent, QString *error)
{
  TPdfFile pdf(path);
  // Returns false so that callers can return its result directly; an empty reason keeps the error
  // the file already holds.
  const auto fail = [error, &pdf](const QString &reason) {
    if (!reason.isEmpty())
      pdf.fail(reason);
    if (error)
      *error = pdf.errorText();
    return false;
  };
  if (!viewer || !storyBoard)
    return fail(QCoreApplication::translate("XSheetPdf", "there is no exposure sheet to print"));
  // The printer stands for the PDF's settings: its page, resolution and full-page layout.
  QPrinter printer(storyBoard->isPrintHighRes() ? QPrinter::HighResolution : QPrinter::ScreenResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(QPageSize::A3));
  QPdfWriter *writer = pdf.open(printer.pageLayout(), printer.resolution());
  if (!writer)
    return fail(QString());
  QPainter painter;
  if (!painter.begin(writer))
    return fail(QCoreApplication::translate("XSheetPdf", "the PDF cannot be started"));
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRect paper = writer->pageLayout().fullRectPixels(writer->resolution());
  const QSizeF page = viewer->getPageSize();
  // The smaller ratio lets the whole page fit: a 1000 x 1400 page on 2000 x 2100 paper gives
  // min(2, 1.5) = 1.5.
  const double scale = std::min(paper.width() / page.width(), paper.height() / page.height());
  storyBoard->syncXSheetPages(viewer->getFramesPerPage());

  std::unique_ptr<QProgressDialog> progress;
  if (progressParent) {
    // The null button text leaves the dialog without a cancel button.
    progress = std::make_unique<QProgressDialog>(QCoreApplication::translate("XSheetPdf", "Printing..."), QString(), 0,
                                                 storyBoard->getSceneCount(), progressParent);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(200);
    progress->setMinimumWidth(300);
  }
  bool paged = true;
  for (int i = first; i <= last && paged; ++i) {
    const Halvern::Scene *scene = storyBoard->getScene(i);
    const int pages = scene ? scene->getXSheetPageCount() : 0;
    // The writer starts with a page open, so breaks go only between pages: scenes of 2 and 1 pages
    // need one break inside the first scene and one after it.
    for (int k = 0; k < pages && paged; ++k) {
      viewer->printPage(&painter, scene->getXSheetPage(k), scale);
      if (k < pages - 1)
        paged = writer->newPage();
    }
    if (pages > 0 && i < last && paged)
      paged = writer->newPage();
    if (progress)
      progress->setValue(i);
  }
  // Ending the painter completes the PDF data, so it has to come before the commit.
  painter.end();
  if (!paged)
    return fail(QCoreApplication::translate("XSheetPdf", "the PDF cannot be written"));
  return pdf.commit() || fail(QString());
}
