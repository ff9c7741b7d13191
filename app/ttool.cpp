#include "ttool.h"

#include "layerselection.h"
#include "sketch.h"
#include "tapp.h"
#include "toolhandle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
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
// Whether the current tool has a stroke under way whose button is still held, its release still to come.
bool strokeAwaitsRelease()
{
  const TTool *tool = TApp::instance()->getToolHandle()->getCurrentTool();
  return tool && tool->strokeUnderWay() && QGuiApplication::mouseButtons() != Qt::NoButton;
}

// The actions that wait for the stroke held under the button to end. A timer looks, rather than the canvas telling,
// so that a release that went to another window (the stroke then still under way, no button held) ends the wait
// too.
class StrokeReleaseQueue : public QObject
{
public:
  StrokeReleaseQueue()
  {
    m_check.setInterval(10);
    connect(&m_check, &QTimer::timeout, this, &StrokeReleaseQueue::runIfReleased);
  }

  void add(QObject *context, const QByteArray &key, const std::function<void()> &action)
  {
    for (const Waiting &waiting : std::as_const(m_waiting))
      if (waiting.context == context && waiting.key == key)
        return;
    m_waiting.append({context, key, action});
    m_check.start();
  }

private:
  struct Waiting
  {
    QPointer<QObject> context;
    QByteArray key;
    std::function<void()> action;
  };

  void runIfReleased()
  {
    if (strokeAwaitsRelease())
      return;
    m_check.stop();
    // An action may queue others, or open a dialog whose loop runs this timer again: the list is taken first.
    const QList<Waiting> due = std::exchange(m_waiting, {});
    for (const Waiting &waiting : due)
      if (waiting.context)
        waiting.action();
  }

  QTimer m_check;
  QList<Waiting> m_waiting;
};
} // namespace

bool queuedForStrokeRelease(QObject *context, const QByteArray &key, const std::function<void()> &action)
{
  if (!strokeAwaitsRelease())
    return false;
  static auto *queue = new StrokeReleaseQueue;
  queue->add(context, key, action);
  return true;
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
