#pragma once

#include "ttool.h"

#include <QColor>
#include <QImage>

// Takes the drawing colour from the sketch as the user sees it (layers, camera frame, arrows and text boxes):
// the colour under the pointer is read while the button is held, and the release makes the colour read last
// the current drawing colour as one undoable step "Picker".
class PickerTool final : public TTool
{
public:
  QByteArray getName() const override { return QByteArrayLiteral("PickTool"); }
  int toolKind() const override { return ToolKind::Picker; }
  int cursorId() const override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;

private:
  void readColor(const QPointF &point);

  QColor colorAtPress;
  QColor pickedColor;
  QImage flattenedSketch;
};
