#pragma once

class BrushPresets;
class ColorSwatches;
class QWidget;
class ThumbnailsScene;
class XSheetViewerInterface;

// What the application object needs of the main window, which lives in a folder above it. The main window
// implements it and registers itself with TApp::setMainWindow(); each getter answers null for a part the window
// does not have.
class MainWindowInterface
{
public:
  virtual ~MainWindowInterface() = default;

  virtual QWidget *getWidget() = 0;
  virtual ColorSwatches *getColorChooser() = 0;
  virtual BrushPresets *getPresetChooser() = 0;
  // The colour chooser of the exposure-sheet window.
  virtual ColorSwatches *getXSheetColorChooser() = 0;
  virtual XSheetViewerInterface *getXSheetViewer() = 0;
  virtual ThumbnailsScene *getThumbnailsScene() = 0;
  // The animatic preview window; null until it was opened once.
  virtual QWidget *getPreviewWindow() = 0;

  virtual void setAudioActionsEnabled(bool enabled) = 0;
  virtual void setTransitionActionsEnabled(bool enabled) = 0;
  virtual void setAddTrackEnabled(bool enabled) = 0;
};
