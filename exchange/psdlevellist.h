#pragma once

#include "tfilepath.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <memory>

class TPSDParser;

// The levels of a Photoshop document as one way of loading it lists them: one level path per level, all in the
// document's folder, each naming the parser that loads it and the level. A document that cannot be read leaves
// the list empty with the reason, never the levels of a document read before.
class PsdLevelList
{
  Q_DECLARE_TR_FUNCTIONS(PsdLevelList)

public:
  enum Mode
  {
    SingleImage = 0,
    Layers = 1,
    Scenes = 2,
    ScenesWithGroups = 3
  };

  PsdLevelList();
  ~PsdLevelList();

  void setDocumentPath(const TFilePath &path) { m_documentPath = path; }
  TFilePath getDocumentPath() const { return m_documentPath; }
  int getMode() const { return m_mode; }
  void setMode(int mode) { m_mode = mode; }

  // Parses the document as the mode lists it and rebuilds the level paths; false, with the list emptied and
  // the reason in getError(), when the document cannot be read or the mode is unknown.
  bool build();
  QString getError() const { return m_error; }

  // The path handed to the parser for the whole document in the current mode.
  TFilePath getParserPath() const;
  int getLevelCount() const { return m_levelPaths.size(); }
  // Level i must lie below getLevelCount().
  TFilePath getPath(int level) const { return m_levelPaths.at(level); }
  int getLevelId(int level) const;
  // True when level i is a layer group, whose frames are the layers inside it.
  bool isFolder(int level) const;
  int getFramesCount(int level) const;
  int getFrameId(int level, int frame) const;
  // The parser that read the document for the list, kept to load its levels and frames by their ids; null when
  // the list was never built or the document could not be read.
  const TPSDParser *getParser() const { return m_parser.get(); }

private:
  TFilePath decoratedPath(int id, bool group) const;

  TFilePath m_documentPath;
  int m_mode = SingleImage;
  QVector<TFilePath> m_levelPaths;
  std::unique_ptr<TPSDParser> m_parser;
  QString m_error;
};
