/*
 * Writes the XML document that describes a range of storyboard scenes as movie clips for an
 * editing program. write() puts out a bin first, with one clip and its AVI file for each scene
 * that has frames, and then a sequence that lays the same scenes end to end. MovieClips derives
 * the clip files' names and places from the XML file's own path. The elements go straight to a
 * stream writer, so each start needs its end in the right order.
 */
#include "finalcutxml.h"

#include "scene.h"
#include "soundtrack.h"
#include "storyboard.h"

#include <QDir>
#include <QUrl>

// baseName() stops at the first dot, so both "film.xml" and "film.v2.xml" give "film_bin".
QString MovieClips::folderName(const QFileInfo &xmlFile)
{
  return xmlFile.baseName() + QStringLiteral("_bin");
}

// Scene 3 of "/out/film.xml" gives "/out/film_bin/film_scene_3.avi". The path is absolute, as
// pathUrl() needs it to be.
QString MovieClips::clipPath(const QFileInfo &xmlFile, int scene)
{
  return QDir::cleanPath(xmlFile.absolutePath() + QLatin1Char('/') + folderName(xmlFile) + QLatin1Char('/') +
                         xmlFile.baseName() + QStringLiteral("_scene_") + QString::number(scene) +
                         QStringLiteral(".avi"));
}

// A null scene counts as one without frames, so callers can pass the result of getScene()
// unchecked. The bin, the video track and the audio track all ask here and therefore skip the same
// scenes.
bool MovieClips::hasFrames(const Halvern::Scene *scene)
{
  return scene && scene->getDuration() > 0;
}

FinalCutXmlWriter::FinalCutXmlWriter(StoryBoard *storyboard, const QFileInfo &xmlFile, int firstScene, int lastScene)
    : m_storyboard(storyboard), m_xmlFile(xmlFile), m_baseName(xmlFile.baseName()), m_firstScene(firstScene),
      m_lastScene(lastScene)
{
  m_writer.setAutoFormatting(true);
  m_writer.setAutoFormattingIndent(4);
}

QString FinalCutXmlWriter::pathUrl(const QString &clipPath)
{
  const QString relative = QDir::root().relativeFilePath(QDir::cleanPath(clipPath));
  return QStringLiteral("file://localhost/") +
         QString::fromLatin1(QUrl::toPercentEncoding(relative, QByteArrayLiteral("/")));
}

void FinalCutXmlWriter::writeTextElement(const QString &name, int value)
{
  m_writer.writeTextElement(name, QString::number(value));
}

// With ntsc set to FALSE, the timebase is taken as the exact frame rate: 24 means 24 frames a
// second.
void FinalCutXmlWriter::writeRate()
{
  m_writer.writeStartElement(QStringLiteral("rate"));
  m_writer.writeTextElement(QStringLiteral("ntsc"), QStringLiteral("FALSE"));
  writeTextElement(QStringLiteral("timebase"), m_storyboard->getFps());
  m_writer.writeEndElement();
}

// The device must already be open for writing, and it is left open for the caller.
bool FinalCutXmlWriter::write(QIODevice *device)
{
  m_writer.setDevice(device);
  m_writer.writeStartDocument();
  m_writer.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
  m_writer.writeStartElement(QStringLiteral("xmeml"));
  m_writer.writeAttribute(QStringLiteral("version"), QStringLiteral("4"));
  m_writer.writeStartElement(QStringLiteral("project"));
  m_writer.writeTextElement(QStringLiteral("name"), m_baseName);
  m_writer.writeStartElement(QStringLiteral("children"));
  writeBin();
  writeSequence();
  // Also closes the elements still open at this point: children, project and xmeml.
  m_writer.writeEndDocument();
  // The stream writer keeps an error once a write to the device has failed, so one test at the end
  // covers the whole document.
  return !m_writer.hasError();
}

