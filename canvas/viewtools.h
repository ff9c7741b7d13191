#pragma once

#include "tstopwatch.h"
#include "ttool.h"

#include <QPoint>
#include <QPointF>

// The three tools that change only how a sketch is seen: zoom, pan and rotate. They push no undo commands
// and act through the viewer's zoom, pan and rotate, which on the canvas change the sketch's own view.

// A drag zooms about the press point: up zooms in, down zooms out, each pixel by a factor of about 1.01.
class ZoomTool final : public TTool
{
public:
  QByteArray getName() const override { return QByteArrayLiteral("ZoomTool"); }
  int toolKind() const override { return ToolKind::View; }
  int cursorId() const override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void drawOverlay(QPainter *painter) override;

private:
  int lastY = 0;
  QPointF zoomCentre;
  QPointF anchor;
  Viewer *viewer = nullptr;
  bool active = false;
};

// A drag moves the view with the pointer, one step per 10 ms at most.
class PanTool final : public TTool
{
public:
  explicit PanTool(TStopWatch::Clock clock = TStopWatch::Clock());

  QByteArray getName() const override { return QByteArrayLiteral("PanTool"); }
  int toolKind() const override { return ToolKind::View; }
  int cursorId() const override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;

private:
  TStopWatch stopWatch;
  Viewer *viewer = nullptr;
  QPoint lastPoint;
  // The part of a step below one sketch unit, carried over so that the view keeps up with the pointer at
  // high zoom.
  QPointF remainder;
};

// A drag turns the view about the canvas centre, one step per 50 ms at most; a double click removes the
// rotation.
class RotateTool final : public TTool
{
public:
  explicit RotateTool(TStopWatch::Clock clock = TStopWatch::Clock());

  QByteArray getName() const override { return QByteArrayLiteral("RotateTool"); }
  int toolKind() const override { return ToolKind::View; }
  int cursorId() const override;

  void activateTool() override { enterViewer(); }
  void enterViewer() override;
  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void doubleClickAt(const QPointF &point, const ToolMouseEvent &event) override;
  void drawOverlay(QPainter *painter) override;

private:
  TStopWatch stopWatch;
  QPointF lastPoint;
  QPointF centre;
  Viewer *viewer = nullptr;
  double zoomAtPress = 1.0;
};
