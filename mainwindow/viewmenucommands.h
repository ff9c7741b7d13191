#pragma once

#include <QCoreApplication>

class MainWindow;
class PanelStripFrame;
class TApp;

// The View menu's commands on the canvas (fitting it to the camera or to the view, undoing its rotation) and the
// stepping commands of the layouts' tool bars, which scroll the panels the current frame shows. The layouts,
// full screen and the overlaying symbols are the window's own state and stay with it.
class ViewMenuCommands
{
  Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
  explicit ViewMenuCommands(MainWindow &window);

  void fitToCamera();
  void fitToCanvas();
  // The selected panels' canvas rotation when panels are selected, else the current panel's.
  void resetCanvasRotation();

  // The single view only scrolls its strip; the columns and rows frames move their first panel.
  void forwardOnePanel();
  void backOnePanel();
  void forwardOnePage();
  void backOnePage();

private:
  // The columns or rows frame when it is current, else null.
  PanelStripFrame *currentPanelStripFrame() const;
  void showPanelsFrom(int firstPanelIndex);

  MainWindow &window;
  TApp *application;
};
