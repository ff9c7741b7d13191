#pragma once

#include "tproperty.h"
#include "ttool.h"

class ToolHandle;

// The fourteen tools in their simplest form: each knows its name and owns its settings; drawing comes with
// the canvas.
class BasicTool : public TTool
{
public:
  explicit BasicTool(const char *name) : m_name(name) {}

  QByteArray getName() const override { return m_name; }
  TPropertyGroup *propertyGroup() override { return m_group.getPropertyCount() ? &m_group : nullptr; }
  // Translates each property's label in the tool's own translation context (its name).
  void retranslate() override;

protected:
  void bindProperty(TProperty &property) { m_group.bind(property); }

private:
  QByteArray m_name;
  TPropertyGroup m_group;
};

// A raster brush: a size and either a hardness (pencil) or an opacity.
class RasterBrushTool : public BasicTool
{
public:
  RasterBrushTool(const char *name, double minSize, double maxSize, double size, const char *strengthName,
                  double minStrength, double maxStrength, double strength);

private:
  TDoubleProperty m_size;
  TDoubleProperty m_strength;
};

class PencilTool final : public RasterBrushTool
{
public:
  PencilTool() : RasterBrushTool("PencilTool", 1, 4, 1, "Hardness:", 1, 20, 5) {}
};

class PaintBrushTool final : public RasterBrushTool
{
public:
  PaintBrushTool() : RasterBrushTool("PaintBrushTool", 4, 100, 24, "Opacity:", 0, 100, 100) {}
};

class AirBrushTool final : public RasterBrushTool
{
public:
  AirBrushTool() : RasterBrushTool("AirBrushTool", 4, 100, 24, "Opacity:", 0, 100, 100) {}
};

class EraserTool final : public RasterBrushTool
{
public:
  EraserTool() : RasterBrushTool("EraserTool", 2, 100, 24, "Opacity:", 0, 100, 100) {}
};

class ArrowTool final : public BasicTool
{
public:
  ArrowTool();

private:
  TDoubleProperty m_border;
  TStringProperty m_text;
};

class CameraTool final : public BasicTool
{
public:
  CameraTool();

private:
  TStringProperty m_startLabel;
  TStringProperty m_endLabel;
};

class TextTool final : public BasicTool
{
public:
  TextTool() : BasicTool("TextTool") {}
};

class ZoomTool final : public BasicTool
{
public:
  ZoomTool() : BasicTool("ZoomTool") {}
};

class PanTool final : public BasicTool
{
public:
  PanTool() : BasicTool("PanTool") {}
};

class RotateTool final : public BasicTool
{
public:
  RotateTool() : BasicTool("RotateTool") {}
};

class PickerTool final : public BasicTool
{
public:
  PickerTool() : BasicTool("PickTool") {}
};

class ThumbnailTool final : public BasicTool
{
public:
  ThumbnailTool() : BasicTool("ThumbnailTool") {}
};

class SelectionTool final : public BasicTool
{
public:
  SelectionTool() : BasicTool("SelectionTool") {}
};

class EditTool final : public BasicTool
{
public:
  EditTool() : BasicTool("EditTool") {}
};

// Registers the fourteen tools under their registration names ("Pencil", "PaintBrush", ... "Edit"); main hands
// it to TApp::setToolFactory before the first TApp::instance().
void installTools(ToolHandle &handle);
