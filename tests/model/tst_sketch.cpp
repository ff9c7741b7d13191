/*
 * Checks how a sketch owns its layers and drawn objects: the background layer, timing that must
 * fit the panel, numbering of animated layers, the current layer, the camera's fixed place,
 * copying, and deletion from another thread. One fixture serves the whole class; initTestCase
 * gives it a 64 by 48 canvas, on which later image sizes and camera positions rest. Where a test
 * must inspect something after its removal, a TSmartPointerT keeps a second reference to it.
 */
#include "arrow.h"
#include "camera.h"
#include "layer.h"
#include "modelcheck.h"
#include "panel.h"
#include "sketch.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <limits>

namespace
{
// Stands for the object kinds drawn elsewhere (text boxes, exposure-sheet thumbnails): only the type matters.
class PlainObject : public VectorObject
{
public:
  PlainObject(int type, const QRectF &rect) : VectorObject(type), m_rect(rect) {}
  void paint(QPainter *, bool) override {}
  void drawHandles(QPainter *, double) override {}
  QRectF boundingRect() const override { return m_rect; }
  QPolygonF outline() const override { return QPolygonF(m_rect); }
  bool contains(const QPoint &point) const override { return m_rect.contains(point); }
  VectorObject *clone() const override { return new PlainObject(type, m_rect); }

private:
  QRectF m_rect;
};

Layer *animatedLayer(int startOffset, int endOffset)
{
  auto *layer = new Layer(false);
  // An end placement that differs from the untouched start is what makes the layer count as
  // animated.
  layer->endPlacement = Placement(30, 0, 0, 0, 1, 1, 0);
  layer->StartOffset = startOffset;
  layer->EndOffset = endOffset;
  // Each ease is one more than its offset, so it is nonzero even for offset 0 and a reset shows.
  // The largest offset used, one below the int maximum, still leaves room for the 1.
  layer->EaseIn = startOffset + 1;
  layer->EaseOut = endOffset + 1;
  return layer;
}
}

class TestSketch : public QObject
{
  Q_OBJECT

  ModelCheck::TestStoryBoard m_fixture;

private slots:
  void initTestCase()
  {
    m_fixture.setCanvasSize(QSize(64, 48));
    m_fixture.context.defaultPanelDuration = 6;
  }

  void firstLayerBecomesBackground()
  {
    TSmartPointerT<Sketch> sketch(new Sketch(nullptr));
    auto *first = new Layer(false);
    first->startPlacement = Placement(5, 5, 0, 0, 2, 2, 1);
    sketch->addLayer(first);
    // The layer was built with false, but the first one added is made the background anyway and
    // loses its placement.
    QVERIFY(first->isBackground);
    QVERIFY(first->startPlacement.isIdentity());
    QVERIFY(first->endPlacement.isIdentity());

    auto *second = new Layer(false);
    second->startPlacement = Placement(5, 5, 0, 0, 2, 2, 1);
    second->hidden = true;
    sketch->addLayer(second);
    QVERIFY(!second->isBackground);
    QVERIFY(second->hidden);
    QCOMPARE(second->startPlacement.posX, 5.0);
    QCOMPARE(sketch->getLayerCount(), 2);
    QCOMPARE(sketch->getLayerIndex(second), 1);
    QCOMPARE(first->getRefCount(), 1);
  }

