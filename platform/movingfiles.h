#pragma once

#include <QString>

#include <functional>
#include <memory>

// Where the files that a save's final step moves stand while it moves them. The final step renames pictures aside
// and to their new names while the window goes on painting, and what it paints may read those pictures by the
// names they had before: such a read asks here where the file that stood at its name then is now, and never waits
// for a rename (one on a network folder may take seconds). The mover notes each move as it makes it, in order:
// before the rename as under way, after it as done or not. Only what is in memory is done under the lock.
namespace MovingFiles
{
struct RunNotes;

// The moves of one run (a save's final step), noted by the thread that makes them. Its notes count while it lives,
// and after that as long as a Hold made before its end lives.
class Run
{
public:
  Run();
  ~Run();
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

  // Before a rename of from to to, and after it, with whether it was made.
  void moving(const QString &from, const QString &to);
  void moved(bool done);
  // Before a removal of path, and after it, with whether it was made.
  void removing(const QString &path);
  void removed(bool done);
  // The moves done so far are being undone, the last one first: each file goes back the way it came.
  void undoing();

private:
  std::shared_ptr<RunNotes> m_notes;
};

// Keeps the notes of the runs that end while it lives: a save holds one until its layers name their pictures by
// the new names, so that a read by an old name finds its file until then.
class Hold
{
public:
  Hold();
  ~Hold();
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;
};

// Reads the file that stood at path before the runs noted began to move it: attempt is called with each name the
// file may stand under now, in the order it moves through them, until one answers true (the file was there, read
// or not). Where a move touched a name tried meanwhile, the names are found anew and tried again. What the last
// attempt answered; with nothing noted, attempt(path) alone.
bool read(const QString &path, const std::function<bool(const QString &at)> &attempt);
} // namespace MovingFiles
