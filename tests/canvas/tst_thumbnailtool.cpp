/*
 * Drives the thumbnail tool with synthetic mouse events on a small exposure-sheet page, then
 * checks the page's sketch, the selection, the cursor and the undo stack. Events go from the test
 * class to PageViewer, which passes them to the application's current tool after making itself
 * that tool's viewer. The application object, its tools and one undo stack serve the whole run,
 * while init builds a new board, page and viewer for each test row and cleanup takes them down.
 * Expected coordinates follow from rows of 13 units and a 4:3 camera, so changing either means
 * working them out again.
 */
#include "basictools.h"
#include "panel.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "thumbnailtool.h"
#include "toolcursor.h"
#include "toolhandle.h"
#include "undoroundtrip.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"
#include "xsheetthumb.h"
#include "xsheetviewerinfo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QUndoStack>
#include <QWidget>

namespace
{
// A page viewer as small as a test needs: one exposure-sheet page at its own size, page and widget units alike,
// handing the mouse to the current tool as the exposure-sheet viewer does.
class PageViewer : public QWidget, public TTool::Viewer
{
public:
  // The sketch is borrowed from the page and has to outlive the viewer.
  explicit PageViewer(Sketch *sketch) : m_sketch(sketch)
  {
    resize(XSheetPage::BackgroundWidth, 1320);
    // Qt reports button-free moves of a real pointer only with tracking on; the events the tests
    // send arrive either way.
    setMouseTracking(true);
  }

  void invalidate() override { update(); }
  void invalidateRegion(const QRegion &region) override { update(region); }
  void invalidateRect(const QRect &rect) override
  {
    // Only this call leaves a record, so a test can tell that repaints were asked for by
    // rectangle.
    invalidated << rect;
    update(rect);
  }
  int pickObject(const QPoint &point) override
  {
    // Searches from the last object down because paintEvent draws in index order, so the topmost
    // of two overlapping objects is found. The result is -1 when nothing is hit.
    for (int i = m_sketch->getObjectCount() - 1; i >= 0; --i)
      if (m_sketch->getObject(i)->outline().containsPoint(QPointF(point), Qt::OddEvenFill))
        return i;
    return -1;
  }
  int getHeight() const override { return height(); }
  double getZoomFactor() const override { return 1.0; }
  QPointF winToWorld(const QPoint &point) const override { return QPointF(point); }
  Sketch *getSketch() const override { return m_sketch; }
  void setToolCursor(const QCursor &cursor) override { setCursor(cursor); }
  QPoint mapToGlobal(const QPoint &point) const override { return QWidget::mapToGlobal(point); }
  QTransform getViewMatrix() const override { return QTransform(); }
  bool areVectorObjectsVisible() const override { return true; }

  QList<QRect> invalidated;

protected:
  void mousePressEvent(QMouseEvent *event) override { tool()->pressAt(event->position(), toolEvent(event)); }
  void mouseMoveEvent(QMouseEvent *event) override
  {
    // The buttons held, not the button that changed, separate a drag from a hover: mouse() names
    // the left button as the changed one even for moves.
    if (event->buttons() & Qt::LeftButton)
      tool()->dragTo(event->position(), toolEvent(event));
    else
      tool()->hoverAt(event->position(), toolEvent(event));
  }
  void mouseReleaseEvent(QMouseEvent *event) override { tool()->releaseAt(event->position(), toolEvent(event)); }
  void paintEvent(QPaintEvent *) override
  {
    QPainter painter(this);
    for (int i = 0; i < m_sketch->getObjectCount(); ++i)
      m_sketch->getObject(i)->paint(&painter, false);
    // A paint can come while no tool is current, and tool() uses the current tool without checking
    // it.
    if (TApp::instance()->getToolHandle()->getCurrentTool())
      tool()->drawOverlay(&painter);
  }

private:
  TTool *tool()
  {
    TTool *current = TApp::instance()->getToolHandle()->getCurrentTool();
    // Set again on each use, because every test row has its own viewer while the tools live on
    // between rows.
    current->setViewer(this);
    return current;
  }
  ToolMouseEvent toolEvent(const QMouseEvent *event) const
  {
    ToolMouseEvent out;
    makeToolMouseEvent(out, event, height(), false, 0.0);
    return out;
  }

