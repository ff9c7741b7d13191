#include "wholefile.h"

#include "tsystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

QString failureReason(const QString &reason)
{
  QString text = reason.trimmed();
  while (text.endsWith(QLatin1Char('.')))
    text.chop(1);
  return text;
}

QString cannotWriteFileText(const QString &path, const QString &reason)
{
  return QObject::tr("Cannot write file %1:\n%2.").arg(path, failureReason(reason));
}

QString cannotCreateFolderText(const QString &folder, const QString &reason)
{
  return QObject::tr("Cannot create the folder %1:\n%2.").arg(QDir::toNativeSeparators(folder), failureReason(reason));
}

QString shortNameList(const QStringList &names, int shown)
{
  const QString first = names.mid(0, shown).join(QStringLiteral(", "));
  if (names.size() <= shown)
    return first;
  return QObject::tr("%1 and %n more", nullptr, int(names.size()) - shown).arg(first);
}

QString writeErrorText(const QFileDevice &file, int savedErrno)
{
  const QString text = file.errorString();
  if (savedErrno != 0 && (text.isEmpty() || text == QLatin1String("Unknown error")))
    return QString::fromLocal8Bit(std::strerror(savedErrno));
  return text;
}

namespace
{
// The longest file name, in bytes, where the file system does not say.
constexpr int defaultNameLimit = 255;
// What Qt's save file adds to a file's name for the temporary file it makes, or links, beside it: "." and six
// characters.
constexpr int saveFileSuffixBytes = 7;

int nameBytes(const QString &name)
{
  return int(QFile::encodeName(name).size());
}

// Whether the effective user of this process (with the rights of its thread) may write into path.
bool mayWrite(const QString &path)
{
#ifdef Q_OS_WIN
  return QFileInfo(path).isWritable();
#else
  const int mode = QFileInfo(path).isDir() ? W_OK | X_OK : W_OK;
  return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
#endif
}
} // namespace

WholeFile::WholeFile(const QString &path) : m_path(path), m_file(path) {}

WholeFile::~WholeFile()
{
  cancel();
}

QString WholeFile::whyNotReplaceable(const QString &path)
{
  const QFileInfo info(path);
  if (!info.isSymLink() && info.isDir())
    return QCoreApplication::translate("WholeFile", "It is a folder.");
  if (!info.isSymLink() && info.exists() && !info.isFile())
    return QCoreApplication::translate("WholeFile", "It is not a plain file.");
  if (!info.isSymLink() && info.exists() && !mayWrite(path))
    return QCoreApplication::translate("WholeFile", "It is read-only.");
  const QString folder = info.absolutePath();
  if (QFileInfo(folder).isDir() && !mayWrite(folder))
    return QString::fromLocal8Bit(std::strerror(EACCES));
  return QString();
}

bool WholeFile::isNameTooLong(const QString &fileName)
{
  return nameBytes(fileName) > defaultNameLimit;
}

int WholeFile::nameLimit(const QString &folder)
{
#ifdef Q_OS_WIN
  Q_UNUSED(folder);
  return defaultNameLimit;
#else
  const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
  return limit > 0 ? int(std::min<long>(limit, 4096)) : defaultNameLimit;
#endif
}

QString WholeFile::sideName(const QString &path, int number, const QString &kind)
{
  const QString fileName = QFileInfo(path).fileName();
  const QString folder = path.chopped(fileName.size());
  // Put together by concatenation, so that a "%1" in a folder's or the file's name stays as it is.
  const QString tail = QLatin1Char('.') + QString::number(number) + QLatin1Char('.') + kind;
  const int room = nameLimit(folder.isEmpty() ? QStringLiteral(".") : folder) - saveFileSuffixBytes;
  return folder + QLatin1Char('.') + cutName(fileName, room - 1 - nameBytes(tail)) + tail;
}

QString WholeFile::cutName(const QString &name, int bytes)
{
  QString cut = name;
  while (!cut.isEmpty() && nameBytes(cut) > bytes) {
    cut.chop(1);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
      cut.chop(1);
  }
  return cut;
}

bool WholeFile::isBusy() const
{
  return m_errno == EBUSY || m_errno == ETXTBSY;
}

bool WholeFile::open(QIODevice::OpenMode extra)
{
  m_error.clear();
  m_reason.clear();
  m_errno = 0;
  if (const QString why = whyNotReplaceable(m_path); !why.isEmpty())
    return fail(why);
  const QFileInfo target(m_path);
  m_beside.clear();
  if (target.isSymLink() || nameBytes(target.fileName()) + saveFileSuffixBytes > nameLimit(target.absolutePath())) {
    for (int i = 1; m_beside.isEmpty() || TSystem::isNameTaken(TFilePath(m_beside)); ++i)
      m_beside = sideName(m_path, i, QStringLiteral("new"));
    m_file.setFileName(m_beside);
  }
  errno = 0;
  if (!m_file.open(QIODevice::WriteOnly | extra))
    return failed(errno);
  // Qt's save file gives its file the mode of the one it replaces only when it makes it beside that one itself.
  if (!m_beside.isEmpty() && !target.isSymLink() && target.isFile())
    m_file.setPermissions(target.permissions());
  return true;
}

bool WholeFile::flush()
{
  // Opening failed already, or the file was committed or given up.
  if (!m_file.isOpen())
    return false;
  errno = 0;
  // A write that failed earlier is remembered by the device even when the buffer is empty now.
  if (m_file.flush() && m_file.error() == QFileDevice::NoError)
    return true;
  return failed(errno);
}

bool WholeFile::commit()
{
  if (!flush())
    return false;
  errno = 0;
  if (!m_file.commit())
    return failed(errno);
  if (m_beside.isEmpty())
    return true;
  // Renaming replaces a link itself.
  QString reason;
  if (TSystem::renameFile(TFilePath(m_path), TFilePath(m_beside), true, &reason))
    return true;
  QFile::remove(m_beside);
  return fail(reason);
}

bool WholeFile::fail(const QString &reason)
{
  m_reason = reason;
  m_error = cannotWriteFileText(QDir::toNativeSeparators(m_path), reason);
  cancel();
  return false;
}

void WholeFile::cancel()
{
  // A cancelled commit removes the temporary file now rather than when the object goes.
  if (m_file.isOpen()) {
    m_file.cancelWriting();
    m_file.commit();
  }
}

bool WholeFile::failed(int savedErrno)
{
  m_errno = savedErrno;
  QString reason = writeErrorText(m_file, savedErrno);
  if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
    reason = QObject::tr("The disk refused the data");
  return fail(reason);
}

bool WholeFile::write(const std::function<bool(QIODevice *)> &content, QIODevice::OpenMode extra)
{
  if (!open(extra))
    return false;
  errno = 0;
  return (content(&m_file) || failed(errno)) && flush();
}

bool WholeFile::save(const QString &path, const std::function<bool(QIODevice *)> &content, QString *errorText,
                     QIODevice::OpenMode extra)
{
  WholeFile file(path);
  const bool saved = file.write(content, extra) && file.commit();
  if (!saved && errorText)
    *errorText = file.errorText();
  return saved;
}
