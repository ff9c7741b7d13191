#include "basictools.h"
#include "layer.h"
#include "paintwarnings.h"
#include "panel.h"
#include "panelhandle.h"
#include "scene.h"
#include "settledcanvas.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timagecache.h"
#include "toolhandle.h"
#include "tproperty.h"
#include "trop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QUndoStack>

#include <memory>

// A large drawing shown whole, as the single view shows it: a 4000 x 3000 canvas at 0.23 zoom. Thin lines must
// stay visible along their whole length, and what the canvas shows must follow strokes, hidden layers and moved
// layers as it did at full resolution.
class TestFitZoom : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void thinLineIsVisibleAlongItsLength_data();
  void thinLineIsVisibleAlongItsLength();
  void strokesAtFitZoomShowAsAWholeRedrawWould();
  void hiddenAndMovedLayersShowAtOnce();
  void firstStrokeOnNewLayerReducesOnlyItsArea_data();
  void firstStrokeOnNewLayerReducesOnlyItsArea();

private:
  // The canvas's pixels as the screen shows them once its pictures are reduced.
  QImage shown() const { return SettledCanvas::grab(*m_area).convertToFormat(QImage::Format_RGB32); }
  // The canvas shown again from a fresh start, without anything it kept.
  QImage shownAfresh();
  QPointF toWidget(const QPointF &sketchPoint) const { return m_area->getViewMatrix().map(sketchPoint); }
  void drag(const QList<QPointF> &widgetPath);

  QUndoStack m_undoStack;
  StoryBoard *m_storyBoard = nullptr;
  Sketch *m_sketch = nullptr;
  Layer *m_layer = nullptr;
  std::unique_ptr<SketchArea> m_area;
};

namespace
{
const QSize canvasSize(4000, 3000);

int darkness(const QImage &image, const QPoint &p)
{
  return 255 - qGray(image.pixel(p));
}

// The darkest pixel within radius of a point.
int darkestNear(const QImage &image, const QPointF &centre, int radius)
{
  int darkest = 0;
  for (int y = int(centre.y()) - radius; y <= int(centre.y()) + radius; ++y)
    for (int x = int(centre.x()) - radius; x <= int(centre.x()) + radius; ++x)
      if (image.rect().contains(x, y))
        darkest = std::max(darkest, darkness(image, QPoint(x, y)));
  return darkest;
}
}

void TestFitZoom::initTestCase()
{
  PaintWarnings::failOnThem();
  TApp::setToolFactory(installTools);
  TApp::instance()->setUndoStack(&m_undoStack);
}

void TestFitZoom::init()
{
  TApp *app = TApp::instance();
  app->getPreferences().tabletPressure = false;
  app->storeCurrentColor(0, Qt::black);
  m_storyBoard = new StoryBoard;
  m_storyBoard->setCanvasSize(canvasSize);
  m_storyBoard->setCameraSize(canvasSize);
  app->getStoryBoardHandle()->setStoryBoard(m_storyBoard);
  app->getStoryBoardHandle()->setCameraVerticalFit(true);
  auto *scene = new Halvern::Scene(true);
  m_storyBoard->addScene(scene);
  auto *panel = new Halvern::Panel(scene, true);
  m_storyBoard->rebuildPanelIndex();
  m_sketch = panel->getSketch();
  QCOMPARE(m_sketch->getLayer(0)->getImageSize(), canvasSize);
  m_layer = new Layer(TRop::transparentImage(canvasSize), Placement(), false);
  m_sketch->addLayer(m_layer);
  m_layer->expandToCanvas();
  m_sketch->setCurrentLayerIndex(1);
  app->getPanelHandle()->setPanel(panel);
  m_area = std::make_unique<SketchArea>();
  m_area->resize(920, 690);
  m_area->setSketch(m_sketch);
  m_area->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_area.get(), 30000));
  QCOMPARE(m_area->getViewMatrix().m11(), 0.23);
  m_undoStack.clear();
}

