#pragma once

#include <QString>
#include <QWidget>

class HvTextEdit;

// The storyboard's free note pad: a tool window with one rich-text editor for notes about the whole storyboard.
// Its text is saved with the storyboard, so typing in it marks the storyboard modified. The hint shown in an
// empty pad is placeholder text, never content, so an untouched pad keeps no notes.
class DockNote : public QWidget
{
public:
  explicit DockNote(QWidget *parent);

  // The notes as HTML; empty while the pad holds no text.
  QString getHtml() const;
  void setHtml(const QString &html);
  // Empties the pad: the hint shows again.
  void reset();
  HvTextEdit *getEditor() const { return editor; }

private:
  HvTextEdit *editor;
  // Set while the pad is filled or emptied for a document: that is no edit of the user's.
  bool filling = false;
};
