// The exposure sheets of a board like an artist's: 5 scenes of 200 frames (8 panels of 25 frames each, every panel
// drawn as in realboard.h), every sheet's drawing layer drawn over as a pencil drawing, dialogue on two tracks on
// every other frame, and the panels' thumbnails generated on every sheet: 10 A3 sheets. Prints the time of writing
// the 10 sheets as a PDF (the first writing, then the median of three), and the median time of one repaint of a
// whole sheet in the viewer at zoom 1. References measured in the same run: the same 10 pages of a QPdfWriter
// with only the sheets' drawings on them, and a repaint of the viewer with an empty page.

#include "basictools.h"
#include "benchapplication.h"
#include "benchtiming.h"
#include "dialogue.h"
#include "fakemainwindow.h"
#include "layer.h"
#include "realboard.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"
#include "xsheetpdf.h"
#include "xsheetviewer.h"
#include "xsheetwindow.h"

#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace
{
constexpr int scenes = 5;
constexpr int panelsPerScene = 8;
constexpr int panelFrames = 25;

StoryBoard *buildBoard()
{
  auto *board = new StoryBoard;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  StoryBoardBuilder builder(*board);
  builder.canvas(QSize(1280, 720));
  int index = 0;
  for (int s = 0; s < scenes; ++s) {
    Halvern::Scene *scene = builder.addScene(QList<int>(panelsPerScene, panelFrames));
    for (int p = 0; p < panelsPerScene; ++p)
      RealBoard::drawPanel(scene->getPanel(p), index++, 7);
  }
  board->syncXSheetPages(XSheetViewer::FramesPerPage);
  for (int f = 1; f <= scenes * panelsPerScene * panelFrames; f += 2) {
    board->getDialogue(0)->setEntry(f, QStringLiteral("AI"), QStringLiteral("line %1").arg(f));
    board->getDialogue(1)->setEntry(f + 1, QStringLiteral("O"), QString());
  }
  int pageSeed = 0;
  for (int s = 0; s < scenes; ++s) {
    Halvern::Scene *scene = board->getScene(s);
    for (int k = 0; k < scene->getXSheetPageCount(); ++k) {
      XSheetPage *page = scene->getXSheetPage(k);
      page->addBackground();
      Layer *layer = page->getSketch()->getCurrentLayer();
      QImage image = layer->getImage();
      QPainter painter(&image);
      painter.drawImage(0, 0, RealBoard::drawing(image.size(), quint32(9000 + pageSeed++)));
      painter.end();
      layer->setRaster(image);
      page->generateThumbs();
      page->updateThumbImages();
    }
  }
  return board;
}

int pageCount(const StoryBoard *board)
{
  int pages = 0;
  for (int s = 0; s < board->getSceneCount(); ++s)
    pages += board->getScene(s)->getXSheetPageCount();
  return pages;
}
} // namespace

int main(int argc, char **argv)
{
  BenchApplication app(argc, argv);
  TApp::setToolFactory(installTools);
  FakeMainWindow mainWindow;
  TApp::instance()->setMainWindow(&mainWindow);
  XSheetWindow window(nullptr);
  mainWindow.xsheetViewer = window.getViewer();
  StoryBoard *board = buildBoard();
  XSheetViewer *viewer = window.getViewer();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sheets.pdf"));
  std::printf("sheets: %d\n", pageCount(board));

  QString error;
  QElapsedTimer first;
  first.start();
  if (!writeXSheetPdf(viewer, board, path, 0, scenes - 1, nullptr, &error)) {
    std::printf("PDF failed: %s\n", qPrintable(error));
    return 1;
  }
  const double firstMs = first.nsecsElapsed() / 1e6;
  const double pdfMs = BenchTiming::medianMs([&] { writeXSheetPdf(viewer, board, path, 0, scenes - 1, nullptr, &error); }, 3);
  const double referencePdfMs = BenchTiming::medianMs(
      [&] {
        QPdfWriter writer(dir.filePath(QStringLiteral("reference.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A3));
        QPainter painter(&writer);
        bool firstPage = true;
        for (int s = 0; s < board->getSceneCount(); ++s)
          for (int k = 0; k < board->getScene(s)->getXSheetPageCount(); ++k) {
            if (!firstPage)
              writer.newPage();
            firstPage = false;
            painter.drawImage(QPoint(100, 1000),
                              board->getScene(s)->getXSheetPage(k)->getSketch()->getCurrentLayerImage());
          }
      },
      3);

  window.resize(1200, 1700);
  viewer->resize(1140, 1600);
  viewer->setPage(board->getScene(0)->getXSheetPage(0));
  QImage target(viewer->size(), QImage::Format_ARGB32_Premultiplied);
  const double repaintMs = BenchTiming::medianMs([&] { viewer->viewport()->render(&target); }, 15);
  viewer->clearPage();
  const double emptyMs = BenchTiming::medianMs([&] { viewer->viewport()->render(&target); }, 15);

  std::printf("PDF of the sheets: first %.1f ms, median %.1f ms (reference, drawings only: %.1f ms)\n", firstMs, pdfMs,
              referencePdfMs);
  std::printf("repaint of one sheet: median %.2f ms (reference, empty page: %.2f ms)\n", repaintMs, emptyMs);
  std::printf("peak memory: %.0f MB\n", BenchTiming::peakMemoryMb());
  TApp::instance()->getXSheetPageHandle()->clearPage();
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TApp::instance()->setMainWindow(nullptr);
  return 0;
}
