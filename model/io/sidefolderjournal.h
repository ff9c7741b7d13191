#pragma once

#include <QFile>
#include <QHash>
#include <QPair>
#include <QIODevice>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QFile;

// What opening a document did about a save of it that was interrupted (a crash, a power cut).
enum class InterruptedSave
{
  None,      // there was none
  Finished,  // the new document was complete: its last steps were done
  RolledBack // the new document was not complete: the previous one was put back
};

// Every change a save makes inside a side folder goes through this journal, so that a save interrupted at any
// moment leaves either the previous document or the new one, whole.
//
// While the save writes, nothing that exists is touched: new files (pictures, sounds, the new XML document)
// are written under temporary names beside their places, and renames and deletions are only recorded. Each new
// file of the folder goes to the disk as soon as it is whole, on the disk's own threads while the save goes on.
// commit() then performs the short final step: it waits until every new file is on the disk, writes the journal
// file beside the side folder, moves every file that
// is renamed, replaced or deleted aside to a fresh name, puts the moved and new files in their places, replaces
// the document file (the moment the new document exists) and deletes what was moved aside. Because every name a
// step moves from or to is unique within the step list, whether a step was done is told by which of its two
// names exists; recover() uses that to finish or roll back an interrupted save. rollback() undoes a save that
// failed in this process. Paths outside the folder are refused, and every file the journal writes (its own file
// too) is made anew under a name of its own, never written through a link in its place.
//
// The final step is here; the record's form is in journalrecord.h, the recovery in journalrecovery.cpp, the files
// that saves leave without a record in journalstrays.h, and what they share in journalfiles.h.
class SideFolderJournal
{
public:
  explicit SideFolderJournal(const QString &folder);
  // Rolls back what was not committed.
  ~SideFolderJournal();

  SideFolderJournal(const SideFolderJournal &) = delete;
  SideFolderJournal &operator=(const SideFolderJournal &) = delete;

