#include "movingfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace MovingFiles
{
// What the notes of a run have in common: whether it is being undone, and since which change.
struct RunNotes
{
  qint64 undoneAt = 0;
  // The note of the move or removal under way.
  size_t current = 0;
};
} // namespace MovingFiles

namespace
{
using MovingFiles::RunNotes;

// One move (to empty: a removal), its names cleaned and absolute. Each change of the notes has a number of its own,
// so that a reader can tell what changed while it read.
struct MoveNote
{
  enum State
  {
    UnderWay,
    Done,
    NotDone
  };
  RunNotes *run = nullptr;
  QString from;
  QString to;
  State state = UnderWay;
  qint64 began = 0;
  qint64 ended = 0;

  bool touches(const QStringList &names) const
  {
    return names.contains(from) || (!to.isEmpty() && names.contains(to));
  }
};

struct Registry
{
  std::mutex mutex;
  // Every run noted since the notes were last forgotten, and their notes in the order they were made.
  std::vector<std::shared_ptr<RunNotes>> runs;
  std::vector<MoveNote> notes;
  int liveRuns = 0;
  int holds = 0;
  qint64 lastChange = 0;
  qint64 forgottenAt = 0;
  // Looked at without the lock: a reader takes it first when nothing is noted, as mostly.
  std::atomic<qint64> changes{0};
  std::atomic<bool> anyNotes{false};

  qint64 change()
  {
    changes.store(++lastChange, std::memory_order_release);
    return lastChange;
  }

  void forgetWhenIdle()
  {
    if (holds > 0 || liveRuns > 0 || runs.empty())
      return;
    runs.clear();
    notes.clear();
    anyNotes.store(false, std::memory_order_release);
    forgottenAt = change();
  }

  // The names under which the file that stood at name may stand now, in the order it moves through them.
  QStringList whereNow(const QString &name) const
  {
    QStringList chain{name};
    const MoveNote *underWay = nullptr;
    const RunNotes *run = nullptr;
    bool removed = false;
    for (const MoveNote &note : notes) {
      if (note.from != chain.last() || note.state == MoveNote::NotDone)
        continue;
      // A run moves one file at a time: nothing after the move under way can touch this one yet.
      if (note.state == MoveNote::UnderWay) {
        underWay = &note;
        break;
      }
      run = note.run;
      if (note.to.isEmpty()) {
        removed = true;
        break;
      }
      chain << note.to;
    }
    // An undoing takes each file back along the names it went through, the last one first.
    if (run && run->undoneAt > 0) {
      std::reverse(chain.begin(), chain.end());
      return chain;
    }
    if (removed)
      return {};
    if (underWay && !underWay->to.isEmpty())
      return {chain.last(), underWay->to};
    return {chain.last()};
  }

  // Whether what was tried under names since change since may have met another file than the one wanted, or
  // missed it: a move from or into one of them began meanwhile, or one under way ended while nothing was found.
  bool movedMeanwhile(qint64 since, const QStringList &names, bool found) const
  {
    if (forgottenAt > since && !found)
      return true;
    for (const auto &run : runs) {
      if (run->undoneAt > since)
        return true;
    }
    for (const MoveNote &note : notes) {
      if ((note.began > since || (!found && note.ended > since)) && note.touches(names))
        return true;
    }
    return false;
  }
};

Registry &registry()
{
  static Registry registry;
  return registry;
}

QString notedName(const QString &path)
{
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

MovingFiles::Run::Run() : m_notes(std::make_shared<RunNotes>())
{
  Registry &r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.runs.push_back(m_notes);
  ++r.liveRuns;
}

MovingFiles::Run::~Run()
{
  Registry &r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  --r.liveRuns;
  r.forgetWhenIdle();
}

void MovingFiles::Run::moving(const QString &from, const QString &to)
{
  MoveNote note;
  note.run = m_notes.get();
  note.from = notedName(from);
  note.to = to.isEmpty() ? QString() : notedName(to);
  Registry &r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.anyNotes.store(true, std::memory_order_release);
  note.began = r.change();
  m_notes->current = r.notes.size();
  r.notes.push_back(std::move(note));
}

void MovingFiles::Run::moved(bool done)
{
  Registry &r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  MoveNote &note = r.notes[m_notes->current];
  note.state = done ? MoveNote::Done : MoveNote::NotDone;
  note.ended = r.change();
}

void MovingFiles::Run::removing(const QString &path)
{
  moving(path, QString());
}

void MovingFiles::Run::removed(bool done)
{
  moved(done);
}

void MovingFiles::Run::undoing()
{
  Registry &r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  m_notes->undoneAt = r.change();
}

MovingFiles::Hold::Hold()
{
  Registry &r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  ++r.holds;
}

MovingFiles::Hold::~Hold()
{
  Registry &r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  --r.holds;
  r.forgetWhenIdle();
}

bool MovingFiles::read(const QString &path, const std::function<bool(const QString &at)> &attempt)
{
  Registry &r = registry();
  QString name;
  for (;;) {
    const qint64 since = r.changes.load(std::memory_order_acquire);
    QStringList names;
    if (!r.anyNotes.load(std::memory_order_acquire)) {
      names << path;
    } else {
      if (name.isEmpty())
        name = notedName(path);
      const std::lock_guard<std::mutex> lock(r.mutex);
      names = r.whereNow(name);
    }
    bool found = false;
    for (const QString &at : std::as_const(names)) {
      if (attempt(at)) {
        found = true;
        break;
      }
    }
    if (r.changes.load(std::memory_order_acquire) == since)
      return found;
    if (name.isEmpty())
      name = notedName(path);
    if (names.size() == 1 && names.first() == path)
      names.first() = name;
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.movedMeanwhile(since, names.isEmpty() ? QStringList{name} : names, found))
      return found;
  }
}
