/*
 * Exercises the resizing and moving of layout frames by two routes: by calling ScaleItemTool
 * directly with a press, drags and a release, and by sending mouse events to the viewport of a
 * PageViewer. Both routes end in the undo stack that init installs in the application object, so
 * the tests compare the frame's rectangle or centre and then the number of undo steps. Direct tool
 * calls carry no keyboard state, so held keys reach the tool through a hook that reads a variable
 * of this file.
 */
#include "layoutitem.h"
#include "layoutitemdragtool.h"
#include "pageviewer.h"
#include "printlayout.h"
#include "tapp.h"
#include "windowprogram.h"

#include <QTest>
#include <QUndoStack>

#include <memory>

namespace
{
// Shared by the tests and the hook below. init clears it, so that a row with Alt or Shift does not
// leak its keys into the next one.
Qt::KeyboardModifiers heldModifiers;

Qt::KeyboardModifiers modifiers()
{
  return heldModifiers;
}

// Picture slots follow an aspect ratio of 1.33333 without a storyboard, close to 4:3.
bool sameRect(const QRectF &a, const QRectF &b)
{
  // The tolerance absorbs the rounded aspect ratio: a picture slot of width 200 is 200 / 1.33333 =
  // 150.000375 high, which an exact comparison with 150 would reject.
  return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3 && std::abs(a.width() - b.width()) < 1e-3 &&
         std::abs(a.height() - b.height()) < 1e-3;
}

// A text frame of 100 x 50 centred on (200, 100) in the layout.
LayoutItem *addTextFrame(PrintLayout *layout)
{
  auto *item = new TextItem;
  item->center = QPointF(200, 100);
  layout->addItem(item);
  return item;
}

// Where a handle sits on a frame's rectangle in whole units, as the resize tool takes it at the press.
QPoint handlePoint(const QRectF &rectF, int handle)
{
  const QRect rect = rectF.toRect();
  // QRect::right() is left + width - 1, which would be 249 for a frame from 150 to 250. Adding the
  // width gives the true edge, 250.
  const int right = rect.left() + rect.width();
  const int bottom = rect.top() + rect.height();
  switch (handle) {
  case BottomLeftHandle:
    return QPoint(rect.left(), bottom);
  case TopLeftHandle:
    return rect.topLeft();
  case TopRightHandle:
    return QPoint(right, rect.top());
  case BottomRightHandle:
    return QPoint(right, bottom);
  case LeftSideHandle:
    return QPoint(rect.left(), (rect.top() + bottom) / 2);
  case TopSideHandle:
    return QPoint((rect.left() + right) / 2, rect.top());
  case RightSideHandle:
    return QPoint(right, (rect.top() + bottom) / 2);
  // Stands for the bottom side, handle 8 in the table below; a number that is no handle would land
  // here too.
  default:
    return QPoint((rect.left() + right) / 2, bottom);
  }
}
}

// The drag tools of the page viewer: the resize by each handle with and without Alt and Shift, the move of the
// selected frames, and one undo step for each drag, also as the viewer's mouse handling drives them.
class TestDragTools : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void resize_data();
  void resize();
  void resizeIsOneUndoStep();
  void pressAndReleaseOnAHandleRecordsNothing();
  void movingThreeFramesIsOneUndoStep();
  void viewerDragResizesByTheHandle();

private:
  // Owned here, while the application object is given only the raw pointer, so it must be detached
  // before the stack is destroyed.
  std::unique_ptr<QUndoStack> m_stack;
};

void TestDragTools::initTestCase()
{
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("DragToolsTest"));
  ScaleItemTool::setModifiersHook(modifiers);
}

// QtTest calls this before each data row as well as before each plain test, so the undo counts
// compared below start from zero.
void TestDragTools::init()
{
  heldModifiers = Qt::NoModifier;
  m_stack = std::make_unique<QUndoStack>();
  TApp::instance()->setUndoStack(m_stack.get());
}

void TestDragTools::cleanup()
{
  // Detach first: the other order would leave the application object pointing at a destroyed stack
  // for a moment.
  TApp::instance()->setUndoStack(nullptr);
  m_stack.reset();
}

