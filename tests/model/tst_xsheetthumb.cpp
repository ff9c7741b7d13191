/*
 * Checks the real exposure-sheet thumbnail: its rectangle, the frame tied to that rectangle, its
 * handles and its picture. Frame and top edge are linked by the row height in XSheetViewerInfo,
 * which is static state shared by all thumbnails, so init sets it up and cleanup removes it around
 * each test. The picture tests paint every panel in its own grey, and a single pixel then tells
 * which panel was rendered. The last tests let a page generate its thumbnails from the scene, with
 * and without a usable row height.
 */
#include "layer.h"
#include "modelcheck.h"
#include "camera.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "xsheetpage.h"
#include "xsheetthumb.h"
#include "xsheetviewerinfo.h"

#include <QPainter>
#include <QTest>

#include <limits>
#include <memory>

// Qt Test needs this before the enum can be a data column in handleAt_data or be fetched from one.
Q_DECLARE_METATYPE(XSheetThumbHandle)

namespace
{
// Thumbnails half the page wide and centred, on a 40 x 30 canvas with a 4:3 camera.
class ThumbContext : public TestModelContext
{
public:
  ThumbContext()
  {
    canvasSize = QSize(40, 30);
    cameraSize = QSize(40, 30);
    thumbnailSize = 50;
    thumbnailAlignment = 1;
    currentStoryBoard = &storyBoard;
    // The board gets the same sizes as the context, so canvas and camera agree on 4:3.
    storyBoard.setCanvasSize(canvasSize);
    storyBoard.setCameraSize(cameraSize);
  }

  StoryBoard storyBoard;
};

// A scene whose panels have the given durations, each panel's background painted in its own shade of grey
// (panel i: grey level 20 i), and two exposure-sheet pages.
struct XSheetScene
{
  // Builds the scene from the top down: scene into board, panels into scene, then the index and
  // the pages. The context member comes before the scene pointer, so the board exists when the
  // scene is added.
  explicit XSheetScene(const QList<int> &durations)
  {
    scene = new Halvern::Scene(true);
    context.storyBoard.addScene(scene);
    for (int frames : durations) {
      auto *panel = new Halvern::Panel(scene, true);
      panel->setDuration(frames);
      QImage background(40, 30, QImage::Format_ARGB32_Premultiplied);
      // The new panel already counts in its scene here, so the first one gets level 0 and the
      // third 40.
      const int level = 20 * (scene->getPanelCount() - 1);
      background.fill(QColor(level, level, level));
      panel->getSketch()->getLayer(0)->setRaster(background);
      // The camera object is taken out so that it cannot show over the grey.
      panel->getSketch()->removeObject(panel->getSketch()->getCamera());
    }
    context.storyBoard.rebuildPanelIndex();
    // Two pages cover the scene frames 0 to 99 and 100 to 199, enough for the 210 frames these
    // tests use except the last ten.
    for (int i = 0; i < 2; ++i)
      scene->addXSheetPage(new XSheetPage(scene));
  }

  // Page numbers start at 1, list positions at 0.
  XSheetPage *page(int number) const { return scene->getXSheetPage(number - 1); }

  ThumbContext context;
  Halvern::Scene *scene;
};

int greyOf(const QImage &image)
{
  // Red, green and blue are equal in these backgrounds, so one channel of the centre pixel
  // identifies the panel.
  return qRed(image.pixel(image.width() / 2, image.height() / 2));
}

QRect thumbRect(int left, int top, int width, int height)
{
  // Takes a width and a height, unlike the rectangles built from two inclusive corners elsewhere:
  // (50, 20, 100, 50) ends at (149, 69).
  return QRect(left, top, width, height);
}
}

class TestXSheetThumb : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void newThumb();
  void moveBy_data();
  void moveBy();
  void setPosition_data();
  void setPosition();
  void setRectDerivesFrame();
  void notLaidOutKeepsFrame();
  void resizeToHeight_data();
  void resizeToHeight();
  void handleAt_data();
  void handleAt();
  void pictureOfPanelAtFrame();
  void frameFromDamagedFile();
  void printedForm();
  void generateThumbs_data();
  void generateThumbs();
  void generateThumbsWaitsForLayout();
};

void TestXSheetThumb::init()
{
  // Qt Test calls this before every data row as well, so each row starts with a row height of 10
  // whatever the previous one did.
  XSheetViewerInfo::attach(100);
  XSheetViewerInfo::setRowHeight(10);
}

