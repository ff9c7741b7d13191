/*
 * Collects renames by old path and hands them to the journal one by one, in path order, stopping
 * at the first refusal.
 */
#include "imagerenameplan.h"

#include "sidefolderjournal.h"

void ImageRenamePlan::add(const QString &oldPath, const QString &newPath)
{
  if (oldPath == newPath)
    return;
  m_forwardRenames.insert(oldPath, newPath);
  m_backwardRenames.insert(newPath, oldPath);
}

bool ImageRenamePlan::execute(SideFolderJournal &journal)
{
  bool ok = true;
  for (auto it = m_forwardRenames.cbegin(); ok && it != m_forwardRenames.cend(); ++it)
    ok = journal.rename(it.key(), it.value());
  // Emptied after a refusal too, so another attempt must add the renames again.
  m_forwardRenames.clear();
  m_backwardRenames.clear();
  return ok;
}
