#pragma once

#include <QMap>
#include <QString>

class SideFolderJournal;

// The renames of pictures already in the side folder that a save over the document's own file performs. They
// are handed to the save's journal, which carries them out in its final step, after every new picture has been
// written: each old picture first goes aside to a fresh name and then to its new one, so that chains and cycles
// of renames never overwrite a picture still needed.
class ImageRenamePlan
{
public:
  ImageRenamePlan() = default;

  // Records old -> new; nothing when both are the same text.
  void add(const QString &oldPath, const QString &newPath);
  bool isEmpty() const { return m_forwardRenames.isEmpty(); }

  // Hands the renames to the journal and empties the plan; false when the journal refuses one, with the
  // journal's error text.
  bool execute(SideFolderJournal &journal);

private:
  QMap<QString, QString> m_forwardRenames;
  QMap<QString, QString> m_backwardRenames;
};
