#include "sketchareafixture.h"

#include "camera.h"
#include "layercommands.h"
#include "rasterbrushtools.h"
#include "reopenedboard.h"
#include "startup.h"
#include "timagecache.h"

#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cmath>
#include <vector>

namespace
{

// What reduced pictures show of the sketch at a level, drawn over its canvas, once the pictures they asked for have
// been made (unless waiting is false, when they must need none): null when they are not made in time.
QImage drawnAlone(ReducedLayers &layers, Sketch &sketch, int level, bool waiting = true)
{
  const QSize canvas = sketch.getLayer(0)->canvasSize;
  ReducedLayers::Frame frame = layers.frame(sketch, level, canvas);
  if (layers.isLoading()) {
    if (!waiting || !QTest::qWaitFor([&layers] { return !layers.isLoading(); }, 30000))
      return QImage();
    frame = layers.frame(sketch, level, canvas);
  }
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  ReducedLayers::draw(painter, frame);
  return image;
}

// Stands in for a tool to see exactly what the canvas hands over.
class ProbeTool : public TTool
{
public:
  // A test's tool lives on its stack: the pencil is current again before it goes, also when a check failed.
  ~ProbeTool() override
  {
    ToolHandle *handle = TApp::instance()->getToolHandle();
    if (handle->getCurrentTool() == this)
      handle->setTool(QStringLiteral("Pencil"));
  }

  QByteArray getName() const override { return "ProbeTool"; }
  int toolKind() const override { return ToolKind::Picker; }
  void pressAt(const QPointF &, const ToolMouseEvent &event) override { log("press", event); }
  void dragTo(const QPointF &, const ToolMouseEvent &event) override { log("drag", event); }
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override
  {
    log("release", event);
    releases << point;
  }
  void doubleClickAt(const QPointF &, const ToolMouseEvent &event) override { log("double", event); }
  void secondaryPressAt(const QPointF &, const ToolMouseEvent &event) override { log("secondary", event); }
  void hoverAt(const QPointF &, const ToolMouseEvent &event) override { log("hover", event); }
  bool keyDown(int key, int modifiers, const QPoint &) override
  {
    keys << QPoint(key, modifiers);
    return false;
  }

  QStringList calls;
  QList<int> pressures;
  QList<QPoint> keys;
  QList<QPointF> releases;

private:
  void log(const char *call, const ToolMouseEvent &event)
  {
    calls << QString::fromLatin1(call);
    pressures << event.pressure;
  }
};

// Collects the rectangles the canvas repaints.
class PaintRecorder : public QObject
{
public:
  QList<QRect> rects;

protected:
  bool eventFilter(QObject *, QEvent *event) override
  {
    if (event->type() == QEvent::Paint)
      rects << static_cast<QPaintEvent *>(event)->rect();
    return false;
  }
};

// Everything a stroke could change on a layer.
struct LayerState
{
  QImage pixels;
  QRect bbox;
  bool fullCanvas;
  int imageState;

  explicit LayerState(Layer *layer)
      : pixels(layer->getImageCopy()), bbox(layer->bbox), fullCanvas(layer->isFullCanvas), imageState(layer->imageState)
  {
  }
};

void compareStates(const LayerState &actual, const LayerState &expected)
{
  QCOMPARE(actual.pixels.size(), expected.pixels.size());
  QCOMPARE(actual.bbox, expected.bbox);
  QCOMPARE(actual.fullCanvas, expected.fullCanvas);
  QCOMPARE(actual.imageState, expected.imageState);
  QVERIFY(actual.pixels == expected.pixels);
}

// The comparisons above fail inside a helper; the test stops at the first one.
#define COMPARE_STATES(actual, expected)                                                                               \
  do {                                                                                                                 \
    compareStates(actual, expected);                                                                                   \
    if (QTest::currentTestFailed())                                                                                    \
      return;                                                                                                          \
  } while (false)

int alphaAt(Layer *layer, int x, int y)
{
  return qAlpha(layer->getImage().pixel(x, y));
}

// Pointer input as the X11 window system hands it to Qt: what queued up while the program was busy is read in
// one go, and while Qt's merging of high-frequency events is on, each run of moves read together reaches Qt as
// its last move.
class WindowSystemInput
{
public:
  explicit WindowSystemInput(QWidget *target) : m_target(target) {}

  void mouse(QEvent::Type type, const QPointF &position, Qt::MouseButton button, Qt::MouseButtons buttons)
  {
    m_queued.push_back({type, position, button, buttons});
  }

  // Reads what queued up into Qt's queue, which delivers it when the GUI thread next handles events.
  void read()
  {
    const bool merge = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    for (size_t i = 0; i < m_queued.size(); ++i) {
      const Input &input = m_queued[i];
      const bool moveFollows = i + 1 < m_queued.size() && m_queued[i + 1].type == QEvent::MouseMove;
      if (merge && input.type == QEvent::MouseMove && moveFollows)
        continue;
      QCoreApplication::postEvent(m_target, new QMouseEvent(input.type, input.position,
                                                            m_target->mapToGlobal(input.position), input.button,
                                                            input.buttons, Qt::NoModifier));
    }
    m_queued.clear();
  }

private:
  struct Input
  {
    QEvent::Type type;
    QPointF position;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
  };
  QWidget *m_target;
  std::vector<Input> m_queued;
};

} // namespace

class TestSketchArea : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase() { f.setUpApp(); }
  void init() { f.setUpCanvas(); }
  void cleanup() { f.tearDown(); }

  void pencilDragPaintsAlongPath();
  void undoRestoresLayerExactly_data();
  void undoRestoresLayerExactly();
  void lockedOrHiddenLayerIsLeftAlone_data();
  void lockedOrHiddenLayerIsLeftAlone();
  void strokeAfterCropLandsInPlace();
  void pressureReachesTool();
  void pressWhoseWindowGoesEndsWherePointerWas_data();
  void pressWhoseWindowGoesEndsWherePointerWas();
  void eraserEndSwitchesToEraserWhileUsed();
  void keysReachToolTranslated_data();
  void keysReachToolTranslated();
  void heldToolKeySpringsBack_data();
  void heldToolKeySpringsBack();
  void wheelZoomsByNotches();
  void wheelFlickPaintsOnceComposingElsewhere();
  void zoomRefusedPastLimits_data();
  void zoomRefusedPastLimits();
  void strokesLandUnderPointerAfterPanAndRotate();
  void slowPanAtHighZoomStillPans();
  void strokeRepaintsOnlyTouchedRectangles();
  void dropAcceptsPictureSuffixesInAnyCase_data();
  void dropAcceptsPictureSuffixesInAnyCase();
  void droppedPictureIsImported();
  void leftAndRightStepThroughPanels();
  void heightFollowsCameraAspect();
  void onlyLeavingTheBrushesCropsTheLayer_data();
  void onlyLeavingTheBrushesCropsTheLayer();
  void croppedOrWidenedLayerShowsTheSame_data();
  void croppedOrWidenedLayerShowsTheSame();
  void cameraHandlesOnlyWithCameraTool();
  void cursorShowsWhyNothingIsDrawn_data();
  void cursorShowsWhyNothingIsDrawn();
  void strokeRightAfterNewLayerKeepsEveryPoint_data();
  void strokeRightAfterNewLayerKeepsEveryPoint();
  void undoOfFirstStrokeLeavesNewLayerEmpty_data();
  void undoOfFirstStrokeLeavesNewLayerEmpty();
  void zigZagQueuedWhileBusyKeepsEveryCorner_data();
  void zigZagQueuedWhileBusyKeepsEveryCorner();
  void newLayerReadsNoPictureTheCacheLetGo();
  void roomForNewLayerFollowsTheShownSketch();
  void roomForNewLayerStaysWithThePanelsCanvas();