void TestDragTools::resize_data()
{
  QTest::addColumn<bool>("sketch");
  QTest::addColumn<int>("handle");
  QTest::addColumn<QPoint>("motion");
  // The keys travel as a plain int, so that a single key and the combination alt | shift fit one
  // column; resize() turns them back into flags.
  QTest::addColumn<int>("held");
  QTest::addColumn<QRectF>("expected");

  // A text frame of 100 x 50 centred on (200, 100), from (150, 75) to (250, 125).
  const int none = Qt::NoModifier;
  const int alt = Qt::AltModifier;
  const int shift = Qt::ShiftModifier;
  // Without keys the opposite corner stays put. Here (150, 75) is fixed and the size becomes 100 +
  // 20 by 50 + 10.
  QTest::newRow("bottom-right") << false << 4 << QPoint(20, 10) << none << QRectF(150, 75, 120, 60);
  // The top-left corner moves to (170, 85) while (250, 125) stays, so moving inwards shrinks the
  // frame to 80 x 40.
  QTest::newRow("top-left") << false << 2 << QPoint(20, 10) << none << QRectF(170, 85, 80, 40);
  QTest::newRow("bottom-left") << false << 1 << QPoint(20, 10) << none << QRectF(170, 75, 80, 60);
  QTest::newRow("top-right") << false << 3 << QPoint(20, 10) << none << QRectF(150, 85, 120, 40);
  // Alt keeps the centre (200, 100). On a corner the motion is the whole change of size, half on
  // each side: 20 wider puts the left edge at 140, 10 higher puts the top at 70.
  QTest::newRow("bottom-right alt") << false << 4 << QPoint(20, 10) << alt << QRectF(140, 70, 120, 60);
  QTest::newRow("top-left alt") << false << 2 << QPoint(20, 10) << alt << QRectF(160, 80, 80, 40);
  // Shift applies the larger component of the motion to both axes. (10, 3) adds 10 to the width
  // and 10 to the height, so the proportions of the frame are not kept.
  QTest::newRow("bottom-right shift") << false << 4 << QPoint(10, 3) << shift << QRectF(150, 75, 110, 60);
  QTest::newRow("top-left shift") << false << 2 << QPoint(10, 3) << shift << QRectF(160, 85, 90, 40);
  // With both keys the 10 counts on each side, not halved as with Alt alone: 100 + 2 * 10 by 50 +
  // 2 * 10.
  QTest::newRow("bottom-right alt shift") << false << 4 << QPoint(10, 3) << (alt | shift)
                                          << QRectF(140, 65, 120, 70);
  // A corner drag that would bring the width to 0 is dropped as a whole, and the frame keeps its
  // rectangle.
  QTest::newRow("corner to nothing") << false << 4 << QPoint(-100, 0) << none << QRectF(150, 75, 100, 50);
  // A side handle uses only the motion across its side, so the 40 downwards has no effect.
  QTest::newRow("left") << false << 5 << QPoint(15, 40) << none << QRectF(165, 75, 85, 50);
  QTest::newRow("right") << false << 7 << QPoint(15, 40) << none << QRectF(150, 75, 115, 50);
  QTest::newRow("top") << false << 6 << QPoint(40, 10) << none << QRectF(150, 85, 100, 40);
  QTest::newRow("bottom") << false << 8 << QPoint(40, 10) << none << QRectF(150, 75, 100, 60);
  // On a side handle Alt moves both sides by the full motion, unlike on a corner: 15 on each side
  // makes 130.
  QTest::newRow("right alt") << false << 7 << QPoint(15, 0) << alt << QRectF(135, 75, 130, 50);
  QTest::newRow("left alt") << false << 5 << QPoint(15, 0) << alt << QRectF(165, 75, 70, 50);
  QTest::newRow("top alt") << false << 6 << QPoint(0, 10) << alt << QRectF(150, 85, 100, 30);
  QTest::newRow("bottom alt") << false << 8 << QPoint(0, 10) << alt << QRectF(150, 65, 100, 70);
  // Shift alone changes nothing for a side handle; the next two rows show that it needs Alt to
  // carry the change over to the other axis.
  QTest::newRow("right shift") << false << 7 << QPoint(15, 0) << shift << QRectF(150, 75, 115, 50);
  QTest::newRow("bottom alt shift") << false << 8 << QPoint(0, 10) << (alt | shift) << QRectF(140, 65, 120, 70);
  QTest::newRow("top alt shift") << false << 6 << QPoint(0, 10) << (alt | shift) << QRectF(160, 85, 80, 30);
  // Going past the opposite side would give a width of -50, so the frame stays as it was.
  QTest::newRow("left past the right edge") << false << 5 << QPoint(150, 0) << none << QRectF(150, 75, 100, 50);
  // Exactly 0 is accepted on a side handle, in contrast to the corner row above, and counts as a
  // change with its own undo step.
  QTest::newRow("left onto the right edge") << false << 5 << QPoint(100, 0) << none << QRectF(250, 75, 0, 50);
  // A picture slot of width 200 without a storyboard is 4:3: from (100, 25) to (300, 175).
  QTest::newRow("sketch top-right") << true << 3 << QPoint(30, 17) << none << QRectF(100, 2.5, 230, 172.5);
  // The height of a picture slot follows its width: 200 + 30 = 230 wide gives 172.5 high, whatever
  // the vertical motion says.
  QTest::newRow("sketch bottom-right") << true << 4 << QPoint(30, -50) << none << QRectF(100, 25, 230, 172.5);
  QTest::newRow("sketch bottom-left") << true << 1 << QPoint(-30, 0) << none << QRectF(70, 25, 230, 172.5);
  // Alt halves the 20 as on a text frame: the width becomes 180, the height 135, and the centre
  // stays at (200, 100).
  QTest::newRow("sketch top-left alt") << true << 2 << QPoint(20, 99) << alt << QRectF(110, 32.5, 180, 135);
}

