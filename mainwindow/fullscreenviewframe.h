#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class HvTabBar;
class SketchArea;

namespace Halvern
{
class Panel;
}

// The current panel's sketch in a canvas that fills the screen, under a tab bar with one tab per layer through
// which the user picks, selects, adds, renames, moves, hides and locks layers. While hidden it ignores
// storyboard changes but keeps its canvas on the current panel.
class FullScreenViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit FullScreenViewFrame(QWidget *parent);

  void setPanel(Halvern::Panel *panel);
  SketchArea *getSketchArea() const { return sketchArea; }
  HvTabBar *getLayerTabBar() const { return layerTabBar; }
  // The largest size of the camera's shape within an available size; empty when nothing is available.
  static QSize fittedCanvasSize(const QSize &available);
  // The overlaying symbols (camera, arrows, text boxes) are shown or hidden with the main window's toggle.
  void setVectorObjectsHidden(bool hidden);

public slots:
  void onPanelSwitched();
  void updateLayerTabs();
  void reset();
  void onCurrentLayerChanged(int index);
  void onLayerHideChanged(int index);
  void onLayerLockChanged(int index);
  void onLayerMoved(int from, int to);
  void onLayerNameChanged(int index, const QString &name);
  void onAddLayer();
  void onLayerSelectionChanged();

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private slots:
  // The canvas takes the largest size of the camera's shape that fits under the tabs, so that the whole
  // canvas is seen on a screen of any shape.
  void fitCanvas();

private:
  // Hiding or locking is saved with the storyboard, so it counts as a change to save, without an undo step.
  void toggleLayerFlag(int index, bool hidden);

  // Guarded: a panel deleted while this frame is hidden must not be reached when it is shown again.
  QPointer<Halvern::Panel> currentPanel;
  HvTabBar *layerTabBar;
  SketchArea *sketchArea;
};
