#pragma once

#include <QFrame>

class Previewer;
class QAction;
class QActionGroup;
class QToolBar;

// The floating "Preview" window: an animatic player without sound over a row of VCR buttons. It plays the panels
// selected in the main window, or the current panel when none are, and follows the selection and the current
// panel while it is shown. The main window makes it on first use and hides rather than deletes it.
class DockPreview : public QFrame
{
  Q_OBJECT

public:
  explicit DockPreview(QWidget *parent);

  // Hands the player the selected panels, or the current panel without a panel selection.
  bool loadSelection();
  Previewer *getPreviewer() const { return previewer; }

public slots:
  void onPlayFinished();
  void onSelectionOrPanelChanged();
  void play();
  void pause();
  void loop();

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  QToolBar *bottomToolBar;
  QActionGroup *playActionGroup;
  QAction *firstFrameAction;
  QAction *lastFrameAction;
  QAction *nextFrameAction;
  QAction *previousFrameAction;
  QAction *playAction;
  QAction *pauseAction;
  QAction *loopAction;
  Previewer *previewer;
};
