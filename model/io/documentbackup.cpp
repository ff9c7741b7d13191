#include "documentbackup.h"

#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "tsystem.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#endif

namespace
{
DocumentBackup::Observer &backupObserver()
{
  static DocumentBackup::Observer observer;
  return observer;
}
}

void DocumentBackup::setObserver(Observer observer)
{
  backupObserver() = std::move(observer);
}

bool DocumentBackup::make(const QString &documentPath, const QString &backupPath)
{
  // Looked at before it is opened, and checked again on what was opened.
  const QFileInfo existing(documentPath);
  if (existing.isSymLink() || !existing.isFile())
    return false;
  QFile source;
#ifndef Q_OS_WIN
  if (!TSystem::openRegularFile(source, TFilePath(documentPath), O_RDONLY | O_NOFOLLOW, QIODevice::ReadOnly))
    return false;
#else
  if (!TSystem::openRegularFile(source, TFilePath(documentPath)))
    return false;
#endif
  if (TSystem::isNameTaken(TFilePath(backupPath)))
    return false;
  // Named after the document, so that the next save or opening of it removes a copy a stopped save left.
  QTemporaryFile copy(SideFolderJournal::backupTempTemplate(documentPath));
  if (!copy.open())
    return false;
  bool ok = true;
  while (ok && !source.atEnd()) {
    const QByteArray block = source.read(1 << 20);
    ok = !block.isEmpty() && copy.write(block) == block.size();
  }
  if (!ok || !copy.flush() || source.error() != QFileDevice::NoError)
    return false;
  SideFolder::keepOwnerAndMode(documentPath, copy.fileName());
  if (backupObserver())
    backupObserver()(copy.fileName());
  // A rename keeps what tells the file from others.
  const QString identity = TSystem::fileIdentity(TFilePath(copy.fileName()));
  // The rename never replaces a file that came meanwhile; once renamed, the file is no temporary one to remove.
  if (identity.isEmpty() || !copy.rename(backupPath))
    return false;
  copy.setAutoRemove(false);
  m_made = backupPath;
  m_identity = identity;
  return true;
}

void DocumentBackup::discard()
{
  if (!m_made.isEmpty() && TSystem::fileIdentity(TFilePath(m_made)) == m_identity)
    QFile::remove(m_made);
  m_made.clear();
  m_identity.clear();
}