  // Renames a file at commit, replacing the destination.
  bool rename(const QString &from, const QString &to);
  // Deletes a file at commit.
  bool remove(const QString &path);
  // Writes bytes now under a temporary name; commit brings them to the disk with every other new file and puts
  // them at the path, replacing any file there.
  bool writeFile(const QString &path, const QByteArray &bytes);
  // The same in three parts, so that the bytes can be written on another thread: reserveFile() is the step and
  // gives the temporary name (empty when refused), writeReservedFile() writes it whole on any thread (and removes
  // it when that fails), and putReservedFile() has commit put it at the path.
  // A reserved file that is never put is removed by rollback().
  QString reserveFile(const QString &path);
  // The checksum (FileChecksum::of) of the bytes written is given with the file put, so that the journal records
  // it without reading the file again; without one, the commit reads it.
  static bool writeReservedFile(const QString &temp, const QByteArray &bytes, QString *reason);
  // The same with what the open file source gives from where it stands, read block by block, and the checksum of
  // what was copied.
  static bool copyToReservedFile(const QString &temp, QFile &source, QByteArray *checksum, QString *reason);
  void putReservedFile(const QString &temp, const QString &path, const QByteArray &checksum = QByteArray());
  // What the caller knows a file of the folder holds: its checksum (FileChecksum::of its bytes) while it is the file
  // of that identity (TSystem::fileIdentity). The commit records every file it moves with its checksum; it asks the
  // source (on its own thread) of each file it moves, and reads only those the source does not know.
  struct KnownChecksum
  {
    QString identity;
    QByteArray checksum;
  };
  using ChecksumSource = std::function<KnownChecksum(const QString &path)>;
  void setChecksumSource(ChecksumSource source) { m_checksumSource = std::move(source); }
  // Copies a file from anywhere now under a temporary name; commit puts it at the path, which must not exist.
  bool copyInto(const QString &source, const QString &to);
  // The document file that commit replaces with the complete new version written at writtenPath (made with
  // documentTempPath), as the step that makes the new document.
  bool setDocument(const QString &documentPath, const QString &writtenPath);
  // Opens path as a new, empty plain file of its own for writing in mode, never through a link: whatever else
  // stands at the path (a link, a pipe, a leftover) is removed first, so it is only for names of the save's own.
  // False with the reason, also when a folder has the name.
  static bool createFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason);
  // Flushes a file written in full and brings it to the disk; false with the system's reason.
  static bool syncWrittenFile(QFile &file, QString *reason);
  // The temporary name beside a document under which its new version is written.
  static QString documentTempPath(const QString &documentPath);
  // The template (for QTemporaryFile) of the name beside a document under which the copy that backs it up is made
  // before a save; recover() removes what a stopped save left under such a name.
  static QString backupTempTemplate(const QString &documentPath);
  // The names of the files a save makes beside the side folder: the document's new version, the journal, the
  // journal's own temporary file and the folder's lock.
  static QStringList namesBeside(const QString &folder, const QString &documentPath);

  // Whether anything waits for commit() or rollback().
  bool hasPendingSteps() const;
  // The temporary file that the commit puts at a path, or an empty text.
  QString pendingFileFor(const QString &path) const;
  // Whether a path is renamed away or deleted by the commit.
  bool isMovedOrRemoved(const QString &path) const;
  // Every path of the folder whose file the commit renames away, deletes, replaces or makes, with the file that
  // it puts there (empty when it puts none).
  QList<QPair<QString, QString>> filesChangedByCommit() const;
  // Runs the final step; it may run on a thread of its own while the thread that made the journal waits for it.
  bool commit();
  // How far a commit() under way is, for its progress: its steps done, and their number (0 until known).
  int commitStepsDone() const { return m_commitStepsDone; }
  int commitStepCount() const { return m_commitStepCount; }
  // True when every step could be undone.
  bool rollback();

  QString errorString() const { return m_error; }
  QString folder() const { return m_folder; }
  bool isInside(const QString &path) const;

  // The journal file of a side folder: beside it, named after it.
  static QString journalPathFor(const QString &folder);
  // The lock that a save of a side folder holds while it runs (StoryboardLocks): beside it, hidden, named after it.
  static QString lockPathFor(const QString &folder);
  // A journal file that recover() left alone, and why. What it records is neither finished nor undone, so no
  // save of the folder may run while it stands: the save would replace it and lose the files it names.
  struct LeftJournal
  {
    enum class Kind
    {
      None,              // no journal was left alone
      Unreadable,        // a plain file at the journal's name that cannot be read here (another user's)
      OfAnotherDocument, // the journal of another document that keeps its pictures in the same folder
      CutShort,          // one a save wrote, that does not say it is whole: it may not name every file moved
      Undecided,         // one whose save can be shown neither finished nor unfinished by the documents that stand
      NotUndone,         // one whose save could not be undone whole: pictures could not be put back at their names
      NotFinished,       // one whose finished save's new pictures could not all go to their names
      NotRemoved,        // one whose save was finished or undone, that cannot be removed here
      NotOurs            // anything else: not one a save could have written, or its folder is a link
    };
    Kind kind = Kind::None;
    QString path;
    // The system's reason (Unreadable, NotRemoved), the other document's name (OfAnotherDocument), which picture
    // is where and why (NotUndone, NotFinished), or what is wrong.
    QString why;
    // Undecided, NotUndone, NotFinished, NotRemoved: the file name of the document whose save it was.
    QString document;
    // NotRemoved: whether the save was finished rather than undone.
    bool finished = false;
    // NotUndone, NotFinished: whether another file or a folder has the name of a picture that could not go to it.
    bool namesTaken = false;
    // Unreadable, NotUndone, NotFinished, NotRemoved: who may do what this user may not (read the record, move the
    // pictures, remove the record): the user who owns the files, by name, in a folder shared with the sticky bit, or
    // a user who may write to the folder; empty where nothing was refused to this user.
    QString whoMay;

    // The side folder whose journal it is.
    QString folder() const;

    // Whether a save must not run while it stands: all but a link, which no save makes, and which a save
    // replaces without following.
    bool blocksSaving() const;
    // What an opening tells the user.
    QString openingText() const;
    // Why a save of the document is refused, and what the user can do.
    QString savingText(const QString &documentPath) const;
  };

  // Finishes or rolls back a save of the side folder's document that was interrupted, as its journal file
  // says. The save is finished only where the journal says that it is whole and a document of the folder, under
  // any name, is the one the save wrote; it is undone only where the document that stands is the one from before
  // it. Where neither can be shown, or where a file cannot go to its name, the journal and every file it names
  // stay (left says why, and which picture is where). A file is moved back from a picture's name only where it is
  // the very file the save put there, by the identity the journal records, or a file with its bytes (the folder
  // copied, or restored from a backup, with the record), and a folder never; the journal goes
  // before the new files it names, and the verdict is given only once it is gone, so that a recovery cut off
  // anywhere, or that cannot remove the journal, can run again any number of times and never moves or removes what
  // an earlier one put back. A journal of another document of the folder that is no longer there (renamed, moved
  // or deleted) is acted on as this document's own.
  // Without a journal (or with a link in its place), the new files of earlier saves and the document's temporary
  // file go, and files moved aside go back to the names of the pictures they stood for where those are free, and
  // are otherwise kept under names of their own that the user can open.
  // Only a save of no live process is finished, undone or cleaned up after: while another process holds the
  // folder's lock (a save of it running there), nothing is touched and None is returned. The journal file is
  // outside input: it is read only when it is a plain file of bounded size, and acted on only when it is one
  // that a save of this document could have written (files of the folder moved to and from our own temporary
  // names, the document's own temporary file). Anything else, or a side folder that is a link, is left alone:
  // left then says which and why, and nothing is touched. notice is what the user is told of what was done.
  // opening tells whether the document is being opened, or saved; picturesBack, where given, takes the file names of
  // the pictures that went back to their names without a record.
  static InterruptedSave recover(const QString &folder, const QString &documentPath, LeftJournal *left = nullptr,
                                 QString *notice = nullptr, bool opening = true, QStringList *picturesBack = nullptr);
  // The message that tells the user what recover() did for a document, while it is opened or before it is saved.
  static QString recoveryMessage(InterruptedSave what, const QString &documentPath, bool opening = true);

  // For tests of interrupted saves: the hook is asked before every step of every save (counting from 1) and
  // stops the save dead where it answers false, as a crash there would: nothing after it runs, nothing is
  // undone. Null removes the hook; setting it starts the count anew.
  static void setStepHook(const std::function<bool(int step)> &hook);
  static bool wasStoppedByHook();
  // For tests of interrupted recoveries: the hook is asked before every move and removal of every recovery
  // (counting from 1) and stops the recovery dead where it answers false, as a crash there would. Null removes the
  // hook; setting it starts the count anew.
  static void setRecoveryHook(const std::function<bool(int step)> &hook);
  static bool wasRecoveryStoppedByHook();
  // For tests of failing disks: asked before a commit removes a file it moved aside; where it answers false the
  // removal fails as an I/O error would. Null removes the hook.
  static void setAsideRemovalHook(const std::function<bool(const QString &path)> &hook);
  // For tests of durability: told of every new file of the folder, once it is whole, just before it is brought to
  // the disk. Null removes the observer.
  static void setSyncObserver(const std::function<void(const QString &path)> &observer);

