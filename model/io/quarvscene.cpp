/*
 * Reads and writes the two XML documents of a Quarv project, the project file with its folder
 * paths and the scene file with camera, levels, columns and stage objects, and edits the scene in
 * memory. Both save methods write through XmlSaveFile, whose begin() must come before any element
 * and whose finish() puts the file in place. Both readers check the root element first and walk
 * the children, skipping unknown ones whole. Level paths stay in their encoded form in memory and
 * on disk; decodeFilePath() turns them into real paths from the project's folders and the scene's
 * own file name.
 */
#include "quarvscene.h"

#include "tsystem.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace
{
const QString kExtrasAlias = QStringLiteral("+extras");
const QString kScenePath = QStringLiteral("$scenepath");

QString number(double value)
{
  // Seventeen significant digits bring every finite double back bit for bit when read again, at
  // the price of longer text: 0.1 is written as 0.10000000000000001.
  return QString::number(value, 'g', 17);
}

double defaultChannelValue(int channel)
{
  // Used by valueAt() for a channel that no key of the object holds.
  return channel == 5 || channel == 6 || channel == 7 ? 1.0 : 0.0;
}

// An XML document written whole through a temporary file that replaces the target when it is finished.
class XmlSaveFile
{
public:
  // The XML writer takes the file's device here, before begin() opens it, so nothing may be
  // written through xml() until begin() has returned true.
  explicit XmlSaveFile(const QString &path) : m_file(path), m_xml(m_file.device()) { m_xml.setAutoFormatting(true); }

  // Opens the file and starts the document with its root element.
  bool begin(const QString &root, QString *error)
  {
    if (!m_file.open())
      return fail(error);
    m_xml.writeStartDocument();
    m_xml.writeStartElement(root);
    // The root's start tag is still open after this, so a caller may add further root attributes
    // as long as it does so before its first child element.
    m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    return true;
  }
  QXmlStreamWriter &xml() { return m_xml; }
  // Ends the root element and the document and puts the file at its path.
  bool finish(QString *error)
  {
    m_xml.writeEndElement();
    m_xml.writeEndDocument();
    // The general message is set only when the flush succeeds; when the flush itself fails, this
    // text is not put in.
    if (m_xml.hasError() && m_file.flush())
      m_file.fail(QuarvScene::tr("The document could not be written"));
    return m_file.commit() || fail(error);
  }

private:
  // Returns false in every case, so that callers can report and leave in one expression; a null
  // error drops the text.
  bool fail(QString *error)
  {
    if (error)
      *error = m_file.errorText();
    return false;
  }

  // Must stay declared before m_xml: members are built in this order, and m_xml's initializer asks
  // m_file for its device.
  WholeFile m_file;
  QXmlStreamWriter m_xml;
};
} // namespace

QString QuarvProject::defaultFolder(const QString &name)
{
  // The placeholder is kept literally in the project, so one setting serves every scene;
  // decodeFilePath() puts the scene's file name in its place.
  return name == scenesName() ? QStringLiteral("scenes") : QStringLiteral("scenes/") + kScenePath;
}

void QuarvProject::setDefaultFolders()
{
  for (const QString &name : {extrasName(), drawingsName(), scenesName()})
    setFolder(name, defaultFolder(name));
}

bool QuarvProject::isSafeFolder(const QString &path)
{
  // Backslashes and colons are refused on every platform, so a project file gets the same answer
  // everywhere, also for drive letters such as "C:".
  if (path.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char('\0')) ||
      QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('~')) || path.contains(QLatin1Char(':')))
    return false;
  // Empty parts are dropped, so "a//b" passes. Only whole parts are compared: "scenes/../x" is
  // refused, while "a..b" is an ordinary name.
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return !parts.isEmpty() && std::none_of(parts.begin(), parts.end(), [](const QString &part) {
    return part == QLatin1String("..") || part == QLatin1String(".");
  });
}

