#include "sidefolder.h"

#include "storyboardxmlreader.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

SideFolder::SideFolder(const QFileInfo &documentFile)
    : m_documentPath(documentFile.absoluteFilePath()), m_baseName(documentFile.baseName()),
      m_path(QDir::cleanPath(documentFile.absolutePath() + QLatin1Char('/') + documentFile.baseName()))
{
}

bool SideFolder::make(QString *errorText, bool *made) const
{
  if (made)
    *made = false;
  const QFileInfo info(m_path);
  if (info.isDir())
    return true;
  QString reason = QObject::tr("A file has that name");
  if (info.exists() || info.isSymLink() || !TSystem::mkDir(TFilePath(m_path), &reason)) {
    if (errorText)
      *errorText = cannotCreateFolderText(m_path, reason);
    return false;
  }
  if (made)
    *made = true;
  return true;
}

bool SideFolder::isReadOnlyFile(const QString &path)
{
#ifndef Q_OS_WIN
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  // By the permission bits that apply to this user, as the user sees them: the owner's for the owner (root too,
  // who could write anyway), the group's for a member of the file's group, the others' for everyone else.
  if (status.st_uid == ::geteuid())
    return !(status.st_mode & S_IWUSR);
  bool inGroup = status.st_gid == ::getegid();
  const int count = ::getgroups(0, nullptr);
  if (!inGroup && count > 0) {
    std::vector<gid_t> groups(size_t(count), 0);
    const int listed = ::getgroups(count, groups.data());
    for (int i = 0; i < listed && !inGroup; ++i)
      inGroup = groups[size_t(i)] == status.st_gid;
  }
  return !(status.st_mode & (inGroup ? S_IWGRP : S_IWOTH));
#else
  const QFileInfo info(path);
  return info.isFile() && !info.isSymLink() && !info.isWritable();
#endif
}

void SideFolder::keepOwnerAndMode(const QString &replaced, const QString &newFile)
{
#ifndef Q_OS_WIN
  struct stat status {};
  if (::lstat(QFile::encodeName(replaced).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return;
  // Only the new file itself, never something put in its place meanwhile.
  const int fd = ::open(QFile::encodeName(newFile).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return;
  struct stat made {};
  if (::fstat(fd, &made) == 0 && S_ISREG(made.st_mode)) {
    // Owner and group first: a change of owner may clear the mode's special bits. Either fails quietly where the
    // system does not let this user give them.
    if ((made.st_uid != status.st_uid || made.st_gid != status.st_gid) &&
        ::fchown(fd, status.st_uid, status.st_gid) != 0)
      (void)::fchown(fd, uid_t(-1), status.st_gid);
    (void)::fchmod(fd, status.st_mode & 07777);
  }
  ::close(fd);
#else
  const QFileInfo info(replaced);
  if (info.isFile() && !info.isSymLink())
    QFile::setPermissions(newFile, info.permissions());
#endif
}

bool SideFolder::isPlainFileName(const QString &name)
{
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
    // A colon names a drive or a data stream only on Windows; elsewhere "Ep 1: pilot" is an ordinary name, and
    // refusing it would leave every picture of such a document unread.
#ifdef Q_OS_WIN
  const bool colonIsSpecial = true;
#else
  const bool colonIsSpecial = false;
#endif
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || (colonIsSpecial && c == QLatin1Char(':')) ||
        c.unicode() < 0x20)
      return false;
  }
  return true;
}

QString SideFolder::filePath(const QString &name) const
{
  return isPlainFileName(name) ? m_path + QLatin1Char('/') + name : QString();
}

bool SideFolder::contains(const QString &path) const
{
  if (path.isEmpty())
    return false;
  const QFileInfo info(path);
  return isPlainFileName(info.fileName()) && QDir::cleanPath(info.absolutePath()) == m_path;
}

QString SideFolder::numberedFilePath(const QString &name, int number) const
{
  const QFileInfo info(name);
  // Put together in one go: a "%1" in the name stays as it is.
  return filePath(info.completeBaseName() + QLatin1Char('_') + QString::number(number) + QLatin1Char('.') +
                  info.suffix());
}

QString SideFolder::layerImagePath(int scene, int panel, int layer) const
{
  return QStringLiteral("%1/%2_%3_%4_%5.png")
      .arg(m_path, m_baseName, QString::number(scene), QString::number(panel), QString::number(layer));
}

QString SideFolder::sketchNoteImagePath(int scene, int panel, int layerCount) const
{
  return QStringLiteral("%1/%2_SN_%3_%4_%5.png")
      .arg(m_path, m_baseName, QString::number(scene), QString::number(panel), QString::number(layerCount));
}

QString SideFolder::xsheetImagePath(int scene, int page) const
{
  return QStringLiteral("%1/%2_xsheet_%3_%4.png").arg(m_path, m_baseName, QString::number(scene), QString::number(page));
}

QStringList SideFolder::documentsSharingFolder() const
{
  const QFileInfo document(m_documentPath);
  QStringList result;
  const QFileInfoList entries = document.absoluteDir().entryInfoList(QDir::Files);
  for (const QFileInfo &entry : entries) {
    if (entry.baseName() == m_baseName && entry.absoluteFilePath() != m_documentPath &&
        entry.suffix().compare(document.suffix(), Qt::CaseInsensitive) == 0)
      result << entry.absoluteFilePath();
  }
  return result;
}

QStringList SideFolder::storyboardsSharingFolder() const
{
  const QFileInfo document(m_documentPath);
  QStringList result;
  const QFileInfoList entries = document.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo &entry : entries) {
    if (entry.baseName() == m_baseName && !isSameFile(entry.absoluteFilePath(), m_documentPath) &&
        !storyboardVersion(entry.absoluteFilePath()).isEmpty())
      result << entry.absoluteFilePath();
  }
  return result;
}

QString SideFolder::storyboardVersion(const QString &path)
{
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(path)))
    return QString();
  QXmlStreamReader xml(&file);
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("Storyboard"))
    return QString();
  const QString version = xml.attributes().value(QStringLiteral("version")).toString();
  return version.isEmpty() ? QStringLiteral("?") : version;
}

bool SideFolder::isSameFile(const QString &a, const QString &b)
{
  const QFileInfo x(a), y(b);
  // The same clean path is the same file, without asking the file system.
  if (QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath()))
    return true;
  return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

QSet<QString> SideFolder::filesNamedBy(const QString &documentPath, QHash<QString, QRect> *pictureBoxes)
{
  QSet<QString> names;
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(documentPath)))
    return names;
  // Pictures are named by "pixmap" elements, sounds by the "fileName" of their clips; a layer's "bbox" follows
  // its "pixmap".
  QXmlStreamReader reader(&file);
  QString layerPicture;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (reader.name() == QLatin1String("pixmap") || reader.name() == QLatin1String("fileName")) {
      const bool picture = reader.name() == QLatin1String("pixmap");
      const QString name = reader.readElementText(QXmlStreamReader::SkipChildElements);
      if (isPlainFileName(name))
        names.insert(name);
      layerPicture = picture ? name : QString();
    } else if (reader.name() == QLatin1String("bbox")) {
      if (pictureBoxes && !layerPicture.isEmpty())
        pictureBoxes->insert(layerPicture, StoryboardXmlReader::readPixelRect(reader));
      layerPicture.clear();
    } else if (reader.name() == QLatin1String("Layer")) {
      layerPicture.clear();
    }
  }
  return names;
}
