// The main window's side of the exposure-sheet window: showing it, its PDF, and what it takes over while shown.
#include "colorchooser.h"
#include "mainwindow.h"
#include "tapp.h"
#include "toolhandle.h"
#include "xsheetviewer.h"
#include "xsheetwindow.h"

#include <QAction>

void MainWindow::connectXSheetWindow()
{
  // exportCommands is tested when the signal arrives, not when it is connected, so a request
  // without it does nothing.
  connect(xsheetWindow, &XSheetWindow::printToPdfRequested, this, [this] {
    if (exportCommands)
      exportCommands->exportXSheetPdf();
  });
  connect(xsheetWindow, &XSheetWindow::drawingColorGivenBack, this, &MainWindow::setDrawingColor);
  ToolHandle *tools = application->getToolHandle();
  // While the sheet holds tool switching, the main window must not react to toolSwitched as well;
  // giving it back restores the same connection.
  connect(xsheetWindow, &XSheetWindow::toolSwitchingTaken, this,
          [this, tools] { disconnect(tools, &ToolHandle::toolSwitched, this, &MainWindow::onToolSwitched); });
  connect(xsheetWindow, &XSheetWindow::toolSwitchingGivenBack, this, [this, tools] {
    // UniqueConnection keeps onToolSwitched from running twice per switch if the signal comes
    // without a matching take, or comes twice.
    connect(tools, &ToolHandle::toolSwitched, this, &MainWindow::onToolSwitched, Qt::UniqueConnection);
  });
}

void MainWindow::onXSheetWindow()
{
  xsheetWindow->show();
  xsheetWindow->raise();
  xsheetWindow->activateWindow();
}

ColorSwatches *MainWindow::getXSheetColorChooser()
{
  // Null until there is an exposure-sheet window, so callers have to check.
  return xsheetWindow ? xsheetWindow->getColorChooser() : nullptr;
}

XSheetViewerInterface *MainWindow::getXSheetViewer()
{
  return xsheetWindow ? xsheetWindow->getViewer() : nullptr;
}
