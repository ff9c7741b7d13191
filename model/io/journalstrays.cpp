/*
 * Clears up what interrupted saves left in a folder, working from file names alone and without any
 * record. Files with the new prefix are deleted; files set aside go back to the picture name they
 * carry if it is free, and otherwise get a visible name whose suffix comes from their content. The
 * settling pass returns what it moved and kept, and the text function turns that result into a
 * message for the user. Temporaries of a document's backup are removed by a separate function that
 * shares nothing with this pass.
 */
#include "journalstrays.h"

#include "sidefolder.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <algorithm>

namespace Journal
{
namespace
{
// Whether name is one that QTemporaryFile makes of the backup's template: the prefix, then six letters or digits.
bool isBackupTemporaryName(const QString &name, const QString &prefix)
{
  if (name.size() != prefix.size() + backupPlaceholder.size() || !name.startsWith(prefix))
    return false;
  // Plain ASCII ranges, because QChar's own letter test would also accept accented letters and
  // other scripts.
  for (const QChar c : QStringView(name).mid(prefix.size())) {
    if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
        !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
      return false;
  }
  return true;
}

// The suffix of a name under which a file opens as what it holds, told from its first bytes: files a save moves
// aside are pictures, and may be sounds.
QString suffixOfContent(const QString &path)
{
  QFile file;
  QString reason;
  QByteArray head;
  // If the file does not open, head stays empty, no signature matches and the suffix is "dat".
  if (TSystem::openRegularFile(file, TFilePath(path), &reason))
    head = file.read(16);
  // The furthest signature ends at byte 12, within the 16 read. The two TIFF entries give their
  // length because they contain a zero byte, at which the constructor would otherwise stop:
  // "MM\0*" would shrink to "MM".
  const struct
  {
    int at;
    QByteArray bytes;
    const char *suffix;
  } kinds[] = {{0, QByteArray("\x89PNG\r\n\x1a\n"), "png"},
               {0, QByteArray("\xff\xd8\xff"), "jpg"},
               {0, QByteArray("GIF8"), "gif"},
               {0, QByteArray("BM"), "bmp"},
               {0, QByteArray("II*\0", 4), "tif"},
               {0, QByteArray("MM\0*", 4), "tif"},
               {0, QByteArray("8BPS"), "psd"},
               {8, QByteArray("WAVE"), "wav"},
               {8, QByteArray("AIFF"), "aiff"},
               {8, QByteArray("AIFC"), "aifc"}};
  for (const auto &kind : kinds) {
    if (head.mid(kind.at, kind.bytes.size()) == kind.bytes)
      return QString::fromLatin1(kind.suffix);
  }
  return QStringLiteral("dat");
}
}

// Tries numbered names until one is free: pilot_1.png with PNG content becomes "pilot_1 (set aside
// 1).png", then "(set aside 2)" and so on. Returns the path where the file is now, which is the
// unchanged one if no move succeeded.
QString keepUnderOwnName(const QString &folder, const QString &path, const QString &picture, int nameLimit)
{
  const QString suffix = suffixOfContent(path);
  const QString stem = picture.isEmpty() ? QFileInfo(folder).fileName() : QFileInfo(picture).completeBaseName();
  for (int number = 1; number < 100000; ++number) {
    const QString rest = QStringLiteral(" (set aside %1).%2").arg(number).arg(suffix);
    // Only the stem is cut, so number and suffix survive. The ending is measured in encoded bytes:
    // " (set aside 1).png" takes 18, so a limit of 255 leaves 237 for the stem.
    const QString base = WholeFile::cutName(stem, nameLimit - int(QFile::encodeName(rest).size()));
    const QString target = folder + QLatin1Char('/') + base + rest;
    if (exists(target))
      continue;
    // Never over a file that came at that name meanwhile.
    if (moveFile(nullptr, path, target))
      return target;
    // If the name is still free, the move failed for another reason, so further numbers are not
    // tried. If it was taken meanwhile, the next number is.
    if (!exists(target))
      break;
  }
  return path;
}

void removeBackupTemporaries(const QString &documentPath)
{
  const QFileInfo document(documentPath);
  const QString prefix = QLatin1Char('.') + document.fileName() + backupMarker;
  const QDir folder = document.absoluteDir();
  // Hidden is needed because these names begin with a dot.
  for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QFileInfo found(folder.filePath(name));
    // isFile() follows links, so links are ruled out separately.
    if (isBackupTemporaryName(name, prefix) && found.isFile() && !found.isSymLink())
      QFile::remove(found.filePath());
  }
}

