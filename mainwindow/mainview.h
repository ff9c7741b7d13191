#pragma once

#include <QWidget>

class CurrentTime;
class PanelView;
class QToolBar;
class TotalTime;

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
  // The frames' bottom tool bar, holding the main window's six layout actions.
  QToolBar *createBottomToolBar();
  // A separator and the current-time and total-time read-outs at the end of a bottom tool bar.
  void addTimeReadouts(QToolBar *bar, CurrentTime **currentTime, TotalTime **totalTime);
  // The read-outs of a shown frame: the storyboard's length and the current time.
  void updateTimeReadouts(CurrentTime *currentTime, TotalTime *totalTime);

  // A caption column renamed or moved in a frame's caption box, each an undoable step of the storyboard; the
  // frame is refilled after it.
  void renameCaptionColumn(int index, const QString &title);
  void moveCaptionColumn(int from, int to);

  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

  int width = 0;
  int height = 0;
};
