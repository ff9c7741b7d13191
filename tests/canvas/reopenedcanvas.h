#pragma once

// Boards like an artist's written to a folder and read again as the application's storyboard with a cold image
// cache, shown panel by panel on a 640 x 480 canvas and drawn on with the mouse: the set-up of the tests of strokes
// on pictures the image cache holds compressed, or lets go and brings back while the canvas draws.

#include "sketchareafixture.h"

#include "reopenedboard.h"
#include "storyboardxmlwriter.h"
#include "testmodelcontext.h"
#include "timagecache.h"
#include "tthreadpools.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class ReopenedCanvas
{
protected:
  // Once per test program: the real tools without pressure, a blue colour, the brushes' default sizes.
  void setUpApp()
  {
    f.setUpApp();
    TApp::instance()->getPreferences().tabletPressure = false;
    TApp::instance()->storeCurrentColor(0, QColor(20, 40, 160));
    SketchAreaFixture::resetBrushes();
  }

  // After each test: no board, the default budgets and brushes, the board's folder removed.
  void tearDown()
  {
    forgetBoard();
    TImageCache::instance()->setBudget(TImageCache::defaultBudget());
    TImageCache::instance()->setCompressedBudget(TImageCache::defaultCompressedBudget());
    SketchAreaFixture::resetBrushes();
    m_dir.reset();
  }

  void forgetBoard()
  {
    if (f.area)
      f.area->setSketch(nullptr);
    f.area.reset();
    f.undoStack.clear();
    TApp::instance()->getPanelHandle()->setPanel(nullptr);
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    TThreadPools::waitForDone();
    m_board = nullptr;
    m_panels.clear();
  }

  // Writes a board of that many panels, each a paper and two drawn layers on a 1600 x 1200 canvas, at m_path in a
  // new folder.
  RealBoard::Shape writeBoard(int panels)
  {
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->path() + QStringLiteral("/board.qsb");
    RealBoard::Shape shape;
    shape.panels = panels;
    shape.canvas = QSize(1600, 1200);
    TestModelContext context;
    [&] { QVERIFY(RealBoard::write(m_path, shape, context)); }();
    return shape;
  }

  // Opens the board at m_path again with a cold cache and shows its first panel; null when that fails.
  StoryBoard *reopen()
  {
    forgetBoard();
    m_board = RealBoard::reopenAsCurrent(m_path);
    if (!m_board)
      return nullptr;
    m_panels = RealBoard::panels(m_board);
    f.area = std::make_unique<SketchArea>();
    f.area->vectorObjectsVisible = false;
    f.area->resize(640, 480);
    f.area->show();
    if (!QTest::qWaitForWindowExposed(f.area.get(), 30000))
      return nullptr;
    return showPanel(m_panels.first(), true) ? m_board : nullptr;
  }

  // Shows panel; false when its pictures, waited for, are not read within 30 s.
  bool showPanel(Halvern::Panel *panel, bool waitForPictures)
  {
    TApp::instance()->getPanelHandle()->setPanel(panel);
    f.area->setSketch(panel->getSketch());
    f.area->grab();
    return !waitForPictures || QTest::qWaitFor([&] { return !f.area->isLoadingPictures(); }, 30000);
  }

  // A drag along the path, its moves a few units apart, so that each paints a piece.
  void stroke(const QList<QPointF> &path)
  {
    QList<QPointF> points{path.first()};
    for (int i = 1; i < path.size(); ++i)
      for (int k = 1; k <= 4; ++k)
        points << path.at(i - 1) + (path.at(i) - path.at(i - 1)) * k / 4.0;
    f.drag(points);
  }

  static bool saveBoard(StoryBoard *board, const QString &path)
  {
    StoryboardXmlWriter writer(board, QFileInfo(path));
    return writer.saveToFile(true);
  }

  SketchAreaFixture f;
  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_path;
  StoryBoard *m_board = nullptr;
  QList<Halvern::Panel *> m_panels;
};
