#pragma once

#include <QWidget>

class PanelView;

// Base of the switchable central views of the main window (rows, columns, single panel, grid, the two timeline
// views): one dark background, the arrow keys that step the current panel, and the operations through which the
// main window and the panel views reach whichever view is current.
class MainView : public QWidget
{
  Q_OBJECT

public:
  explicit MainView(QWidget *parent);

  virtual void setVectorObjectsHidden(bool hidden);
  // The panel view showing the current panel; null when this view has none.
  virtual PanelView *getCurrentPanelView();
  // Follows a duration edit in a view with a total-time read-out.
  virtual void updateTotalTime();

public slots:
  // Refill from the current storyboard, and empty before the storyboard goes.
  virtual void updatePanels();
  virtual void resetPanels();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

  int width = 0;
  int height = 0;
};