private:
  struct Move
  {
    QString from;
    QString to;
  };

  bool step();
  // Has commit put the whole file temp at path, and starts bringing it to the disk.
  void addPut(const QString &temp, const QString &path);
  // Waits until every new file is on the disk; false with the file and the system's reason.
  bool syncNewFiles();
  // Waits for the new files still going to the disk (before their names go or are taken again).
  void waitForSyncs();
  bool fail(const QString &text);
  QString freshName(const QString &prefix);
  // A fresh name to move the file at path aside to, which carries that file's name where it fits.
  QString freshAsideName(const QString &path);
  void forget();

  QString m_folder;
  QList<Move> m_renames;
  QStringList m_removals;
  QList<Move> m_puts; // temporary file -> place
  // The checksums of the new files by their temporary names, and where those of the files of the folder are known.
  QHash<QString, QByteArray> m_putChecksums;
  ChecksumSource m_checksumSource;
  // What bringing each new file of m_puts to the disk gave, filled in by the disk pool's tasks.
  struct Syncs;
  std::shared_ptr<Syncs> m_syncs;
  QStringList m_reservedFiles; // temporary files reserved and not put yet
  QString m_documentPath;
  QString m_documentTemp;
  // The number of the last name given to a file moved aside, and the longest name the folder takes.
  int m_asideCount = 0;
  int m_nameLimit = 0;
  QSet<QString> m_reservedNames;
  QString m_error;
  std::atomic<int> m_commitStepsDone{0};
  std::atomic<int> m_commitStepCount{0};
};
