#include "wholefile.h"

#include "tsystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <cstring>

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

QString writeErrorText(const QFileDevice &file, int savedErrno)
{
  const QString text = file.errorString();
  if (savedErrno != 0 && (text.isEmpty() || text == QLatin1String("Unknown error")))
    return QString::fromLocal8Bit(std::strerror(savedErrno));
  return text;
}

namespace
{
// The longest file name, in bytes, that the file systems we write to take.
constexpr int maxNameBytes = 255;

// The name beside path under which the file that replaces a link there is made: the link's own name with a
// number, the name cut short where the whole would not fit the file system. Put together by concatenation, so
// that a "%1" in a folder's or the file's name stays as it is.
QString besideLinkPath(const QString &path, int number)
{
  const QString fileName = QFileInfo(path).fileName();
  const QString folder = path.chopped(fileName.size());
  const QString tail = QLatin1Char('.') + QString::number(number) + QStringLiteral(".new");
  QString name = fileName;
  while (!name.isEmpty() && WholeFile::isNameTooLong(name + tail)) {
    name.chop(1);
    if (!name.isEmpty() && name.back().isHighSurrogate())
      name.chop(1);
  }
  return folder + name + tail;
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
  if (info.isSymLink() || !info.exists() || info.isFile())
    return QString();
  return info.isDir() ? QCoreApplication::translate("WholeFile", "It is a folder.")
                      : QCoreApplication::translate("WholeFile", "It is not a plain file.");
}

bool WholeFile::isNameTooLong(const QString &fileName)
{
  return QFile::encodeName(fileName).size() > maxNameBytes;
}

bool WholeFile::open(QIODevice::OpenMode extra)
{
  m_error.clear();
  m_reason.clear();
  if (const QString why = whyNotReplaceable(m_path); !why.isEmpty())
    return fail(why);
  if (QFileInfo(m_path).isSymLink()) {
    m_besideLink.clear();
    for (int i = 1; m_besideLink.isEmpty() || TSystem::isNameTaken(TFilePath(m_besideLink)); ++i)
      m_besideLink = besideLinkPath(m_path, i);
    m_file.setFileName(m_besideLink);
  }
  errno = 0;
  if (m_file.open(QIODevice::WriteOnly | extra))
    return true;
  return failed(errno);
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
  if (m_besideLink.isEmpty())
    return true;
  // Renaming replaces the link itself.
  QString reason;
  if (TSystem::renameFile(TFilePath(m_path), TFilePath(m_besideLink), true, &reason))
    return true;
  QFile::remove(m_besideLink);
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
