#pragma once

#include <QFileDevice>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>

// Putting files in place whole, and the messages about files that cannot be written.

// The system's reason for a failure as the end of a sentence of ours, which adds its own closing period.
QString failureReason(const QString &reason);
// "Cannot write file %1:\n%2." with the file's path and the reason the system or the program gives.
QString cannotWriteFileText(const QString &path, const QString &reason);
// "Cannot create the folder %1:\n%2." with the folder's path and the system's reason.
QString cannotCreateFolderText(const QString &folder, const QString &reason);
// The first few of a list of file names (or of any items), joined for a message, and how many more there are
// ("a.png, b.png and 3 more"): a message that lists them fits the screen however many there are.
QString shortNameList(const QStringList &names, int shown = 5);
// The reason a write to file failed: the system's own text where Qt's is "Unknown error" (a full disk found by a
// flush), from the errno saved right after the failure.
QString writeErrorText(const QFileDevice &file, int savedErrno);

// A file written whole or not at all. The bytes go to a temporary file beside the target, which replaces it only
// once the system took every byte: commit() flushes and checks before it renames, because Qt's own commit puts a
// file in place whose final flush failed (a full disk) as if it were whole. On any failure the temporary file
// goes, the file at the path stays byte for byte as it was, and errorText() names the file with the system's
// reason. A link at the path is replaced by the file, never written through: what it points at, inside the
// folder or outside it, is left alone. A folder, a pipe or a device at the path, a file this process may not
// write, or a folder it may not write into is refused before anything is written. Every name that fits the file
// system takes a file: where the temporary name Qt would give it does not fit, the file is made under a shorter
// name of its own (sideName()) and renamed over the path, keeping the mode of the file it replaces.
class WholeFile
{
public:
  explicit WholeFile(const QString &path);
  // Drops what was not committed.
  ~WholeFile();
  WholeFile(const WholeFile &) = delete;
  WholeFile &operator=(const WholeFile &) = delete;

  // Opens the temporary file for writing, with extra flags such as QIODevice::Text or QIODevice::Unbuffered.
  bool open(QIODevice::OpenMode extra = {});
  // open(), content(device), which returns false when it could not write everything, and flush(): the file is
  // whole in its temporary place, for commit() to put at the path.
  bool write(const std::function<bool(QIODevice *)> &content, QIODevice::OpenMode extra = {});
  QFileDevice *device() { return &m_file; }
  // Brings every byte written out of Qt's buffer and checks that the system took it; the target is untouched.
  bool flush();
  // flush(), then puts the file at its path.
  bool commit();
  // Gives up with the caller's reason (the content could not be made): the temporary file goes.
  bool fail(const QString &reason);
  // Gives up without a word: the temporary file goes.
  void cancel();
  QString path() const { return m_path; }
  // "Cannot write file %1:\n%2." with the file's path and the reason.
  QString errorText() const { return m_error; }
  // The reason alone, for writers that word their own message.
  QString errorReason() const { return m_reason; }

  // Writes the file whole with content(device) and puts it at the path; false, with the error text, when any step
  // failed.
  static bool save(const QString &path, const std::function<bool(QIODevice *)> &content, QString *errorText,
                   QIODevice::OpenMode extra = {});
  // Why no file can be put at path, with the program's reason, looking only at what stands there and at its
  // folder (nothing is opened, so a pipe is never waited on): empty when nothing, a plain file this process may
  // write or a link (dangling or not) is there, in a folder it may write into.
  static QString whyNotReplaceable(const QString &path);
  // Whether a file name is longer than the file system takes (in bytes of its encoding).
  static bool isNameTooLong(const QString &fileName);
  // The longest file name, in bytes, that the file system of folder takes.
  static int nameLimit(const QString &folder);
  // A hidden name beside path for a file made before it goes to path: "." and the file's name, the number and
  // the kind, each after a point; the file's name is cut short where the whole would leave no room in the file
  // system's limit for the temporary name that Qt's save file gives a file it makes there.
  static QString sideName(const QString &path, int number, const QString &kind);
  // The longest start of name that takes at most bytes in the file system's encoding, never half a character.
  static QString cutName(const QString &name, int bytes);
  // Whether the last failure came from a file that another program holds (busy), rather than from what the path
  // is, the rights on it or the disk.
  bool isBusy() const;

private:
  // Records the device's failure with the system's reason for the errno saved right after it.
  bool failed(int savedErrno);

  QString m_path;
  // Where the file is made before it replaces what stands at the path (empty when Qt's save file makes it): a
  // link there, which Qt's save file would follow, or a name too long for Qt's temporary name beside it.
  QString m_beside;
  QSaveFile m_file;
  QString m_error;
  QString m_reason;
  int m_errno = 0;
};
