#pragma once

#include <QColor>
#include <QCoreApplication>

#include <functional>

class CameraPopup;
class MainWindow;
class StoryboardSettingsPopup;
class StylePopup;
class TApp;

namespace Halvern
{
class Panel;
}

// The Storyboard and Transition menus of the main window and the caption and sketch-note menus of a caption tab:
// scenes and panels, the captions' style, the storyboard and camera settings (their dialogs children of the
// window), the transitions between panels, and the caption columns and sketch notes. Each finds its target (the
// current panel, the panel selection, the caption tab whose menu is open) and hands it to an edit; a command
// whose target is missing does nothing.
class PanelMenuCommands
{
  Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
  explicit PanelMenuCommands(MainWindow &window);

  void addScene();
  void addPanel();
  void joinPanels();
  void separatePanels();
  // Cuts the current panel's captions where the window's caption split point says.
  void splitPanel();
  void mergePanels();
  void setCaptionsStyle();
  void openStoryBoardSettings();
  void openCameraSettings();

  // Transitions of the current panel, and between the first selected panel and the one before it.
  void addFadeIn(const QColor &color);
  void addFadeOut(const QColor &color);
  void addDissolve();
  void addWipe(bool toLeft);

  // Caption columns and sketch notes change the model directly, without an undo step; they are saved with the
  // storyboard, so each counts as a change to save.
  void addTextCaption();
  void removeCaption();
  void addSketchNote();
  void removeSketchNote();
  void clearSketchNote();
  void fitSketchNote();

private:
  // Runs a dissolve or wipe edit for the panel before the first selected panel and that panel.
  void addTransitionToSelection(const std::function<void(Halvern::Panel *, Halvern::Panel *)> &add);

  MainWindow &window;
  TApp *application;
  StoryboardSettingsPopup *storyboardSettingsPopup = nullptr;
  CameraPopup *cameraPopup = nullptr;
  StylePopup *stylePopup = nullptr;
};