bool QuarvProject::load(const QString &path, QString *error, QStringList *warnings)
{
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(path), error))
    return false;
  QXmlStreamReader xml(&file);
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("quarvProject")) {
    if (error)
      *error = tr("%1 is not a Quarv project file").arg(QDir::toNativeSeparators(path));
    return false;
  }
  // The defaults come first, so a folder the file leaves out still has a value.
  setDefaultFolders();
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("folder")) {
      const QString name = xml.attributes().value(QStringLiteral("name")).toString();
      const QString value = xml.attributes().value(QStringLiteral("path")).toString();
      if (name == extrasName() || name == drawingsName() || name == scenesName()) {
        // A refused path does not fail the load: the folder keeps the value it had, and a warning
        // is added when the caller gave a list.
        if (isSafeFolder(value))
          setFolder(name, value);
        else if (warnings)
          *warnings << tr("The folder \"%1\" of the reference project is not inside the project; \"%2\" is used.")
                           .arg(value, defaultFolder(name));
      }
    }
    // Moves to the end of this element; without it the next readNextStartElement() would meet that
    // end tag, return false and stop the loop early.
    xml.skipCurrentElement();
  }
  // The loop ends in the same way at the root's end tag and at broken XML; only this check tells
  // them apart.
  if (xml.hasError()) {
    if (error)
      *error = tr("%1, line %2: %3")
                   .arg(QDir::toNativeSeparators(path), QString::number(xml.lineNumber()), xml.errorString());
    // Folders taken from the part before the error are dropped again, so a failed load leaves the
    // defaults and no mixture.
    setDefaultFolders();
    return false;
  }
  return true;
}

bool QuarvProject::save(const QString &path, QString *error) const
{
  XmlSaveFile file(path);
  if (!file.begin(QStringLiteral("quarvProject"), error))
    return false;
  QXmlStreamWriter &xml = file.xml();
  for (const QString &name : {extrasName(), drawingsName(), scenesName()}) {
    xml.writeEmptyElement(QStringLiteral("folder"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("path"), getFolder(name));
  }
  return file.finish(error);
}

// Values are held, not interpolated. With a channel keyed 2.0 at frame 10 and 5.0 at frame 20,
// frame 15 gives 2.0 and frame 20 gives 5.0; frame 5, before the first key, gives 2.0 as well. The
// channel indexes arrays unchecked, so it must lie within 0 to channelCount - 1.
double QuarvStageObject::valueAt(int channel, int frame) const
{
  const QuarvKeyframe *before = nullptr;
  const QuarvKeyframe *after = nullptr;
  for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
    if (!it.value().present[size_t(channel)])
      continue;
    // Relies on the keys coming in ascending frame order: the last one at or before the frame
    // wins, while the first one after it is kept.
    if (it.key() <= frame)
      before = &it.value();
    else if (!after)
      after = &it.value();
  }
  if (before)
    return before->values[size_t(channel)];
  return after ? after->values[size_t(channel)] : defaultChannelValue(channel);
}

void QuarvStageObject::setKeyframe(int frame)
{
  // Starts from the key already at this frame, if there is one, so its flag and eases survive.
  QuarvKeyframe key = keys.value(frame);
  for (int c = 0; c < QuarvKeyframe::channelCount; ++c) {
    // Channels already keyed at this frame keep their value, since valueAt() finds that key first;
    // the others are fixed at the value they show there. The work is done on a copy, so the stored
    // keys stay unchanged until the insert.
    key.values[size_t(c)] = valueAt(c, frame);
    key.present[size_t(c)] = true;
  }
  keys.insert(frame, key);
}

QList<int> QuarvStageObject::channelKeyFrames(int channel) const
{
  QList<int> frames;
  for (auto it = keys.cbegin(); it != keys.cend(); ++it)
    if (it.value().present[size_t(channel)])
      frames << it.key();
  return frames;
}