void TestFitZoom::cleanup()
{
  m_area.reset();
  m_undoStack.clear();
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

QImage TestFitZoom::shownAfresh()
{
  m_area->setSketch(nullptr);
  m_area->setSketch(m_sketch);
  return shown();
}

void TestFitZoom::drag(const QList<QPointF> &widgetPath)
{
  const auto send = [this](QEvent::Type type, const QPointF &p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, m_area->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_area.get(), &event);
  };
  send(QEvent::MouseButtonPress, widgetPath.first(), Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i < widgetPath.size(); ++i) {
    send(QEvent::MouseMove, widgetPath.at(i), Qt::NoButton, Qt::LeftButton);
    // Each piece of the stroke is shown before the next, as a user sees it.
    QCoreApplication::processEvents();
    m_area->grab();
  }
  send(QEvent::MouseButtonRelease, widgetPath.last(), Qt::LeftButton, Qt::NoButton);
}

void TestFitZoom::thinLineIsVisibleAlongItsLength_data()
{
  QTest::addColumn<QPointF>("from");
  QTest::addColumn<QPointF>("to");
  QTest::addColumn<bool>("cropped");
  QTest::addColumn<int>("width");
  // Lines at several offsets against the 4.35 canvas pixels a screen pixel covers, on a layer of the canvas's size
  // as drawn and on one cut to its drawing as read from a file.
  const struct
  {
    const char *name;
    QPointF from, to;
  } lines[] = {{"horizontal", QPointF(200, 1501), QPointF(3800, 1501)},
               {"horizontal, next row", QPointF(200, 1503), QPointF(3800, 1503)},
               {"vertical", QPointF(1001, 150), QPointF(1001, 2850)},
               {"vertical, next column", QPointF(1002, 150), QPointF(1002, 2850)},
               {"diagonal", QPointF(300, 200), QPointF(3700, 2800)}};
  for (const int width : {4, 2, 1}) {
    for (const auto &line : lines) {
      QTest::addRow("%d px, %s", width, line.name) << line.from << line.to << false << width;
      QTest::addRow("%d px, %s, cropped", width, line.name) << line.from << line.to << true << width;
    }
  }
}

void TestFitZoom::thinLineIsVisibleAlongItsLength()
{
  QFETCH(QPointF, from);
  QFETCH(QPointF, to);
  QFETCH(bool, cropped);
  QFETCH(int, width);
  TImageCache::instance()->modify(m_layer->cacheId, [&](QImage &image) {
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(from, to);
  });
  if (cropped) {
    m_layer->cropToBBox();
    QVERIFY(!m_layer->isFullCanvas);
  }
  m_area->update();
  const QImage image = shown();
  // Every screen pixel along the line, ends left out, holds part of it: at least half the darkness of the part of
  // a screen pixel the line covers.
  const QPointF a = toWidget(from);
  const QPointF b = toWidget(to);
  const int steps = int(QLineF(a, b).length());
  const int visible = int(255 * width * 0.23 * 0.5);
  QList<int> faint;
  for (int i = 2; i < steps - 2; ++i) {
    const QPointF p = a + (b - a) * (double(i) / steps);
    if (darkestNear(image, p, 1) < visible)
      faint.append(i);
  }
  QCOMPARE(faint, QList<int>());
  // Away from the line the paper stays white.
  QCOMPARE(darkestNear(image, toWidget(QPointF(2000, 600)), 3), 0);
}

void TestFitZoom::strokesAtFitZoomShowAsAWholeRedrawWould()
{
  ToolHandle *tools = TApp::instance()->getToolHandle();
  tools->setTool(QStringLiteral("Pencil"));
  TTool *pencil = tools->getCurrentTool();
  // A wide, opaque pencil.
  for (const auto &[index, value] : {std::pair(0, 8.0), std::pair(1, 100.0)}) {
    static_cast<TDoubleProperty *>(pencil->propertyGroup()->getProperty(index))->setValue(value);
    pencil->propertyEdited(QString::fromStdString(pencil->propertyGroup()->getProperty(index)->getName()));
  }
  shown();
  drag({QPointF(100, 100), QPointF(200, 150), QPointF(300, 200), QPointF(400, 250), QPointF(500, 300)});
  const QImage afterStroke = shown();
  for (const QPointF &p : {QPointF(150, 125), QPointF(250, 175), QPointF(350, 225)})
    QVERIFY(darkestNear(afterStroke, p, 1) > 100);
  QCOMPARE(afterStroke, shownAfresh());

  m_undoStack.undo();
  const QImage afterUndo = shown();
  QCOMPARE(darkestNear(afterUndo, QPointF(250, 175), 2), 0);
  QCOMPARE(afterUndo, shownAfresh());
}

