/*
 * Turns a cursor id into a QCursor. The id is looked up in a fixed table of resource names and hot
 * spots, the picture is read from the compiled-in Qt resources, and the result stays in one cache
 * shared by the whole program. Both ToolCursor functions go through that cache. Pixmaps need a
 * running QGuiApplication, so the first request must come after it exists.
 */
#include "toolcursor.h"

#include <QWidget>

namespace
{

struct CursorRow
{
  int id;
  const char *name;
  int hotSpotX;
  int hotSpotY;
};

// Closed by a row with a null name; a lookup scans the rows, so their order does not matter.
const CursorRow kCursorRows[] = {
    {ToolCursorId::Brush, "brush", 16, 16},
    {ToolCursorId::Eraser, "eraser", 7, 21},
    {ToolCursorId::Move, "move", 15, 15},
    {ToolCursorId::Pan, "pan", 18, 19},
    {ToolCursorId::Rotate, "rot", 15, 15},
    {ToolCursorId::Scale, "scale", 15, 15},
    {ToolCursorId::RotateScale, "rscale", 15, 15},
    {ToolCursorId::ScaleVertical, "scale_v", 15, 15},
    {ToolCursorId::ScaleHorizontal, "scale_h", 15, 15},
    {ToolCursorId::TypeIn, "type_in", 16, 19},
    {ToolCursorId::Zoom, "zoom", 14, 14},
    {ToolCursorId::Picker, "picker", 8, 23},
    {ToolCursorId::Select, "select", 11, 6},
    {ToolCursorId::SelectMulti, "select_multi", 11, 6},
    {ToolCursorId::TrimLeft, "trim_left", 13, 15},
    {ToolCursorId::TrimRight, "trim_right", 13, 15},
    {ToolCursorId::NoDrawLock, "nodraw_lock", 16, 16},
    {ToolCursorId::NoDrawVisibility, "nodraw_visibility", 16, 16},
    {ToolCursorId::SelectionDistort, "selection_distort", 11, 6},
    {0, nullptr, 0, 0},
};

// The null name ends the scan before the closing row's id 0 is compared, so that row cannot be
// taken for Brush, whose id is also 0.
const CursorRow *findRow(int id)
{
  for (const CursorRow *row = kCursorRows; row->name; ++row)
    if (row->id == id)
      return row;
  return nullptr;
}

const QPixmap &fallbackPicture()
{
  static const QPixmap picture(QStringLiteral("cursors/hook.png"));
  return picture;
}

} // namespace

// Q_INIT_RESOURCE expands to a declaration that must stand at global scope.
static void initCursorResources()
{
  Q_INIT_RESOURCE(cursors);
}

ToolCursorCache::ToolCursorCache()
{
  // The pictures live in the static resources library, whose registration the linker would drop otherwise.
  initCursorResources();
}

ToolCursorCache &ToolCursorCache::instance()
{
  static ToolCursorCache cache;
  return cache;
}

QPixmap ToolCursorCache::resourcePicture(const QString &name) const
{
  return QPixmap(QStringLiteral(":Resources/") + name + QStringLiteral(".png"));
}

// An unknown id is stored too, so its fallback is looked up once. The returned reference stays
// valid: a std::map does not move its nodes and nothing here erases them. For example, id 10 finds
// "picker" and gives ":Resources/picker.png" with hot spot (8, 23).
const ToolCursorCache::Entry &ToolCursorCache::entry(int id)
{
  auto found = m_entries.find(id);
  if (found != m_entries.end())
    return found->second;
  Entry entry;
  if (const CursorRow *row = findRow(id)) {
    entry.picture = resourcePicture(QString::fromLatin1(row->name));
    entry.hotSpotX = row->hotSpotX;
    entry.hotSpotY = row->hotSpotY;
  } else {
    entry.picture = fallbackPicture();
  }
  return m_entries.emplace(id, entry).first->second;
}

QCursor ToolCursor::getCursor(int id)
{
  const ToolCursorCache::Entry &entry = ToolCursorCache::instance().entry(id);
  return QCursor(entry.picture, entry.hotSpotX, entry.hotSpotY);
}

void ToolCursor::setCursor(QWidget *widget, int id)
{
  widget->setCursor(getCursor(id));
}
