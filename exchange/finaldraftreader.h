#pragma once

#include <QString>
#include <QXmlStreamReader>

class QIODevice;
class StoryBoard;

namespace Halvern
{
class Panel;
class Scene;
}

// Turns a Final Draft screenplay (".fdx" XML) into scenes and panels of the storyboard: every scene heading
// starts a scene, every action paragraph a panel; the action goes to caption 0, character, dialogue and
// parenthetical paragraphs to caption 1, transitions and shots to caption 2, the scene's title and heading to
// the panels' notes. The storyboard is changed directly, without undo steps. The screenplay's text is plain
// text: it is escaped before it becomes caption rich text, so that it shows as written and brings no markup.
class FinalDraftReader : public QXmlStreamReader
{
public:
  explicit FinalDraftReader(StoryBoard *storyBoard);

  // Reads the screenplay from an open device as bytes, UTF-8 or UTF-16 (the device's text mode is turned off),
  // with a wait cursor and the current undo stack's signals blocked; an XML error is shown in a warning box and
  // stops the reading, keeping what was read. The storyboard is announced as changed and left modified. True
  // when the document had no error.
  bool read(QIODevice *device);

private:
  void readContent();
  void readParagraph();
  void readSceneHeading();
  void readSceneProperties();
  QString readParagraphText();
  // Appends to a caption's rich text, "<br>" first when the caption already holds text.
  void appendToCaption(int caption, const QString &html, bool separate);

  StoryBoard *m_storyBoard;
  Halvern::Scene *m_currentScene = nullptr;
  Halvern::Panel *m_currentPanel = nullptr;
  QString m_sceneTitle;
  QString m_headingText;
  int m_panelCounter = 0;
};