private:
  SketchAreaFixture f;
};

void TestSketchArea::pencilDragPaintsAlongPath()
{
  TTool *pencil = f.setTool("Pencil");
  SketchAreaFixture::setProperty(pencil, 0, 4);
  SketchAreaFixture::setProperty(pencil, 1, 20);
  f.drag({QPointF(100, 100), QPointF(150, 100), QPointF(200, 100), QPointF(250, 100)});

  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Pencil"));
  for (int x = 110; x <= 200; x += 10)
    QCOMPARE(alphaAt(f.layer, x, 100), 255);
  QCOMPARE(alphaAt(f.layer, 150, 130), 0);
  QCOMPARE(alphaAt(f.layer, 50, 100), 0);
  QCOMPARE(f.layer->imageState.load(), int(ImageModified));
  QVERIFY(!f.area->isStroking());
  QVERIFY(f.area->strokeDirtyRect().isNull());
}

void TestSketchArea::undoRestoresLayerExactly_data()
{
  QTest::addColumn<QByteArray>("tool");
  QTest::addColumn<bool>("cropped");
  QTest::addColumn<bool>("background");
  QTest::newRow("pencil") << QByteArray("Pencil") << false << false;
  QTest::newRow("pencil on a cropped layer") << QByteArray("Pencil") << true << false;
  QTest::newRow("paint brush on a cropped layer") << QByteArray("PaintBrush") << true << false;
  QTest::newRow("airbrush") << QByteArray("AirBrush") << false << false;
  QTest::newRow("eraser on the background") << QByteArray("Eraser") << false << true;
}

void TestSketchArea::undoRestoresLayerExactly()
{
  QFETCH(QByteArray, tool);
  QFETCH(bool, cropped);
  QFETCH(bool, background);

  if (background)
    f.sketch->setCurrentLayerIndex(0);
  Layer *target = f.sketch->getCurrentLayer();
  // Some earlier drawing, so that the layer has pixels to keep.
  QImage start = target->getImageCopy();
  {
    QPainter painter(&start);
    painter.fillRect(QRect(300, 200, 40, 30), QColor(200, 30, 30, 160));
  }
  target->setRaster(start);
  if (cropped)
    target->cropToBBox();
  const LayerState before(target);
  QCOMPARE(before.fullCanvas, !cropped);

  f.setTool(tool.constData());
  f.drag({QPointF(280, 190), QPointF(320, 215), QPointF(380, 260), QPointF(420, 240)});
  QCOMPARE(f.undoStack.count(), 1);
  const LayerState after(target);
  QVERIFY(after.pixels != before.pixels || after.pixels.size() != before.pixels.size());

  f.undoStack.undo();
  COMPARE_STATES(LayerState(target), before);
  f.undoStack.redo();
  COMPARE_STATES(LayerState(target), after);
  f.undoStack.undo();
  COMPARE_STATES(LayerState(target), before);
}

void TestSketchArea::lockedOrHiddenLayerIsLeftAlone_data()
{
  QTest::addColumn<bool>("locked");
  QTest::newRow("locked") << true;
  QTest::newRow("hidden") << false;
}

void TestSketchArea::lockedOrHiddenLayerIsLeftAlone()
{
  QFETCH(bool, locked);
  (locked ? f.layer->locked : f.layer->hidden) = true;
  const LayerState before(f.layer);
  for (const char *tool : {"Pencil", "PaintBrush", "AirBrush", "Eraser"}) {
    f.setTool(tool);
    f.drag({QPointF(100, 100), QPointF(200, 150), QPointF(300, 120)});
    QCOMPARE(f.undoStack.count(), 0);
    COMPARE_STATES(LayerState(f.layer), before);
    QVERIFY(!f.area->isStroking());
  }
}

void TestSketchArea::strokeAfterCropLandsInPlace()
{
  // A tool outside the brushes crops the layer to its painted area, and undoing a stroke made on the cropped
  // layer crops it again. The next translucent stroke restores the layer from the canvas's snapshot under
  // every piece, so that snapshot must lie on the expanded pixels.
  TTool *pencil = f.setTool("Pencil");
  SketchAreaFixture::setProperty(pencil, 0, 4);
  SketchAreaFixture::setProperty(pencil, 1, 20);
  f.drag({QPointF(400, 300), QPointF(450, 300), QPointF(500, 300)});
  f.setTool("Pan");
  QVERIFY(!f.layer->isFullCanvas);
  f.setTool("Pencil");
  f.drag({QPointF(100, 400), QPointF(150, 400), QPointF(200, 400)});
  f.undoStack.undo();
  QVERIFY(!f.layer->isFullCanvas);

  SketchAreaFixture::setProperty(pencil, 1, 10);
  f.drag({QPointF(60, 60), QPointF(100, 100), QPointF(140, 140), QPointF(440, 300)});
  QVERIFY(f.layer->isFullCanvas);
  QCOMPARE(alphaAt(f.layer, 420, 300), 255);
  QCOMPARE(alphaAt(f.layer, 460, 300), 255);
  QVERIFY(alphaAt(f.layer, 100, 100) > 0);
  QCOMPARE(alphaAt(f.layer, 20, 20), 0);
  QCOMPARE(alphaAt(f.layer, 150, 400), 0);
}

