/*
 * Lets a selection be built without arguments: each subclass adds no behaviour and just fills its
 * base's constructor from the TApp singleton, so instances work on the application's shared
 * handles.
 */
#pragma once

#include "panelhandle.h"
#include "pixmapselection.h"
#include "selectionhandle.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "vectorobjectselection.h"
#include "xsheetpagehandle.h"

// Selections made on the application object's handles, as the tools make theirs.

class AppVectorObjectSelection : public VectorObjectSelection
{
public:
  AppVectorObjectSelection()
      : VectorObjectSelection(*TApp::instance()->getSelectionHandle(), *TApp::instance()->getStoryBoardHandle(),
                              *TApp::instance()->getToolHandle())
  {
  }
};

class AppPixmapSelection : public PixmapSelection
{
public:
  // The window check is passed as a lambda, so whether the main window is active is asked of TApp
  // at each call, not fixed at construction.
  AppPixmapSelection()
      : PixmapSelection(*TApp::instance()->getSelectionHandle(), *TApp::instance()->getPanelHandle(),
                        *TApp::instance()->getXSheetPageHandle(), [] { return TApp::instance()->isMainWindowActive(); })
  {
  }
};
