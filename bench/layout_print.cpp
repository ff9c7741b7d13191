// Printing through a page layout, on a board like an artist's: 100 panels of 1920x1080 (paper and two drawn layers
// each), written with the storyboard writer and opened again, so that the first printing reads every picture from
// its PNG file into a cold cache. The layout is an A4 page of 4 picture slots, each with its caption, panel number
// and duration, and the page number: 25 pages. Prints the time of writing the PDF cold (the first printing after
// opening) and warm (median), and the median time of one repaint of the whole page in the page viewer.
// References measured in the same run: the bare work of the PDF, the panels' pictures rendered at the slot's size
// and drawn four to a page of a QPdfWriter without the layout, and a repaint of the viewer's paper alone.

#include "benchapplication.h"
#include "benchtiming.h"
#include "layoutitem.h"
#include "layoutprinting.h"
#include "pageviewer.h"
#include "printlayout.h"
#include "realboard.h"
#include "sketch.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "windowprogram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int runs = 3;

void fillLayout(PrintLayout *layout)
{
  for (int k = 0; k < 4; ++k) {
    const QPointF center(200 + 380 * (k % 2), 180 + 500 * (k / 2));
    LayoutItem *sketch = makeLayoutItem(QStringLiteral("SK"));
    sketch->setSize(QSizeF(340, 0));
    sketch->center = center;
    layout->addItem(sketch);
    LayoutItem *caption = makeLayoutItem(QStringLiteral("N1"));
    caption->setSize(QSizeF(340, 120));
    caption->center = center + QPointF(0, 170);
    layout->addItem(caption);
    LayoutItem *number = makeLayoutItem(QStringLiteral("PN"));
    number->center = center + QPointF(-135, -115);
    layout->addItem(number);
    LayoutItem *duration = makeLayoutItem(QStringLiteral("TC"));
    duration->setSize(QSizeF(120, 30));
    duration->center = center + QPointF(110, -115);
    layout->addItem(duration);
  }
  LayoutItem *page = makeLayoutItem(QStringLiteral("PG"));
  page->center = QPointF(397, 1090);
  layout->addItem(page);
}

double elapsedMs(const std::function<void()> &work)
{
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.nsecsElapsed() / 1e6;
}
}

int main(int argc, char **argv)
{
  BenchApplication application(argc, argv);
  // The number of panels may be given for a shorter run (profiling).
  const int panelCount = argc > 1 ? std::max(4, atoi(argv[1])) : 100;
  setUpWindowProgram(QStringLiteral("HalvernBench"), QStringLiteral("LayoutPrintBench"));
  QTemporaryDir folder;
  const QString boardPath = folder.filePath(QStringLiteral("board.qsb"));
  {
    TestModelContext context;
    RealBoard::Shape shape;
    shape.panels = panelCount;
    QString error;
    if (!RealBoard::write(boardPath, shape, context, &error)) {
      std::printf("cannot write the board: %s\n", qPrintable(error));
      return 1;
    }
  }
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  handle->setStoryBoard(new StoryBoard);
  {
    QFile file(boardPath);
    StoryboardXmlReader reader(handle->getStoryBoard(), QFileInfo(boardPath));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || !reader.readStoryboard(&file)) {
      std::printf("cannot read the board: %s\n", qPrintable(reader.errorString()));
      return 1;
    }
  }
  StoryBoard *storyBoard = handle->getStoryBoard();

  PageViewer viewer(nullptr);
  viewer.getPrinter().setPageSize(QPageSize(QPageSize::A4));
  viewer.updatePageGeometry();
  fillLayout(viewer.getLayout());
  const int pages = LayoutPrinting::pageCount(viewer.getLayout(), storyBoard->getPanelCount());
  std::printf("board: %d panels of %dx%d, opened from its file; layout: %d panels a page, %d pages\n",
              storyBoard->getPanelCount(), storyBoard->getCanvasSize().width(), storyBoard->getCanvasSize().height(),
              viewer.getLayout()->panelsPerPage(), pages);

  const QString pdfPath = folder.filePath(QStringLiteral("board.pdf"));
  const auto printPdf = [&] {
    QPrinter source;
    source.setPageSize(QPageSize(QPageSize::A4));
    const std::unique_ptr<QPrinter> printer = LayoutPrinting::makePdfPrinter(source, false, pdfPath);
    QString error;
    if (!LayoutPrinting::printPages(&viewer, *printer, 1, pages, &error))
      std::printf("printing failed: %s\n", qPrintable(error));
  };
  const double cold = elapsedMs(printPdf);
  const double warm = BenchTiming::medianMs(printPdf, runs);
  std::printf("PDF of %d pages through the layout: cold %.0f ms, warm median %.0f ms (%lld bytes)\n", pages, cold, warm,
              QFileInfo(pdfPath).size());

  // The same pictures at the slot's size, four to a page, with nothing else.
  const QRectF slot = viewer.getLayout()->getItemOfType(0, SketchItemType)->boundingRect();
  const double reference = BenchTiming::medianMs(
      [&] {
        QPdfWriter writer(folder.filePath(QStringLiteral("bare.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(96);
        QPainter painter(&writer);
        const double f = slot.height() / storyBoard->getCanvasSize().height();
        for (int i = 0; i < storyBoard->getPanelCount(); ++i) {
          if (i > 0 && i % 4 == 0)
            writer.newPage();
          const QImage picture = storyBoard->getPanel(i)->getSketch()->render(true, true, Qt::white, f, true);
          painter.drawImage(QPointF(30 + 380 * (i % 2), 30 + 500 * ((i / 2) % 2)), picture);
        }
      },
      runs);
  std::printf("reference, the pictures alone into a PDF: median %.0f ms\n", reference);

  viewer.resize(760, 1000);
  viewer.setViewMatrix(QTransform(0.85, 0, 0, 0.85, 20, 10));
  viewer.show();
  application.processEvents();
  for (int i = 0; i < viewer.getLayout()->getItemCount(); i += 4)
    viewer.getSelection()->select(i, viewer.getLayout(), true);
  const double repaint = BenchTiming::medianMs([&] { viewer.viewport()->repaint(); }, 50);
  const int frames = viewer.getLayout()->getItemCount();
  const size_t selected = viewer.getSelection()->getIndices().size();
  viewer.getSelection()->selectNone(false);
  viewer.getLayout()->clear();
  const double paperOnly = BenchTiming::medianMs([&] { viewer.viewport()->repaint(); }, 50);
  std::printf("repaint of the whole page in the viewer (%d frames, %zu selected): median %.2f ms; reference, the "
              "paper alone: %.2f ms\n",
              frames, selected, repaint, paperOnly);
  handle->setStoryBoard(nullptr);
  return 0;
}
