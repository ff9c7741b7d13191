#pragma once

#include "composedlayers.h"
#include "reducedlayers.h"
#include "sketch.h"
#include "strokebuffer.h"
#include "tsmartobject.h"
#include "ttool.h"

#include <QCursor>
#include <QPointer>
#include <QTransform>
#include <QWidget>

class Layer;
class PanelHandle;
class StoryBoardHandle;
class ToolHandle;

// The widget one panel's sketch is shown and drawn on. It paints the sketch through its view (zoom, pan,
// rotation) fitted into the widget, hands mouse, tablet and key input to the current tool, and hands a raster
// tool the session of its stroke (stroke buffer, earlier pixels, dirty rectangle), so that a stroke repaints
// only the rectangle each piece touched.
//
// A plain QWidget painted with QPainter: a GL widget cannot be made without a display, and the sketch's own
// rendering is done with QPainter on QImages anyway.
class SketchArea : public QWidget, public TTool::Viewer
{
  Q_OBJECT

public:
  explicit SketchArea(QWidget *parent = nullptr);
  ~SketchArea() override;

  void setSketch(Sketch *sketch);

  // The width over the height that a canvas shows a camera of this size with; 1.33 for a camera without a size.
  static double cameraAspect(const QSize &camera);

  // true: the widget's height follows its width (the camera's aspect); false: the width follows the height.
  bool heightFollowsWidth = true;
  // false hides the vector objects and motion paths.
  bool vectorObjectsVisible = true;

  QTransform getFitMatrix() const { return m_fitMatrix; }

  void invalidate() override;
  void invalidateRegion(const QRegion &region) override;
  void invalidateRect(const QRect &rect) override;
  int pickObject(const QPoint &point) override;
  void pan(const QPoint &delta) override;
  void zoom(const QPointF &centre, double factor) override;
  void rotate(const QPointF &centre, double degrees) override;
  void resetRotation() override;
  int getHeight() const override { return height(); }
  double getZoomFactor() const override;
  QPointF winToWorld(const QPoint &point) const override;
  Sketch *getSketch() const override { return m_sketch; }
  void setToolCursor(const QCursor &cursor) override;
  using QWidget::mapToGlobal;
  QPoint mapToGlobal(const QPoint &point) const override { return QWidget::mapToGlobal(point); }
  QTransform getViewMatrix() const override { return m_viewMatrix * m_fitMatrix; }
  bool areVectorObjectsVisible() const override { return vectorObjectsVisible; }
  std::unique_ptr<TTool::StrokeSession> beginStroke() override;

  // A raster stroke is under way: the canvas then skips frames and overlays.
  bool isStroking() const { return m_session != nullptr; }
  // The sketch area touched by the stroke under way; null between strokes.
  QRect strokeDirtyRect() const { return m_stroke.dirtyRect(); }
  const QImage &strokeBuffer() const { return m_stroke.image(); }
  // The pictures the canvas shows its layers from below 1:1.
  const ReducedLayers &reducedLayers() const { return m_reducedLayers; }
  // Layers' pictures are being read in the background; the canvas repaints as they arrive.
  bool isLoadingPictures() const { return m_reducedLayers.isLoading(); }
  // The layers are being composed in the background for a new view; the canvas repaints once they are.
  bool isComposing() const { return m_composedLayers.isComposing(); }
  // How many times the layers were composed for a whole repaint, for tests.
  int compositionCount() const { return m_composedLayers.count(); }

signals:
  void focusIn();

public slots:
  void onSketchModified();
  void onLayerChanged();
  void onToolSwitched();

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void tabletEvent(QTabletEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  class Stroke;
  friend class Stroke;

  // The current tool, told that this canvas is its viewer; null when there is none.
  TTool *currentTool();
  ToolMouseEvent toolEvent(const QMouseEvent *event, bool tablet) const;
  void showToolCursor(TTool *tool);
  QSize canvasSize() const;
  // Gives the current layer the whole canvas for a brush, from pixels at hand.
  void expandForBrush();
  // Writes the view back into the sketch and asks for a repaint: a flick of the wheel paints once.
  void applyViewChange();
  void updateFitMatrix();
  // Paints the layers over the whole widget from the picture they were last composed into, composing them again
  // only when what they show changed.
  void paintComposed(QPainter &painter, const QTransform &view, int level, const QSize &canvas);
  void paintLayerFrames(QPainter &painter, int kind);
  // viewScale is the zoom of the view, which sizes the camera's handles.
  void paintVectorObjects(QPainter &painter, int kind, double viewScale);
  // The first index of the current selection when it is a vector-object selection on this sketch, else -1.
  int selectedObjectIndex() const;
  // Makes room in the image cache, in the background, for the pixels of the current panel's current layer while
  // nobody has drawn on it; gives the room back when that layer is drawn on or another sketch is shown.
  void makeRoomForUndrawnLayer();
  // Leaves the room to the other canvases of the current panel's sketch; the last one ends it.
  void giveRoomBack();
  void switchEraserEnd(bool eraserEnd);
  // Ends the drag of a press whose release will not come here (the window hidden, minimized or no longer active)
  // where the pointer last was; the release, should it come, reaches no tool.
  void endPressWithoutRelease();
  void stepPanel(int key);
  // Replaces the current layer's pixels with a dropped picture as one undo step.
  void importImage(const QImage &image);

  double m_penPressure = 0.0;
  QPoint m_pressPosition;
  QCursor m_hiddenLayerCursor;
  QCursor m_lockedLayerCursor;
  int m_pressedButton = Qt::NoButton;
  QPointer<Sketch> m_sketch;
  // The session of the stroke under way, owned by the tool that draws it.
  Stroke *m_session = nullptr;
  bool m_tabletFlag = false;
  bool m_eraserOverride = false;
  QTransform m_viewMatrix;
  QTransform m_fitMatrix;
  TTool *m_toolBeforeEraser = nullptr;
  bool m_buttonDown = false;
  // Where the tool was last told the pointer was during a press, and what it was told.
  QPointF m_lastToolPoint;
  ToolMouseEvent m_lastToolEvent;
  // The part of a middle-button pan below one sketch unit, kept so that slow drags at high zoom still pan.
  QPointF m_panRemainder;
  ToolHandle *m_toolHandle;
  PanelHandle *m_panelHandle;
  StoryBoardHandle *m_storyBoardHandle;
  StrokeBuffer m_stroke;
  // What the canvas draws from below 1:1, kept between paints.
  ReducedLayers m_reducedLayers;
  // The layers composed over the whole widget.
  ComposedLayers m_composedLayers;
};
