#pragma once

// What the exposure-sheet viewer, which lives in a library above the model, tells the exposure-sheet pages and
// thumbnails about its layout. The viewer attaches itself when it is made, sets its row height once it has laid
// itself out and detaches when it is destroyed. Without an attached viewer, or before its row height is known,
// the thumbnail operations that need these numbers leave the thumbnails as they are.
class XSheetViewerInfo
{
public:
  static void attach(int framesPerPage);
  static void detach();
  static bool isAttached();

  // Sheet units per frame row; -1 until the viewer has laid itself out.
  static int getRowHeight();
  static void setRowHeight(int rowHeight);
  static int getFramesPerPage();

  // True when a viewer is attached and its rows have a height above 0: positions can be turned into frames.
  static bool isLaidOut();
};
