#pragma once

class PanelHandle;
class SelectionHandle;
class StoryBoardHandle;
class ToolHandle;
class XSheetPageHandle;

// The application object's handles, handed to the tools as they are made: the tools are made while the
// application object is constructed, and their selections and commands get the handles they work with from here.
struct AppHandles
{
  StoryBoardHandle &storyBoard;
  PanelHandle &panel;
  SelectionHandle &selection;
  ToolHandle &tool;
  XSheetPageHandle &page;
};