  Sketch *m_sketch;
};

// Used both to set up XSheetViewerInfo and to work out expected frames, where the frame is the top
// edge divided by this: top 26 is frame 2, top 104 is frame 8.
const int rowHeight = 13;
}

// The thumbnail tool on an exposure-sheet page of a scene of two panels (the second from frame 4), with rows of
// 13 units, driven with the mouse as a user places, moves and resizes thumbnails. The camera is 640 x 480, so a
// thumbnail is 4/3 as wide as it is high.
class TestThumbnailTool : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void createsOnlyWhereAllowed_data();
  void createsOnlyWhereAllowed();
  void shortBoxIsDrawnRed();
  void moveByRows_data();
  void moveByRows();
  void scaleHandles_data();
  void scaleHandles();
  void snapToRowGrid_data();
  void snapToRowGrid();
  void activationDeselects();

private:
  ThumbnailTool *tool() const
  {
    return static_cast<ThumbnailTool *>(TApp::instance()->getToolHandle()->getTool("Thumbnail"));
  }
  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  // The buttons argument is the state after the event: left for a press or a drag, none for a
  // hover or a release. sendEvent delivers before it returns, so the event can live on the stack
  // and its effect can be checked on the next line.
  void mouse(QEvent::Type type, const QPointF &position, Qt::MouseButtons buttons)
  {
    QMouseEvent event(type, position, m_viewer->mapToGlobal(position.toPoint()), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(m_viewer.get(), &event);
  }
  // A press, moves to the middle (unless one move is asked for) and to the end, and the release.
  void drag(const QPointF &from, const QPointF &to, bool oneMove = false)
  {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    if (!oneMove)
      mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  // A thumbnail made with the tool from (24, 26) to (145, 117): frame 2, 92 units high.
  XSheetThumb *createThumb();
  // Gives null when the object is not a thumbnail, so check the result before using it.
  XSheetThumb *thumbAt(int index) const { return dynamic_cast<XSheetThumb *>(m_page->getSketch()->getObject(index)); }

  QUndoStack m_stack;
  // Handed to the scene in init and not deleted here; use it only between init and cleanup.
  XSheetPage *m_page = nullptr;
  std::unique_ptr<PageViewer> m_viewer;
};

void TestThumbnailTool::initTestCase()
{
  // The tool factory is set before the first TApp::instance() call in this class; keep that order.
  TApp::setToolFactory(installTools);
  TApp::instance()->setUndoStack(&m_stack);
  XSheetViewerInfo::attach(XSheetPage::FramesPerPage);
  XSheetViewerInfo::setRowHeight(rowHeight);
}

void TestThumbnailTool::init()
{
  TApp *app = TApp::instance();
  auto *board = new StoryBoard;
  board->setCameraSize(QSize(640, 480));
  app->getStoryBoardHandle()->setStoryBoard(board);
  auto *scene = new Halvern::Scene(false);
  board->addScene(scene);
  // The first panel takes frames 0 to 3, so a thumbnail moved from frame 2 to frame 4 crosses into
  // the second panel.
  scene->getPanel(0)->setDuration(4);
  new Halvern::Panel(scene, true);
  board->rebuildPanelIndex();
  board->renumberScenes();
  m_page = new XSheetPage(scene);
  m_page->setPageNumber(1);
  m_page->addBackground();
  scene->addXSheetPage(m_page);
  app->getXSheetPageHandle()->setPage(m_page);
  m_viewer = std::make_unique<PageViewer>(m_page->getSketch());
  m_viewer->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get(), 30000));
  app->getToolHandle()->setTool(QStringLiteral("Thumbnail"));
  // Drops anything the setup recorded, so each test starts with an empty stack.
  m_stack.clear();
}

