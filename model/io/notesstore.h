#pragma once

#include <QString>

// The HTML of the notes window, which belongs to the main window above the file code. The main window
// installs an implementation; without one the notes are written empty and dropped when read.
class NotesStore
{
public:
  virtual ~NotesStore() = default;

  static NotesStore *instance();
  // The caller keeps ownership; null uninstalls.
  static void setInstance(NotesStore *store);

  // Empty when the notes window was never opened.
  virtual QString getNotesHtml() const = 0;
  virtual void setNotesHtml(const QString &html) = 0;
};
