#pragma once

#include <QString>

#include <functional>

// The copy of a document that a save is about to replace, kept beside it under the backup's name: made in the
// save's final step, on that step's thread, and removed again when the step fails, so that a failed save leaves
// nothing it made. Only a plain file is read, never a pipe, a device or what a link leads to (the save replaces the
// link and leaves its target alone). A backup is made only where nothing has its name, so that it keeps the oldest
// version that was overwritten, and it goes in place only when whole, never over a file that came meanwhile; it
// keeps the document's owner and mode. A backup that cannot be made is no failure of the save.
class DocumentBackup
{
public:
  // Called on the thread that makes the backup with the copy's temporary file once it is whole, before it takes the
  // backup's name (tests stop a save there).
  using Observer = std::function<void(const QString &temporary)>;
  static void setObserver(Observer observer);

  DocumentBackup() = default;
  DocumentBackup(const DocumentBackup &) = delete;
  DocumentBackup &operator=(const DocumentBackup &) = delete;

  // Copies the document at documentPath to backupPath; false when no backup was made.
  bool make(const QString &documentPath, const QString &backupPath);
  // Removes the backup this made, only while the file at its name is still the very one it put there.
  void discard();

private:
  QString m_made;
  QString m_identity;
};