  void insertResetsTimingThatDoesNotFit_data()
  {
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("startOffset");
    QTest::addColumn<int>("endOffset");
    QTest::addColumn<bool>("kept");
    // The offsets take 4 + 3 = 7 frames, one more than the panel has, so the timing is dropped. In
    // the next row the sum equals the duration, which still fits.
    QTest::newRow("6-frame panel") << 6 << 4 << 3 << false;
    QTest::newRow("7-frame panel") << 7 << 4 << 3 << true;
    // Offsets from a damaged file whose sum does not fit an int.
    const int huge = std::numeric_limits<int>::max() - 1;
    QTest::newRow("huge offsets") << 7 << huge << huge << false;
  }
  void insertResetsTimingThatDoesNotFit()
  {
    QFETCH(int, frames);
    QFETCH(int, startOffset);
    QFETCH(int, endOffset);
    QFETCH(bool, kept);
    TSmartPointerT<Halvern::Panel> panel(new Halvern::Panel(nullptr, true));
    // The check runs when the layer or camera is handed to the sketch, so the duration must be set
    // first.
    panel->setDuration(frames);
    Sketch *sketch = panel->getSketch();
    Layer *layer = animatedLayer(startOffset, endOffset);
    sketch->insertLayer(1, layer);
    QCOMPARE(sketch->getLayer(1), layer);
    // Offsets and eases are reset together; an ease is not kept when the offsets were too long.
    QCOMPARE(layer->StartOffset, kept ? startOffset : 0);
    QCOMPARE(layer->EndOffset, kept ? endOffset : 0);
    QCOMPARE(layer->EaseIn, kept ? startOffset + 1 : 0);
    QCOMPARE(layer->EaseOut, kept ? endOffset + 1 : 0);

    auto *camera = new Camera();
    camera->StartOffset = startOffset;
    camera->EndOffset = endOffset;
    camera->EaseIn = 2;
    sketch->setCamera(camera);
    QCOMPARE(camera->StartOffset, kept ? startOffset : 0);
    QCOMPARE(camera->EaseIn, kept ? 2 : 0);
  }

  void exposureSheetSketchSkipsDurationChecks()
  {
    // The constructor without arguments makes an exposure-sheet sketch, which has no panel and so
    // no duration to hold 40 + 30 or 99 against.
    TSmartPointerT<Sketch> sketch(new Sketch());
    QVERIFY(sketch->isXSheetSketch());
    QVERIFY(!sketch->getPanel());
    Layer *layer = animatedLayer(40, 30);
    sketch->insertLayer(0, layer);
    QCOMPARE(layer->StartOffset, 40);
    auto *camera = new Camera();
    camera->EndOffset = 99;
    sketch->setCamera(camera);
    QCOMPARE(camera->EndOffset, 99);

    // The sheet goes on top of the existing layer, at index 1, and is known by its name; the
    // background flag stays off.
    sketch->addXSheetBackground(QSize(365, 500));
    Layer *background = sketch->getLayer(1);
    QCOMPARE(background->name, QStringLiteral("XSHBG"));
    QVERIFY(!background->isBackground);
    QCOMPARE(background->getImage().size(), QSize(365, 500));
    sketch->addXSheetBackgroundFromFile(QStringLiteral("/nonexistent/sheet.png"));
    QCOMPARE(sketch->getLayer(2)->name, QStringLiteral("XSHBG"));
    QCOMPARE(sketch->getLayer(2)->imageState.load(), int(ImageInFile));
  }

  void indicesOutOfRange()
  {
    TSmartPointerT<Sketch> sketch(new Sketch(nullptr));
    sketch->addLayer(new Layer(true));
    sketch->appendObject(new Arrow(QPointF(0, 0), QPointF(10, 0)));
    sketch->removeLayerAt(1);
    sketch->removeLayerAt(-1);
    sketch->removeObjectAt(1);
    // The smart pointer holds the one reference, so a count of 1 after the call shows that the
    // sketch took none. With one layer, index 1 would append; 3 would leave a gap and is refused.
    TSmartPointerT<Layer> refused(new Layer(false));
    sketch->insertLayer(3, refused.getPointer());
    QCOMPARE(refused->getRefCount(), 1);
    QCOMPARE(sketch->getLayerCount(), 1);
    QCOMPARE(sketch->getObjectCount(), 1);
    QVERIFY(!sketch->getLayer(1));
    QVERIFY(!sketch->getObject(-1));
    QVERIFY(sketch->getLayerImage(-1).isNull());
    QVERIFY(sketch->getLayerImageCopy(5).isNull());
    QVERIFY(!sketch->getLayerImage(0).isNull());
  }

