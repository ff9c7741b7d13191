#pragma once

#include "tsmartobject.h"

#include <QHash>
#include <QPair>
#include <QString>

// One lip-sync track: for some storyboard frames, the mouth shape (phoneme) and the spoken text (comment).
class Dialogue : public TSmartObject
{
public:
  // (phoneme, comment)
  using Entry = QPair<QString, QString>;

  Dialogue() = default;

  bool isEmpty() const { return m_entries.isEmpty(); }
  int getEntryCount() const { return m_entries.size(); }
  QList<int> getFrames() const { return m_entries.keys(); }

  // Two null strings when the frame has no entry.
  Entry getEntry(int frame) const { return m_entries.value(frame); }
  // An argument equal to noneText() keeps that half of the frame's entry as it was.
  void setEntry(int frame, const QString &phoneme, const QString &comment);
  void removeEntry(int frame) { m_entries.remove(frame); }

  static QString noneText() { return QStringLiteral("<none>"); }

private:
  QHash<int, Entry> m_entries;
};
