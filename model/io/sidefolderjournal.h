#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The error text of a file that cannot be written, with the reason the system or the program gives.
QString cannotWriteFileText(const QString &path, const QString &reason);

// Every change a save makes inside a side folder goes through this journal, so that a save that fails half
// way can put the folder back as it was and the previous document stays whole. A file that would be replaced
// or deleted is first moved aside to a backup name; commit() deletes the backups, rollback() undoes every step
// in reverse order. Paths outside the folder are refused.
class SideFolderJournal
{
public:
  explicit SideFolderJournal(const QString &folder);
  // Rolls back what was not committed.
  ~SideFolderJournal();

  SideFolderJournal(const SideFolderJournal &) = delete;
  SideFolderJournal &operator=(const SideFolderJournal &) = delete;

  // Renames a file, replacing the destination (which is kept aside until commit).
  bool rename(const QString &from, const QString &to);
  // Deletes a file at commit; until then it is only moved aside.
  bool remove(const QString &path);
  // Writes bytes to a file, replacing any file of that name.
  bool writeFile(const QString &path, const QByteArray &bytes);
  // Copies a file from anywhere into the folder; the destination must not exist.
  bool copyInto(const QString &source, const QString &to);

  // Whether steps wait for commit() or rollback().
  bool hasPendingSteps() const { return !m_steps.isEmpty(); }
  void commit();
  // True when every step could be undone.
  bool rollback();

  QString errorString() const { return m_error; }
  QString folder() const { return m_folder; }
  bool isInside(const QString &path) const;

private:
  enum StepKind { Renamed, MovedAside, Created };
  struct Step
  {
    StepKind kind;
    QString from;
    QString to;
  };

  bool moveAsideIfPresent(const QString &path);
  bool fail(const QString &text);

  QString m_folder;
  QList<Step> m_steps;
  QString m_error;
  int m_backupCounter = 0;
};
