#pragma once

#include "sidefolderjournal.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// The save journal's record as it stands on the disk beside a side folder: its forms, how it is written and how
// it is read, as outside input, by a recovery.
namespace Journal
{
// The journal this program writes: its last line says that it is whole; it records the document from before the
// save and the new one by their checksums, so that which of them stands is told from the files themselves, and
// every file it moves by its identity and its checksum, so that a file is moved back only where it is the very one
// the save moved, or one with its bytes (the folder copied, restored from a backup, or the file rewritten as it was).
// Once every file is in its place and the new document stands, a line of its own says so: a save that changed no
// byte of the document, or whose checksums were damaged, is then still known to be finished.
inline const QString journalHeader = QStringLiteral("Tavorin save journal 5");
// Earlier forms: the fourth does not say that the new document stands; the third records every file it moves by its
// identity alone; the second says that it is whole and records the new document, but neither the one from before
// nor which files it moved; the first records none of it, so what it records cannot be told for certain.
inline const QString fourthJournalHeader = QStringLiteral("Tavorin save journal 4");
inline const QString thirdJournalHeader = QStringLiteral("Tavorin save journal 3");
inline const QString secondJournalHeader = QStringLiteral("Tavorin save journal 2");
inline const QString earlierJournalHeader = QStringLiteral("Tavorin save journal 1");
// The checksum recorded for the document from before a save that replaced none.
inline const QString noDocument = QStringLiteral("none");
// The checksum recorded for a file whose bytes could not be read.
inline const QString noChecksum = QStringLiteral("-");
inline const QString endLine = QStringLiteral("end");
inline const QString movingLine = QStringLiteral("moving");
inline const QString placedLine = QStringLiteral("placed");
// A journal of our own holds a few short lines per picture: anything far larger is not one of ours, and is
// refused before it is read.
constexpr qint64 maxJournalSize = 8 * 1024 * 1024;
constexpr int maxJournalLine = 4096;

// One move of a final step as its journal records it: a file of the side folder from one name to another, with the
// identity (TSystem::fileIdentity) and the checksum (Journal::checksumOf) of the file it moves where the journal's
// form records them.
struct JournalMove
{
  QString from;
  QString to;
  QString identity;
  QByteArray checksum;
};

struct JournalEntries
{
  // 5 for the journal this program writes; 4, 3, 2 and 1 for the earlier forms.
  int form = 5;
  QString document;
  QString written;
  // The checksum of the new document, as hexadecimal text.
  QByteArray documentHash;
  // The checksum of the document the save replaced, or "none" where none stood; empty in the earlier forms.
  QByteArray previousHash;
  // Every file was moved aside and the files began to go to their places.
  bool moving = false;
  // Every file went to its place and the new document, where the save wrote one, replaced the old one.
  bool placed = false;
  QList<JournalMove> asides;
  QList<JournalMove> places;
};

using LeftJournal = SideFolderJournal::LeftJournal;

// The name beside the journal under which a save writes it before renaming it into place.
QString journalTempPath(const QString &journal);
// Opens the journal to add a line, never through a link in its place.
bool openJournalToAppend(QFile &file, const QString &journal, QString *reason);
// Adds a mark (movingLine, placedLine) to the journal and brings it to the disk; false with the system's reason.
bool appendMark(const QString &journal, const QString &mark, QString *reason);
bool isIdentityText(const QString &text);
// The checksum of a document's bytes; empty when it is no plain file or cannot be read.
QByteArray fileHash(const QString &path);
// Whether what stands at path is the file a move recorded: the very file, by its identity, or, where the record
// has its checksum, a file with its bytes.
bool isRecordedFile(const QString &path, const JournalMove &move);
// Notes in left why a journal is left alone; false.
bool leaveJournal(LeftJournal *left, const QString &path, LeftJournal::Kind kind, const QString &why);
// Reads a journal that one of our saves of this document could have written, or tells why it is not one: every
// line well formed, every name a plain name, the document and its temporary file those of the document being
// opened, files moved aside only to aside names and new files put only from temporary names, each name once, and
// the record whole, as its last line says. A journal that is whole but records a save of another document of
// the same side folder that stands says which; one of a document that is no longer there (renamed, moved or
// deleted) is read as this document's own.
bool readJournal(const QString &path, const QString &documentPath, JournalEntries *entries, LeftJournal *left);
// Writes the journal of a side folder's final step, beside the folder; false with what the user is told.
bool writeJournalFile(const QString &folder, const QString &documentPath, const JournalEntries &entries,
                      QString *error);
}