  void removingReleasesOnlyTheSketchReference()
  {
    TSmartPointerT<Sketch> sketch(new Sketch(nullptr));
    TSmartPointerT<Layer> layer(new Layer(false));
    sketch->addLayer(new Layer(true));
    sketch->addLayer(layer.getPointer());
    QCOMPARE(layer->getRefCount(), 2);
    sketch->removeLayer(layer.getPointer());
    QCOMPARE(layer->getRefCount(), 1);
    QCOMPARE(sketch->getLayerIndex(layer.getPointer()), -1);

    TSmartPointerT<Arrow> arrow(new Arrow(QPointF(0, 0), QPointF(5, 5)));
    // Unlike insertLayer, insertObject accepts an index past the end: 10 in an empty list lands at
    // 0.
    sketch->insertObject(10, arrow.getPointer());
    QCOMPARE(sketch->getObject(0), arrow.getPointer());
    QCOMPARE(arrow->getRefCount(), 2);
    sketch->removeObject(arrow.getPointer());
    QCOMPARE(arrow->getRefCount(), 1);
    // Removing an object the sketch no longer holds must not release it again, or the test's own
    // reference would be lost.
    sketch->removeObject(arrow.getPointer());
    QCOMPARE(arrow->getRefCount(), 1);
  }

  void animatedLayerNumbering()
  {
    TSmartPointerT<Sketch> sketch(new Sketch(nullptr));
    sketch->addLayer(new Layer(true));
    sketch->addLayer(new Layer(false));
    Layer *second = animatedLayer(0, 0);
    Layer *third = animatedLayer(0, 0);
    sketch->addLayer(second);
    sketch->addLayer(third);
    // Even a moving background does not count.
    sketch->getLayer(0)->endPlacement = Placement(9, 9, 0, 0, 1, 1, 0);
    // The layers are background, still, second and third; the moving ones above the background are
    // numbered 1 and 2 whatever their index, and 0 is not a number in use.
    QCOMPARE(sketch->getAnimatedLayerCount(), 2);
    QCOMPARE(sketch->getAnimatedLayer(1), second);
    QCOMPARE(sketch->getAnimatedLayer(2), third);
    QVERIFY(!sketch->getAnimatedLayer(3));
    QVERIFY(!sketch->getAnimatedLayer(0));
    QCOMPARE(sketch->getAnimatedLayerNumber(second), 1);
    QCOMPARE(sketch->getAnimatedLayerNumber(third), 2);
    QCOMPARE(sketch->getAnimatedLayerNumber(sketch->getLayer(1)), 1);
  }