void TestDragTools::resize()
{
  QFETCH(bool, sketch);
  QFETCH(int, handle);
  QFETCH(QPoint, motion);
  QFETCH(int, held);
  QFETCH(QRectF, expected);
  TSmartPointerT<PrintLayout> layout(new PrintLayout);
  LayoutItem *item = sketch ? static_cast<LayoutItem *>(new SketchItem) : new TextItem;
  item->center = QPointF(200, 100);
  layout->addItem(item);
  heldModifiers = Qt::KeyboardModifiers(held);

  ScaleItemTool tool(layout.getPointer(), item, handle);
  const QPoint start = handlePoint(item->boundingRect(), handle);
  // The press is 3 units off the handle, yet the expected sizes contain the full motion. The tool
  // must therefore measure from the handle's own place and not from the press; otherwise a motion
  // of 20 would count as 17.
  tool.pressAt(start + QPoint(3, 3));
  tool.dragTo(start + motion);
  tool.releaseAt(start + motion);
  QVERIFY2(sameRect(item->boundingRect(), expected),
           qPrintable(QStringLiteral("%1 %2 %3 %4")
                          .arg(item->boundingRect().x())
                          .arg(item->boundingRect().y())
                          .arg(item->boundingRect().width())
                          .arg(item->boundingRect().height())));
  // Rows that expect the starting rectangle must leave the stack empty, so the expected count is
  // derived from the rectangle instead of being a column.
  const bool changed = !sameRect(expected, sketch ? QRectF(100, 25, 200, 150) : QRectF(150, 75, 100, 50));
  QCOMPARE(m_stack->count(), changed ? 1 : 0);
}

void TestDragTools::resizeIsOneUndoStep()
{
  TSmartPointerT<PrintLayout> layout(new PrintLayout);
  LayoutItem *item = addTextFrame(layout.getPointer());
  ScaleItemTool tool(layout.getPointer(), item, BottomRightHandle);
  tool.pressAt(QPoint(250, 125));
  // The drags run from (254, 127) to (270, 135) and must fold into one step that undoes to the
  // size before the press.
  for (int step = 1; step <= 5; ++step)
    tool.dragTo(QPoint(250 + 4 * step, 125 + 2 * step));
  tool.releaseAt(QPoint(270, 135));
  QCOMPARE(m_stack->count(), 1);
  QCOMPARE(m_stack->text(0), QStringLiteral("Scale Frame"));
  QVERIFY(layout->isModified());
  m_stack->undo();
  QVERIFY(sameRect(item->boundingRect(), QRectF(150, 75, 100, 50)));
  m_stack->redo();
  QVERIFY(sameRect(item->boundingRect(), QRectF(150, 75, 120, 60)));
}