void TestFitZoom::hiddenAndMovedLayersShowAtOnce()
{
  TImageCache::instance()->modify(m_layer->cacheId, [](QImage &image) {
    QPainter(&image).fillRect(QRect(1000, 1000, 400, 400), Qt::black);
  });
  m_area->update();
  QVERIFY(darkestNear(shown(), toWidget(QPointF(1200, 1200)), 0) > 200);
  m_layer->hidden = true;
  m_area->update();
  QCOMPARE(darkestNear(shown(), toWidget(QPointF(1200, 1200)), 0), 0);
  m_layer->hidden = false;
  m_layer->translatePlacement(QPointF(1000, 0), m_layer->currentMatrixPos);
  m_area->update();
  const QImage moved = shown();
  QCOMPARE(darkestNear(moved, toWidget(QPointF(1200, 1200)), 0), 0);
  QVERIFY(darkestNear(moved, toWidget(QPointF(2200, 1200)), 0) > 200);
  QCOMPARE(moved, shownAfresh());
}

void TestFitZoom::firstStrokeOnNewLayerReducesOnlyItsArea_data()
{
  QTest::addColumn<QByteArray>("tool");
  QTest::addColumn<double>("strength");
  QTest::newRow("pencil") << QByteArray("Pencil") << 20.0;
  QTest::newRow("paint brush") << QByteArray("PaintBrush") << 100.0;
  QTest::newRow("paint brush at 50 %") << QByteArray("PaintBrush") << 50.0;
}

// A new layer shown whole holds no pixels until drawn on, and its first stroke makes the canvas reduce only the
// area the stroke painted, not the whole 4000 x 3000 picture made for it; what the canvas shows is what a whole
// redraw shows.
void TestFitZoom::firstStrokeOnNewLayerReducesOnlyItsArea()
{
  QFETCH(QByteArray, tool);
  QFETCH(double, strength);
  auto *fresh = new Layer(false);
  m_sketch->addLayer(fresh);
  m_sketch->setCurrentLayerIndex(m_sketch->getLayerCount() - 1);
  m_area->update();
  shown();
  QVERIFY(fresh->isUndrawn());

  ToolHandle *tools = TApp::instance()->getToolHandle();
  tools->setTool(QString::fromLatin1(tool));
  TTool *brush = tools->getCurrentTool();
  for (const auto &[index, value] : {std::pair(0, 8.0), std::pair(1, strength)}) {
    static_cast<TDoubleProperty *>(brush->propertyGroup()->getProperty(index))->setValue(value);
    brush->propertyEdited(QString::fromStdString(brush->propertyGroup()->getProperty(index)->getName()));
  }
  const qint64 reducedBefore = m_area->reducedLayers().reducedPixelCount();
  drag({QPointF(100, 100), QPointF(200, 150), QPointF(300, 200), QPointF(400, 250)});
  const QImage afterStroke = shown();
  const qint64 reduced = m_area->reducedLayers().reducedPixelCount() - reducedBefore;
  QVERIFY(!fresh->isUndrawn());
  for (const QPointF &p : {QPointF(150, 125), QPointF(250, 175), QPointF(350, 225)})
    QVERIFY(darkestNear(afterStroke, p, 1) > 20);
  // The stroke's pieces lie within about 1400 x 700 canvas pixels; the whole layer has 12 million.
  QVERIFY2(reduced < 2 * 1400 * 700, qPrintable(QString::number(reduced)));
  QCOMPARE(afterStroke, shownAfresh());
}

QTEST_MAIN(TestFitZoom)
#include "tst_fitzoom.moc"