void FinalCutXmlWriter::writeBin()
{
  const QString scenePrefix = m_baseName + QStringLiteral("_scene_");
  m_writer.writeStartElement(QStringLiteral("bin"));
  m_writer.writeTextElement(QStringLiteral("name"), m_baseName + QStringLiteral("_BIN"));
  m_writer.writeStartElement(QStringLiteral("children"));
  // Both ends of the range are included. Ids and names carry the scene's own number, so a skipped
  // scene leaves a gap in the numbering and the others still match their files.
  for (int i = m_firstScene; i <= m_lastScene; ++i) {
    const Halvern::Scene *scene = m_storyboard->getScene(i);
    if (!MovieClips::hasFrames(scene))
      continue;
    const int duration = scene->getDuration();
    const QString number = QString::number(i);
    m_writer.writeStartElement(QStringLiteral("clip"));
    // The sequence's clip items use this same id, such as "film_scene_3", so a change here has to
    // be made there too.
    m_writer.writeAttribute(QStringLiteral("id"), scenePrefix + number);
    m_writer.writeTextElement(QStringLiteral("updatebehavior"), QStringLiteral("addifnotfound"));
    m_writer.writeTextElement(QStringLiteral("name"), m_baseName + QStringLiteral("_clip_") + number);
    writeTextElement(QStringLiteral("duration"), duration);
    writeRate();
    m_writer.writeStartElement(QStringLiteral("file"));
    m_writer.writeAttribute(QStringLiteral("id"), m_baseName + QStringLiteral("_file_id_") + number);
    m_writer.writeTextElement(QStringLiteral("name"), m_baseName + QStringLiteral("_file_") + number);
    m_writer.writeTextElement(QStringLiteral("pathurl"), pathUrl(MovieClips::clipPath(m_xmlFile, i)));
    m_writer.writeStartElement(QStringLiteral("timecode"));
    writeTextElement(QStringLiteral("frame"), duration);
    m_writer.writeEndElement();
    m_writer.writeEndElement(); // file
    m_writer.writeEndElement(); // clip
  }
  m_writer.writeEndElement(); // children
  m_writer.writeEndElement(); // bin
}

void FinalCutXmlWriter::writeSequence()
{
  m_writer.writeStartElement(QStringLiteral("sequence"));
  m_writer.writeTextElement(QStringLiteral("name"), m_baseName + QStringLiteral("_SEQUENCE"));
  writeTextElement(QStringLiteral("duration"), m_storyboard->getFrameCount());
  writeRate();
  m_writer.writeStartElement(QStringLiteral("timecode"));
  m_writer.writeTextElement(QStringLiteral("string"), QStringLiteral("00:00:00:00"));
  m_writer.writeTextElement(QStringLiteral("frame"), QStringLiteral("0"));
  m_writer.writeEndElement();
  m_writer.writeStartElement(QStringLiteral("media"));
  m_writer.writeStartElement(QStringLiteral("video"));
  m_writer.writeStartElement(QStringLiteral("track"));
  // Starts the timeline at 0 again. writeClipItem() moves it on by the length of each scene it
  // writes.
  m_runningStart = 0;
  for (int i = m_firstScene; i <= m_lastScene; ++i) {
    // Handed over through the member, because writeClipItem() gets only the scene's number as its
    // argument.
    m_currentScene = m_storyboard->getScene(i);
    if (MovieClips::hasFrames(m_currentScene))
      writeClipItem(i);
  }
  // Cleared so that no pointer to a scene outlives the loop.
  m_currentScene = nullptr;
  m_writer.writeEndElement(); // track
  m_writer.writeEndElement(); // video
  // Silent tracks count too: the editor gets an audio track wherever the storyboard has one.
  if (m_storyboard->getSoundTracks()->getTrackCount() > 0) {
    m_writer.writeStartElement(QStringLiteral("audio"));
    m_writer.writeStartElement(QStringLiteral("track"));
    // These items repeat the ids of the video items and hold no start or end of their own.
    for (int i = m_firstScene; i <= m_lastScene; ++i) {
      if (!MovieClips::hasFrames(m_storyboard->getScene(i)))
        continue;
      m_writer.writeStartElement(QStringLiteral("clipitem"));
      m_writer.writeAttribute(QStringLiteral("id"), m_baseName + QStringLiteral("_scene_") + QString::number(i));
      m_writer.writeStartElement(QStringLiteral("sourcetrack"));
      m_writer.writeTextElement(QStringLiteral("mediatype"), QStringLiteral("audio"));
      m_writer.writeTextElement(QStringLiteral("trackindex"), QStringLiteral("1"));
      m_writer.writeEndElement();
      m_writer.writeEndElement();
    }
    m_writer.writeEndElement(); // track
    m_writer.writeEndElement(); // audio
  }
  m_writer.writeEndElement(); // media
  m_writer.writeEndElement(); // sequence
}

// Places the current scene right after the one before it. In and out count within the clip, start
// and end on the timeline. After a scene of 48 frames, one of 24 gets in 0, out 24, start 48 and
// end 72, and the next begins at 72. A scene without frames never gets here, so it leaves no hole.
void FinalCutXmlWriter::writeClipItem(int index)
{
  if (!m_currentScene)
    return;
  const int duration = m_currentScene->getDuration();
  m_writer.writeStartElement(QStringLiteral("clipitem"));
  m_writer.writeAttribute(QStringLiteral("id"), m_baseName + QStringLiteral("_scene_") + QString::number(index));
  writeTextElement(QStringLiteral("duration"), duration);
  m_writer.writeTextElement(QStringLiteral("in"), QStringLiteral("0"));
  writeTextElement(QStringLiteral("out"), duration);
  writeTextElement(QStringLiteral("start"), m_runningStart);
  writeTextElement(QStringLiteral("end"), m_runningStart + duration);
  m_writer.writeEndElement();
  m_runningStart += duration;
}
