#include "imagerenameplan.h"

#include "sidefolderjournal.h"

#include <QFileInfo>
#include <QStringList>

void ImageRenamePlan::add(const QString &oldPath, const QString &newPath)
{
  if (oldPath == newPath)
    return;
  m_forwardRenames.insert(oldPath, newPath);
  m_backwardRenames.insert(newPath, oldPath);
}

bool ImageRenamePlan::execute(SideFolderJournal &journal)
{
  while (!m_forwardRenames.isEmpty()) {
    const QString first = m_forwardRenames.firstKey();
    QStringList chain{first, m_forwardRenames.first()};

    // A damaged plan could hold a loop that does not pass through the first name; the count bounds the walk.
    int guard = m_forwardRenames.size();
    while (m_forwardRenames.contains(chain.last()) && chain.last() != first && guard-- > 0)
      chain.append(m_forwardRenames.value(chain.last()));
    const bool isCycle = chain.last() == first;
    if (!isCycle) {
      guard = m_backwardRenames.size();
      while (m_backwardRenames.contains(chain.first()) && !chain.contains(m_backwardRenames.value(chain.first()))
             && guard-- > 0)
        chain.prepend(m_backwardRenames.value(chain.first()));
    }

    for (int t = 1; t < chain.size(); ++t) {
      m_forwardRenames.remove(chain.at(t - 1));
      m_backwardRenames.remove(chain.at(t));
    }

    if (isCycle) {
      const QString swap = QFileInfo(chain.first()).absolutePath() + QStringLiteral("/swap.dat");
      chain.append(swap);
      chain.first() = swap;
    }

    for (int t = chain.size() - 2; t >= 0; --t) {
      if (!QFileInfo::exists(chain.at(t)))
        continue;
      if (!journal.rename(chain.at(t), chain.at(t + 1))) {
        m_forwardRenames.clear();
        m_backwardRenames.clear();
        return false;
      }
    }
  }
  return true;
}