void TestSketchArea::pressureReachesTool()
{
  ProbeTool probe;
  ToolHandle *handle = TApp::instance()->getToolHandle();
  handle->setTool(&probe);

  f.penStroke({QPointF(50, 50), QPointF(80, 60)}, {0.5, 0.25});
  QCOMPARE(probe.calls, QStringList({"press", "drag", "release"}));
  QCOMPARE(probe.pressures, QList<int>({127, 63, 0}));

  // A mouse presses and drags at full pressure and releases with 0; a double click is always full.
  probe.calls.clear();
  probe.pressures.clear();
  f.drag({QPointF(50, 50), QPointF(80, 60)});
  f.mouse(QEvent::MouseButtonDblClick, QPointF(80, 60), Qt::LeftButton, Qt::LeftButton);
  QCOMPARE(probe.calls, QStringList({"press", "drag", "release", "double"}));
  QCOMPARE(probe.pressures, QList<int>({255, 255, 0, 255}));

  // A move without a button hovers; a right press is a secondary press only.
  probe.calls.clear();
  f.mouse(QEvent::MouseMove, QPointF(90, 90), Qt::NoButton, Qt::NoButton);
  f.mouse(QEvent::MouseButtonPress, QPointF(90, 90), Qt::RightButton, Qt::RightButton);
  f.mouse(QEvent::MouseButtonRelease, QPointF(90, 90), Qt::RightButton, Qt::NoButton);
  QCOMPARE(probe.calls, QStringList({"hover", "secondary"}));

  // A pen hovering above the tablet hovers; a pen press with the right button presses, then secondary-presses.
  probe.calls.clear();
  f.tablet(QEvent::TabletMove, QPointF(95, 95), 0.0);
  f.mouse(QEvent::MouseMove, QPointF(95, 95), Qt::NoButton, Qt::NoButton);
  f.tablet(QEvent::TabletPress, QPointF(95, 95), 0.6);
  f.mouse(QEvent::MouseButtonPress, QPointF(95, 95), Qt::RightButton, Qt::RightButton);
  f.mouse(QEvent::MouseButtonRelease, QPointF(95, 95), Qt::RightButton, Qt::NoButton);
  QCOMPARE(probe.calls, QStringList({"hover", "press", "secondary"}));
}

void TestSketchArea::pressWhoseWindowGoesEndsWherePointerWas_data()
{
  QTest::addColumn<bool>("hidden");
  QTest::newRow("the window stops being active") << false;
  QTest::newRow("the canvas is hidden") << true;
}

// A press whose release will not come here: the tool's drag ends where the pointer last was, and a release coming
// later reaches no tool. The X11 start-up tests make the window go from the server.
void TestSketchArea::pressWhoseWindowGoesEndsWherePointerWas()
{
  QFETCH(bool, hidden);
  ProbeTool probe;
  TApp::instance()->getToolHandle()->setTool(&probe);
  f.mouse(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton, Qt::LeftButton);
  f.mouse(QEvent::MouseMove, QPointF(80, 60), Qt::NoButton, Qt::LeftButton);
  if (hidden) {
    f.area->hide();
  } else {
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(f.area.get(), &deactivate);
  }
  QCOMPARE(probe.calls, QStringList({"press", "drag", "release"}));
  QCOMPARE(probe.releases, QList<QPointF>{f.area->winToWorld(QPoint(80, 60))});
  f.area->show();
  f.mouse(QEvent::MouseMove, QPointF(120, 120), Qt::NoButton, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, QPointF(120, 120), Qt::LeftButton, Qt::NoButton);
  QCOMPARE(probe.calls, QStringList({"press", "drag", "release"}));
}

void TestSketchArea::eraserEndSwitchesToEraserWhileUsed()
{
  ToolHandle *handle = TApp::instance()->getToolHandle();
  f.setTool("Pencil");
  f.tablet(QEvent::TabletPress, QPointF(100, 100), 0.8, QPointingDevice::PointerType::Eraser);
  QCOMPARE(handle->getCurrentTool()->getName(), QByteArray("EraserTool"));
  f.tablet(QEvent::TabletMove, QPointF(110, 100), 0.8, QPointingDevice::PointerType::Eraser);
  QCOMPARE(handle->getCurrentTool()->getName(), QByteArray("EraserTool"));
  f.tablet(QEvent::TabletMove, QPointF(120, 100), 0.0, QPointingDevice::PointerType::Pen);
  QCOMPARE(handle->getCurrentTool()->getName(), QByteArray("PencilTool"));
  QCOMPARE(handle->getToolName(), QStringLiteral("Pencil"));
}

void TestSketchArea::keysReachToolTranslated_data()
{
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("modifierValue");
  QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << 27 << 0;
  QTest::newRow("Delete with Shift") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << -22 << 1;
  QTest::newRow("Tab with Control") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << -30 << 2;
  QTest::newRow("Up with Shift and Control")
      << int(Qt::Key_Up) << int(Qt::ShiftModifier | Qt::ControlModifier) << 1020 << 3;
  QTest::newRow("A with Alt") << int(Qt::Key_A) << int(Qt::AltModifier) << int(Qt::Key_A) << 3;
}

void TestSketchArea::keysReachToolTranslated()
{
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, code);
  QFETCH(int, modifierValue);
  ProbeTool probe;
  ToolHandle *handle = TApp::instance()->getToolHandle();
  handle->setTool(&probe);
  QTest::keyClick(f.area.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  // The modifier keys go down first and reach the tool as plain keys.
  QVERIFY(!probe.keys.isEmpty());
  QCOMPARE(probe.keys.last(), QPoint(code, modifierValue));
}

void TestSketchArea::heldToolKeySpringsBack_data()
{
  QTest::addColumn<int>("heldFor");
  QTest::addColumn<QByteArray>("toolAfter");
  QTest::newRow("held") << 600 << QByteArray("PencilTool");
  QTest::newRow("tapped") << 200 << QByteArray("EraserTool");
}

void TestSketchArea::heldToolKeySpringsBack()
{
  QFETCH(int, heldFor);
  QFETCH(QByteArray, toolAfter);
  ToolHandle *handle = TApp::instance()->getToolHandle();
  qint64 now = 1000;
  handle->setClock([&now] { return now; });
  f.setTool("Pencil");
  QTest::keyPress(f.area.get(), Qt::Key_E);
  f.setTool("Eraser"); // what the shortcut of the key does
  now += heldFor;
  QTest::keyRelease(f.area.get(), Qt::Key_E);
  handle->setClock(nullptr);
  QCOMPARE(handle->getCurrentTool()->getName(), toolAfter);
}

