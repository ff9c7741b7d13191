/*
 * Pulls the screenplay through nested loops over one shared token stream: read() looks for
 * Content, readContent() for paragraphs, and readParagraph() turns each by its Type into a scene,
 * a panel or caption text. The current scene, current panel and panel counter carry the position
 * from one paragraph to the next, so paragraphs must be handled in document order. atEnd() also
 * turns true on an XML error, which ends the loops one after another.
 */
#include "finaldraftreader.h"

#include "msgbox.h"
#include "panel.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "storyboardxmlvalues.h"
#include "tapp.h"

#include <QApplication>
#include <QPixmapCache>
#include <QSignalBlocker>
#include <QUndoStack>

namespace
{
bool isStartOf(const QXmlStreamReader &reader, QLatin1String name)
{
  return reader.isStartElement() && reader.name() == name;
}

bool isEndOf(const QXmlStreamReader &reader, QLatin1String name)
{
  return reader.isEndElement() && reader.name() == name;
}
}

FinalDraftReader::FinalDraftReader(StoryBoard *storyBoard) : m_storyBoard(storyBoard) {}

bool FinalDraftReader::read(QIODevice *device)
{
  // The XML reader decodes UTF-8 and UTF-16 from the bytes themselves; a text-mode device would drop every 0x0D
  // byte, which UTF-16 text holds in line ends and in characters such as "č".
  device->setTextModeEnabled(false);
  setDevice(device);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TApp *app = TApp::instance();
  {
    // The blocker lives only to the end of this block, so the undo stack can signal again before
    // the storyboard is announced as changed.
    const QSignalBlocker quietUndo(app->getUndoStack());
    while (!atEnd()) {
      readNext();
      if (isStartOf(*this, QLatin1String("Content")))
        readContent();
    }
    if (hasError())
      MsgBox(WARNING, errorString());
    QApplication::restoreOverrideCursor();
  }

  // The scenes read before an error stay in the storyboard, so its panel index must count them as well.
  m_storyBoard->rebuildPanelIndex();
  StoryBoardHandle *handle = app->getStoryBoardHandle();
  if (!hasError()) {
    handle->notifyCameraSizeChanged();
    handle->notifyStoryBoardChanged();
    handle->notifyFPSChanged();
  }
  QPixmapCache::clear();
  // Notifying marks the storyboard modified, whether or not the reading failed.
  handle->notifyFPSChanged();
  return !hasError();
}

void FinalDraftReader::readContent()
{
  while (!atEnd()) {
    readNext();
    if (isEndOf(*this, QLatin1String("Content")))
      return;
    if (isStartOf(*this, QLatin1String("Paragraph")))
      readParagraph();
    else if (isStartElement())
      skipUnknownElement(*this);
  }
}

void FinalDraftReader::readParagraph()
{
  // A view into the reader's attributes, not a copy: it is compared before the chosen branch reads
  // on.
  const QStringView type = attributes().value(QLatin1String("Type"));
  if (type == QLatin1String("Scene Heading")) {
    readSceneHeading();
    m_panelCounter = 0;
  } else if (type == QLatin1String("Action")) {
    const QString text = readParagraphText();
    if (hasError())
      return;
    // If a new scene comes with one panel, the first action (counter 0) fills that panel and the
    // second (counter 1, count 1) adds panel 1, which gets the scene's title and heading as notes.
    if (m_currentScene && m_panelCounter >= m_currentScene->getPanelCount()) {
      m_currentScene->addNewPanel();
      m_currentPanel = m_currentScene->getPanel(m_panelCounter);
      if (m_currentPanel) {
        m_currentPanel->setNote1(m_sceneTitle);
        m_currentPanel->setNote2(m_headingText);
      }
    }
    if (m_currentPanel)
      m_currentPanel->setCaptionText(0, text.toHtmlEscaped());
    ++m_panelCounter;
  } else if (type == QLatin1String("Character")) {
    appendToCaption(1, QStringLiteral("<b>%1:</b><br>").arg(readParagraphText().toHtmlEscaped()), true);
  } else if (type == QLatin1String("Dialogue")) {
    appendToCaption(1, readParagraphText().toHtmlEscaped(), false);
  } else if (type == QLatin1String("Parenthetical")) {
    appendToCaption(1, readParagraphText().toHtmlEscaped() + QStringLiteral("<br>"), false);
  } else if (type == QLatin1String("Transition")) {
    appendToCaption(2, QStringLiteral("<b>TRANSITION:</b> %1<br>").arg(readParagraphText().toHtmlEscaped()), true);
  } else if (type == QLatin1String("Shot")) {
    appendToCaption(2, QStringLiteral("<b>SHOT:</b> %1<br>").arg(readParagraphText().toHtmlEscaped()), true);
  } else {
    skipUnknownElement(*this);
  }
}

void FinalDraftReader::appendToCaption(int caption, const QString &html, bool separate)
{
  PanelCaption *target = m_currentPanel ? m_currentPanel->getCaption(caption) : nullptr;
  // The paragraph's text was read as an argument of this call, so an error there is seen here and
  // the broken text is dropped. Without a panel the paragraph has still been consumed.
  if (!target || hasError())
    return;
  if (separate && !target->text.isEmpty())
    target->text += QStringLiteral("<br>");
  target->text += html;
}

void FinalDraftReader::readSceneHeading()
{
  auto *scene = new Halvern::Scene(false);
  // The scene joins the storyboard before its heading is read, so a heading cut short by an error
  // still leaves the scene in place.
  m_storyBoard->addScene(scene);
  m_storyBoard->renumberScenes();
  m_currentScene = scene;
  m_currentPanel = scene->getPanel(0);

  while (!atEnd()) {
    readNext();
    if (isEndOf(*this, QLatin1String("Paragraph")))
      return;
    if (isStartOf(*this, QLatin1String("SceneProperties"))) {
      readSceneProperties();
    } else if (isStartOf(*this, QLatin1String("Text"))) {
      m_headingText = readElementText();
      if (m_currentPanel)
        m_currentPanel->setNote2(m_headingText);
    } else if (isStartElement()) {
      skipUnknownElement(*this);
    }
  }
}

void FinalDraftReader::readSceneProperties()
{
  // toString() copies the title before the reader moves on; panels added later take it from this
  // member.
  m_sceneTitle = attributes().value(QLatin1String("Title")).toString();
  if (m_currentPanel)
    m_currentPanel->setNote1(m_sceneTitle);
  skipUnknownElement(*this);
}

QString FinalDraftReader::readParagraphText()
{
  QString text;
  while (!atEnd()) {
    readNext();
    if (isEndOf(*this, QLatin1String("Paragraph")))
      break;
    // readElementText() also consumes the closing Text tag, and the pieces are joined as they
    // come: "INT. " and "HOUSE" give "INT. HOUSE".
    if (isStartOf(*this, QLatin1String("Text")))
      text += readElementText();
    else if (isStartElement())
      skipUnknownElement(*this);
  }
  return text;
}
