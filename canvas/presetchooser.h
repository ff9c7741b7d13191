#pragma once

#include "brushpresets.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

// Takes a preset's two values (size, then opacity or hardness) into the current tool's first two properties.
// The tool options bar that owns the preset chooser implements it.
class PresetValuesReceiver
{
public:
  virtual ~PresetValuesReceiver() = default;
  virtual void setValues(int size, int opacity) = 0;
};

// Four size/opacity presets for each raster brush tool ("PaintBrushTool", "EraserTool", "PencilTool",
// "AirBrushTool"; for the pencil the second value is the hardness), shown as four small previews of the tool
// named by setTool. Clicking a preview selects it and applies it through the receiver. Preset indices outside
// 0..3 and other tool names are ignored; such names give (0, 0) and selected index 0.
class PresetChooser : public QWidget, public BrushPresets
{
public:
  PresetChooser(QWidget *parent, PresetValuesReceiver *receiver);

  void setTool(const QString &toolName);
  QString getTool() const { return toolName; }
  int getCurrentIndex() const { return currentIndex; }

  int getSelectedPreset(const QString &toolName) const override;
  void selectPreset(const QString &toolName, int index) override;
  QPoint getPreset(const QString &toolName, int index) const override;
  void setPreset(const QString &toolName, int index, const QPoint &preset) override;

  // Rewrite the selected preset of the shown tool while its size or opacity slider moves.
  void setSelectedPresetSize(int size);
  void setSelectedPresetOpacity(int opacity);

  QRect cellRect(int index) const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

  void paintPreset(QPainter &painter, const QString &toolName, int index, const QRect &cell) const;

private:
  // One tool's four presets and the index selected for it.
  struct ToolPresets
  {
    QVector<QPoint> presets;
    int selectedIndex = 0;
  };

  // The tool's presets; null for a name other than the four brush tools.
  ToolPresets *presetsOf(const QString &toolName);
  const ToolPresets *presetsOf(const QString &toolName) const;

  PresetValuesReceiver *owner = nullptr;
  ToolPresets paintBrushPresets;
  ToolPresets eraserPresets;
  ToolPresets pencilPresets;
  ToolPresets airBrushPresets;
  int cellPitch = 23;
  QRect cellRects[4];
  int currentIndex = 0;
  QString toolName;
};