void TestSketchArea::wheelZoomsByNotches()
{
  const QPoint pointer(200, 150);
  const QPointF under = f.area->winToWorld(pointer);
  QWheelEvent forward(pointer, f.area->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.area.get(), &forward);
  QVERIFY(qFuzzyCompare(f.area->getZoomFactor(), std::exp(0.12)));
  QVERIFY(QLineF(f.area->winToWorld(pointer), under).length() < 1.0);
  QCOMPARE(f.sketch->viewMatrix, f.area->getViewMatrix() * f.area->getFitMatrix().inverted());

  QWheelEvent backward(pointer, f.area->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.area.get(), &backward);
  QVERIFY(qFuzzyCompare(f.area->getZoomFactor(), 1.0));
}

// The notches of a wheel flick ask for one paint after them all, rather than a paint each; at full size that paint
// shows the last composition of the layers moved to the new view while the loading pool composes them again.
void TestSketchArea::wheelFlickPaintsOnceComposingElsewhere()
{
  f.area->zoom(QPointF(320, 240), 1.0 / f.area->getFitMatrix().m11());
  QVERIFY(!SettledCanvas::grab(*f.area).isNull());
  QCOMPARE(ReducedLayers::levelFor(f.area->getViewMatrix().m11()), 0);
  PaintRecorder recorder;
  f.area->installEventFilter(&recorder);
  const double zoom = f.area->getZoomFactor();
  const QPoint pointer(300, 200);
  for (int notch = 0; notch < 6; ++notch) {
    QWheelEvent wheel(pointer, f.area->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.area.get(), &wheel);
  }
  QVERIFY(qFuzzyCompare(f.area->getZoomFactor(), zoom * std::exp(0.72)));
  QVERIFY(recorder.rects.isEmpty());

  const int compositions = f.area->compositionCount();
  f.area->grab();
  QCOMPARE(recorder.rects.size(), 1);
  QCOMPARE(f.area->compositionCount(), compositions);
  QVERIFY(f.area->isComposing());
  const QImage shown = SettledCanvas::grab(*f.area);
  f.area->removeEventFilter(&recorder);
  QCOMPARE(f.area->compositionCount(), compositions + 1);
  QCOMPARE(shown, SettledCanvas::grabAfresh(*f.area));
}

void TestSketchArea::zoomRefusedPastLimits_data()
{
  QTest::addColumn<double>("start");
  QTest::addColumn<double>("factor");
  QTest::newRow("above 10") << 9.5 << 1.1;
  QTest::newRow("below 0.1") << 0.105 << 0.9;
  QTest::newRow("factor 0") << 1.0 << 0.0;
}

void TestSketchArea::zoomRefusedPastLimits()
{
  QFETCH(double, start);
  QFETCH(double, factor);
  f.area->zoom(QPointF(0, 0), start);
  const QTransform view = f.sketch->viewMatrix;
  QVERIFY(qFuzzyCompare(f.area->getZoomFactor(), start));
  f.area->zoom(QPointF(100, 100), factor);
  QCOMPARE(f.sketch->viewMatrix, view);
}

void TestSketchArea::strokesLandUnderPointerAfterPanAndRotate()
{
  // A moved layer too: its pixels lie under its own placement.
  f.layer->translatePlacement(QPointF(30, 20), StartMatrix);
  QCOMPARE(f.layer->getCurrentMatrix().map(QPointF(0, 0)), QPointF(30, 20));
  f.area->rotate(QPointF(320, 240), 30);
  f.area->zoom(QPointF(300, 200), 1.5);
  f.drag({QPointF(300, 300), QPointF(340, 280), QPointF(380, 260)}, Qt::MiddleButton);
  QVERIFY(f.area->getViewMatrix().isRotating());

  TTool *pencil = f.setTool("Pencil");
  SketchAreaFixture::setProperty(pencil, 0, 4);
  SketchAreaFixture::setProperty(pencil, 1, 20);
  const QList<QPointF> path = {QPointF(200, 200), QPointF(240, 220), QPointF(280, 240), QPointF(320, 260)};
  f.drag(path);
  QCOMPARE(qAlpha(f.layerPixel(f.layer, QPointF(250, 225))), 255);
  QCOMPARE(qAlpha(f.layerPixel(f.layer, QPointF(290, 245))), 255);
  QCOMPARE(qAlpha(f.layerPixel(f.layer, QPointF(250, 280))), 0);
}

void TestSketchArea::slowPanAtHighZoomStillPans()
{
  f.area->zoom(QPointF(0, 0), 8.0);
  const QPointF before = f.area->winToWorld(QPoint(0, 0));
  f.mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::MiddleButton, Qt::MiddleButton);
  for (int x = 101; x <= 124; ++x)
    f.mouse(QEvent::MouseMove, QPointF(x, 100), Qt::NoButton, Qt::MiddleButton);
  f.mouse(QEvent::MouseButtonRelease, QPointF(124, 100), Qt::MiddleButton, Qt::NoButton);
  // 24 pixels at zoom 8 are 3 sketch units, though no single move reached one.
  QCOMPARE(f.area->winToWorld(QPoint(0, 0)).x(), before.x() - 3.0);
  QCOMPARE(f.area->winToWorld(QPoint(0, 0)).y(), before.y());
}

void TestSketchArea::strokeRepaintsOnlyTouchedRectangles()
{
  TTool *brush = f.setTool("PaintBrush");
  SketchAreaFixture::setProperty(brush, 0, 10);
  SketchAreaFixture::setProperty(brush, 1, 50);
  PaintRecorder recorder;
  f.area->installEventFilter(&recorder);
  QCoreApplication::processEvents();
  recorder.rects.clear();

  f.mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
  int repaints = 0;
  for (int x = 110; x <= 300; x += 10) {
    f.mouse(QEvent::MouseMove, QPointF(x, 100 + (x % 20)), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    for (const QRect &rect : std::as_const(recorder.rects)) {
      QVERIFY2(rect.width() <= 60 && rect.height() <= 60,
               qPrintable(QStringLiteral("%1 x %2 repainted").arg(rect.width()).arg(rect.height())));
      QVERIFY(rect.intersects(QRect(x - 40, 60, 80, 80)));
    }
    repaints += recorder.rects.size();
    recorder.rects.clear();
  }
  QVERIFY(repaints > 0);
  f.mouse(QEvent::MouseButtonRelease, QPointF(300, 100), Qt::LeftButton, Qt::NoButton);
  f.area->removeEventFilter(&recorder);
}

void TestSketchArea::dropAcceptsPictureSuffixesInAnyCase_data()
{
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("png") << "a.png" << true;
  QTest::newRow("PNG") << "a.PNG" << true;
  QTest::newRow("Jpg") << "a.Jpg" << true;
  QTest::newRow("jpeg") << "a.jpeg" << true;
  QTest::newRow("psd") << "a.psd" << true;
  QTest::newRow("TIF") << "a.TIF" << true;
  QTest::newRow("txt") << "a.txt" << false;
  QTest::newRow("no suffix") << "png" << false;
}

void TestSketchArea::dropAcceptsPictureSuffixesInAnyCase()
{
  QFETCH(QString, file);
  QFETCH(bool, accepted);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/") + file)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QApplication::sendEvent(f.area.get(), &enter);
  QCOMPARE(enter.isAccepted(), accepted);
}

void TestSketchArea::droppedPictureIsImported()
{
  QTemporaryDir folder;
  QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::blue);
  const QString good = folder.filePath(QStringLiteral("drop.PNG"));
  QVERIFY(picture.save(good, "PNG"));
  const QString broken = folder.filePath(QStringLiteral("broken.png"));
  QFile file(broken);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();

  // Qt routes a drop only to the target of a drag under way, so the handler is called directly.
  class DropTarget : public SketchArea
  {
  public:
    using SketchArea::dropEvent;
  } target;
  target.setSketch(f.sketch);
  for (const QString &path : {broken, good}) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    target.dropEvent(&drop);
    QVERIFY(drop.isAccepted());
  }
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Import Image"));
}

