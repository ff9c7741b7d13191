#include "storyboardclipboard.h"

#include "undo.h"

#include <QCoreApplication>
#include <QUndoCommand>

ClipboardData::~ClipboardData() = default;

// Gives the clipboard its content without an undo step; only the clipboard's own undo step uses it.
class ClipboardContentSwap
{
public:
  static void put(const ClipboardData *data)
  {
    StoryBoardClipboard::instance()->replaceData(data ? data->clone() : nullptr);
  }
};

namespace
{
// Keeps copies of the content before and after a replacement, and installs fresh copies of them on undo and
// redo, so the step can run any number of times.
class SetDataUndo : public QUndoCommand
{
public:
  SetDataUndo(const ClipboardData *before, const ClipboardData *after, const char *text)
      : QUndoCommand(QCoreApplication::translate("StoryBoardClipboard", text)),
        m_before(before ? before->clone() : nullptr), m_after(after ? after->clone() : nullptr)
  {
  }

  void redo() override { ClipboardContentSwap::put(m_after.get()); }

  void undo() override { ClipboardContentSwap::put(m_before.get()); }

private:
  std::unique_ptr<ClipboardData> m_before;
  std::unique_ptr<ClipboardData> m_after;
};
}

StoryBoardClipboard *StoryBoardClipboard::instance()
{
  static StoryBoardClipboard clipboard;
  return &clipboard;
}

void StoryBoardClipboard::setData(ClipboardData *data, const char *undoText, bool undoable)
{
  if (data == m_data.get())
    return;
  // The step copies the content before it goes and is recorded once the new content is in.
  std::unique_ptr<QUndoCommand> step(undoable ? new SetDataUndo(m_data.get(), data, undoText) : nullptr);
  replaceData(data);
  pushDone(step.release());
}

void StoryBoardClipboard::replaceData(ClipboardData *data)
{
  m_data.reset(data);
  emit dataChanged();
}
