#include "presetchooser.h"

#include "colorchooser.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace
{
const QString paintBrushName = QStringLiteral("PaintBrushTool");
const QString eraserName = QStringLiteral("EraserTool");
const QString pencilName = QStringLiteral("PencilTool");
const QString airBrushName = QStringLiteral("AirBrushTool");

bool isPresetIndex(int index)
{
  return index >= 0 && index < 4;
}
} // namespace

PresetChooser::PresetChooser(QWidget *parent, PresetValuesReceiver *receiver) : QWidget(parent), owner(receiver)
{
  setFixedSize(102, 30);
  setMouseTracking(true);
  paintBrushPresets.presets = {{10, 100}, {15, 100}, {20, 100}, {30, 100}};
  eraserPresets.presets = {{10, 100}, {20, 100}, {30, 100}, {40, 100}};
  pencilPresets.presets = {{1, 11}, {2, 11}, {3, 11}, {4, 11}};
  airBrushPresets.presets = {{30, 30}, {40, 30}, {50, 30}, {60, 30}};
  for (int i = 0; i < 4; ++i)
    cellRects[i] = QRect(QPoint(5 + cellPitch * i, 4), QPoint(26 + cellPitch * i, 25));
}

PresetChooser::ToolPresets *PresetChooser::presetsOf(const QString &name)
{
  return const_cast<ToolPresets *>(std::as_const(*this).presetsOf(name));
}

const PresetChooser::ToolPresets *PresetChooser::presetsOf(const QString &name) const
{
  if (name == paintBrushName)
    return &paintBrushPresets;
  if (name == eraserName)
    return &eraserPresets;
  if (name == pencilName)
    return &pencilPresets;
  if (name == airBrushName)
    return &airBrushPresets;
  return nullptr;
}

QRect PresetChooser::cellRect(int index) const
{
  return isPresetIndex(index) ? cellRects[index] : QRect();
}

void PresetChooser::setTool(const QString &name)
{
  toolName = name;
  if (const ToolPresets *tool = presetsOf(name))
    currentIndex = tool->selectedIndex;
  update();
}

int PresetChooser::getSelectedPreset(const QString &name) const
{
  const ToolPresets *tool = presetsOf(name);
  return tool ? tool->selectedIndex : 0;
}

void PresetChooser::selectPreset(const QString &name, int index)
{
  // A damaged stored index or an unknown tool would apply values no preset holds.
  ToolPresets *tool = presetsOf(name);
  if (!tool || !isPresetIndex(index))
    return;
  currentIndex = index;
  tool->selectedIndex = index;
  const QPoint preset = tool->presets.at(index);
  if (owner)
    owner->setValues(preset.x(), preset.y());
  update();
}

QPoint PresetChooser::getPreset(const QString &name, int index) const
{
  const ToolPresets *tool = presetsOf(name);
  return tool && isPresetIndex(index) ? tool->presets.at(index) : QPoint(0, 0);
}

void PresetChooser::setPreset(const QString &name, int index, const QPoint &preset)
{
  ToolPresets *tool = presetsOf(name);
  if (!tool || !isPresetIndex(index))
    return;
  tool->presets[index] = preset;
  update();
}

void PresetChooser::setSelectedPresetSize(int size)
{
  if (ToolPresets *tool = presetsOf(toolName)) {
    tool->presets[currentIndex].setX(size);
    update();
  }
}

void PresetChooser::setSelectedPresetOpacity(int opacity)
{
  if (ToolPresets *tool = presetsOf(toolName)) {
    tool->presets[currentIndex].setY(opacity);
    update();
  }
}

void PresetChooser::mousePressEvent(QMouseEvent *event)
{
  const QPoint pos = event->position().toPoint();
  for (int i = 0; i < 4; ++i)
    if (cellRects[i].contains(pos))
      currentIndex = i;
  selectPreset(toolName, currentIndex);
  update();
}

void PresetChooser::mouseMoveEvent(QMouseEvent *event)
{
  const QPoint pos = event->position().toPoint();
  static const char *const tips[4] = {QT_TR_NOOP("Preset 1 (Ctrl+5)"), QT_TR_NOOP("Preset 2 (Ctrl+6)"),
                                      QT_TR_NOOP("Preset 3 (Ctrl+7)"), QT_TR_NOOP("Preset 4 (Ctrl+8)")};
  for (int i = 0; i < 4; ++i)
    if (cellRects[i].contains(pos))
      setToolTip(tr(tips[i]));
}

void PresetChooser::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (presetsOf(toolName)) {
    for (int i = 0; i < 4; ++i) {
      painter.save();
      paintPreset(painter, toolName, i, cellRects[i]);
      painter.restore();
    }
  }
  painter.setPen(ColorChooser::framePen());
  painter.setBrush(Qt::NoBrush);
  const int x = 5 + cellPitch * currentIndex;
  painter.drawRect(QRect(QPoint(x, 4), QPoint(x + 22, 25)));
}

void PresetChooser::paintPreset(QPainter &painter, const QString &name, int index, const QRect &cell) const
{
  const QPoint preset = getPreset(name, index);
  const int size = preset.x();
  const int opacity = preset.y();
  const int dotSize = qMin(size, 20);
  const int offset = size > 20 ? 1 : (23 - size) / 2;
  const QRect dot(QPoint(cell.left() + offset, cell.top() + offset),
                  QPoint(cell.left() + offset + dotSize - 1, cell.top() + offset + dotSize - 1));

  // The number of a size too large for its dot, over the dot in the contrasting colour.
  auto drawSizeNumber = [&](const QColor &onFaintDot, const QColor &onStrongDot) {
    if (size <= 20)
      return;
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(opacity / 100.0 < 0.5 ? onFaintDot : onStrongDot);
    const QString text = QString::number(size);
    const int x = cell.left() + (23 - painter.fontMetrics().horizontalAdvance(text)) / 2;
    painter.drawText(QPoint(x, cell.bottom() - 6), text);
  };

  if (name == pencilName) {
    painter.fillRect(cell, Qt::white);
    painter.setBrush(Qt::black);
    painter.setOpacity(opacity / 20.0);
    painter.drawEllipse(dot);
  } else if (name == eraserName) {
    painter.setPen(Qt::NoPen);
    painter.fillRect(cell, Qt::black);
    painter.setBrush(Qt::white);
    painter.setOpacity(opacity / 100.0);
    painter.drawEllipse(dot);
    drawSizeNumber(Qt::white, Qt::black);
  } else {
    painter.setPen(Qt::NoPen);
    painter.fillRect(cell, Qt::white);
    painter.setOpacity(opacity / 100.0);
    if (name == airBrushName) {
      const QPointF centre(cell.left() + offset + dotSize / 2.0, cell.top() + offset + dotSize / 2.0);
      QRadialGradient gradient(centre, dotSize / 2.0);
      for (int i = 0; i <= 9; ++i) {
        const double g = i / 9.0;
        gradient.setColorAt(g, QColor::fromRgbF(0, 0, 0, 1.0 - (3.0 - 2.0 * g) * g * g));
      }
      painter.setBrush(gradient);
    } else {
      painter.setBrush(Qt::black);
    }
    painter.drawEllipse(dot);
    drawSizeNumber(Qt::black, Qt::white);
  }
}
