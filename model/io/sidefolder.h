#pragma once

#include <QFileInfo>
#include <QHash>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

// The folder beside a storyboard file that holds its layer pictures and sound copies: the file's folder plus
// its base name (the file name up to its first dot). Every name read from a file is outside input, so a name
// is accepted only as a plain file name directly inside this folder.
class SideFolder
{
public:
  explicit SideFolder(const QFileInfo &documentFile);

  QString path() const { return m_path; }
  QString baseName() const { return m_baseName; }

  // Makes the folder when it is missing; false with the system's error text when that fails. made tells whether
  // this call made it.
  bool make(QString *errorText, bool *made = nullptr) const;

  // A plain file name: not empty, no separator, no drive (a colon on Windows), not "." or "..", no control
  // characters.
  static bool isPlainFileName(const QString &name);
  // The path of a file name inside the folder, or an empty text when the name is not a plain file name.
  QString filePath(const QString &name) const;
  // Whether a path names a file directly inside the folder.
  bool contains(const QString &path) const;
  // The path inside the folder of a file name with a number added, for a file whose own name is taken:
  // "voice.wav" with 2 is "voice_2.wav".
  QString numberedFilePath(const QString &name, int number) const;

  // Picture names; scene, panel, layer and page count from 1.
  QString layerImagePath(int scene, int panel, int layer) const;
  QString sketchNoteImagePath(int scene, int panel, int layerCount) const;
  QString xsheetImagePath(int scene, int page) const;

  // Whether two paths name the same file: resolved through links when both exist, else compared as cleaned
  // absolute paths (QFileInfo's own comparison calls two missing files equal).
  static bool isSameFile(const QString &a, const QString &b);

  // Whether a plain file (not a link) stands at path that this user may not write to by its permissions: a file
  // made read-only, which a save replaces only with the user's say.
  static bool isReadOnlyFile(const QString &path);
  // Gives the new file that is to replace the plain file at replaced that file's owner, group and permissions,
  // as far as the system lets this user; nothing when no plain file stands there (a link's target says nothing
  // of the link).
  static void keepOwnerAndMode(const QString &replaced, const QString &newFile);

  // Other files in the same folder whose base name equals this one's, which would share the side folder.
  QStringList documentsSharingFolder() const;
  // Other storyboards in the same folder whose base name equals this one's, whatever their suffix, in name order.
  QStringList storyboardsSharingFolder() const;
  // The version of the storyboard document in a file, read from its root element; "?" for one without, empty for a
  // file that is none (only a plain file is opened, so a pipe in the folder blocks nothing).
  static QString storyboardVersion(const QString &path);
  // The file names of pictures and sounds that a storyboard file names in its side folder; empty for a file
  // that cannot be read. When asked, also the box it records for each layer's picture, by file name.
  static QSet<QString> filesNamedBy(const QString &documentPath, QHash<QString, QRect> *pictureBoxes = nullptr);

private:
  QString m_documentPath;
  QString m_baseName;
  QString m_path;
};