// Asks steps before each file it deletes or moves; on a refusal it returns what was settled so far
// and leaves the rest untouched.
StraysSettled settleStrayTemporaries(const QString &folder, RecoverySteps &steps)
{
  StraysSettled settled;
  QStringList strays =
      QDir(folder).entryList({newPrefix + QLatin1Char('*') + tempSuffix, oldPrefix + QLatin1Char('*') + tempSuffix},
                             QDir::Files | QDir::Hidden | QDir::System);
  // In the order their save set them aside.
  std::sort(strays.begin(), strays.end(), [](const QString &a, const QString &b) {
    // Compared as numbers, so 2 comes before 10. If two files carry the same picture name, the
    // lower number is first to claim it.
    const int x = temporaryNumber(a), y = temporaryNumber(b);
    return x != y ? x < y : a < b;
  });
  // Asked of the file system once, and only where a file is kept.
  int nameLimit = 0;
  for (const QString &name : std::as_const(strays)) {
    const QString path = folder + QLatin1Char('/') + name;
    if (isNewName(name)) {
      if (!steps.next())
        return settled;
      QFile::remove(path);
      continue;
    }
    // A link is nothing a save moved aside.
    if (!isAsideName(name) || !isPlainFile(path))
      continue;
    if (!steps.next())
      return settled;
    const QString picture = carriedName(name);
    // An empty picture name would make the folder itself the target. A failed move falls through
    // to keeping the file under its own name.
    if (!picture.isEmpty() && !exists(folder + QLatin1Char('/') + picture) &&
        moveFile(nullptr, path, folder + QLatin1Char('/') + picture)) {
      settled.back << picture;
      continue;
    }
    if (nameLimit == 0)
      nameLimit = WholeFile::nameLimit(folder);
    settled.kept.append({picture, keepUnderOwnName(folder, path, picture, nameLimit)});
  }
  return settled;
}

QString keptStraysText(const QString &folder, const StraysSettled &settled, bool opening)
{
  const QString shown = QDir::toNativeSeparators(folder);
  QStringList parts, besidePictures, ofNoPicture;
  for (const auto &[picture, keptAs] : settled.kept) {
    if (picture.isEmpty())
      ofNoPicture << QFileInfo(keptAs).fileName();
    else
      besidePictures << QObject::tr("%1 as %2").arg(picture, QFileInfo(keptAs).fileName());
  }
  // Both values go into one arg() call, so a "%2" within the folder's name is not taken for a
  // placeholder.
  if (!settled.back.isEmpty() && opening)
    parts << QObject::tr("%n picture(s) that an interrupted save had set aside were found in %1 without the record of "
                         "that save, and went back to their names, where their layers show them again: %2.",
                         nullptr, int(settled.back.size()))
                 .arg(shown, shortNameList(settled.back));
  else if (!settled.back.isEmpty())
    parts << QObject::tr("%n picture(s) that an interrupted save had set aside were found in %1 without the record of "
                         "that save, and went back to their names: %2.",
                         nullptr, int(settled.back.size()))
                 .arg(shown, shortNameList(settled.back));
  if (!besidePictures.isEmpty())
    parts << QObject::tr("%n picture(s) that an interrupted save had set aside were found in %1 without the record of "
                         "that save; they may hold pictures as they were saved before it, and were kept beside the "
                         "files that have their names now: %2.",
                         nullptr, int(besidePictures.size()))
                 .arg(shown, shortNameList(besidePictures));
  if (!ofNoPicture.isEmpty())
    parts << QObject::tr("%n file(s) that an interrupted save had set aside were found in %1 without the record of "
                         "that save; they may hold pictures as they were saved before it, and were kept: %2.",
                         nullptr, int(ofNoPicture.size()))
                 .arg(shown, shortNameList(ofNoPicture));
  // With nothing settled the result is an empty string.
  return parts.join(QLatin1Char('\n'));
}
}