void TestXSheetThumb::cleanup()
{
  // Runs after a failed test too, so no viewer state carries over into the next one.
  XSheetViewerInfo::detach();
}

void TestXSheetThumb::newThumb()
{
  XSheetPage page(nullptr);
  XSheetThumb thumb(&page);
  QCOMPARE(thumb.getType(), int(XSheetThumbType));
  QCOMPARE(thumb.getFrame(), 0);
  QCOMPARE(thumb.getRect(), QRect(QPoint(30, 0), QPoint(329, 179)));
  QCOMPARE(thumb.getHeight(), 180);
  QCOMPARE(thumb.boundingRect(), QRectF(30, 0, 300, 180));
  // The point lies inside the rectangle and is still refused. Handles and body are found through
  // getHandleAt instead.
  QVERIFY(!thumb.contains(QPoint(100, 100)));

  thumb.setFrame(7);
  std::unique_ptr<VectorObject> object(thumb.clone());
  auto *copy = dynamic_cast<XSheetThumb *>(object.get());
  QVERIFY(copy);
  QCOMPARE(copy->getPage(), &page);
  // The clone keeps only the page. Frame 7 is not taken over, and the rectangle is that of a new
  // thumbnail.
  QCOMPARE(copy->getFrame(), 0);
  QCOMPARE(copy->getRect(), QRect(QPoint(30, 0), QPoint(329, 179)));
  QVERIFY(copy->getImage().isNull());
}

void TestXSheetThumb::moveBy_data()
{
  QTest::addColumn<int>("frame");
  QTest::addColumn<QRect>("rect");
  QTest::addColumn<double>("dx");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("expectedFrame");
  QTest::addColumn<QRect>("expectedRect");

  // Row height 10, page width 365; a 100 x 50 thumbnail.
  QTest::newRow("right and down") << 2 << thumbRect(50, 20, 100, 50) << 10.7 << 3 << 5 << thumbRect(60, 50, 100, 50);
  // Two rows of 10 pixels lift the top from 50 to 30 and the frame from 5 to 3. In the row above,
  // 10.7 loses its fraction and moves the left edge by 10.
  QTest::newRow("up") << 5 << thumbRect(50, 50, 100, 50) << 0.0 << -2 << 3 << thumbRect(50, 30, 100, 50);
  // A sideways step that would leave the page is dropped whole, not shortened, so the left edge
  // stays at 30. The vertical part is judged separately and still applies.
  QTest::newRow("left past 0") << 2 << thumbRect(30, 20, 100, 50) << -40.0 << 2 << 4 << thumbRect(30, 40, 100, 50);
  QTest::newRow("right past the page") << 2 << thumbRect(250, 20, 100, 50) << 20.0 << 1 << 3
                                       << thumbRect(250, 30, 100, 50);
  // From 266 the 100-pixel width ends exactly at 366, one more than the page width, and is still
  // accepted. The step to 270 in the row above is not.
  QTest::newRow("onto the page's edge") << 2 << thumbRect(250, 20, 100, 50) << 16.0 << 0 << 2
                                        << thumbRect(266, 20, 100, 50);
  QTest::newRow("not below frame 100") << 100 << thumbRect(50, 1000, 100, 20) << 0.0 << 1 << 100
                                       << thumbRect(50, 1000, 100, 20);
  // The top at 1003 lies 3 pixels into row 100. Going up 100 rows would leave it at 3, but
  // reaching frame 0 puts it at 0.
  QTest::newRow("up 100 rows snaps to the top")
      << 100 << thumbRect(50, 1003, 100, 20) << 0.0 << -100 << 0 << thumbRect(50, 0, 100, 20);
  QTest::newRow("not above frame 0") << 2 << thumbRect(50, 20, 100, 50) << 0.0 << -3 << 2 << thumbRect(50, 20, 100, 50);
  // Three rows down the bottom would be at 980 + 50 = 1030, beyond 102 rows of 10 pixels. Two rows
  // give exactly 1020, which the next case accepts.
  QTest::newRow("bottom beyond row 102") << 95 << thumbRect(50, 950, 100, 50) << 0.0 << 3 << 95
                                         << thumbRect(50, 950, 100, 50);
  QTest::newRow("bottom just within row 102")
      << 95 << thumbRect(50, 950, 100, 50) << 0.0 << 2 << 97 << thumbRect(50, 970, 100, 50);
}

