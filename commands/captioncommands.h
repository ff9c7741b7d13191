#pragma once

#include <QString>

#include <set>

class QTextBlockFormat;
class QTextCharFormat;

// Undoable edits of the caption columns, recorded with pushUndo.

// Moves a caption column, and every panel's caption in it, to another place ("Move Caption"); also when both
// indices are equal. Nothing for indices outside the columns.
void moveCaption(int from, int to);
// Gives a caption column a new title ("Rename Caption"); nothing for an index outside the columns.
void renameCaption(int index, const QString &title);
// Merges a character format, and the block format when asked, into every caption text of the panels at the
// global indices (all panels for an empty set), as one step "Set Captions Style"; the storyboard counts as
// modified.
void applyCaptionStyle(const QTextCharFormat &charFormat, const QTextBlockFormat &blockFormat,
                       const std::set<int> &indices, bool applyBlockFormat);
// Makes the storyboard's caption renames and moves, as the views ask for them, go through the commands above.
void installCaptionCommands();
