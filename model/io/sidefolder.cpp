#include "sidefolder.h"

#include "tsystem.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

SideFolder::SideFolder(const QFileInfo &documentFile)
    : m_documentPath(documentFile.absoluteFilePath()), m_baseName(documentFile.baseName()),
      m_path(QDir::cleanPath(documentFile.absolutePath() + QLatin1Char('/') + documentFile.baseName()))
{
}

bool SideFolder::make(QString *errorText) const
{
  const QFileInfo info(m_path);
  if (info.isDir())
    return true;
  QString reason = QObject::tr("A file has that name");
  if (info.exists() || info.isSymLink() || !TSystem::mkDir(TFilePath(m_path), &reason)) {
    if (errorText)
      *errorText = cannotCreateFolderText(m_path, reason);
    return false;
  }
  return true;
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

bool SideFolder::isSameFile(const QString &a, const QString &b)
{
  const QFileInfo x(a), y(b);
  // The same clean path is the same file, without asking the file system.
  if (QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath()))
    return true;
  return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

QSet<QString> SideFolder::filesNamedBy(const QString &documentPath)
{
  QSet<QString> names;
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(documentPath)))
    return names;
  // Pictures are named by "pixmap" elements, sounds by the "fileName" of their clips.
  QXmlStreamReader reader(&file);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (reader.name() == QLatin1String("pixmap") || reader.name() == QLatin1String("fileName")) {
      const QString name = reader.readElementText(QXmlStreamReader::SkipChildElements);
      if (isPlainFileName(name))
        names.insert(name);
    }
  }
  return names;
}
