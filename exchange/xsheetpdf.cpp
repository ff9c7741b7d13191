#include "xsheetpdf.h"

#include "scene.h"
#include "storyboard.h"
#include "tpdffile.h"
#include "xsheetviewerinterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

namespace
{
QString pdfError(const QString &path, const QString &reason)
{
  return QCoreApplication::translate("XSheetPdf", "Cannot write file %1:\n%2.")
      .arg(QDir::toNativeSeparators(path), reason);
}
} // namespace

bool writeXSheetPdf(XSheetViewerInterface *viewer, StoryBoard *storyBoard, const QString &path, int first, int last,
                    QWidget *progressParent, QString *error)
{
  const auto fail = [error, &path](const QString &reason) {
    if (error)
      *error = pdfError(path, reason);
    return false;
  };
  if (!viewer || !storyBoard)
    return fail(QCoreApplication::translate("XSheetPdf", "there is no exposure sheet to print"));
  if (const QString reason = TPdfFile::whyNotWritable(path); !reason.isEmpty())
    return fail(reason);
  QPrinter printer(storyBoard->isPrintHighRes() ? QPrinter::HighResolution : QPrinter::ScreenResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(QPageSize::A3));
  QPainter painter;
  if (!painter.begin(&printer))
    return fail(QCoreApplication::translate("XSheetPdf", "the PDF cannot be started"));
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
  const QSizeF page = viewer->getPageSize();
  const double scale = std::min(paper.width() / page.width(), paper.height() / page.height());
  storyBoard->syncXSheetPages(viewer->getFramesPerPage());

  std::unique_ptr<QProgressDialog> progress;
  if (progressParent) {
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
    for (int k = 0; k < pages && paged; ++k) {
      viewer->printPage(&painter, scene->getXSheetPage(k), scale);
      if (k < pages - 1)
        paged = printer.newPage();
    }
    if (pages > 0 && i < last && paged)
      paged = printer.newPage();
    if (progress)
      progress->setValue(i);
  }
  painter.end();
  if (!paged || printer.printerState() == QPrinter::Error)
    return fail(QCoreApplication::translate("XSheetPdf", "the PDF cannot be written"));
  if (const QString reason = TPdfFile::whyIncomplete(path); !reason.isEmpty())
    return fail(reason);
  return true;
}
