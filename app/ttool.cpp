#include "ttool.h"

#include "layerselection.h"
#include "sketch.h"
#include "tapp.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>

void makeToolMouseEvent(ToolMouseEvent &out, const QMouseEvent *event, int viewerHeight, bool tablet, double pressure)
{
  const QPoint position = event->position().toPoint();
  out.x = position.x();
  out.y = viewerHeight - position.y();
  out.pressure = tablet ? int(pressure * 255.0) : 255;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  out.shift = modifiers.testFlag(Qt::ShiftModifier);
  out.alt = modifiers.testFlag(Qt::AltModifier);
  out.ctrl = modifiers.testFlag(Qt::ControlModifier);
  out.fromPen = false;
}

namespace
{
// Every tool alive, so that a viewer being deleted can be taken from the tools that point to it. Never freed:
// viewers may outlive the tools at exit.
QSet<TTool *> &allTools()
{
  static auto *tools = new QSet<TTool *>;
  return *tools;
}
} // namespace

TTool::TTool()
{
  allTools().insert(this);
}

TTool::~TTool()
{
  allTools().remove(this);
}

void TTool::pressAt(const QPointF &, const ToolMouseEvent &) {}
void TTool::dragTo(const QPointF &, const ToolMouseEvent &) {}
void TTool::releaseAt(const QPointF &, const ToolMouseEvent &) {}
void TTool::doubleClickAt(const QPointF &, const ToolMouseEvent &) {}
void TTool::secondaryPressAt(const QPointF &, const ToolMouseEvent &) {}
void TTool::hoverAt(const QPointF &, const ToolMouseEvent &) {}

bool TTool::keyDown(int, int, const QPoint &)
{
  return false;
}

void TTool::drawOverlay(QPainter *) {}

bool TTool::propertyEdited(const QString &)
{
  return false;
}

void TTool::invalidate()
{
  if (m_viewer)
    m_viewer->invalidate();
}

int TTool::pick(const QPoint &point)
{
  return m_viewer ? m_viewer->pickObject(point) : -1;
}

TTool::Viewer::~Viewer()
{
  for (TTool *tool : std::as_const(allTools()))
    if (tool->getViewer() == this)
      tool->setViewer(nullptr);
}

TTool::StrokeSession::~StrokeSession() = default;

namespace
{
// Holds back the user's input that would start something else while a stroke runs to its release.
class StrokeInputOnly : public QObject
{
protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Taken by the focus widget as far as the shortcuts know, and then held back as a key press.
      event->accept();
      return true;
    case QEvent::Close:
      // A window the user closes stays; one the program closes goes.
      if (!event->spontaneous())
        break;
      event->ignore();
      return true;
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::Drop:
      return true;
    default:
      break;
    }
    return QObject::eventFilter(watched, event);
  }
};
} // namespace

void waitForStrokeRelease(TTool *tool)
{
  // A wait already under way ends with the same release.
  static bool waiting = false;
  const auto strokeHeld = [tool] { return tool->strokeUnderWay() && QGuiApplication::mouseButtons() != Qt::NoButton; };
  if (!tool || waiting || !strokeHeld())
    return;
  waiting = true;
  StrokeInputOnly filter;
  qApp->installEventFilter(&filter);
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&loop, strokeHeld] {
    if (!strokeHeld())
      loop.quit();
  });
  check.start(10);
  loop.exec();
  qApp->removeEventFilter(&filter);
  waiting = false;
}

int toolKeyCode(int qtKey)
{
  switch (qtKey) {
  case Qt::Key_Escape:
    return 27;
  case Qt::Key_Backspace:
    return 8;
  case Qt::Key_Return:
    return 13;
  case Qt::Key_Tab:
    return -30;
  case Qt::Key_Insert:
    return -23;
  case Qt::Key_Delete:
    return -22;
  case Qt::Key_CapsLock:
    return 1022;
  case Qt::Key_Home:
    return 22;
  case Qt::Key_End:
    return 23;
  case Qt::Key_PageUp:
    return 24;
  case Qt::Key_PageDown:
    return 25;
  case Qt::Key_Left:
    return 1018;
  case Qt::Key_Right:
    return 1019;
  case Qt::Key_Up:
    return 1020;
  case Qt::Key_Down:
    return 1021;
  default:
    return qtKey;
  }
}

int toolKeyModifiers(Qt::KeyboardModifiers modifiers)
{
  if (modifiers.testFlag(Qt::AltModifier))
    return 3;
  int value = 0;
  if (modifiers.testFlag(Qt::ShiftModifier))
    value |= 1;
  if (modifiers.testFlag(Qt::ControlModifier))
    value |= 2;
  return value;
}

void selectEditedLayer(Sketch *sketch, Layer *layer)
{
  if (!sketch || !layer)
    return;
  const int index = sketch->getLayerIndex(layer);
  LayerSelection *selection = TApp::instance()->getLayerSelection();
  if (selection->getSketch() == sketch && selection->isSelected(index))
    return;
  selection->setSketch(sketch);
  selection->makeCurrent();
  selection->selectNone(false);
  selection->select(index, sketch, true);
}
