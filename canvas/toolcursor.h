#pragma once

#include <QCursor>
#include <QPixmap>
#include <QString>

#include <map>

class QWidget;

// Ids of the cursor pictures drawn for the program (the result of a tool's cursorId).
namespace ToolCursorId
{
enum : int
{
  Brush = 0,
  Eraser = 1,
  Move = 2,
  Pan = 3,
  Rotate = 4,
  Scale = 5,
  RotateScale = 6,
  ScaleVertical = 7,
  ScaleHorizontal = 8,
  TypeIn = 9,
  Picker = 10,
  Zoom = 11,
  Select = 12,
  SelectMulti = 13,
  TrimLeft = 14,
  TrimRight = 15,
  NoDrawLock = 16,
  NoDrawVisibility = 17,
  SelectionDistort = 18,
};
}

// Cursor pictures with their hot spots, each loaded once per run on first use. An id missing from the
// table gets the fallback picture "cursors/hook.png" (relative to the working folder) with hot spot (0, 0);
// when that file is missing too the picture is null.
class ToolCursorCache
{
public:
  struct Entry
  {
    QPixmap picture;
    int hotSpotX = 0;
    int hotSpotY = 0;
  };

  static ToolCursorCache &instance();

  const Entry &entry(int id);

  // A picture of the cursor resources by name, without the ".png" suffix.
  QPixmap resourcePicture(const QString &name) const;

private:
  ToolCursorCache();

  std::map<int, Entry> m_entries;
};

namespace ToolCursor
{
void setCursor(QWidget *widget, int id);
QCursor getCursor(int id);
} // namespace ToolCursor
