/*
 * Lists the levels of a document through a TPSDParser and answers questions about them from that
 * same parser. The path and mode are set first, then build() is called: changing either afterwards
 * leaves the old levels and parser in place until the next build. Without a parser, counts are 0
 * and ids are -1.
 */
#include "psdlevellist.h"

#include "tpsdparser.h"

#include <QFileInfo>

PsdLevelList::PsdLevelList() = default;
// Defined here because the unique_ptr needs the complete TPSDParser to delete it.
PsdLevelList::~PsdLevelList() = default;

// For shot.psd, id 3 with group gives shot#3#group.psd; an id of 0 or less adds no number.
TFilePath PsdLevelList::decoratedPath(int id, bool group) const
{
  QString name = m_documentPath.getQBaseName();
  if (id > 0)
    name += QLatin1Char('#') + QString::number(id);
  if (group)
    name += QStringLiteral("#group");
  return m_documentPath.withName(name + QString::fromStdString(m_documentPath.getDottedType()));
}

TFilePath PsdLevelList::getParserPath() const
{
  switch (m_mode) {
  case SingleImage:
    return m_documentPath;
  case Layers:
  case Scenes:
  case ScenesWithGroups: {
    // Any layer id names the whole list, but the parser reads a path that is a file, or that is a file without
    // its "#group", as that file: the id is one that names no file beside the document.
    const auto isFile = [](const TFilePath &path) { return QFileInfo(path.getQString()).isFile(); };
    int id = 1;
    while (isFile(decoratedPath(id, false)) || isFile(decoratedPath(id, true)))
      ++id;
    return decoratedPath(id, m_mode == ScenesWithGroups);
  }
  default:
    return TFilePath();
  }
}

bool PsdLevelList::build()
{
  m_levelPaths.clear();
  m_parser.reset();
  m_error.clear();
  if (m_mode < SingleImage || m_mode > ScenesWithGroups) {
    m_error = tr("Unknown way of loading %1.").arg(m_documentPath.getQString());
    return false;
  }
  auto parser = std::make_unique<TPSDParser>(getParserPath());
  if (!parser->isValid()) {
    m_error = parser->getError();
    return false;
  }
  for (int i = 0; i < parser->getLevelsCount(); ++i)
    m_levelPaths.append(decoratedPath(parser->getLevelId(i), m_mode == ScenesWithGroups));
  // Handed over after the validity check, so a failed build leaves m_parser null.
  m_parser = std::move(parser);
  return true;
}

int PsdLevelList::getLevelId(int level) const
{
  return m_parser ? m_parser->getLevelId(level) : -1;
}

bool PsdLevelList::isFolder(int level) const
{
  return m_parser && m_parser->isFolder(level);
}

// isFolder passes the index on, but frames are looked up by the level's id, hence the conversion
// here and in getFrameId.
int PsdLevelList::getFramesCount(int level) const
{
  return m_parser ? m_parser->getFramesCount(getLevelId(level)) : 0;
}

int PsdLevelList::getFrameId(int level, int frame) const
{
  return m_parser ? m_parser->getFrameId(getLevelId(level), frame) : -1;
}
