#pragma once

#include <QString>
#include <QStringList>

// Writes the current storyboard whole in the older "3.3" form to path, with its side folder of pictures beside
// it, replacing an earlier export whole. An export whose side folder would be that of the open document
// (openDocument, empty for an unsaved storyboard) is refused, since it would replace the document's saved
// pictures; while another Tavorin saves or opens a storyboard whose pictures are in that folder, the export says
// so at once and does nothing; when another storyboard in the folder keeps its pictures there, the user is asked
// first, told that its pictures stay and the export's go beside them (or, for a storyboard at path itself, that it
// is replaced with the pictures that no other storyboard there names). The folder's lock is held only while the
// export reads and writes, never while the user is asked or told anything. Every failure is reported in a warning,
// and a picture folder that the export made stays only when it was written; after a written export the user is told
// of the pictures that cannot be read and could not be copied. True when the file was written.
bool exportCelAction(const QString &path, const QString &openDocument);

// What the export to path asks before it writes into a folder that holds the pictures of the other storyboards
// (the file at path among them when it is a storyboard the export replaces): what becomes of them and of the file.
QString celActionOtherStoryboardsQuestion(const QString &path, const QStringList &others);
