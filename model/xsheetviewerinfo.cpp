#include "xsheetviewerinfo.h"

#include <atomic>

namespace
{
// Atomic because thumbnail pictures may be rendered by workers while the viewer lays itself out.
std::atomic<bool> attached{false};
std::atomic<int> rowHeight{-1};
std::atomic<int> framesPerPage{100};
}

void XSheetViewerInfo::attach(int frames)
{
  framesPerPage = frames;
  rowHeight = -1;
  attached = true;
}

void XSheetViewerInfo::detach()
{
  attached = false;
  rowHeight = -1;
}

bool XSheetViewerInfo::isAttached()
{
  return attached;
}

int XSheetViewerInfo::getRowHeight()
{
  return rowHeight;
}

void XSheetViewerInfo::setRowHeight(int height)
{
  rowHeight = height;
}

int XSheetViewerInfo::getFramesPerPage()
{
  return framesPerPage;
}

bool XSheetViewerInfo::isLaidOut()
{
  return attached && rowHeight > 0;
}
