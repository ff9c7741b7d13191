#pragma once

#include <QString>

#include <set>

class QTextBlockFormat;
class StoryBoard;
class StoryBoardHandle;
class QTextCharFormat;

// Undoable edits of the caption columns, recorded with pushUndo.

// Moves a caption column of the storyboard, and every panel's caption in it, to another place ("Move Caption");
// also when both indices are equal. Nothing without a storyboard or for indices outside the columns.
void moveCaption(StoryBoard *storyBoard, int from, int to);
// Gives a caption column a new title ("Rename Caption"); nothing for an index outside the columns.
void renameCaption(StoryBoard *storyBoard, int index, const QString &title);
// Merges a character format, and the block format when asked, into every caption text of the panels at the
// global indices (all panels for an empty set) of the handle's storyboard, as one step "Set Captions Style";
// the handle's storyboard counts as modified.
void applyCaptionStyle(StoryBoardHandle &handle, const QTextCharFormat &charFormat, const QTextBlockFormat &blockFormat,
                       const std::set<int> &indices, bool applyBlockFormat);
// Makes the storyboard's caption renames and moves, as the views ask for them, go through the commands above.
void installCaptionCommands();
