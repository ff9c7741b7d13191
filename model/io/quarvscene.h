#pragma once

// The project and scene files of the animation suite Quarv, as this program writes them: our own small XML
// formats, written with QXmlStreamWriter and read back by QuarvProject::load and QuarvScene::read.
//
// Project file ("<name>_prj.xml"), UTF-8:
//   <quarvProject version="1">
//     <folder name="extras" path="scenes/$scenepath"/>      one per folder: extras, drawings, scenes
//   </quarvProject>
// A folder's path is relative to the project's folder, "/"-separated; "$scenepath" stands for the scene's name.
//
// Scene file (".qrv"), UTF-8:
//   <quarvScene version="1" frameCount="F">
//     <camera xres="W" yres="H" width="w" height="h" frameRate="R"/>    resolution in pixels, size in units
//     <level id="L" type="picture|sound" path="+extras/name.png"/>      "+extras" is the project's extras folder
//     <column index="C">
//       <cells row="R" count="N" level="L" frame="-2"/>                  N rows from R show frame -2 of level L
//       <sound row="R" level="L"/>                                        a sound level exposed from row R
//     </column>
//     <stageObject id="camera0|columnC" centerX= centerY= offsetX= offsetY=>
//       <path><point x= y=/> ...</path>                                    the motion path, pixels, y up
//       <key frame="f" flag="0|1" ease0="e" ease1="e">
//         <channel index="0..11" value="v"/> ...                          channels of the key
//       </key>
//     </stageObject>
//   </quarvScene>
// Channels: 0 angle (degrees), 1 and 2 position x and y (units), 3 and 4 unused, 5 and 6 scale x and y,
// 7 global scale, 8 position along the path (percent), 9 to 11 unused. Numbers are written in C locale.

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>

// A Quarv project: the folders its scenes put their files in.
class QuarvProject
{
  Q_DECLARE_TR_FUNCTIONS(QuarvProject)

public:
  static QString extrasName() { return QStringLiteral("extras"); }
  static QString drawingsName() { return QStringLiteral("drawings"); }
  static QString scenesName() { return QStringLiteral("scenes"); }
  // The folders of a project without a reference: extras and drawings beside the scene, scenes in "scenes".
  static QString defaultFolder(const QString &name);

  QString getFolder(const QString &name) const { return m_folders.value(name, defaultFolder(name)); }
  void setFolder(const QString &name, const QString &path) { m_folders.insert(name, path); }
  void setDefaultFolders();

  // Reads a project file; only a regular file is opened. A file that cannot be read gives false and why. The file is outside input: a folder
  // that is not a relative path inside the project is not taken; the project keeps its default for it and a
  // line of warnings says so.
  bool load(const QString &path, QString *error, QStringList *warnings);
  bool save(const QString &path, QString *error) const;

  // Whether a folder setting stays inside the project: relative, without ".." and not empty.
  static bool isSafeFolder(const QString &path);

private:
  QMap<QString, QString> m_folders;
};

// A key of a stage object: the channels it holds, their values, a flag and two ease values.
struct QuarvKeyframe
{
  static constexpr int channelCount = 12;
  std::array<double, channelCount> values{};
  std::array<bool, channelCount> present{};
  bool flag = false;
  double ease0 = 0;
  double ease1 = 0;
};

// A camera or column of a scene, moved by keys, maybe along a path.
struct QuarvStageObject
{
  QPointF center;
  QPointF offset;
  QList<QPointF> path;
  QMap<int, QuarvKeyframe> keys;

  // A key at frame holding on every channel the values the object has there now.
  void setKeyframe(int frame);
  QuarvKeyframe getKeyframe(int frame) const { return keys.value(frame); }
  void setKeyframe(int frame, const QuarvKeyframe &key) { keys.insert(frame, key); }
  // The value of a channel at a frame: its key's at or before the frame, else the first after, else the default.
  double valueAt(int channel, int frame) const;
  // The frames of the keys that hold a channel.
  QList<int> channelKeyFrames(int channel) const;
  void removeChannelKey(int channel, int frame);
};

struct QuarvLevel
{
  QString type; // "picture" or "sound"
  QString path; // encoded, "+extras/..." or absolute
};

struct QuarvColumn
{
  struct Cells
  {
    int row = 0;
    int count = 0;
    int level = 0;
    int frame = -2;
  };
  QList<Cells> cells;
  int soundLevel = 0; // 0 for none
  int soundRow = 0;
};

// A Quarv scene: its camera, levels, columns of cells and stage objects, with the project whose folders
// decode its paths.
class QuarvScene
{
  Q_DECLARE_TR_FUNCTIONS(QuarvScene)

public:
  static QString cameraId() { return QStringLiteral("camera0"); }
  static QString columnId(int column) { return QStringLiteral("column%1").arg(column); }

  void setProject(const QuarvProject *project, const QString &projectFolder);
  const QuarvProject *getProject() const { return m_project; }
  // The scene's folder joined with its name, without extension.
  void setScenePath(const QString &path) { m_scenePath = path; }
  QString getScenePath() const { return m_scenePath; }
  // An absolute path for a path under a folder alias ("+extras/name"); other paths stay as they are.
  QString decodeFilePath(const QString &path) const;

  void setCamera(const QSize &resolution, const QSizeF &size, double frameRate);
  QSize cameraResolution() const { return m_resolution; }
  QSizeF cameraSize() const { return m_size; }
  double frameRate() const { return m_frameRate; }

  // The level of a file (a sound for ".wav", else a picture) by its encoded path; its id.
  int loadLevel(const QString &encodedPath);
  const QMap<int, QuarvLevel> &levels() const { return m_levels; }
  void setCells(int row, int count, int column, int level, int frame = -2);
  void exposeSound(int row, int column, int level);
  int getFirstFreeColumnIndex() const;
  const QMap<int, QuarvColumn> &columns() const { return m_columns; }
  int frameCount() const;
  // The stage object of an id, made when asked for the first time.
  QuarvStageObject *getStageObject(const QString &id) { return &m_objects[id]; }
  const QMap<QString, QuarvStageObject> &stageObjects() const { return m_objects; }

  bool save(const QString &path, QString *error) const;
  // Reads a scene file written by save (for tests and tools); false and why for a file that is none.
  bool read(const QString &path, QString *error);

private:
  const QuarvProject *m_project = nullptr;
  QString m_projectFolder;
  QString m_scenePath;
  QSize m_resolution;
  QSizeF m_size;
  double m_frameRate = 24;
  QMap<int, QuarvLevel> m_levels;
  QMap<int, QuarvColumn> m_columns;
  QMap<QString, QuarvStageObject> m_objects;
};

// Candidate names for a file whose name is taken: the name itself, then name_1, name_2 and so on.
class NameModifier
{
public:
  explicit NameModifier(const QString &name) : m_name(name) {}
  QString getNext();

private:
  QString m_name;
  int m_index = 0;
};