void TestXSheetThumb::moveBy()
{
  QFETCH(int, frame);
  QFETCH(QRect, rect);
  QFETCH(double, dx);
  QFETCH(int, rows);
  QFETCH(int, expectedFrame);
  QFETCH(QRect, expectedRect);

  XSheetPage page(nullptr);
  XSheetThumb thumb(&page);
  // Each rectangle's top lies in the row of its frame.
  QCOMPARE(thumb.setRect(rect), frame);
  thumb.moveBy(dx, rows);
  QCOMPARE(thumb.getFrame(), expectedFrame);
  QCOMPARE(thumb.getRect(), expectedRect);
}

void TestXSheetThumb::setPosition_data()
{
  QTest::addColumn<double>("x");
  QTest::addColumn<int>("frame");
  QTest::addColumn<QRect>("expectedRect");
  QTest::addColumn<int>("expectedFrame");

  // From frame 4 at (50, 40), 100 x 50.
  QTest::newRow("both") << 120.0 << 9 << thumbRect(120, 90, 100, 50) << 9;
  // From 300 the 100-pixel width would pass the page's 365, so the left edge stays at 50. The
  // frame is checked on its own and still moves the top to 9 * 10 = 90.
  QTest::newRow("x past the page") << 300.0 << 9 << thumbRect(50, 90, 100, 50) << 9;
  QTest::newRow("negative x") << -1.0 << 9 << thumbRect(50, 90, 100, 50) << 9;
  // Here it is the frame that is refused, 100 being the largest, while the new left edge is taken.
  QTest::newRow("frame above 100") << 120.0 << 101 << thumbRect(120, 40, 100, 50) << 4;
  QTest::newRow("negative frame") << 120.0 << -1 << thumbRect(120, 40, 100, 50) << 4;
}

void TestXSheetThumb::setPosition()
{
  QFETCH(double, x);
  QFETCH(int, frame);
  QFETCH(QRect, expectedRect);
  QFETCH(int, expectedFrame);

  XSheetPage page(nullptr);
  XSheetThumb thumb(&page);
  QCOMPARE(thumb.setRect(thumbRect(50, 40, 100, 50)), 4);
  thumb.setPosition(x, frame);
  QCOMPARE(thumb.getRect(), expectedRect);
  QCOMPARE(thumb.getFrame(), expectedFrame);
}

void TestXSheetThumb::setRectDerivesFrame()
{
  XSheetPage page(nullptr);
  XSheetThumb thumb(&page);
  // 45 / 10 gives row 4. The top keeps its 5 extra pixels and is not snapped to the row.
  QCOMPARE(thumb.setRect(thumbRect(0, 45, 80, 60)), 4);
  QCOMPARE(thumb.getFrame(), 4);
  // The same rectangle again changes nothing, even a frame set meanwhile without a viewer.
  XSheetViewerInfo::detach();
  thumb.setFrame(9);
  QCOMPARE(thumb.setRect(thumbRect(0, 45, 80, 60)), 9);
  QCOMPARE(thumb.getRect(), thumbRect(0, 45, 80, 60));
}

void TestXSheetThumb::notLaidOutKeepsFrame()
{
  XSheetPage page(nullptr);
  XSheetThumb thumb(&page);
  thumb.setRect(thumbRect(50, 60, 100, 50));
  QCOMPARE(thumb.getFrame(), 6);

  // The first pass has a viewer with row height 0, the second has no viewer and -1. Both must
  // behave alike.
  for (bool attached : {true, false}) {
    // A viewer that has not laid itself out (row height -1 or 0) gives no frame to derive from.
    XSheetViewerInfo::detach();
    if (attached)
      XSheetViewerInfo::attach(100);
    XSheetViewerInfo::setRowHeight(attached ? 0 : -1);

    // The rectangle is stored as given, but the frame stays 6; at a row height of 10 a top of 75
    // would have meant 7.
    QCOMPARE(thumb.setRect(thumbRect(50, 75, 100, 50)), 6);
    // Without a row height only the sideways part of a move can be carried out.
    thumb.moveBy(5, 3);
    QCOMPARE(thumb.getFrame(), 6);
    QCOMPARE(thumb.getRect(), thumbRect(55, 75, 100, 50));
    // The frame changes while the rectangle stays, since there is no row height to turn 8 into a
    // top edge.
    thumb.setFrame(8);
    QCOMPARE(thumb.getRect(), thumbRect(55, 75, 100, 50));
    thumb.setPosition(50, 6);
    QCOMPARE(thumb.getRect(), thumbRect(50, 75, 100, 50));
    QCOMPARE(thumb.getFrame(), 6);
    // The smallest allowed height is counted in rows, so no resize is accepted without a row
    // height.
    QVERIFY(!thumb.resizeToHeight(40, ThumbBottomRightHandle));
    QCOMPARE(thumb.getRect(), thumbRect(50, 75, 100, 50));
    // Puts the rectangle back for the second pass; the frame is still 6.
    thumb.setRect(thumbRect(50, 60, 100, 50));
  }
}