void TestDragTools::pressAndReleaseOnAHandleRecordsNothing()
{
  TSmartPointerT<PrintLayout> layout(new PrintLayout);
  LayoutItem *item = addTextFrame(layout.getPointer());
  ScaleItemTool tool(layout.getPointer(), item, TopSideHandle);
  tool.pressAt(QPoint(200, 75));
  tool.dragTo(QPoint(200, 75));
  tool.releaseAt(QPoint(200, 75));
  QCOMPARE(m_stack->count(), 0);
  // Also relies on addItem leaving a new layout unmodified, since the frame was added just before.
  QVERIFY(!layout->isModified());
}

void TestDragTools::movingThreeFramesIsOneUndoStep()
{
  PageViewer viewer(nullptr);
  viewer.resize(800, 600);
  viewer.show();
  QVERIFY(QTest::qWaitForWindowExposed(&viewer, 30000));
  PrintLayout *layout = viewer.getLayout();
  // The centres lie 200 apart, so the frames, 100 wide, do not overlap and each click hits exactly
  // one of them.
  QList<QPointF> centers = {QPointF(100, 100), QPointF(300, 100), QPointF(500, 100)};
  for (const QPointF &center : centers) {
    auto *item = new TextItem;
    item->center = center;
    layout->addItem(item);
  }
  QWidget *area = viewer.viewport();
  // Layout positions serve as viewport positions here, which holds while the viewer shows the page
  // unscaled and unshifted. The plain click starts the selection and the clicks with Control
  // extend it.
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, QPoint(300, 100));
  QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, QPoint(500, 100));
  QCOMPARE(viewer.getSelection()->getIndices().size(), size_t(3));
  QCOMPARE(m_stack->count(), 0);

  // A plain press on a frame that is already selected must keep the other two selected, or the
  // drag would move this one alone.
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
  QTest::mouseMove(area, QPoint(320, 130));
  QTest::mouseMove(area, QPoint(340, 160));
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(340, 160));
  QCOMPARE(m_stack->count(), 1);
  QCOMPARE(m_stack->text(0), QStringLiteral("Move Frame"));
  // From (300, 100) to (340, 160) the mouse travels (40, 60) over two moves, and the three centres
  // shift by that sum.
  for (int i = 0; i < 3; ++i)
    QCOMPARE(layout->getItem(i)->center, centers.at(i) + QPointF(40, 60));
  m_stack->undo();
  for (int i = 0; i < 3; ++i)
    QCOMPARE(layout->getItem(i)->center, centers.at(i));
}

void TestDragTools::viewerDragResizesByTheHandle()
{
  PageViewer viewer(nullptr);
  viewer.resize(800, 600);
  viewer.show();
  QVERIFY(QTest::qWaitForWindowExposed(&viewer, 30000));
  auto *item = new TextItem;
  item->center = QPointF(200, 100);
  viewer.getLayout()->addItem(item);
  QWidget *area = viewer.viewport();
  // A press on the corner of an unselected frame with nothing selected selects it and moves it.
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(248, 123));
  QVERIFY(viewer.getSelection()->isSelected(0));
  QCOMPARE(m_stack->count(), 0);
  // Now the same corner resizes it.
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(248, 123));
  // The press was 2 units inside the corner (250, 125), but the corner ends on the release point
  // (270, 135), which gives 120 x 60.
  QTest::mouseMove(area, QPoint(260, 130));
  QTest::mouseMove(area, QPoint(270, 135));
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(270, 135));
  QCOMPARE(m_stack->count(), 1);
  QCOMPARE(m_stack->text(0), QStringLiteral("Scale Frame"));
  QVERIFY2(sameRect(item->boundingRect(), QRectF(150, 75, 120, 60)),
           qPrintable(QString::number(item->boundingRect().width())));
}

// The test class is defined in this source file, so the moc output has to be included here for its
// meta-object to be built.
QTEST_MAIN(TestDragTools)
#include "tst_dragtools.moc"
