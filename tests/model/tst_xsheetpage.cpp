/*
 * Checks an exposure-sheet page without real thumbnails or a viewer. Stub objects stand in for
 * what the page holds, so the tests can see how it orders its objects, which ones it removes and
 * which it asks for a picture. The rest covers the page's arithmetic: the rectangle of a thumbnail
 * from size, alignment and aspect, and the choice of panels that get a thumbnail on a page of 100
 * frames.
 */
#include "layer.h"
#include "modelcheck.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "vectorobject.h"
#include "xsheetpage.h"

#include <QTest>

namespace
{
// The smallest vector object of a given type: the page only tells objects apart by type.
class StubObject : public VectorObject
{
public:
  explicit StubObject(int type) : VectorObject(type) {}
  void paint(QPainter *, bool) override {}
  void drawHandles(QPainter *, double) override {}
  QRectF boundingRect() const override { return QRectF(); }
  QPolygonF outline() const override { return QPolygonF(); }
  bool contains(const QPoint &) const override { return false; }
  VectorObject *clone() const override { return new StubObject(type); }
};

// A thumbnail that counts what the page asks of its picture.
class StubThumb : public StubObject, public XSheetThumbPicture
{
public:
  // Being of the thumbnail type and offering the picture interface, it counts the calls that the
  // page passes on.
  StubThumb() : StubObject(XSheetThumbType) {}
  void releaseImage() override { ++released; }
  void updateImage() override { ++updated; }
  int released = 0;
  int updated = 0;
};
}

class TestXSheetPage : public QObject
{
  Q_OBJECT

private slots:
  void newPageHasNoBackground();
  void background();
  void removeAllThumbsKeepsUserObjects();
  void thumbPictures();
  void thumbRect_data();
  void thumbRect();
  void thumbPanels_data();
  void thumbPanels();
};

void TestXSheetPage::newPageHasNoBackground()
{
  XSheetPage page(nullptr);
  QVERIFY(page.getSketch());
  QVERIFY(page.getSketch()->isXSheetSketch());
  // The page is the only holder of its sketch.
  QCOMPARE(page.getSketch()->getRefCount(), 1);
  QCOMPARE(page.getWidth(), 365);
  QCOMPARE(page.getPageNumber(), 0);
  QVERIFY(!page.hasBackground());
  QCOMPARE(page.getThumbCount(), 0);
  // An index past the end gives null.
  QVERIFY(!page.getThumb(0));
}

void TestXSheetPage::background()
{
  XSheetPage page(nullptr);
  page.addBackground();
  QVERIFY(page.hasBackground());
  const Layer *layer = page.getSketch()->getLayer(0);
  QCOMPARE(layer->getName(), QString("XSHBG"));
  QCOMPARE(layer->getImageSize(), QSize(365, 1300));
  // A second call takes the background away again, so the method works as a switch.
  page.addBackground();
  QVERIFY(!page.hasBackground());
}

void TestXSheetPage::removeAllThumbsKeepsUserObjects()
{
  XSheetPage page(nullptr);
  auto *arrow = new StubObject(ArrowType);
  auto *text = new StubObject(TextType);
  page.insertThumb(0, new StubObject(XSheetThumbType));
  page.insertThumb(1, arrow);
  page.insertThumb(2, new StubObject(XSheetThumbType));
  page.insertThumb(3, new StubObject(XSheetThumbType));
  // An index past the end appends: with four objects held, 9 becomes position 4.
  page.insertThumb(9, text);
  QCOMPARE(page.getThumbCount(), 5);
  QCOMPARE(page.getThumb(4), text);

  // Only objects of the thumbnail type go. The others close up in their old order, the arrow from
  // 1 to 0 and the text from 4 to 1.
  page.removeAllThumbs();
  QCOMPARE(page.getThumbCount(), 2);
  QCOMPARE(page.getThumb(0), arrow);
  QCOMPARE(page.getThumb(1), text);

  page.removeThumb(arrow);
  QCOMPARE(page.getThumbCount(), 1);
  QCOMPARE(page.getThumb(0), text);
}