void TestThumbnailTool::cleanup()
{
  // Leaving the tool makes it drop its selection and current thumbnail while the page they refer
  // to is still in place. The viewer goes next, before the page and the board are withdrawn.
  TApp::instance()->getToolHandle()->setTool(QStringLiteral("Pencil"));
  m_viewer.reset();
  m_stack.clear();
  TApp::instance()->getXSheetPageHandle()->setPage(nullptr);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

XSheetThumb *TestThumbnailTool::createThumb()
{
  // A new object is added at the end, so the count before the drag becomes its index.
  const int before = m_page->getSketch()->getObjectCount();
  // The press point is kept as it is: 24 is 11 past a multiple of 13, too far to snap, and 26 lies
  // on a row line.
  drag(QPointF(24, 26), QPointF(64, 117));
  XSheetThumb *thumb = thumbAt(before);
  // Clearing deletes the create command without undoing it, so the thumbnail stays and the next
  // command is the only one on the stack.
  if (thumb)
    m_stack.clear();
  return thumb;
}

// A null rect marks a drag that must create nothing.
void TestThumbnailTool::createsOnlyWhereAllowed_data()
{
  QTest::addColumn<QPointF>("from");
  QTest::addColumn<QPointF>("to");
  QTest::addColumn<QRect>("rect");
  // The width follows the height: from (24, 26) down 91 units the box reaches x 24 + int(91 * 4 / 3).
  QTest::newRow("down and right") << QPointF(24, 26) << QPointF(64, 117) << QRect(QPoint(24, 26), QPoint(145, 117));
  // 29 is 3 past the line at 26 and snaps back to it, while 50 is 11 past 39 and stays. The 94
  // units of height then give int(94 * 4 / 3) = 125 units of width, so the right edge is 175.
  QTest::newRow("press below a row line starts on it")
      << QPointF(50, 29) << QPointF(90, 120) << QRect(QPoint(50, 26), QPoint(175, 120));
  // 100 units of height would ask for 133 of width, but only 55 are left up to 365. The height
  // then follows the width: int(55 * 3 / 4) = 41, which puts the bottom at 145.
  QTest::newRow("clipped at the page's right edge")
      << QPointF(310, 104) << QPointF(330, 204) << QRect(QPoint(310, 104), QPoint(365, 145));
  QTest::newRow("upwards") << QPointF(100, 300) << QPointF(150, 250) << QRect();
  // The press snaps to (91, 104) and the box becomes 24 by 18, a diagonal of exactly 30, which is
  // still too small.
  QTest::newRow("diagonal of 30") << QPointF(100, 104) << QPointF(124, 122) << QRect();
  QTest::newRow("outside the page") << QPointF(50, 1310) << QPointF(90, 1400) << QRect();
  QTest::newRow("click") << QPointF(100, 104) << QPointF(100, 104) << QRect();
}

void TestThumbnailTool::createsOnlyWhereAllowed()
{
  QFETCH(QPointF, from);
  QFETCH(QPointF, to);
  QFETCH(QRect, rect);
  Sketch *sketch = m_page->getSketch();
  if (rect.isNull()) {
    // A rejected drag must leave no command and an unchanged board, and must also take the rubber
    // band away.
    VERIFY_NO_CHANGE(m_stack, *storyBoard(), [&] { drag(from, to); });
    QVERIFY(!tool()->isRubberBandShown());
    return;
  }
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Thumbnail"), [&] { drag(from, to); },
      [&] {
        // The page background does not count as an object of the sketch, so the first thumbnail
        // has index 0.
        QCOMPARE(sketch->getObjectCount(), 1);
        XSheetThumb *thumb = thumbAt(0);
        QVERIFY(thumb);
        QCOMPARE(thumb->getRect(), rect);
        QCOMPARE(thumb->getFrame(), rect.top() / rowHeight);
      });
  // The new thumbnail is the selected one, shown by the page's own sketch.
  QCOMPARE(tool()->getCurrentThumb(), thumbAt(0));
  QCOMPARE(tool()->selection().getFirstIndex(), 0);
  // The cast gives both sides of the comparison the same pointer type.
  QCOMPARE(TApp::instance()->getSelectionHandle()->getSelection(), static_cast<Selection *>(&tool()->selection()));
  // A press on it selects and moves it instead of starting a new box.
  VERIFY_NO_CHANGE(m_stack, *storyBoard(), [&] { drag(QPointF(rect.center()), QPointF(rect.center())); });
  QCOMPARE(sketch->getObjectCount(), 1);
}

