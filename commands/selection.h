#pragma once

#include <set>

class SelectionHandle;

// Base of the selections: what the user has picked in one kind of view. A selection is owned by the view, tool
// or application object that made it; the SelectionHandle it is given only points to the current one.
class Selection
{
public:
  explicit Selection(SelectionHandle &handle) : m_handle(&handle) {}
  Selection(const Selection &) = delete;
  Selection &operator=(const Selection &) = delete;
  virtual ~Selection();

  virtual bool isEmpty() const = 0;
  // Empties the selection; with notify it announces selectionChanged() on SelectionHandle.
  virtual void selectNone(bool notify) = 0;

  virtual void copySelection() = 0;
  virtual void pasteSelection() = 0;
  virtual void deleteSelection() = 0;
  virtual void cutSelection() = 0;

  // Makes this the current selection of its SelectionHandle, which empties the previous one silently.
  void makeCurrent();
  // SelectionHandle never goes back to having no selection, so the emptied selection stays current.
  void makeNotCurrent();
  bool isCurrent() const;

protected:
  // Announces a change of the content through SelectionHandle::selectionChanged().
  void notifySelectionChanged() const;
  // Copy, then delete, as one undo step named by the caller.
  void cutAsMacro(const char *undoText);

private:
  SelectionHandle *m_handle;
};

// A selection held as an ascending set of indices (layers, panels, vector objects); the first index is the
// smallest.
class IndexSelection : public Selection
{
public:
  using IndexSet = std::set<int>;

  using Selection::Selection;

  bool isEmpty() const override { return m_indices.empty(); }
  // Clears the indices; what they index into stays.
  void selectNone(bool notify) override;

  bool isSelected(int index) const { return m_indices.count(index) > 0; }
  const IndexSet &getIndices() const { return m_indices; }
  // The smallest selected index, -1 when none.
  int getFirstIndex() const { return m_indices.empty() ? -1 : *m_indices.begin(); }
  // Replaces the indices without announcing it; for edits that put a selection back as part of their undo.
  void setIndicesSilently(const IndexSet &indices) { m_indices = indices; }

protected:
  // Adds or removes an index and announces the change, whether or not the set changed.
  void setSelected(int index, bool on);

private:
  IndexSet m_indices;
};
