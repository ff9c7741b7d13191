/*
 * Makes edits of caption titles and caption text undoable. The free functions check the indices
 * and push a command; each command keeps what it needs to go both ways, so redo and undo only
 * write stored values. Restyling collects the changes of all chosen panels first and pushes them
 * as one step. Renaming and moving are also handed to StoryBoard as its caption edit handlers.
 */
#include "captioncommands.h"

#include "panel.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "undo.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QUndoCommand>

#include <vector>

namespace
{
class UndoMoveCaption final : public QUndoCommand
{
public:
  // The storyboard is a plain pointer and is not kept alive here, so it must outlive the command.
  UndoMoveCaption(int from, int to, StoryBoard *storyBoard)
      : QUndoCommand(QStringLiteral("Move Caption")), m_from(from), m_to(to), m_storyBoard(storyBoard)
  {
  }

  void redo() override { m_storyBoard->moveCaptionTitle(m_from, m_to); }
  // Undo is the same move with the indices exchanged, so moving 0 to 2 is taken back by moving 2
  // to 0.
  void undo() override { m_storyBoard->moveCaptionTitle(m_to, m_from); }

private:
  int m_from;
  int m_to;
  StoryBoard *m_storyBoard;
};

class UndoRenameCaption final : public QUndoCommand
{
public:
  // Reads the old title during construction, so the command has to be built before the title
  // changes, with an index already checked.
  UndoRenameCaption(StoryBoard *storyBoard, int index, const QString &title)
      : QUndoCommand(QStringLiteral("Rename Caption")), m_storyBoard(storyBoard), m_index(index), m_title(title),
        m_titleBefore(storyBoard->getCaptionTitle(index))
  {
  }

  void redo() override { m_storyBoard->setCaptionTitle(m_index, m_title); }
  void undo() override { m_storyBoard->setCaptionTitle(m_index, m_titleBefore); }

private:
  StoryBoard *m_storyBoard;
  int m_index;
  QString m_title;
  QString m_titleBefore;
};

// The caption text restyled: the whole text, also an empty one, takes the formats.
QString styledText(const QString &text, const QTextCharFormat &charFormat, const QTextBlockFormat &blockFormat,
                   bool applyBlockFormat)
{
  // A temporary document does the formatting, so stored text may be plain or HTML; what comes back
  // is HTML in either case.
  QTextDocument document;
  if (Qt::mightBeRichText(text))
    document.setHtml(text);
  else
    document.setPlainText(text);
  QTextCursor cursor(&document);
  // The selection makes the merges below reach every paragraph and character. Merging changes only
  // the properties set in the given formats, so other styling, such as bold on single words,
  // survives.
  cursor.select(QTextCursor::Document);
  if (applyBlockFormat)
    cursor.mergeBlockFormat(blockFormat);
  cursor.mergeCharFormat(charFormat);
  // An empty text keeps the format with its paragraph, for what is typed into it.
  if (cursor.selectedText().isEmpty())
    cursor.mergeBlockCharFormat(charFormat);
  return document.toHtml();
}

// The captions of several panels restyled in one step; each panel is held until the step goes.
class UndoSetCaptionsStyle final : public QUndoCommand
{
public:
  struct Caption
  {
    TSmartPointerT<Halvern::Panel> panel;
    int column;
    // Both versions are complete texts, so undo restores the exact former string instead of
    // removing formats.
    QString before;
    QString after;
  };

  explicit UndoSetCaptionsStyle(std::vector<Caption> captions)
      : QUndoCommand(QStringLiteral("Set Captions Style")), m_captions(std::move(captions))
  {
  }

  void redo() override
  {
    for (const Caption &caption : m_captions)
      caption.panel->setCaptionText(caption.column, caption.after);
  }

  void undo() override
  {
    for (const Caption &caption : m_captions)
      caption.panel->setCaptionText(caption.column, caption.before);
  }

private:
  std::vector<Caption> m_captions;
};

}

void moveCaption(StoryBoard *storyBoard, int from, int to)
{
  // A missing storyboard counts as having no titles, so the range check below turns every index
  // away. With three titles, 0 to 2 pass.
  const int count = storyBoard ? storyBoard->getCaptionTitleCount() : 0;
  if (from < 0 || from >= count || to < 0 || to >= count)
    return;
  pushUndo(new UndoMoveCaption(from, to, storyBoard));
}

void renameCaption(StoryBoard *storyBoard, int index, const QString &title)
{
  const int count = storyBoard ? storyBoard->getCaptionTitleCount() : 0;
  if (index < 0 || index >= count)
    return;
  pushUndo(new UndoRenameCaption(storyBoard, index, title));
}

void applyCaptionStyle(StoryBoardHandle &handle, const QTextCharFormat &charFormat, const QTextBlockFormat &blockFormat,
                       const std::set<int> &indices, bool applyBlockFormat)
{
  StoryBoard *storyBoard = handle.getStoryBoard();
  if (!storyBoard)
    return;
  // An empty set means all panels, not none.
  std::set<int> targets = indices;
  if (targets.empty())
    for (int i = 0; i < storyBoard->getPanelCount(); ++i)
      targets.insert(i);
  const int columns = storyBoard->getCaptionTitleCount();
  std::vector<UndoSetCaptionsStyle::Caption> captions;
  for (int index : targets) {
    Halvern::Panel *panel = storyBoard->getPanel(index);
    if (!panel)
      continue;
    // A panel may lack a caption for a column; such columns are passed over.
    for (int j = 0; j < columns; ++j)
      if (PanelCaption *caption = panel->getCaption(j))
        captions.push_back(
            {panel, j, caption->text, styledText(caption->text, charFormat, blockFormat, applyBlockFormat)});
  }
  // Without any caption there is no step to undo, and the storyboard is not marked as modified.
  if (captions.empty())
    return;
  pushUndo(new UndoSetCaptionsStyle(std::move(captions)));
  // Also without an undo stack, which would otherwise tell that the storyboard needs saving.
  handle.setModified(true);
}

void installCaptionCommands()
{
  StoryBoard::setCaptionEditHandlers(renameCaption, moveCaption);
}