void TestThumbnailTool::shortBoxIsDrawnRed()
{
  mouse(QEvent::MouseButtonPress, QPointF(100, 104), Qt::LeftButton);
  // 11 units down from 104 give int(11 * 4 / 3) = 14 units of width, so the box ends at x 105
  // although the pointer is at 115.
  mouse(QEvent::MouseMove, QPointF(115, 115), Qt::LeftButton);
  QVERIFY(tool()->isRubberBandShown());
  QImage picture(m_viewer->size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  m_viewer->render(&picture);
  // The press snaps to (91, 104); the box to (105, 115) is framed in red while it is too small to become a
  // thumbnail.
  QCOMPARE(tool()->getPressPoint(), QPoint(91, 104));
  QCOMPARE(tool()->getCurrentPoint(), QPoint(105, 115));
  // This pixel is on the top edge, between the corners at x 91 and 105.
  QCOMPARE(picture.pixelColor(98, 104), QColor(Qt::red));
  // 56 units down make the box int(56 * 4 / 3) = 74 wide, up to x 165. Its top edge now passes x
  // 120, and it is framed in blue because a release here creates a thumbnail.
  mouse(QEvent::MouseMove, QPointF(150, 160), Qt::LeftButton);
  m_viewer->render(&picture);
  QCOMPARE(picture.pixelColor(120, 104), QColor(Qt::blue));
  QVERIFY(!m_viewer->invalidated.isEmpty());
  mouse(QEvent::MouseButtonRelease, QPointF(150, 160), Qt::NoButton);
  QVERIFY(!tool()->isRubberBandShown());
  QCOMPARE(m_page->getSketch()->getObjectCount(), 1);
}

// The horizontal offset of the drag goes straight to the left edge, the vertical one counts in
// rows. From (80, 60) to (96, 86) is 16 right and 26 down, so left 24 becomes 40 and frame 2
// becomes 4.
void TestThumbnailTool::moveByRows_data()
{
  QTest::addColumn<QPointF>("to");
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("frame");
  // Pressed at (80, 60) inside the thumbnail from (24, 26), frame 2.
  QTest::newRow("two rows down, right") << QPointF(96, 86) << 40 << 4;
  QTest::newRow("sideways within the row") << QPointF(60, 60) << 4 << 2;
  QTest::newRow("one row up") << QPointF(80, 47) << 24 << 1;
}

void TestThumbnailTool::moveByRows()
{
  QFETCH(QPointF, to);
  QFETCH(int, left);
  QFETCH(int, frame);
  XSheetThumb *thumb = createThumb();
  QVERIFY(thumb);
  QCOMPARE(thumb->getFrame(), 2);
  const int height = thumb->getHeight();
  // With no button held this reaches the tool as a hover, which must already show the cursor of
  // the action that a press here starts.
  mouse(QEvent::MouseMove, QPointF(80, 60), Qt::NoButton);
  QCOMPARE(tool()->cursorId(), int(ToolCursorId::Move));
  // The undo after this relies on the move still being applied when the macro ends, and the
  // thumbnail pointer is used throughout, so undo and redo have to keep the same object.
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Move Thumbnail"), [&] { drag(QPointF(80, 60), to); },
      [&] {
        QCOMPARE(thumb->getRect().left(), left);
        QCOMPARE(thumb->getFrame(), frame);
        QCOMPARE(thumb->getRect().top(), frame * rowHeight);
        QCOMPARE(thumb->getHeight(), height);
        QVERIFY(!thumb->dragging);
      });
  // Undo gives back the row and place, and renders the picture of that row again.
  m_stack.undo();
  QCOMPARE(thumb->getFrame(), 2);
  QCOMPARE(thumb->getRect().left(), 24);
  QVERIFY(!thumb->getImage().isNull());
}