void TestSketchArea::leftAndRightStepThroughPanels()
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  new Halvern::Panel(storyBoard->getScenes().first(), true);
  storyBoard->rebuildPanelIndex();
  PanelHandle *panels = TApp::instance()->getPanelHandle();
  QTest::keyClick(f.area.get(), Qt::Key_Left);
  QCOMPARE(panels->getPanel(), f.panel);
  QTest::keyClick(f.area.get(), Qt::Key_Right);
  QCOMPARE(panels->getPanel(), storyBoard->getPanel(1));
  QTest::keyClick(f.area.get(), Qt::Key_Right);
  QCOMPARE(panels->getPanel(), storyBoard->getPanel(1));

  // Not while a stroke is under way.
  f.mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
  QTest::keyClick(f.area.get(), Qt::Key_Left);
  QCOMPARE(panels->getPanel(), storyBoard->getPanel(1));
  f.mouse(QEvent::MouseButtonRelease, QPointF(100, 100), Qt::LeftButton, Qt::NoButton);
  QTest::keyClick(f.area.get(), Qt::Key_Left);
  QCOMPARE(panels->getPanel(), f.panel);
}

void TestSketchArea::heightFollowsCameraAspect()
{
  SketchArea area;
  area.resize(400, 200);
  area.show();
  QCOMPARE(area.height(), 300);
  QCOMPARE(area.getFitMatrix(), QTransform(0.625, 0, 0, 0.625, 0, 0));

  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  SketchArea without;
  without.resize(400, 200);
  without.show();
  QCOMPARE(without.height(), 301);
}

void TestSketchArea::onlyLeavingTheBrushesCropsTheLayer_data()
{
  QTest::addColumn<QByteArray>("from");
  QTest::addColumn<QByteArray>("to");
  QTest::addColumn<bool>("cropped");
  QTest::newRow("pencil to arrow") << QByteArray("Pencil") << QByteArray("Arrow") << true;
  QTest::newRow("eraser to selection") << QByteArray("Eraser") << QByteArray("Selection") << true;
  QTest::newRow("pencil to paint brush") << QByteArray("Pencil") << QByteArray("PaintBrush") << false;
  QTest::newRow("zoom to airbrush") << QByteArray("Zoom") << QByteArray("AirBrush") << false;
}

void TestSketchArea::onlyLeavingTheBrushesCropsTheLayer()
{
  QFETCH(QByteArray, from);
  QFETCH(QByteArray, to);
  QFETCH(bool, cropped);
  f.setTool(from.constData());
  QImage pixels = f.layer->getImageCopy();
  pixels.fill(Qt::transparent);
  QPainter(&pixels).fillRect(QRect(100, 80, 50, 40), Qt::red);
  f.layer->setRaster(pixels);
  f.layer->expandToCanvas();
  QVERIFY(f.layer->isFullCanvas);
  f.setTool(to.constData());
  QCOMPARE(!f.layer->isFullCanvas, cropped);
  if (cropped)
    QCOMPARE(f.layer->bbox, QRect(100, 80, 50, 40));
}

void TestSketchArea::croppedOrWidenedLayerShowsTheSame_data()
{
  QTest::addColumn<bool>("oneToOne");
  QTest::addColumn<double>("angle");
  QTest::newRow("fitted, drawn from reduced pictures") << false << 0.0;
  QTest::newRow("fitted, the layer turned and scaled") << false << 0.7;
  QTest::newRow("at 1:1, drawn from the full pixels") << true << 0.0;
  QTest::newRow("at 1:1, the layer turned and scaled") << true << 0.7;
}

// A save crops a layer drawn over the whole canvas to its drawing, and a brush widens it again, while the canvas
// shows it: the canvas shows the same pixels as before, and reads, reduces and composes nothing again for it.
void TestSketchArea::croppedOrWidenedLayerShowsTheSame()
{
  QFETCH(bool, oneToOne);
  QFETCH(double, angle);
  // A tool that draws no layer frames: the pictures alone are compared.
  f.setTool("Pan");
  QImage pixels = f.layer->getImageCopy();
  {
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 30, 60), 7));
    const QPointF centre = QRectF(pixels.rect()).center();
    painter.drawLine(centre + QPointF(-211.5, -97.25), centre + QPointF(143, 87));
    painter.fillRect(QRectF(centre + QPointF(-41, 13), QSizeF(121, 77)), QColor(20, 90, 200, 150));
  }
  f.layer->setRaster(pixels);
  f.layer->imageState = ImageModified;
  // Placed alike at both ends, so that no motion path is drawn.
  const Placement placement(31, -17, 0, 0, 1.1, 0.9, angle);
  f.layer->setPlacement(placement, StartMatrix);
  f.layer->setPlacement(placement, EndMatrix);
  QVERIFY(f.layer->isFullCanvas);
  f.area->zoom(QPointF(320, 240), (oneToOne ? 1.0 : 0.3) / f.area->getViewMatrix().m11());
  QCOMPARE(ReducedLayers::levelFor(f.area->getViewMatrix().m11()) == 0, oneToOne);
  const QImage before = SettledCanvas::grab(*f.area);
  QVERIFY(!before.isNull());
  const int compositions = f.area->compositionCount();
  const qint64 reduced = f.area->reducedLayers().reducedPixelCount();
  const qint64 reducedBytes = f.area->reducedLayers().reducedBytes();
  // The reduced pictures a canvas draws from, drawn alone at a level of blocks of 4 x 4 pixels.
  ReducedLayers alone;
  const QImage aloneBefore = drawnAlone(alone, *f.sketch, 2);
  QVERIFY(!aloneBefore.isNull());

  // As a save crops it: the box found on another thread, taken by the layer.
  f.layer->cropToBBox(Layer::findDrawnCrop(f.layer->getImage()));
  QVERIFY(!f.layer->isFullCanvas);
  QVERIFY(f.layer->bbox.left() > 100 && f.layer->bbox.top() > 100);
  QCOMPARE(f.area->grab().toImage(), before);
  QVERIFY(!f.area->isLoadingPictures());
  QVERIFY(!f.area->isComposing());
  // The layer's reduced picture shrinks with it, beside the background's of the canvas's size, and draws what it
  // drew without a read.
  if (!oneToOne)
    QVERIFY(f.area->reducedLayers().reducedBytes() * 4 < reducedBytes * 3);
  QCOMPARE(drawnAlone(alone, *f.sketch, 2, false), aloneBefore);
  // As a brush widens it before its stroke.
  f.layer->expandToCanvas();
  QVERIFY(f.layer->isFullCanvas);
  QCOMPARE(f.area->grab().toImage(), before);
  QVERIFY(!f.area->isLoadingPictures());
  QVERIFY(!f.area->isComposing());
  QCOMPARE(f.area->compositionCount(), compositions);
  QCOMPARE(f.area->reducedLayers().reducedPixelCount(), reduced);
  // What a new canvas shows of the layer now.
  QCOMPARE(before, SettledCanvas::grabAfresh(*f.area));
}