void TestXSheetPage::thumbPictures()
{
  XSheetPage page(nullptr);
  auto *thumb = new StubThumb();
  // An object without a picture comes first, to show that the page passes over it and still
  // reaches the thumbnail.
  page.insertThumb(0, new StubObject(ArrowType));
  page.insertThumb(1, thumb);
  page.releaseThumbImages();
  page.updateThumbImages();
  page.updateThumbImages();
  QCOMPARE(thumb->released, 1);
  QCOMPARE(thumb->updated, 2);
}

void TestXSheetPage::thumbRect_data()
{
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("alignment");
  QTest::addColumn<double>("aspect");
  QTest::addColumn<QRect>("rect");
  // Half of the 365-pixel page is 182, and 182 / (4 / 3) gives 136 rows. Centring leaves (365 -
  // 182) / 2 = 91 on the left, and the corners are inclusive, hence 272 and 135.
  QTest::newRow("50 %, centred, 4:3") << 50 << 1 << 4.0 / 3.0 << QRect(QPoint(91, 0), QPoint(272, 135));
  QTest::newRow("50 %, left, 4:3") << 50 << 0 << 4.0 / 3.0 << QRect(QPoint(0, 0), QPoint(181, 135));
  // Aligned right, the left edge is 365 - 182 = 183. At 16:9 the height is 102, so the last row is
  // 101.
  QTest::newRow("50 %, right, 16:9") << 50 << 2 << 16.0 / 9.0 << QRect(QPoint(183, 0), QPoint(364, 101));
  QTest::newRow("100 %, unknown alignment") << 100 << 7 << 1.0 << QRect(QPoint(0, 0), QPoint(364, 364));
}

void TestXSheetPage::thumbRect()
{
  QFETCH(int, size);
  QFETCH(int, alignment);
  QFETCH(double, aspect);
  QFETCH(QRect, rect);
  XSheetPage page(nullptr);
  QCOMPARE(page.getThumbRect(size, alignment, aspect), rect);
}

void TestXSheetPage::thumbPanels_data()
{
  QTest::addColumn<int>("pageNumber");
  QTest::addColumn<int>("rows");
  QTest::addColumn<QList<int>>("startFrames");

  // Panels start at 0, 40, 110, 115, 190 and 230.
  QTest::newRow("page 2, 10 rows") << 2 << 10 << QList<int>({110, 190});
  // Page n covers the frames from (n - 1) * 100 up to n * 100 - 1, so page 1 stops before the
  // panel at 110.
  QTest::newRow("page 1, 10 rows") << 1 << 10 << QList<int>({0, 40});
  // The panel starting exactly 40 frames later is still left out, so the gap must exceed the row
  // count. In the next row 115 follows 110 by 5, more than 4, and stays.
  QTest::newRow("page 1, 40 rows") << 1 << 40 << QList<int>({0});
  QTest::newRow("page 2, 4 rows") << 2 << 4 << QList<int>({110, 115, 190});
  QTest::newRow("page 3") << 3 << 10 << QList<int>({230});
  QTest::newRow("page 4, past the end") << 4 << 10 << QList<int>();
}

void TestXSheetPage::thumbPanels()
{
  QFETCH(int, pageNumber);
  QFETCH(int, rows);
  QFETCH(QList<int>, startFrames);

  ModelCheck::TestStoryBoard fixture({{40, 70, 5, 75, 40, 10}});
  Halvern::Scene *scene = fixture.storyBoard.getScene(0);
  XSheetPage page(scene);
  page.setPageNumber(pageNumber);
  QList<int> starts;
  // Each entry pairs a panel's index in the scene with its start frame in the scene.
  for (const auto &entry : page.getThumbPanels(rows)) {
    int start = -1;
    // getPanelAtFrame writes the panel's first frame into start. Comparing it with the entry shows
    // that the entry names a start and not a frame in the middle.
    QCOMPARE(scene->getPanelAtFrame(entry.second, start), scene->getPanel(entry.first));
    QCOMPARE(start, entry.second);
    starts << entry.second;
  }
  QCOMPARE(starts, startFrames);
  // A page without a scene has no panels to offer.
  QVERIFY(XSheetPage(nullptr).getThumbPanels(rows).isEmpty());
}

QTEST_GUILESS_MAIN(TestXSheetPage)
#include "tst_xsheetpage.moc"
