#include "sidefolderjournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>

QString cannotWriteFileText(const QString &path, const QString &reason)
{
  return QObject::tr("Cannot write file %1:\n%2.").arg(path, reason);
}

SideFolderJournal::SideFolderJournal(const QString &folder) : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
{
}

SideFolderJournal::~SideFolderJournal()
{
  if (!m_steps.isEmpty())
    rollback();
}

bool SideFolderJournal::isInside(const QString &path) const
{
  if (path.isEmpty())
    return false;
  const QFileInfo info(path);
  const QString name = info.fileName();
  return !name.isEmpty() && name != QLatin1String("..") && name != QLatin1String(".")
         && QDir::cleanPath(info.absolutePath()) == m_folder;
}

bool SideFolderJournal::fail(const QString &text)
{
  m_error = text;
  return false;
}

bool SideFolderJournal::moveAsideIfPresent(const QString &path)
{
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink())
    return true;
  if (info.isDir())
    return fail(cannotWriteFileText(path, QObject::tr("A folder has that name")));
  QString backup;
  do {
    backup = QStringLiteral("%1/.save-backup-%2.tmp").arg(m_folder).arg(++m_backupCounter);
  } while (QFileInfo::exists(backup));
  QFile file(path);
  if (!file.rename(backup))
    return fail(cannotWriteFileText(path, file.errorString()));
  m_steps.append({MovedAside, path, backup});
  return true;
}

bool SideFolderJournal::rename(const QString &from, const QString &to)
{
  if (!isInside(from) || !isInside(to))
    return fail(QObject::tr("Refused to rename %1 outside the folder %2.").arg(from, m_folder));
  if (QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
    return true;
  if (!moveAsideIfPresent(to))
    return false;
  QFile file(from);
  if (!file.rename(to))
    return fail(QObject::tr("Cannot rename file %1 to %2:\n%3.").arg(from, to, file.errorString()));
  m_steps.append({Renamed, from, to});
  return true;
}

bool SideFolderJournal::remove(const QString &path)
{
  if (!isInside(path))
    return fail(QObject::tr("Refused to delete %1 outside the folder %2.").arg(path, m_folder));
  return moveAsideIfPresent(path);
}

bool SideFolderJournal::writeFile(const QString &path, const QByteArray &bytes)
{
  if (!isInside(path))
    return fail(QObject::tr("Refused to write %1 outside the folder %2.").arg(path, m_folder));
  if (!moveAsideIfPresent(path))
    return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return fail(cannotWriteFileText(path, file.errorString()));
  m_steps.append({Created, QString(), path});
  return true;
}

bool SideFolderJournal::copyInto(const QString &source, const QString &to)
{
  if (!isInside(to))
    return fail(QObject::tr("Refused to copy %1 outside the folder %2.").arg(to, m_folder));
  if (QFileInfo::exists(to))
    return fail(cannotWriteFileText(to, QObject::tr("The file exists already")));
  QFile file(source);
  if (!file.copy(to))
    return fail(cannotWriteFileText(to, file.errorString()));
  m_steps.append({Created, QString(), to});
  return true;
}

void SideFolderJournal::commit()
{
  for (const Step &step : std::as_const(m_steps)) {
    if (step.kind == MovedAside)
      QFile::remove(step.to);
  }
  m_steps.clear();
}

bool SideFolderJournal::rollback()
{
  bool ok = true;
  for (int i = m_steps.size() - 1; i >= 0; --i) {
    const Step &step = m_steps.at(i);
    switch (step.kind) {
    case Created:
      ok = QFile::remove(step.to) && ok;
      break;
    case Renamed:
    case MovedAside:
      ok = QFile::rename(step.to, step.from) && ok;
      break;
    }
  }
  m_steps.clear();
  return ok;
}
