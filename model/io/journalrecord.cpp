#include "journalrecord.h"

#include "filechecksum.h"
#include "journalfiles.h"
#include "sidefolder.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>

#ifndef Q_OS_WIN
#include <fcntl.h>
#endif

namespace Journal
{
namespace
{
// The checksum a move's line gives, empty where it gives none.
QByteArray recordedChecksum(const QString &text)
{
  return text.isEmpty() || text == noChecksum ? QByteArray() : text.toLatin1();
}

// Reads the bytes of a journal only when it is a plain file of bounded size; a link, a pipe, a device or a folder
// in its place is never opened for reading (a pipe would block, a device never end). A plain file that cannot be
// opened here (another user's) is a journal that cannot be read.
bool readJournalBytes(const QString &path, QByteArray *bytes, LeftJournal *left)
{
  QFile file;
  QString why;
  const QFileInfo info(path);
  const bool plainFile = info.isFile() && !info.isSymLink();
#ifndef Q_OS_WIN
  if (!TSystem::openRegularFile(file, TFilePath(path), O_RDONLY | O_NOFOLLOW, QIODevice::ReadOnly, &why))
    return leaveJournal(left, path, plainFile ? LeftJournal::Kind::Unreadable : LeftJournal::Kind::NotOurs, why);
#else
  if (info.isSymLink())
    return leaveJournal(left, path, LeftJournal::Kind::NotOurs, QObject::tr("It is a link."));
  if (!TSystem::openRegularFile(file, TFilePath(path), &why))
    return leaveJournal(left, path, plainFile ? LeftJournal::Kind::Unreadable : LeftJournal::Kind::NotOurs, why);
#endif
  if (file.size() > maxJournalSize)
    return leaveJournal(left, path, LeftJournal::Kind::NotOurs, QObject::tr("It is too large."));
  *bytes = file.read(maxJournalSize);
  if (file.error() != QFileDevice::NoError)
    return leaveJournal(left, path, LeftJournal::Kind::Unreadable, failureReason(file.errorString()));
  return true;
}
}

QString journalTempPath(const QString &journal)
{
  const QFileInfo info(journal);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + tempSuffix;
}

bool openJournalToAppend(QFile &file, const QString &journal, QString *reason)
{
#ifndef Q_OS_WIN
  return TSystem::openRegularFile(file, TFilePath(journal), O_WRONLY | O_APPEND | O_NOFOLLOW,
                                  QIODevice::Append | QIODevice::Text, reason);
#else
  file.setFileName(journal);
  if (QFileInfo(journal).isSymLink()) {
    *reason = QObject::tr("It is a link.");
    return false;
  }
  if (!file.open(QIODevice::Append | QIODevice::Text)) {
    *reason = file.errorString();
    return false;
  }
  return true;
#endif
}

bool appendMark(const QString &journal, const QString &mark, QString *reason)
{
  QFile file;
  if (!openJournalToAppend(file, journal, reason))
    return false;
  const QByteArray line = mark.toLatin1() + '\n';
  if (file.write(line) == line.size() && syncToDisk(file))
    return true;
  *reason = file.errorString();
  return false;
}

bool isIdentityText(const QString &text)
{
  static const QRegularExpression pattern(QStringLiteral("^[0-9]+-[0-9]+-[0-9]+-[0-9]+$"));
  return pattern.match(text).hasMatch();
}

QByteArray fileHash(const QString &path)
{
  return FileChecksum::ofFile(path, FileChecksum::document);
}

bool isRecordedFile(const QString &path, const JournalMove &move)
{
  if (!move.identity.isEmpty() && identityOf(path) == move.identity)
    return true;
  return !move.checksum.isEmpty() && checksumOf(path) == move.checksum;
}

bool leaveJournal(LeftJournal *left, const QString &path, LeftJournal::Kind kind, const QString &why)
{
  left->kind = kind;
  left->path = path;
  left->why = why;
  return false;
}

bool readJournal(const QString &path, const QString &documentPath, JournalEntries *entries, LeftJournal *left)
{
  QByteArray bytes;
  if (!readJournalBytes(path, &bytes, left))
    return false;
  const QList<QByteArray> lines = bytes.split('\n');
  auto broken = [left, &path] {
    return leaveJournal(left, path, LeftJournal::Kind::NotOurs,
                        QObject::tr("It is not a journal this program wrote for this storyboard."));
  };
  int &form = entries->form;
  bool whole = false;
  QSet<QString> asideFrom, asideTo, placeFrom, placeTo;
  for (int n = 0; n < lines.size(); ++n) {
    QByteArray raw = lines[n];
    if (raw.endsWith('\r'))
      raw.chop(1);
    if (raw.size() > maxJournalLine)
      return broken();
    const QString line = QString::fromUtf8(raw);
    if (n == 0) {
      form = line == journalHeader          ? 5
             : line == fourthJournalHeader  ? 4
             : line == thirdJournalHeader   ? 3
             : line == secondJournalHeader  ? 2
             : line == earlierJournalHeader ? 1
                                            : 0;
      if (form == 0)
        return broken();
      continue;
    }
    if (n == lines.size() - 1) {
      // The text after the last line's end: nothing, or a line cut short. After the record's end that is a mark
      // cut short by a crash before it was on the disk: of the moves, before any file began to move, or of the
      // files in place, which the documents then tell; within the record it tells that the record is not whole.
      if (line.isEmpty() || ((whole || form == 1) && movingLine.startsWith(line)) ||
          (entries->moving && form >= 5 && placedLine.startsWith(line)))
        break;
      if (whole)
        return broken();
      break;
    }
    if (line == movingLine && (whole || form == 1) && !entries->moving) {
      entries->moving = true;
      continue;
    }
    if (line == placedLine && form >= 5 && entries->moving && !entries->placed) {
      entries->placed = true;
      continue;
    }
    if (whole)
      return broken();
    if (line == endLine && form >= 2) {
      whole = true;
      continue;
    }
    const QStringList parts = line.split(QLatin1Char('\t'));
    const QString &kind = parts[0];
    const bool move = kind == QLatin1String("aside") || kind == QLatin1String("place");
    // Every name must be a plain name, so that the journal cannot reach outside the folders. A checksum or an
    // identity follows the names.
    // A move of the third form adds the identity of the file it moves, of the later ones its checksum too.
    const int recorded = !move ? 0 : form >= 4 ? 2 : form == 3 ? 1 : 0;
    int names = int(parts.size()) - recorded;
    if (kind == QLatin1String("written") && form >= 2)
      names = int(parts.size()) - 1;
    else if (kind == QLatin1String("before"))
      names = 1;
    for (int i = 1; i < names; ++i) {
      if (!SideFolder::isPlainFileName(parts[i]))
        return broken();
    }
    if (move && parts.size() != 3 + recorded)
      return broken();
    const QString identity = recorded >= 1 ? parts[3] : QString();
    if (recorded >= 1 && !isIdentityText(identity))
      return broken();
    const QString checksum = recorded == 2 ? parts[4] : QString();
    if (recorded == 2 && checksum != noChecksum && !FileChecksum::isChecksumText(checksum))
      return broken();
    if (kind == QLatin1String("document") && parts.size() == 2 && entries->document.isEmpty()) {
      entries->document = parts[1];
    } else if (kind == QLatin1String("before") && form >= 3 && parts.size() == 2 && entries->previousHash.isEmpty()) {
      if (parts[1] != noDocument && !FileChecksum::isChecksumText(parts[1]))
        return broken();
      entries->previousHash = parts[1].toLatin1();
    } else if (kind == QLatin1String("written") && parts.size() == (form == 1 ? 2 : 3) && entries->written.isEmpty()) {
      entries->written = parts[1];
      if (form >= 2) {
        if (!FileChecksum::isChecksumText(parts[2]))
          return broken();
        entries->documentHash = parts[2].toLatin1();
      }
    } else if (kind == QLatin1String("aside")) {
      // A file of the document goes to a fresh aside name, which carries no name or the file's own.
      const QString carried = carriedName(parts[2]);
      if (isNewName(parts[1]) || isAsideName(parts[1]) || !isAsideName(parts[2]) ||
          (!carried.isEmpty() && carried != parts[1]) || asideFrom.contains(parts[1]) || asideTo.contains(parts[2]))
        return broken();
      asideFrom.insert(parts[1]);
      asideTo.insert(parts[2]);
      entries->asides.append({parts[1], parts[2], identity, recordedChecksum(checksum)});
    } else if (kind == QLatin1String("place")) {
      // A new file, or a file moved aside, goes to a name of the document.
      if (!(isNewName(parts[1]) || asideTo.contains(parts[1])) || isNewName(parts[2]) || isAsideName(parts[2]) ||
          placeFrom.contains(parts[1]) || placeTo.contains(parts[2]))
        return broken();
      placeFrom.insert(parts[1]);
      placeTo.insert(parts[2]);
      entries->places.append({parts[1], parts[2], identity, recordedChecksum(checksum)});
    } else {
      return broken();
    }
  }
  // The only file beside the folder that recovery may touch is the document's own temporary file.
  const QString documentFolder = QFileInfo(documentPath).absolutePath();
  const QString namedDocument = documentFolder + QLatin1Char('/') + entries->document;
  if (!entries->written.isEmpty() &&
      (entries->document.isEmpty() ||
       entries->written != QFileInfo(SideFolderJournal::documentTempPath(namedDocument)).fileName()))
    return broken();
  if (form >= 3 && entries->document.isEmpty() && !entries->previousHash.isEmpty())
    return broken();
  // The record of the first form, or one cut short, may not name every file its save moved: acted on, it would
  // lose those it does not name. A save writes its lines in order, so a record cut after any of them is one.
  if (!whole)
    return leaveJournal(left, path, LeftJournal::Kind::CutShort,
                        form == 1 ? QObject::tr("It was written by an earlier version of Tavorin, and does not say "
                                                "that it is whole.")
                                  : QObject::tr("It is cut short."));
  // A whole record of a document's save names the new version it wrote, and since the third form the one it
  // replaced.
  if (form >= 2 && !entries->document.isEmpty() && entries->written.isEmpty())
    return broken();
  if (form >= 3 && !entries->document.isEmpty() && entries->previousHash.isEmpty())
    return broken();
  // The document named is the one being opened; another that keeps its pictures in this folder finishes or
  // undoes its own save when it is opened. Where it is no longer there, this one does it in its place.
  const QString documentName = documentPath.isEmpty() ? QString() : QFileInfo(documentPath).fileName();
  if (!entries->document.isEmpty() && entries->document != documentName) {
    if (documentPath.isEmpty() ||
        SideFolderJournal::journalPathFor(SideFolder(QFileInfo(namedDocument)).path()) != cleanAbsolute(path))
      return broken();
    if (exists(namedDocument))
      return leaveJournal(left, path, LeftJournal::Kind::OfAnotherDocument, entries->document);
  }
  return true;
}

bool writeJournalFile(const QString &folder, const QString &documentPath, const JournalEntries &entries, QString *error)
{
  const QString journal = SideFolderJournal::journalPathFor(folder);
  const QString shown = QDir::toNativeSeparators(journal);
  // A journal that stands records a save that is neither finished nor undone: replaced, it would lose the files
  // it names. Only one this save could act on (a finished save's, whose files set aside could not all be removed)
  // is replaced, and a link, which no save makes.
  if (exists(journal) && !QFileInfo(journal).isSymLink()) {
    JournalEntries entries;
    LeftJournal left;
    if (!readJournal(journal, documentPath, &entries, &left)) {
      *error = left.savingText(documentPath);
      return false;
    }
  }
  // Written whole under a name of its own and renamed over the journal's name: a crash leaves no journal or a
  // whole one, and a link in the journal's place is replaced, never written through.
  const QString temp = journalTempPath(journal);
  QFile file;
  QString reason;
  if (!SideFolderJournal::createFile(file, temp, QIODevice::WriteOnly | QIODevice::Text, &reason)) {
    *error = cannotWriteFileText(shown, reason);
    return false;
  }
  // With the document's owner and mode, as its pictures keep theirs: a user who may save the storyboard may also
  // finish or undo its save when it is interrupted.
  if (!documentPath.isEmpty())
    SideFolder::keepOwnerAndMode(documentPath, temp);
  QString text = journalHeader + QLatin1Char('\n');
  if (!entries.document.isEmpty()) {
    text += QStringLiteral("document\t%1\n").arg(entries.document);
    text += QStringLiteral("before\t%1\n").arg(QString::fromLatin1(entries.previousHash));
    text += QStringLiteral("written\t%1\t%2\n").arg(entries.written, QString::fromLatin1(entries.documentHash));
  }
  const auto moveLine = [](const QString &kind, const JournalMove &move) {
    const QString checksum = move.checksum.isEmpty() ? noChecksum : QString::fromLatin1(move.checksum);
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\n").arg(kind, move.from, move.to, move.identity, checksum);
  };
  for (const JournalMove &move : entries.asides)
    text += moveLine(QStringLiteral("aside"), move);
  for (const JournalMove &move : entries.places)
    text += moveLine(QStringLiteral("place"), move);
  text += endLine + QLatin1Char('\n');
  const QByteArray bytes = text.toUtf8();
  errno = 0;
  const bool written = file.write(bytes) == bytes.size() && syncToDisk(file);
  if (!written)
    *error = cannotWriteFileText(shown, writeErrorText(file, errno));
  file.close();
  bool replaced = false;
  if (written) {
    QString why;
    replaced = replaceFile(temp, journal, &why);
    if (!replaced)
      *error = cannotWriteFileText(shown, why);
  }
  if (!replaced) {
    QFile::remove(temp);
    return false;
  }
  return true;
}
}