void QuarvStageObject::removeChannelKey(int channel, int frame)
{
  auto it = keys.find(frame);
  if (it == keys.end())
    return;
  it->present[size_t(channel)] = false;
  // A key left without channels is erased, and its flag and eases go with it.
  if (std::none_of(it->present.begin(), it->present.end(), [](bool p) { return p; }))
    keys.erase(it);
}

void QuarvScene::setProject(const QuarvProject *project, const QString &projectFolder)
{
  // Only the pointer is kept: the project must outlive its use by decodeFilePath(). Null is
  // allowed and means the default extras folder.
  m_project = project;
  m_projectFolder = projectFolder;
}

QString QuarvScene::decodeFilePath(const QString &path) const
{
  // The slash is part of the test, so a name that merely begins with the alias, such as
  // "+extras2/a.png", is returned unchanged.
  if (!path.startsWith(kExtrasAlias + QLatin1Char('/')))
    return path;
  QString folder = m_project ? m_project->getFolder(QuarvProject::extrasName())
                             : QuarvProject::defaultFolder(QuarvProject::extrasName());
  folder.replace(kScenePath, QFileInfo(m_scenePath).fileName());
  // The rest of the path keeps its leading slash. With project folder "/p", scene file name "s1"
  // and the default folder, "+extras/a.png" becomes "/p/scenes/s1/a.png".
  return QDir::cleanPath(QDir(m_projectFolder).filePath(folder) + path.mid(kExtrasAlias.size()));
}

void QuarvScene::setCamera(const QSize &resolution, const QSizeF &size, double frameRate)
{
  m_resolution = resolution;
  m_size = size;
  m_frameRate = frameRate;
}

int QuarvScene::loadLevel(const QString &encodedPath)
{
  // Ids start at 1 because a column's sound level of 0 means no sound when saving. Loading the
  // same path twice gives two levels.
  const int id = m_levels.isEmpty() ? 1 : m_levels.lastKey() + 1;
  const bool sound = QFileInfo(encodedPath).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
  m_levels.insert(id, {sound ? QStringLiteral("sound") : QStringLiteral("picture"), encodedPath});
  return id;
}

void QuarvScene::setCells(int row, int count, int column, int level, int frame)
{
  QuarvColumn &target = m_columns[column];
  if (!target.cells.isEmpty()) {
    // Only the last run is compared, so cells join up only when they are set in ascending row
    // order. Two rows from row 0 followed by three from row 2, with the same level and frame,
    // become one run of five from row 0.
    QuarvColumn::Cells &last = target.cells.last();
    if (last.level == level && last.frame == frame && last.row + last.count == row) {
      last.count += count;
      return;
    }
  }
  target.cells.append({row, count, level, frame});
}

void QuarvScene::exposeSound(int row, int column, int level)
{
  // A column holds one sound; a second call replaces the first.
  m_columns[column].soundLevel = level;
  m_columns[column].soundRow = row;
}

int QuarvScene::getFirstFreeColumnIndex() const
{
  // Counts on from the highest index and does not fill gaps: columns 0 and 3 give 4.
  return m_columns.isEmpty() ? 0 : m_columns.lastKey() + 1;
}

int QuarvScene::frameCount() const
{
  int frames = 0;
  for (const QuarvColumn &column : m_columns)
    for (const QuarvColumn::Cells &cells : column.cells)
      frames = std::max(frames, cells.row + cells.count);
  // The end of the cells that reach furthest, not the number of filled rows: a single run at row 4
  // with 3 cells gives 7. Sounds do not count.
  return frames;
}