  void currentLayer()
  {
    TSmartPointerT<Sketch> sketch(new Sketch(nullptr));
    sketch->addLayer(new Layer(true));
    Layer *layer = new Layer(false);
    layer->currentMatrixPos = EndMatrix;
    layer->endPlacement = Placement(3, 4, 0, 0, 1, 1, 0);
    sketch->addLayer(layer);
    QSignalSpy changed(sketch.getPointer(), &Sketch::layerChanged);
    sketch->setCurrentLayerIndex(1);
    sketch->setCurrentLayerIndex(1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(sketch->getCurrentLayer(), layer);
    QCOMPARE(sketch->getCurrentLayerMatrix(), layer->endPlacement.getMatrix());
    QCOMPARE(sketch->getCurrentLayerImage().size(), QSize(64, 48));
    QImage copy = sketch->getCurrentLayerImageCopy();
    copy.fill(Qt::red);
    QCOMPARE(layer->getImage().pixel(0, 0), qRgba(0, 0, 0, 0));

    // Index 2 is one past the last layer. The current-layer calls then have nothing to work on:
    // the getters give null or identity, and the last call passes simply by returning.
    sketch->setCurrentLayerIndex(2);
    QVERIFY(!sketch->getCurrentLayer());
    QVERIFY(sketch->getCurrentLayerImage().isNull());
    QVERIFY(sketch->getCurrentLayerMatrix().isIdentity());
    sketch->expandCurrentLayerToCanvas();
  }

  void clearAllLayersAnnounces()
  {
    TSmartPointerT<Sketch> sketch(new Sketch(nullptr));
    QImage drawn(64, 48, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::blue);
    sketch->addLayer(new Layer(drawn, Placement(), true));
    sketch->addLayer(new Layer(drawn, Placement(), false));
    QSignalSpy modified(sketch.getPointer(), &Sketch::sketchModified);
    sketch->clearAllLayers();
    QCOMPARE(modified.count(), 1);
    // The background is cleared to opaque white, the layer above it to transparent.
    QCOMPARE(sketch->getLayerImage(0).pixel(1, 1), qRgb(255, 255, 255));
    QCOMPARE(sketch->getLayerImage(1).pixel(1, 1), qRgba(0, 0, 0, 0));
    sketch->setLayersImageState(ImageLoaded);
    QCOMPARE(sketch->getLayer(1)->imageState.load(), int(ImageLoaded));
    sketch->notifySketchModified();
    // The count goes from 1 to 2, so setting the image state in between emitted nothing.
    QCOMPARE(modified.count(), 2);
  }

  void cameraStaysFirst()
  {
    TSmartPointerT<Halvern::Panel> panel(new Halvern::Panel(nullptr, true));
    Sketch *sketch = panel->getSketch();
    QCOMPARE(sketch->getLayerCount(), 1);
    QCOMPARE(sketch->getLayer(0)->name, QStringLiteral("BG"));
    QVERIFY(sketch->getLayer(0)->isBackground);
    QCOMPARE(sketch->getObject(0), sketch->getCamera());
    // A new panel's camera starts at the centre of the canvas, half of 64 by 48.
    QCOMPARE(sketch->getCamera()->getStartPos(), QPointF(32, 24));

    sketch->appendObject(new Arrow(QPointF(0, 0), QPointF(10, 0)));
    TSmartPointerT<Camera> old(sketch->getCamera());
    auto *camera = new Camera();
    sketch->setCamera(camera);
    QCOMPARE(sketch->getObjectCount(), 2);
    QCOMPARE(sketch->getObject(0), camera);
    QCOMPARE(sketch->getCamera(), camera);
    QCOMPARE(old->getRefCount(), 1);
    // Setting the camera it already has must neither drop nor add a reference.
    sketch->setCamera(camera);
    QCOMPARE(camera->getRefCount(), 1);
  }

  void hasObjectWithSameRect()
  {
    TSmartPointerT<Sketch> sketch(new Sketch(nullptr));
    sketch->appendObject(new Arrow(QPointF(0, 0), QPointF(100, 0)));
    TSmartPointerT<Arrow> same(new Arrow(QPointF(0, 0), QPointF(100, 0)));
    TSmartPointerT<Arrow> moved(new Arrow(QPointF(10, 0), QPointF(110, 0)));
    QVERIFY(sketch->hasObjectWithSameRect(same.getPointer()));
    QVERIFY(!sketch->hasObjectWithSameRect(moved.getPointer()));
  }

  void cloneCopiesDrawing()
  {
    TSmartPointerT<Halvern::Panel> panel(new Halvern::Panel(nullptr, true));
    Sketch *sketch = panel->getSketch();
    // 5 is more than the 4 frames of the panel the copy goes to, so the copy's timing has to be
    // reset.
    sketch->getCamera()->EndOffset = 5;
    sketch->viewMatrix = QTransform::fromScale(2, 2);
    auto *arrow = new Arrow(QPointF(0, 0), QPointF(40, 0));
    sketch->appendObject(arrow);
    // Thumbnails are left out of a copy: of camera, arrow, thumbnail and text, three arrive, and
    // the text moves from index 3 to 2.
    sketch->appendObject(new PlainObject(XSheetThumbType, QRectF(0, 0, 5, 5)));
    sketch->appendObject(new PlainObject(TextType, QRectF(1, 1, 5, 5)));
    QImage drawn(64, 48, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::green);
    sketch->addLayer(new Layer(drawn, Placement(), false));
    sketch->addLayer(new Layer(false));
    sketch->setCurrentLayerIndex(2);

    TSmartPointerT<Halvern::Panel> other(new Halvern::Panel(nullptr, false));
    other->setDuration(4);
    TSmartPointerT<Sketch> copy(sketch->clone(other.getPointer()));
    QCOMPARE(copy->getPanel(), other.getPointer());
    QCOMPARE(copy->getObjectCount(), 3);
    QCOMPARE(copy->getObject(0), copy->getCamera());
    QVERIFY(copy->getCamera() != sketch->getCamera());
    // The camera's timing is checked against the new panel's duration.
    QCOMPARE(copy->getCamera()->EndOffset, 0);
    QCOMPARE(copy->getObject(1)->getType(), int(ArrowType));
    QVERIFY(copy->getObject(1) != arrow);
    QCOMPARE(copy->getObject(2)->getType(), int(TextType));
    QCOMPARE(copy->viewMatrix, sketch->viewMatrix);
    QCOMPARE(copy->getLayerCount(), 3);
    QVERIFY(copy->getLayer(0)->isBackground);
    QVERIFY(!copy->getLayer(1)->isBackground);
    QCOMPARE(copy->getCurrentLayerIndex(), 0);
    QCOMPARE(copy->getLayerImage(1), drawn);

    // From here the copy's image, arrow and camera are changed, and the source must keep its own
    // values. The cast to Arrow relies on the type check above.
    QImage changed = copy->getLayerImage(1);
    changed.fill(Qt::black);
    copy->getLayer(1)->setRaster(changed);
    static_cast<Arrow *>(copy->getObject(1))->setEnd(QPointF(0, 90));
    copy->getCamera()->setStartPos(QPointF(1, 1));
    QCOMPARE(sketch->getLayerImage(1), drawn);
    QCOMPARE(arrow->getEnd(), QPointF(40, 0));
    QCOMPARE(sketch->getCamera()->getStartPos(), QPointF(32, 24));
  }

  void listUtilities()
  {
    QList<Layer *> list;
    // appendLayerWithRef adds the reference the list needs, as a QList of plain pointers holds
    // none; cloneLayerList hands its copies over with one each. The loop at the end gives them all
    // back.
    appendLayerWithRef(list, new Layer(false));
    appendLayerWithRef(list, new Layer(true));
    QList<Layer *> copies = cloneLayerList(list);
    QCOMPARE(copies.size(), 2);
    QVERIFY(copies.at(0) != list.at(0));
    QCOMPARE(copies.at(1)->getRefCount(), 1);
    QCOMPARE(getItemOrNull(copies, 1), copies.at(1));
    QVERIFY(!getItemOrNull(copies, 2));
    for (Layer *layer : list + copies)
      layer->release();
  }

  void lastReleaseOnWorkerDeletesOnGuiThread()
  {
    auto *sketch = new Sketch(nullptr);
    sketch->addRef();
    QThread *deletedOn = nullptr;
    // A direct connection runs the lambda on the thread that deletes the sketch. A queued one
    // would run on this object's thread and record the GUI thread whatever happened.
    connect(
        sketch, &QObject::destroyed, this, [&deletedOn] { deletedOn = QThread::currentThread(); },
        Qt::DirectConnection);
    QThread *worker = QThread::create([sketch] { sketch->release(); });
    worker->start();
    // wait does not run this thread's event loop, so the deletion passed on to it is still pending
    // at the next check; QTRY_COMPARE then runs the loop until it is done.
    QVERIFY(worker->wait(5000));
    delete worker;
    QVERIFY(!deletedOn);
    QTRY_COMPARE(deletedOn, QThread::currentThread());
  }
};

QTEST_MAIN(TestSketch)
#include "tst_sketch.moc"