void TestSketchArea::cameraHandlesOnlyWithCameraTool()
{
  QVERIFY(dynamic_cast<Camera *>(f.sketch->getObject(0)));
  // Two item tools without overlays of their own draw the same picture; the camera tool adds the handles.
  f.setTool("Arrow");
  const QImage arrow = f.area->grab().toImage();
  f.setTool("Thumbnail");
  const QImage thumbnail = f.area->grab().toImage();
  f.setTool("Camera");
  const QImage camera = f.area->grab().toImage();
  QVERIFY(arrow == thumbnail);
  QVERIFY(camera != arrow);
}

void TestSketchArea::cursorShowsWhyNothingIsDrawn_data()
{
  QTest::addColumn<QString>("layerState");
  QTest::addColumn<QString>("picture");
  QTest::newRow("locked") << QStringLiteral("locked") << QStringLiteral(":Resources/nodraw_lock.png");
  QTest::newRow("hidden and locked") << QStringLiteral("both") << QStringLiteral(":Resources/nodraw_lock.png");
  QTest::newRow("hidden") << QStringLiteral("hidden") << QStringLiteral(":Resources/nodraw_visibility.png");
  QTest::newRow("no current layer") << QStringLiteral("none") << QString();
}

void TestSketchArea::cursorShowsWhyNothingIsDrawn()
{
  QFETCH(QString, layerState);
  QFETCH(QString, picture);
  f.layer->locked = layerState == QLatin1String("locked") || layerState == QLatin1String("both");
  f.layer->hidden = layerState == QLatin1String("hidden") || layerState == QLatin1String("both");
  if (layerState == QLatin1String("none"))
    f.sketch->setCurrentLayerIndex(5);
  for (const char *tool : {"Pencil", "Eraser", "Pan"}) {
    f.setTool(tool);
    f.mouse(QEvent::MouseMove, QPointF(100, 100), Qt::NoButton, Qt::NoButton);
    const QCursor cursor = f.area->cursor();
    // The raster tools show their cursor through the canvas, which substitutes; the others keep their own.
    const bool raster = QByteArray(tool) != "Pan";
    if (picture.isEmpty())
      QCOMPARE(cursor.shape() == Qt::ForbiddenCursor, raster);
    else
      QCOMPARE(cursor.pixmap().toImage() == QPixmap(picture).toImage(), raster);
  }
}

QTEST_MAIN(TestSketchArea)
#include "tst_sketcharea.moc"

void TestSketchArea::strokeRightAfterNewLayerKeepsEveryPoint_data()
{
  QTest::addColumn<QByteArray>("tool");
  QTest::newRow("pencil") << QByteArray("Pencil");
  QTest::newRow("paint brush") << QByteArray("PaintBrush");
}

// New Layer, then at once a fast zig-zag: the layer holds no pixels until the stroke, which paints from its first
// point on and keeps every corner.
void TestSketchArea::strokeRightAfterNewLayerKeepsEveryPoint()
{
  QFETCH(QByteArray, tool);
  TTool *brush = f.setTool(tool.constData());
  SketchAreaFixture::setProperty(brush, 0, 6);
  SketchAreaFixture::setProperty(brush, 1, 100);
  const qint64 usedBefore = TImageCache::instance()->getUsedBytes();
  addLayer(f.panel, QStringLiteral("Layer"), QImage());
  Layer *fresh = f.sketch->getCurrentLayer();
  QVERIFY(fresh != f.layer);
  QVERIFY(fresh->isUndrawn());
  QVERIFY(!TImageCache::instance()->isCached(fresh->cacheId));
  QCOMPARE(TImageCache::instance()->getUsedBytes(), usedBefore);
  QCOMPARE(fresh->getImageSize(), QSize(640, 480));

  const QList<QPointF> corners = {QPointF(30, 40),  QPointF(150, 420), QPointF(270, 40),
                                  QPointF(390, 420), QPointF(510, 40),  QPointF(610, 440)};
  f.drag(corners);
  QVERIFY(!fresh->isUndrawn());
  QCOMPARE(fresh->getImage().size(), QSize(640, 480));
  // The tools draw through the first point and the middle of every leg, and round each corner by a curve whose
  // tip lies halfway between the corner and the middle of its two legs.
  QList<QPointF> onStroke = {corners.first()};
  for (int i = 1; i < corners.size(); ++i)
    onStroke << (corners[i - 1] + corners[i]) / 2;
  for (int i = 1; i + 1 < corners.size(); ++i)
    onStroke << ((corners[i - 1] + corners[i]) / 2 + corners[i] * 2 + (corners[i] + corners[i + 1]) / 2) / 4;
  for (const QPointF &point : onStroke)
    QVERIFY2(alphaAt(fresh, qRound(point.x()), qRound(point.y())) > 0,
             qPrintable(QStringLiteral("%1, %2").arg(point.x()).arg(point.y())));
  QCOMPARE(fresh->imageState.load(), int(ImageModified));
  QCOMPARE(alphaAt(fresh, 600, 60), 0);
}

