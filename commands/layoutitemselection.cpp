/*
 * Copies, pastes, cuts and deletes frames of a page layout, using the shared clipboard and the
 * undo stack. Frames are addressed by their position in the layout's list: paste appends at the
 * end and delete works from the highest index down, so the index stored in each command fits the
 * list at the moment the command runs. One command class does both jobs, with a flag for the
 * direction.
 */
#include "layoutitemselection.h"

#include "printlayout.h"
#include "tsmartobject.h"
#include "undo.h"

#include <QCoreApplication>
#include <QUndoCommand>

namespace
{
// The steps name the frame by its kind: a panel's picture slot, a caption column, or nothing for the page's
// other frames.
QString frameText(const LayoutItem *item, const char *sketchText, const char *noteText)
{
  // The texts arrive untranslated, marked by QT_TRANSLATE_NOOP in the constructors below. The
  // context here has to match the one given there, or the translation is not found.
  if (item->type == SketchItemType)
    return QCoreApplication::translate("LayoutItemSelection", sketchText);
  if (item->type >= 1)
    return QCoreApplication::translate("LayoutItemSelection", noteText);
  return QString();
}

// Puts a frame into the layout or takes it out: paste does the first on redo, delete on undo.
class UndoLayoutItem : public QUndoCommand
{
public:
  UndoLayoutItem(const QString &text, LayoutItem *item, int index, PrintLayout *layout, bool inserts)
      : QUndoCommand(text), m_item(item), m_index(index), m_layout(layout), m_inserts(inserts)
  {
  }

  void redo() override { apply(m_inserts); }
  void undo() override { apply(!m_inserts); }

private:
  // Inserting and removing use the same index, so each call undoes the other as long as the
  // commands run in stack order.
  void apply(bool insert)
  {
    if (insert)
      m_layout->insertItem(m_index, m_item.getPointer());
    else
      m_layout->removeItem(m_index);
    m_layout->setModified();
  }

  // Keeps the frame alive while the layout does not list it.
  TSmartPointerT<LayoutItem> m_item;
  int m_index;
  TSmartPointerT<PrintLayout> m_layout;
  bool m_inserts;
};

class UndoPasteItem final : public UndoLayoutItem
{
public:
  UndoPasteItem(LayoutItem *item, int index, PrintLayout *layout)
      : UndoLayoutItem(frameText(item, QT_TRANSLATE_NOOP("LayoutItemSelection", "Paste Sketch Frame"),
                                 QT_TRANSLATE_NOOP("LayoutItemSelection", "Paste Note Frame")),
                       item, index, layout, true)
  {
  }
};

class UndoDeleteItem final : public UndoLayoutItem
{
public:
  UndoDeleteItem(LayoutItem *item, int index, PrintLayout *layout)
      : UndoLayoutItem(frameText(item, QT_TRANSLATE_NOOP("LayoutItemSelection", "Delete Sketch Frame"),
                                 QT_TRANSLATE_NOOP("LayoutItemSelection", "Delete Note Frame")),
                       item, index, layout, false)
  {
  }
};
}

void LayoutItemSelection::copySelection()
{
  if (isEmpty())
    return;
  auto *data = new LayoutItemGroupData(LayoutItemGroupData::hold(getSelectedItems(true)));
  StoryBoardClipboard::instance()->setData(data, QT_TRANSLATE_NOOP("StoryBoardClipboard", "Copy Frame"), true);
}

void LayoutItemSelection::pasteSelection()
{
  auto *data = StoryBoardClipboard::instance()->getDataAs<LayoutItemGroupData>();
  if (!data || !m_layout)
    return;
  const LayoutItemGroupData::List items = data->getItems();
  if (items.isEmpty())
    return;
  selectNone(false);
  const UndoMacro macro(QCoreApplication::translate("LayoutItemSelection", "Paste Frame"));
  for (const TSmartPointerT<LayoutItem> &item : items) {
    // Read again for each frame, as every push appends one: with five frames in the layout, two
    // pasted ones get 5 and 6.
    const int index = m_layout->getItemCount();
    // The step is also 10 when there is a grid but snapping is off.
    const int step = m_grid && m_grid->isSnapToGrid() ? m_grid->getGridStep() : 10;
    // A step of 0 would never leave the frame it covers.
    if (step > 0) {
      // A frame at (0, 0) that covers another exactly goes to (10, 10) with a step of 10, and on
      // to (20, 20) if that place is taken too. It moves before the command is pushed, so a redo
      // puts it back at the shifted place.
      while (m_layout->containsItemRect(item.getPointer()))
        item->moveBy(QPointF(step, step));
    }
    pushUndo(new UndoPasteItem(item.getPointer(), index, m_layout));
    select(index, m_layout, true);
  }
}

void LayoutItemSelection::deleteSelection()
{
  if (isEmpty() || !m_layout)
    return;
  const UndoMacro macro(QCoreApplication::translate("LayoutItemSelection", "Delete Frame"));
  const IndexSet indices = getIndices();
  // Removing from the top leaves the lower indices valid: taking out 4 does not shift 1 or 2.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    if (LayoutItem *item = m_layout->getItem(*it))
      pushUndo(new UndoDeleteItem(item, *it, m_layout));
  }
  selectNone(true);
}

void LayoutItemSelection::cutSelection()
{
  if (!isEmpty())
    cutAsMacro(QT_TRANSLATE_NOOP("Selection", "Cut Frame"));
}

void LayoutItemSelection::select(int index, PrintLayout *layout, bool on)
{
  if (!layout)
    return;
  m_layout = layout;
  setSelected(index, on);
}

QList<LayoutItem *> LayoutItemSelection::getSelectedItems(bool clone) const
{
  QList<LayoutItem *> items;
  // The layout is held by a QPointer, so this also covers one that was destroyed after the frames
  // were picked.
  if (!m_layout)
    return items;
  for (int index : getIndices()) {
    if (LayoutItem *item = m_layout->getItem(index))
      items.append(clone ? item->clone() : item);
  }
  return items;
}
