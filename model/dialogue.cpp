/*
 * Merges an edit into a frame's entry, starting from null strings when absent.
 */
#include "dialogue.h"

void Dialogue::setEntry(int frame, const QString &phoneme, const QString &comment)
{
  Entry entry = m_entries.value(frame);
  if (phoneme != noneText())
    entry.first = phoneme;
  if (comment != noneText())
    entry.second = comment;
  m_entries.insert(frame, entry);
}
