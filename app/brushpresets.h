#pragma once

#include <QPoint>
#include <QString>

// The four presets of the brush tools ("PaintBrushTool", "AirBrushTool", "PencilTool", "EraserTool") as the
// application object stores them: size first, opacity or hardness second. The preset chooser implements it;
// other tool names give (0, 0) or are ignored.
class BrushPresets
{
public:
  virtual ~BrushPresets() = default;

  virtual QPoint getPreset(const QString &toolName, int index) const = 0;
  virtual void setPreset(const QString &toolName, int index, const QPoint &preset) = 0;
  virtual int getSelectedPreset(const QString &toolName) const = 0;
  // Selects a preset and hands its two values to the tool options.
  virtual void selectPreset(const QString &toolName, int index) = 0;
};
