#pragma once

#include <QMap>
#include <QString>

class SideFolderJournal;

// The renames of pictures already in the side folder that a save over the document's own file performs
// before it writes, ordered so that no picture still needed is overwritten: chains run from their end, and a
// cycle is broken through a temporary file "swap.dat".
class ImageRenamePlan
{
public:
  ImageRenamePlan() = default;

  // Records old -> new; nothing when both are the same text.
  void add(const QString &oldPath, const QString &newPath);
  bool isEmpty() const { return m_forwardRenames.isEmpty(); }

  // Performs the renames through the journal and empties the plan; false at the first failure, with the
  // journal's error text (the journal can then undo the renames made so far).
  bool execute(SideFolderJournal &journal);

private:
  QMap<QString, QString> m_forwardRenames;
  QMap<QString, QString> m_backwardRenames;
};