bool QuarvScene::save(const QString &path, QString *error) const
{
  XmlSaveFile file(path);
  if (!file.begin(QStringLiteral("quarvScene"), error))
    return false;
  QXmlStreamWriter &xml = file.xml();
  // Must precede the camera element, which closes the root's start tag. read() ignores this
  // number, as frameCount() works it out from the cells.
  xml.writeAttribute(QStringLiteral("frameCount"), QString::number(frameCount()));
  xml.writeEmptyElement(QStringLiteral("camera"));
  xml.writeAttribute(QStringLiteral("xres"), QString::number(m_resolution.width()));
  xml.writeAttribute(QStringLiteral("yres"), QString::number(m_resolution.height()));
  xml.writeAttribute(QStringLiteral("width"), number(m_size.width()));
  xml.writeAttribute(QStringLiteral("height"), number(m_size.height()));
  xml.writeAttribute(QStringLiteral("frameRate"), number(m_frameRate));
  for (auto it = m_levels.cbegin(); it != m_levels.cend(); ++it) {
    xml.writeEmptyElement(QStringLiteral("level"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(it.key()));
    xml.writeAttribute(QStringLiteral("type"), it->type);
    xml.writeAttribute(QStringLiteral("path"), it->path);
  }
  for (auto it = m_columns.cbegin(); it != m_columns.cend(); ++it) {
    xml.writeStartElement(QStringLiteral("column"));
    xml.writeAttribute(QStringLiteral("index"), QString::number(it.key()));
    for (const QuarvColumn::Cells &cells : it->cells) {
      xml.writeEmptyElement(QStringLiteral("cells"));
      xml.writeAttribute(QStringLiteral("row"), QString::number(cells.row));
      xml.writeAttribute(QStringLiteral("count"), QString::number(cells.count));
      xml.writeAttribute(QStringLiteral("level"), QString::number(cells.level));
      xml.writeAttribute(QStringLiteral("frame"), QString::number(cells.frame));
    }
    if (it->soundLevel > 0) {
      xml.writeEmptyElement(QStringLiteral("sound"));
      xml.writeAttribute(QStringLiteral("row"), QString::number(it->soundRow));
      xml.writeAttribute(QStringLiteral("level"), QString::number(it->soundLevel));
    }
    xml.writeEndElement();
  }
  for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
    xml.writeStartElement(QStringLiteral("stageObject"));
    xml.writeAttribute(QStringLiteral("id"), it.key());
    xml.writeAttribute(QStringLiteral("centerX"), number(it->center.x()));
    xml.writeAttribute(QStringLiteral("centerY"), number(it->center.y()));
    xml.writeAttribute(QStringLiteral("offsetX"), number(it->offset.x()));
    xml.writeAttribute(QStringLiteral("offsetY"), number(it->offset.y()));
    if (!it->path.isEmpty()) {
      xml.writeStartElement(QStringLiteral("path"));
      for (const QPointF &point : it->path) {
        xml.writeEmptyElement(QStringLiteral("point"));
        xml.writeAttribute(QStringLiteral("x"), number(point.x()));
        xml.writeAttribute(QStringLiteral("y"), number(point.y()));
      }
      xml.writeEndElement();
    }
    for (auto key = it->keys.cbegin(); key != it->keys.cend(); ++key) {
      xml.writeStartElement(QStringLiteral("key"));
      xml.writeAttribute(QStringLiteral("frame"), QString::number(key.key()));
      xml.writeAttribute(QStringLiteral("flag"), key->flag ? QStringLiteral("1") : QStringLiteral("0"));
      xml.writeAttribute(QStringLiteral("ease0"), number(key->ease0));
      xml.writeAttribute(QStringLiteral("ease1"), number(key->ease1));
      for (int c = 0; c < QuarvKeyframe::channelCount; ++c) {
        // Absent channels are left out rather than written with a value, so that read() leaves
        // them absent and valueAt() goes on looking to other keys.
        if (!key->present[size_t(c)])
          continue;
        xml.writeEmptyElement(QStringLiteral("channel"));
        xml.writeAttribute(QStringLiteral("index"), QString::number(c));
        xml.writeAttribute(QStringLiteral("value"), number(key->values[size_t(c)]));
      }
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  return file.finish(error);
}

// Adds to what the scene already holds: cells and path points are appended, so reading into a
// filled scene mixes the two. After an error, what was read up to there stays.
bool QuarvScene::read(const QString &path, QString *error)
{
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(path), error))
    return false;
  QXmlStreamReader xml(&file);
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("quarvScene")) {
    if (error)
      *error = tr("%1 is not a Quarv scene file").arg(QDir::toNativeSeparators(path));
    return false;
  }
  // Looks at the element the reader stands on now, so an element's attributes must be fetched
  // before moving on to its children. A missing or unreadable number gives 0.
  const auto attribute = [&xml](const char *name) { return xml.attributes().value(QLatin1String(name)); };
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == QLatin1String("camera")) {
      setCamera(QSize(attribute("xres").toInt(), attribute("yres").toInt()),
                QSizeF(attribute("width").toDouble(), attribute("height").toDouble()), attribute("frameRate").toDouble());
      xml.skipCurrentElement();
    } else if (name == QLatin1String("level")) {
      m_levels.insert(attribute("id").toInt(), {attribute("type").toString(), attribute("path").toString()});
      xml.skipCurrentElement();
    } else if (name == QLatin1String("column")) {
      QuarvColumn &column = m_columns[attribute("index").toInt()];
      while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("cells"))
          column.cells.append({attribute("row").toInt(), attribute("count").toInt(), attribute("level").toInt(),
                               attribute("frame").toInt()});
        else if (xml.name() == QLatin1String("sound"))
          column.soundLevel = attribute("level").toInt(), column.soundRow = attribute("row").toInt();
        xml.skipCurrentElement();
      }
    } else if (name == QLatin1String("stageObject")) {
      QuarvStageObject &object = m_objects[attribute("id").toString()];
      object.center = QPointF(attribute("centerX").toDouble(), attribute("centerY").toDouble());
      object.offset = QPointF(attribute("offsetX").toDouble(), attribute("offsetY").toDouble());
      while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("path")) {
          while (xml.readNextStartElement()) {
            object.path << QPointF(attribute("x").toDouble(), attribute("y").toDouble());
            xml.skipCurrentElement();
          }
          // The inner loop has already consumed the end of the path; skipping here as well would
          // swallow the rest of the stage object, its keys included.
          continue;
        }
        if (xml.name() != QLatin1String("key")) {
          xml.skipCurrentElement();
          continue;
        }
        QuarvKeyframe key;
        // Taken before the channel loop, which moves the reader off the key element.
        const int frame = attribute("frame").toInt();
        key.flag = attribute("flag").toInt() != 0;
        key.ease0 = attribute("ease0").toDouble();
        key.ease1 = attribute("ease1").toDouble();
        while (xml.readNextStartElement()) {
          const int c = attribute("index").toInt();
          // The index comes from the file and addresses fixed arrays, so a channel outside the
          // range is passed over and the rest of the key is kept.
          if (c >= 0 && c < QuarvKeyframe::channelCount) {
            key.values[size_t(c)] = attribute("value").toDouble();
            key.present[size_t(c)] = true;
          }
          xml.skipCurrentElement();
        }
        object.keys.insert(frame, key);
      }
    } else {
      xml.skipCurrentElement();
    }
  }
  if (xml.hasError()) {
    if (error)
      *error = tr("%1, line %2: %3")
                   .arg(QDir::toNativeSeparators(path), QString::number(xml.lineNumber()), xml.errorString());
    return false;
  }
  return true;
}

QString NameModifier::getNext()
{
  // Index 0 gives the bare name and later ones a suffix: "A", then "A_1", then "A_2".
  const int index = m_index++;
  // Put together by concatenation: a "%1" in the name stays as it is.
  return index == 0 ? m_name : m_name + QLatin1Char('_') + QString::number(index);
}
