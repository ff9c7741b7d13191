#pragma once

#include <QObject>

class Selection;

// Holds the current selection (owned by its view or tool) and carries the selections' change signal.
class SelectionHandle : public QObject
{
  Q_OBJECT

public:
  Selection *getSelection() const { return m_selection; }
  // Makes a selection current and empties the previous one without notification; a null selection is ignored,
  // so once a selection was made current there always is one.
  void setSelection(Selection *selection);
  // Empties the current selection, if any.
  void selectNone(bool notify);

signals:
  // Emitted by the selections when their content changes.
  void selectionChanged();
  void selectionSwitched();

private:
  Selection *m_selection = nullptr;
};
