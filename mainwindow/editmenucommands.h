#pragma once

#include <QCoreApplication>

class MainWindow;
class PreferencesPopup;
class TApp;

// The Edit menu of the main window: the clipboard commands on the current selection, clearing and merging the
// current panel's drawings, the animation of the camera or the current layer (by the current tool), and the
// preferences dialog, a child of the window.
class EditMenuCommands
{
  Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
  explicit EditMenuCommands(MainWindow &window);

  // The clipboard commands act only while the window's undo stack is the current one.
  void cut();
  void copy();
  void paste();
  void deleteSelection();

  void clearSketch();
  void addLayer();
  void clearLayer();
  void mergeLayers();
  // The camera's animation with the camera tool current, the current layer's with the edit tool.
  void reverseAnimation();
  void resetRotation();
  void resetAnimation();

  void openPreferences();

private:
  template <class Function>
  void withSelection(Function function);

  MainWindow &window;
  TApp *application;
  PreferencesPopup *preferencesPopup = nullptr;
};