// A negative left edge marks a resize that must be refused: with the right edge fixed at 145, a
// width of 157 would start at 145 - 157 + 1 = -11.
void TestThumbnailTool::scaleHandles_data()
{
  QTest::addColumn<QPointF>("press");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("right");
  // The thumbnail runs from (24, 26) to (145, 117): 92 high. 26 more make it 118 high and int(118 * 4 / 3) = 157
  // wide.
  QTest::newRow("bottom-left: no room left of the right edge")
      << QPointF(26, 114) << int(ToolCursorId::Scale) << -11 << 145;
  // QRect's right edge is the last unit inside, so a width of 157 from 24 ends at 24 + 157 - 1 =
  // 180.
  QTest::newRow("bottom-right keeps the left edge") << QPointF(140, 114) << int(ToolCursorId::RotateScale) << 24 << 180;
  // The width grows by 35, from 122 to 157; 17 of these go to the left and 18 to the right.
  QTest::newRow("bottom centre keeps the middle") << QPointF(85, 114) << int(ToolCursorId::ScaleVertical) << 7 << 163;
}

void TestThumbnailTool::scaleHandles()
{
  QFETCH(QPointF, press);
  QFETCH(int, cursor);
  QFETCH(int, left);
  QFETCH(int, right);
  XSheetThumb *thumb = createThumb();
  QVERIFY(thumb);
  QCOMPARE(thumb->getRect(), QRect(QPoint(24, 26), QPoint(145, 117)));
  mouse(QEvent::MouseMove, press, Qt::NoButton);
  QCOMPARE(tool()->cursorId(), cursor);
  // The refused drag must use a single move. A middle move of 13 units would ask for 105 by 140,
  // which starts at x 6 and still fits, so the thumbnail could change before the last move is
  // refused.
  if (left < 0) {
    // Wider than the room left of the right edge: the resize is refused and nothing is recorded.
    VERIFY_NO_CHANGE(m_stack, *storyBoard(), [&] { drag(press, press + QPointF(0, 26), true); });
    return;
  }
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Scale Thumbnail"), [&] { drag(press, press + QPointF(0, 26)); },
      [&] {
        QCOMPARE(thumb->getHeight(), 118);
        QCOMPARE(thumb->getRect().left(), left);
        QCOMPARE(thumb->getRect().right(), right);
        QCOMPARE(thumb->getFrame(), 2);
      });
  m_stack.undo();
  QCOMPARE(thumb->getHeight(), 92);
  QCOMPARE(thumb->getFrame(), 2);
}

// Each axis snaps by itself: a remainder of up to 10 on the 13-unit grid is taken off, one of 11
// leaves the value alone. Negative values move towards zero, so -3 becomes 0 and -14 becomes -13.
void TestThumbnailTool::snapToRowGrid_data()
{
  QTest::addColumn<QPoint>("point");
  QTest::addColumn<QPoint>("snapped");
  QTest::newRow("on a line") << QPoint(26, 39) << QPoint(26, 39);
  QTest::newRow("10 below") << QPoint(36, 49) << QPoint(26, 39);
  QTest::newRow("11 below stays") << QPoint(11, 50) << QPoint(11, 50);
  QTest::newRow("negative") << QPoint(-3, -14) << QPoint(0, -13);
}

void TestThumbnailTool::snapToRowGrid()
{
  QFETCH(QPoint, point);
  QFETCH(QPoint, snapped);
  QCOMPARE(ThumbnailTool::snapToRowGrid(point), snapped);
}

// Leaving the tool clears both the selection and the current thumbnail, and coming back must not
// restore them.
void TestThumbnailTool::activationDeselects()
{
  XSheetThumb *thumb = createThumb();
  QVERIFY(thumb);
  QCOMPARE(tool()->getCurrentThumb(), thumb);
  TApp::instance()->getToolHandle()->setTool(QStringLiteral("Pencil"));
  QVERIFY(tool()->selection().isEmpty());
  QVERIFY(!tool()->getCurrentThumb());
  TApp::instance()->getToolHandle()->setTool(QStringLiteral("Thumbnail"));
  QVERIFY(tool()->selection().isEmpty());
  QCOMPARE(tool()->cursorId(), int(ToolCursorId::Select));
}

QTEST_MAIN(TestThumbnailTool)
#include "tst_thumbnailtool.moc"
