#pragma once

#include "panel.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QWidget>

class Bar;
class QByteArray;
class HvTabBar;
class HvToolBox;
class MainView;
class SketchArea;

// The drag data of one panel, format "panel/index": its global index as a big-endian 32-bit integer.
struct PanelIndexData
{
  static QString format() { return QStringLiteral("panel/index"); }
  static QByteArray encode(int globalIndex);
  // -1 for data too short to hold an index.
  static int decode(const QByteArray &bytes);
};

// One panel inside a view frame: a framed box with the info bar, the layer tabs and the canvas, and beside or
// under it the caption tool box with one rich-text editor per caption column and the sketch-note canvas. Behind
// them an outline tells where the panel stands in its scene and whether it is current, a drop target or neither;
// a white frame marks a selected panel. Clicks make the panel current and selected, the handle drags it out and
// dropped panels move here.
//
// Three forms: row (captions beside the box, in columns of two), column (captions under it) and single.
class PanelView : public QWidget
{
  Q_OBJECT

public:
  PanelView(QWidget *parent, bool vertical, bool singleView, Halvern::Panel *panel = nullptr);

  // Shows a panel, or nothing for null. With waitForBackground the canvas stays empty while the panel's
  // background picture is not loaded yet; the frame gives the panel again once its worker has loaded it.
  void setPanel(Halvern::Panel *panel, bool waitForBackground);
  Halvern::Panel *getPanel() const { return panel; }
  bool isShown() const { return shown; }
  bool isCurrentPanel() const;
  bool isSelectedPanel() const;

  void updateLayerTabSelection();
  void setVectorObjectsHidden(bool hidden);
  // Makes the canvas fit the camera's aspect again.
  void fitCanvas();
  // The duration typed into the info bar, as one undoable step.
  void setDurationFromBar();

  Bar *getBar() const { return bar; }
  SketchArea *getCanvas() const { return canvas; }
  HvToolBox *getCaptionBox() const { return captionBox; }
  HvTabBar *getLayerTabs() const { return layerTabs; }
  QPolygonF getOutline() const { return outline; }
  QRect handleRect() const;
  // The sketch-note canvas of the caption box; null when the panel has no sketch note.
  SketchArea *getSketchNoteCanvas() const;

  bool showHandle = true;

public slots:
  void updatePanel(bool waitForBackground);
  void updateProperties();
  void updateToolBox();
  void updateLayerTabs();

  void onToolBoxTextChanged(int index, const QString &html);
  void onToolBoxContextMenu(int index, const QPoint &globalPosition);
  void onTimeCodeChanged();
  void onTimeChanged();
  void onFPSChanged();
  void onFocusIn();
  void onAddLayer();
  void onCurrentLayerChanged(int index);
  void onLayerHideChanged(int index);
  void onLayerLockChanged(int index);
  void onLayerMoved(int from, int to);
  void onLayerNameChanged(int index, const QString &name);
  void onLayerSelectionChanged();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void buildOutline();
  // The dragged panel lands at a global position as one undoable step.
  void movePanelTo(int from, int position);
  void stopListening();
  void setCanvasSketch(SketchArea *area, Sketch *sketch);

  QPixmap handlePixmap;
  // Guarded: the frames drop their panels when the storyboard goes, but a panel deleted by an edit while a
  // hidden frame still names it must never be reached.
  QPointer<Halvern::Panel> panel;
  PanelPosition position = OnlyPanel;
  bool shown = false;
  bool singleView;
  bool vertical;
  bool dragHover = false;
  Bar *bar;
  SketchArea *canvas;
  HvToolBox *captionBox;
  HvTabBar *layerTabs;
  MainView *frame;
  QPoint pressPos;
  QPolygonF outline;
};