void TestXSheetThumb::resizeToHeight_data()
{
  QTest::addColumn<int>("anchor");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QRect>("expected");

  // From (100, 0) .. (199, 74), aspect 4:3, row height 10, page width 365.
  const QRect unchanged(QPoint(100, 0), QPoint(199, 74));
  QTest::newRow("bottom-right keeps the left edge")
      << int(ThumbBottomRightHandle) << 60 << true << QRect(QPoint(100, 0), QPoint(179, 59));
  // 60 * 4 / 3 makes the box 80 wide. Keeping the right edge at 199 moves the left one to 120,
  // while the centred case below takes 10 pixels off each side.
  QTest::newRow("bottom-left keeps the right edge")
      << int(ThumbBottomLeftHandle) << 60 << true << QRect(QPoint(120, 0), QPoint(199, 59));
  QTest::newRow("bottom-centre keeps the centre")
      << int(ThumbBottomCenterHandle) << 60 << true << QRect(QPoint(110, 0), QPoint(189, 59));
  // 25 * 4 / 3 is 33.3 and becomes 33 columns, 100 to 132.
  QTest::newRow("odd width") << int(ThumbBottomRightHandle) << 25 << true << QRect(QPoint(100, 0), QPoint(132, 24));
  // Two rows are 20 pixels, so 19 is one too few.
  QTest::newRow("below two rows") << int(ThumbBottomRightHandle) << 19 << false << unchanged;
  QTest::newRow("right edge past the page") << int(ThumbBottomRightHandle) << 200 << false << unchanged;
  // 160 high means about 213 wide, which from the right edge at 199 would start left of 0. A
  // refused height leaves the rectangle as it was.
  QTest::newRow("left edge below 0") << int(ThumbBottomLeftHandle) << 160 << false << unchanged;
  QTest::newRow("centred past the page") << int(ThumbBottomCenterHandle) << 250 << false << unchanged;
  QTest::newRow("body is no anchor") << int(ThumbBodyHandle) << 60 << false << unchanged;
}

void TestXSheetThumb::resizeToHeight()
{
  QFETCH(int, anchor);
  QFETCH(int, height);
  QFETCH(bool, accepted);
  QFETCH(QRect, expected);

  TestModelContext context;
  StoryBoard storyBoard;
  // The 4:3 aspect that resizing keeps is supplied by this camera size, so the board has to be
  // current before the thumbnail is resized.
  storyBoard.setCameraSize(QSize(640, 480));
  context.currentStoryBoard = &storyBoard;
  XSheetPage page(nullptr);
  XSheetThumb thumb(&page);
  thumb.setRect(QRect(QPoint(100, 0), QPoint(199, 74)));
  QCOMPARE(thumb.resizeToHeight(height, XSheetThumbHandle(anchor)), accepted);
  QCOMPARE(thumb.getRect(), expected);
}

void TestXSheetThumb::handleAt_data()
{
  QTest::addColumn<double>("zoom");
  QTest::addColumn<QPointF>("point");
  QTest::addColumn<XSheetThumbHandle>("expected");

  // The thumbnail spans (100, 0) .. (199, 74); squares of 8 / zoom along its bottom edge.
  QTest::newRow("bottom-left") << 1.0 << QPointF(101, 70) << ThumbBottomLeftHandle;
  QTest::newRow("bottom-centre") << 1.0 << QPointF(150, 70) << ThumbBottomCenterHandle;
  QTest::newRow("bottom-right") << 1.0 << QPointF(195, 70) << ThumbBottomRightHandle;
  QTest::newRow("body") << 1.0 << QPointF(150, 30) << ThumbBodyHandle;
  // At zoom 1 the squares take up only the two bottom corners and the middle, so a point on the
  // bottom edge between them belongs to the body.
  QTest::newRow("between the squares") << 1.0 << QPointF(120, 70) << ThumbBodyHandle;
  QTest::newRow("outside") << 1.0 << QPointF(99, 30) << NoThumbHandle;
  QTest::newRow("below") << 1.0 << QPointF(150, 75.6) << NoThumbHandle;
  QTest::newRow("zoom 2, square is 4 wide") << 2.0 << QPointF(101, 72) << ThumbBottomLeftHandle;
  // At zoom 2 the square is 4 high and begins near 71, so 72 hits it and 69 falls on the body. At
  // zoom 1 both would be inside.
  QTest::newRow("zoom 2, above the square") << 2.0 << QPointF(101, 69) << ThumbBodyHandle;
}

