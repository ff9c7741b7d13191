#pragma once

#include <QFileInfo>
#include <QString>
#include <QXmlStreamWriter>

class QIODevice;
class StoryBoard;

namespace Halvern
{
class Scene;
}

// The clips of a Final Cut export sit in a folder beside the XML file named after its base name (the file name
// up to its first dot): for cut.xml the clip of scene i (0-based) is cut_bin/cut_scene_i.avi.
namespace MovieClips
{
QString folderName(const QFileInfo &xmlFile);
QString clipPath(const QFileInfo &xmlFile, int scene);
// Whether a scene has frames: one without gets no clip and no place in the Final Cut file.
bool hasFrames(const Halvern::Scene *scene);
} // namespace MovieClips

// Writes the Final Cut interchange document ("xmeml" version 4) of a range of scenes: a bin with one master clip
// per scene pointing at its AVI clip, and a sequence that lays the clips end to end on a video track, with an
// audio track of the same clips when the storyboard has sound tracks. Scenes without frames are left out.
class FinalCutXmlWriter
{
public:
  FinalCutXmlWriter(StoryBoard *storyboard, const QFileInfo &xmlFile, int firstScene, int lastScene);

  // Writes the whole document into a device opened for writing; false when the device refused a write.
  bool write(QIODevice *device);

  // The "pathurl" of a clip: a file URL on localhost whose path is percent-encoded, the slashes kept.
  static QString pathUrl(const QString &clipPath);

private:
  void writeBin();
  void writeSequence();
  void writeClipItem(int index);
  void writeRate();
  void writeTextElement(const QString &name, int value);

  QXmlStreamWriter m_writer;
  StoryBoard *m_storyboard;
  QFileInfo m_xmlFile;
  QString m_baseName;
  Halvern::Scene *m_currentScene = nullptr;
  int m_runningStart = 0;
  int m_firstScene;
  int m_lastScene;
};
