#pragma once

// A storyboard of one panel shown on a 640 x 480 canvas, with a drawing layer above the background, and the
// input a user gives it: mouse drags and pen events.

#include "basictools.h"
#include "layer.h"
#include "panel.h"
#include "paintwarnings.h"
#include "panelhandle.h"
#include "scene.h"
#include "sketch.h"
#include "settledcanvas.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "tproperty.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QUndoStack>

#include <memory>

class SketchAreaFixture
{
public:
  // Once per test program: the real tools, an undo stack; a window repainted inside its own paint fails the test.
  void setUpApp()
  {
    PaintWarnings::failOnThem();
    TApp::setToolFactory(installTools);
    TApp::instance()->setUndoStack(&undoStack);
  }

  // Once per test: a fresh storyboard, the drawing layer current, black pencil current, a shown canvas.
  void setUpCanvas()
  {
    TApp *app = TApp::instance();
    app->getPreferences().tabletPressure = false;
    app->storeCurrentColor(0, Qt::black);
    auto *storyBoard = new StoryBoard;
    app->getStoryBoardHandle()->setStoryBoard(storyBoard);
    auto *scene = new Halvern::Scene(true);
    storyBoard->addScene(scene);
    panel = new Halvern::Panel(scene, true);
    storyBoard->rebuildPanelIndex();
    sketch = panel->getSketch();
    layer = new Layer(false);
    sketch->addLayer(layer);
    sketch->setCurrentLayerIndex(1);
    app->getPanelHandle()->setPanel(panel);
    resetBrushes();
    setTool("Pencil");
    area = std::make_unique<SketchArea>();
    area->resize(640, 480);
    area->setSketch(sketch);
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area.get(), 30000));
    undoStack.clear();
  }

  void tearDown()
  {
    area.reset();
    undoStack.clear();
    TApp::instance()->getPanelHandle()->setPanel(nullptr);
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  }

  // The view matrix of a sketch that area shows at 1:1 about the area's centre, where the fitted view has its centre.
  static QTransform oneToOneView(const SketchArea &area)
  {
    const QTransform fit = area.getFitMatrix();
    const QPointF centre = fit.inverted().map(QPointF(area.width() / 2.0, area.height() / 2.0));
    return QTransform::fromTranslate(-centre.x(), -centre.y()) *
           QTransform::fromScale(1.0 / fit.m11(), 1.0 / fit.m11()) * QTransform::fromTranslate(centre.x(), centre.y());
  }

  // The tools live for the whole run: every test starts from their default sizes and strengths.
  static void resetBrushes()
  {
    const struct
    {
      const char *name;
      double size;
      double strength;
    } defaults[] = {{"Pencil", 1, 5}, {"PaintBrush", 24, 100}, {"AirBrush", 24, 100}, {"Eraser", 24, 100}};
    for (const auto &brush : defaults) {
      TTool *tool = TApp::instance()->getToolHandle()->getTool(QString::fromLatin1(brush.name));
      setProperty(tool, 0, brush.size);
      setProperty(tool, 1, brush.strength);
    }
  }

  static TTool *setTool(const char *registrationName)
  {
    ToolHandle *handle = TApp::instance()->getToolHandle();
    handle->setTool(QString::fromLatin1(registrationName));
    return handle->getCurrentTool();
  }

  static void setProperty(TTool *tool, int index, double value)
  {
    static_cast<TDoubleProperty *>(tool->propertyGroup()->getProperty(index))->setValue(value);
    tool->propertyEdited(QString::fromStdString(tool->propertyGroup()->getProperty(index)->getName()));
  }

  void mouse(QEvent::Type type, const QPointF &position, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QMouseEvent event(type, position, area->mapToGlobal(position), button, buttons, modifiers);
    QApplication::sendEvent(area.get(), &event);
  }

  // Press at the first point, a move to every further point, release at the last.
  void drag(const QList<QPointF> &path, Qt::MouseButton button = Qt::LeftButton)
  {
    mouse(QEvent::MouseButtonPress, path.first(), button, button);
    for (int i = 1; i < path.size(); ++i)
      mouse(QEvent::MouseMove, path.at(i), Qt::NoButton, button);
    mouse(QEvent::MouseButtonRelease, path.last(), button, Qt::NoButton);
  }

  // The pointer comes over the canvas, moves over it without a button, and leaves it.
  void enter(const QPointF &position = QPointF(1, 1))
  {
    QEnterEvent event(position, position, area->mapToGlobal(position));
    QApplication::sendEvent(area.get(), &event);
  }
  void hover(const QPointF &position) { mouse(QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton); }
  void leave()
  {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(area.get(), &event);
  }

  static const QPointingDevice *pen(QPointingDevice::PointerType end)
  {
    static QPointingDevice tip(QStringLiteral("pen"), 7001, QInputDevice::DeviceType::Stylus,
                               QPointingDevice::PointerType::Pen,
                               QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    static QPointingDevice eraser(QStringLiteral("pen eraser"), 7002, QInputDevice::DeviceType::Stylus,
                                  QPointingDevice::PointerType::Eraser,
                                  QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    return end == QPointingDevice::PointerType::Eraser ? &eraser : &tip;
  }

  // A pen event as the tablet driver sends it; the canvas ignores it and Qt follows it with a mouse event,
  // which the caller sends next.
  void tablet(QEvent::Type type, const QPointF &position, double pressure,
              QPointingDevice::PointerType end = QPointingDevice::PointerType::Pen)
  {
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent event(type, pen(end), position, area->mapToGlobal(position), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, buttons);
    QApplication::sendEvent(area.get(), &event);
  }

  // A pen stroke: each point with its pressure, the tablet event first and its mouse event after it.
  void penStroke(const QList<QPointF> &path, const QList<double> &pressures)
  {
    tablet(QEvent::TabletPress, path.first(), pressures.first());
    mouse(QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i < path.size(); ++i) {
      tablet(QEvent::TabletMove, path.at(i), pressures.at(i));
      mouse(QEvent::MouseMove, path.at(i), Qt::NoButton, Qt::LeftButton);
    }
    tablet(QEvent::TabletRelease, path.last(), 0.0);
    mouse(QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton);
  }

  // The layer's pixel under a widget point.
  QRgb layerPixel(Layer *target, const QPointF &widgetPoint) const
  {
    const QPointF sketchPoint = area->winToWorld(widgetPoint.toPoint());
    const QPoint pixel = target->getCurrentMatrix().inverted().map(sketchPoint).toPoint();
    return target->getImage().pixel(pixel);
  }

  QUndoStack undoStack;
  Halvern::Panel *panel = nullptr;
  Sketch *sketch = nullptr;
  Layer *layer = nullptr;
  std::unique_ptr<SketchArea> area;
};