void TestSketchArea::undoOfFirstStrokeLeavesNewLayerEmpty_data()
{
  QTest::addColumn<QByteArray>("tool");
  QTest::addColumn<int>("strength");
  QTest::addColumn<bool>("saved");
  QTest::newRow("pencil") << QByteArray("Pencil") << 20 << false;
  QTest::newRow("paint brush") << QByteArray("PaintBrush") << 100 << false;
  QTest::newRow("paint brush at 40 %") << QByteArray("PaintBrush") << 40 << false;
  QTest::newRow("airbrush") << QByteArray("AirBrush") << 100 << false;
  QTest::newRow("pencil, layer saved since") << QByteArray("Pencil") << 20 << true;
  QTest::newRow("paint brush at 40 %, layer saved since") << QByteArray("PaintBrush") << 40 << true;
}

// Undoing the first stroke on a new layer gives the layer back without pixels, as it was before: its
// canvas-sized picture is freed rather than kept transparent, and redo paints the stroke again. A layer saved
// since has a file its pixels stand for, so there undo paints back the transparent pixels instead.
void TestSketchArea::undoOfFirstStrokeLeavesNewLayerEmpty()
{
  QFETCH(QByteArray, tool);
  QFETCH(int, strength);
  QFETCH(bool, saved);
  TTool *brush = f.setTool(tool.constData());
  SketchAreaFixture::setProperty(brush, 0, 10);
  SketchAreaFixture::setProperty(brush, 1, strength);
  const qint64 usedBefore = TImageCache::instance()->getUsedBytes();
  addLayer(f.panel, QStringLiteral("Layer"), QImage());
  Layer *fresh = f.sketch->getCurrentLayer();
  QVERIFY(fresh->isUndrawn());
  const int steps = f.undoStack.count();
  f.drag({QPointF(100, 100), QPointF(200, 150), QPointF(300, 120), QPointF(380, 200)});
  QCOMPARE(f.undoStack.count(), steps + 1);
  QVERIFY(!fresh->isUndrawn());
  const QImage painted = fresh->getImageCopy();
  QVERIFY(qAlpha(painted.pixel(150, 125)) > 0);
  if (saved)
    fresh->imageFile = TFilePath(QStringLiteral("/nowhere/layer.png"));

  f.undoStack.undo();
  QCOMPARE(fresh->isUndrawn(), !saved);
  QCOMPARE(fresh->getImageSize(), QSize(640, 480));
  QVERIFY(fresh->isFullCanvas);
  QCOMPARE(fresh->imageState.load(), int(ImageModified));
  if (saved) {
    QImage transparent(QSize(640, 480), QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    QCOMPARE(fresh->getImage(), transparent);
  } else {
    QVERIFY(!TImageCache::instance()->isCached(fresh->cacheId));
    QCOMPARE(TImageCache::instance()->getUsedBytes(), usedBefore);
  }

  f.undoStack.redo();
  QVERIFY(!fresh->isUndrawn());
  QCOMPARE(fresh->getImage(), painted);
  f.undoStack.undo();
  QCOMPARE(fresh->isUndrawn(), !saved);
}

void TestSketchArea::zigZagQueuedWhileBusyKeepsEveryCorner_data()
{
  QTest::addColumn<QByteArray>("tool");
  QTest::newRow("pencil") << QByteArray("Pencil");
  QTest::newRow("paint brush") << QByteArray("PaintBrush");
}

// New Layer, and a fast zig-zag of 51 corners pressed at once while the window is still busy: the press and every
// move queue up for 600 ms and are read together. Every move reaches the tool and every corner is on the layer,
// even where the window system merges moves by default, once the application's settings are made. The events
// stand in for the window system's here; the program's own start-up under X11 is tested in main.x11_startup.
void TestSketchArea::zigZagQueuedWhileBusyKeepsEveryCorner()
{
  QFETCH(QByteArray, tool);
  const bool merging = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
  const bool mergingTablet = QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents);
  f.area.reset();
  QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
  QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, true);
  configureApplication();
  QVERIFY(!QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
  QVERIFY(!QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
  f.area = std::make_unique<SketchArea>();
  f.area->resize(640, 480);
  f.area->setSketch(f.sketch);
  f.area->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.area.get(), 30000));
  auto *brush = static_cast<RasterBrushTool *>(f.setTool(tool.constData()));
  SketchAreaFixture::setProperty(brush, 0, 4);
  SketchAreaFixture::setProperty(brush, 1, 100);
  addLayer(f.panel, QStringLiteral("Layer"), QImage());
  Layer *fresh = f.sketch->getCurrentLayer();
  const int steps = f.undoStack.count();

  // From the left middle to the right middle through 51 corners, at the top and the bottom by turns, with five
  // samples along each leg before its corner.
  constexpr int kCorners = 51, kLegSamples = 6;
  QList<QPointF> path = {QPointF(8, 240)};
  QList<int> cornerAt;
  for (int c = 0; c <= kCorners; ++c) {
    const QPointF to = c < kCorners ? QPointF(14 + 12 * c, c % 2 ? 440 : 40) : QPointF(626, 240);
    const QPointF from = path.last();
    for (int k = 1; k <= kLegSamples; ++k)
      path << from + (to - from) * k / kLegSamples;
    if (c < kCorners)
      cornerAt << int(path.size()) - 1;
  }
  WindowSystemInput input(f.area.get());
  input.mouse(QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i < path.size(); ++i)
    input.mouse(QEvent::MouseMove, path.at(i), Qt::NoButton, Qt::LeftButton);
  input.mouse(QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton);
  QThread::msleep(600);
  input.read();
  QApplication::processEvents();
  QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, merging);
  QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, mergingTablet);

  QCOMPARE(f.undoStack.count(), steps + 1);
  // Each sample is kept with the midpoint before it.
  QCOMPARE(int(brush->getSamples().size() + 1) / 2, int(path.size()));
  // The tools round a corner by a curve whose tip lies halfway between the corner and the middle of the two
  // midpoints around it.
  QStringList missing;
  for (int at : cornerAt) {
    const QPointF corner = path.at(at);
    const QPointF tip =
        ((path.at(at - 1) + corner) / 2 + corner * 2 + (corner + path.at(at + 1)) / 2) / 4;
    if (alphaAt(fresh, qRound(tip.x()), qRound(tip.y())) == 0)
      missing << QStringLiteral("%1, %2").arg(corner.x()).arg(corner.y());
  }
  QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
}

