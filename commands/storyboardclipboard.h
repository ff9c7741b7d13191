#pragma once

#include "tsmartobject.h"

#include <QList>
#include <QObject>

#include <memory>

// Base of what the selections copy: each kind of copied data derives from it, and a paste accepts the one kind
// it knows by its dynamic type.
class ClipboardData
{
public:
  ClipboardData() = default;
  ClipboardData(const ClipboardData &) = delete;
  ClipboardData &operator=(const ClipboardData &) = delete;
  virtual ~ClipboardData();

  // A deep copy owned by the caller.
  virtual ClipboardData *clone() const = 0;
};

// The program's own clipboard: one slot holding at most one copy. Nothing copied here reaches other programs.
class StoryBoardClipboard : public QObject
{
  Q_OBJECT

public:
  static StoryBoardClipboard *instance();

  // The current content, owned by the clipboard; null when empty.
  ClipboardData *getData() const { return m_data.get(); }

  // Replaces the content (null empties it) and takes ownership of the new one. With undoable, the replacement is
  // an undo step named by undoText, recorded with pushUndo, so that undoing it brings the previous content
  // back. Handing over the content already held changes nothing.
  void setData(ClipboardData *data, const char *undoText, bool undoable);

  // The content of the given kind, or null when the clipboard is empty or holds another kind.
  template <class Data>
  Data *getDataAs() const
  {
    return dynamic_cast<Data *>(m_data.get());
  }

signals:
  // The content was replaced or emptied, by a copy, its undo or redo, or setData.
  void dataChanged();

private:
  friend class ClipboardContentSwap;
  StoryBoardClipboard() = default;
  // Replaces the content without an undo step.
  void replaceData(ClipboardData *data);

  std::unique_ptr<ClipboardData> m_data;
};

// Copied model objects of one kind (layers, panels, page-layout frames), each held with a reference. The objects
// stay as they were copied: every paste takes fresh clones, so that it inserts new objects.
template <class T, class Derived>
class ObjectGroupData : public ClipboardData
{
public:
  using List = QList<TSmartPointerT<T>>;

  explicit ObjectGroupData(const List &objects) : m_objects(objects) {}

  // A list holding a reference on each object.
  static List hold(const QList<T *> &objects)
  {
    List held;
    for (T *object : objects)
      held.append(TSmartPointerT<T>(object));
    return held;
  }

  ClipboardData *clone() const override { return static_cast<const Derived *>(this)->cloneWith(clones()); }

  // A copy of the same kind around the given objects. A kind that keeps more than its objects declares its own,
  // which copies the rest too.
  Derived *cloneWith(const List &objects) const { return new Derived(objects); }

  // A new list of fresh clones of the copied objects.
  List clones() const
  {
    List copies;
    for (const TSmartPointerT<T> &object : m_objects)
      copies.append(TSmartPointerT<T>(object->clone()));
    return copies;
  }

  int count() const { return m_objects.size(); }

private:
  List m_objects;
};