void TestXSheetThumb::handleAt()
{
  QFETCH(double, zoom);
  QFETCH(QPointF, point);
  QFETCH(XSheetThumbHandle, expected);

  XSheetPage page(nullptr);
  XSheetThumb thumb(&page);
  thumb.setRect(QRect(QPoint(100, 0), QPoint(199, 74)));
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  // getHandleAt is given no zoom, so the handles must first be drawn at the zoom under test. The
  // image is needed only to carry the painter.
  thumb.drawHandles(&painter, zoom);
  QCOMPARE(thumb.getHandleAt(point), expected);
}

void TestXSheetThumb::pictureOfPanelAtFrame()
{
  // Panels start at frames 0, 40, 110, 115 and 190 of the scene; page 2 covers frames 100 .. 199.
  XSheetScene scene({40, 70, 5, 75, 20});
  XSheetThumb thumb(scene.page(2));
  QCOMPARE(thumb.getScene(), scene.scene);
  thumb.setRect(thumbRect(10, 0, 80, 60));
  // Frames count from the start of the page: 12 on page 2 is scene frame 112, inside the panel at
  // 110 to 114, the third one, with grey 40.
  thumb.setFrame(12);
  thumb.updateImage();
  QCOMPARE(thumb.getImage().size(), QSize(80, 60));
  QCOMPARE(greyOf(thumb.getImage()), 40);

  // Scene frame 195 falls in the fifth panel, grey 80. The picture follows only with the
  // updateImage call below.
  thumb.setFrame(95);
  thumb.updateImage();
  QCOMPARE(greyOf(thumb.getImage()), 80);
  thumb.releaseImage();
  QVERIFY(thumb.getImage().isNull());

  // Without a viewer the picture is not rendered.
  XSheetViewerInfo::detach();
  thumb.updateImage();
  QVERIFY(thumb.getImage().isNull());
  XSheetViewerInfo::attach(100);
  XSheetViewerInfo::setRowHeight(10);
  // Scene frame 109 is the last one of the second panel, so grey 20 also checks the boundary
  // before 110.
  thumb.setFrame(9);
  thumb.updateImage();
  QCOMPARE(greyOf(thumb.getImage()), 20);

  // Painted, the picture fills the rectangle, over the inner half of its black frame.
  QImage sheet(200, 200, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  thumb.paint(&painter, false);
  painter.end();
  // The three pixels are the picture's centre, the frame just outside the left edge and the sheet
  // beyond the frame on the right.
  QCOMPARE(sheet.pixel(thumb.getRect().center()), qRgb(20, 20, 20));
  QCOMPARE(sheet.pixel(thumb.getRect().left() - 1, thumb.getRect().center().y()), qRgb(0, 0, 0));
  QCOMPARE(sheet.pixel(thumb.getRect().right() + 3, thumb.getRect().center().y()), qRgb(255, 255, 255));
}

void TestXSheetThumb::frameFromDamagedFile()
{
  XSheetScene scene({40, 70, 5, 75, 20});
  XSheetThumb thumb(scene.page(2));
  const QRect rect = thumbRect(10, 20, 80, 60);
  thumb.setRect(rect);
  // With such values, adding the page's first frame or multiplying by the row height would leave
  // the int range. The frame is kept as given, but it moves nothing and yields no picture.
  for (int frame : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    thumb.setFrame(frame);
    QCOMPARE(thumb.getFrame(), frame);
    QCOMPARE(thumb.getRect(), rect);
    thumb.moveBy(0, 1);
    QCOMPARE(thumb.getFrame(), frame);
    QCOMPARE(thumb.getRect(), rect);
    thumb.updateImage();
    QVERIFY(thumb.getImage().isNull());
  }
}

void TestXSheetThumb::printedForm()
{
  XSheetScene scene({40, 70, 5, 75, 20});
  XSheetThumb thumb(scene.page(2));
  thumb.setRect(thumbRect(10, 0, 40, 30));
  // At row height 10 this moves the top to 50. Page 2 makes it scene frame 105, which belongs to
  // the second panel, grey 20.
  thumb.setFrame(5);
  QImage sheet(200, 200, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  // Shifted by (5, 10) and then doubled: the rectangle spans (30, 120) .. (110, 180).
  thumb.paintForPrint(&painter, 2.0, 5, 10);
  painter.end();
  QCOMPARE(sheet.pixel(70, 150), qRgb(20, 20, 20));
  // One pixel left of the rectangle lies on the black frame, and 5 pixels out the sheet is
  // untouched.
  QCOMPARE(qRed(sheet.pixel(29, 150)), 0);
  QCOMPARE(sheet.pixel(25, 150), qRgb(255, 255, 255));
  // Printing renders its own picture and leaves none stored in the thumbnail.
  QVERIFY(thumb.getImage().isNull());
}

void TestXSheetThumb::generateThumbs_data()
{
  QTest::addColumn<int>("pageNumber");
  QTest::addColumn<QList<int>>("frames");
  QTest::addColumn<QList<int>>("greys");

  // Thumbnails of 182 x 136 at row height 13 are 10 rows high. Page 2 of a scene whose panels start at 0, 40,
  // 110, 115 and 190: the panel at 115 starts within the thumbnail of the one at 110.
  QTest::newRow("page 1") << 1 << QList<int>{0, 40} << QList<int>{0, 20};
  // Scene frames 110 and 190 become 10 and 90 on the page. The greys 40 and 80 belong to the third
  // and fifth panels.
  QTest::newRow("page 2") << 2 << QList<int>{10, 90} << QList<int>{40, 80};
}

void TestXSheetThumb::generateThumbs()
{
  QFETCH(int, pageNumber);
  QFETCH(QList<int>, frames);
  QFETCH(QList<int>, greys);

  // Replaces the height of 10 set by init, so that the 136-pixel thumbnails cover 10 full rows.
  XSheetViewerInfo::setRowHeight(13);
  XSheetScene scene({40, 70, 5, 75, 20});
  XSheetPage *page = scene.page(pageNumber);
  page->generateThumbs();
  QCOMPARE(page->getThumbCount(), frames.size());
  for (int i = 0; i < frames.size(); ++i) {
    auto *thumb = dynamic_cast<XSheetThumb *>(page->getThumb(i));
    QVERIFY(thumb);
    QCOMPARE(thumb->getFrame(), frames.at(i));
    // The left and right edges come from centring 182 columns on the 365-pixel page. For frame 10
    // the top is 130 and the bottom 265.
    QCOMPARE(thumb->getRect(), QRect(QPoint(91, frames.at(i) * 13), QPoint(272, frames.at(i) * 13 + 135)));
    // The picture keeps the 4:3 shape: 136 * 4 / 3 gives 181 columns, one fewer than the rectangle
    // has.
    QCOMPARE(thumb->getImage().size(), QSize(181, 136));
    QCOMPARE(greyOf(thumb->getImage()), greys.at(i));
  }

  // Generated again after the old thumbnails were removed, the page holds the same set.
  page->removeAllThumbs();
  // The old thumbnails are removed first, and the count then shows that generating leaves nothing
  // behind that would double or block a second run.
  page->generateThumbs();
  QCOMPARE(page->getThumbCount(), frames.size());
}

void TestXSheetThumb::generateThumbsWaitsForLayout()
{
  XSheetScene scene({40, 70, 5, 75, 20});
  // A row height of -1 means the viewer is attached but not laid out, so the page creates nothing.
  // The second half repeats this with no viewer at all.
  XSheetViewerInfo::setRowHeight(-1);
  scene.page(1)->generateThumbs();
  QCOMPARE(scene.page(1)->getThumbCount(), 0);
  XSheetViewerInfo::detach();
  scene.page(1)->generateThumbs();
  QCOMPARE(scene.page(1)->getThumbCount(), 0);
}

// The thumbnails are painted into images with QPainter, so the tests run with a GUI application
// object.
QTEST_MAIN(TestXSheetThumb)
#include "tst_xsheetthumb.moc"