// A reopened panel shown whole (its pictures reduced) whose pictures the image cache let go: a new layer shows at
// once without reading any of them again or composing them again, and a picture whose file changed since is read
// again.
// The room the cache keeps for the first stroke on a new layer is the canvas's that shows the layer: another panel
// shown gives it back, a second canvas (the sketch note's) neither ends it nor keeps its own, and a canvas that goes
// gives it back.
void TestSketchArea::roomForNewLayerFollowsTheShownSketch()
{
  TImageCache *cache = TImageCache::instance();
  const qint64 room = qint64(640) * 480 * 4;
  addLayer(f.panel, QStringLiteral("Layer"), QImage());
  QVERIFY(f.sketch->getCurrentLayer()->isUndrawn());
  QCOMPARE(cache->getReservedBytes(), room);

  const TSmartPointerT<Halvern::Panel> other(new Halvern::Panel(f.panel->getScene(), true));
  Sketch *drawn = other->getSketch();
  drawn->addLayer(new Layer(false));
  drawn->setCurrentLayerIndex(1);
  drawn->getCurrentLayer()->getImage();
  QVERIFY(!drawn->getCurrentLayer()->isUndrawn());
  {
    SketchArea note;
    note.setSketch(drawn);
    QCOMPARE(cache->getReservedBytes(), room);
  }
  QCOMPARE(cache->getReservedBytes(), room);

  f.area->setSketch(drawn);
  QCOMPARE(cache->getReservedBytes(), qint64(0));
  f.area->setSketch(f.sketch);
  QCOMPARE(cache->getReservedBytes(), room);
  f.area.reset();
  QCOMPARE(cache->getReservedBytes(), qint64(0));
}

// The panel's sketch note shown in a canvas of its own, with a new layer of its own: the room stays the panel's
// new layer's while the note's canvas comes and goes, a stroke on the panel's layer uses it up, and undoing that
// stroke, which makes the layer new again, keeps the room for it again.
void TestSketchArea::roomForNewLayerStaysWithThePanelsCanvas()
{
  TImageCache *cache = TImageCache::instance();
  const qint64 room = qint64(640) * 480 * 4;
  f.panel->createSketchNote();
  Sketch *note = f.panel->getSketchNote();
  note->addLayer(new Layer(false));
  note->setCurrentLayerIndex(1);
  QVERIFY(note->getCurrentLayer()->isUndrawn());
  addLayer(f.panel, QStringLiteral("Layer"), QImage());
  Layer *fresh = f.sketch->getCurrentLayer();
  QVERIFY(fresh->isUndrawn());
  QCOMPARE(cache->getReservedBytes(), room);

  {
    SketchArea noteCanvas;
    noteCanvas.setSketch(note);
    QCOMPARE(cache->getReservedBytes(), room);
  }
  QCOMPARE(cache->getReservedBytes(), room);

  auto noteCanvas = std::make_unique<SketchArea>();
  noteCanvas->setSketch(note);
  f.drag({QPointF(100, 100), QPointF(200, 120), QPointF(300, 100)});
  QVERIFY(!fresh->isUndrawn());
  QCOMPARE(cache->getReservedBytes(), qint64(0));
  f.undoStack.undo();
  QVERIFY(fresh->isUndrawn());
  QCOMPARE(cache->getReservedBytes(), room);
  noteCanvas.reset();
  QCOMPARE(cache->getReservedBytes(), room);
  f.undoStack.redo();
  QCOMPARE(cache->getReservedBytes(), qint64(0));
}

void TestSketchArea::newLayerReadsNoPictureTheCacheLetGo()
{
  QTemporaryDir dir;
  RealBoard::Shape shape;
  shape.panels = 1;
  shape.canvas = QSize(2560, 1920);
  const QString file = dir.path() + QStringLiteral("/board.qsb");
  StoryBoard *board = RealBoard::writeAndReopenAsCurrent(file, shape);
  QVERIFY(board);
  Halvern::Panel *panel = RealBoard::panels(board).first();
  Sketch *sketch = panel->getSketch();
  QCOMPARE(sketch->getLayerCount(), 3);
  // A tool that draws no layer frames: the pictures alone are compared.
  f.setTool("Pan");
  TApp::instance()->getPanelHandle()->setPanel(panel);
  SketchArea area;
  area.resize(640, 480);
  area.setSketch(sketch);
  area.show();
  QVERIFY(QTest::qWaitForWindowExposed(&area, 30000));
  QVERIFY(area.getViewMatrix().m11() < 0.5);
  // The pictures are read in the background and shown as they arrive.
  area.grab();
  QTRY_VERIFY_WITH_TIMEOUT(!area.isLoadingPictures(), 30000);
  const QImage before = area.grab().toImage();
  const qint64 reducedBefore = area.reducedLayers().reducedPixelCount();
  const int compositionsBefore = area.compositionCount();

  TImageCache::instance()->setCompressedBudget(0);
  TImageCache::instance()->setBudget(1);
  for (int i = 0; i < 3; ++i)
    QVERIFY(!TImageCache::instance()->isCached(sketch->getLayer(i)->cacheId));
  addLayer(panel, QStringLiteral("Layer"), QImage());
  QCOMPARE(sketch->getLayerCount(), 4);
  const QImage after = area.grab().toImage();
  for (int i = 0; i < 3; ++i)
    QVERIFY2(!TImageCache::instance()->isCached(sketch->getLayer(i)->cacheId), qPrintable(QString::number(i)));
  QCOMPARE(area.reducedLayers().reducedPixelCount(), reducedBefore);
  // The new layer shows nothing yet: the layers are not composed again.
  QCOMPARE(area.compositionCount(), compositionsBefore);
  QCOMPARE(after, before);

  // Another picture in the upper layer's file: shown from the file as it is now.
  Layer *upper = sketch->getLayer(2);
  QImage red(upper->getImageSize(), QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  TImageCache::instance()->setBudget(1);
  QVERIFY(!TImageCache::instance()->isCached(upper->cacheId));
  QVERIFY(red.save(upper->imageFile.getQString(), "PNG"));
  area.update();
  area.grab();
  QTRY_VERIFY_WITH_TIMEOUT(!area.isLoadingPictures(), 30000);
  const QImage changed = area.grab().toImage();
  QVERIFY(changed != before);
  QCOMPARE(area.compositionCount(), compositionsBefore + 1);
  const QPointF inside = area.getViewMatrix().map(QPointF(upper->getBBoxTopLeft() + QPoint(40, 40)));
  QCOMPARE(changed.pixelColor(inside.toPoint()), QColor(Qt::red));

  TImageCache::instance()->setBudget(TImageCache::defaultBudget());
  TImageCache::instance()->setCompressedBudget(TImageCache::defaultCompressedBudget());
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
}
