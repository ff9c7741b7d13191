#include "ttool.h"

#include "layerselection.h"
#include "sketch.h"
#include "tapp.h"

#include <QMouseEvent>
#include <QSet>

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
