#pragma once

#include "tfilepath.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

// What a Photoshop document says about one of its layer records.
struct TPSDLayerInfo
{
  int id = 0;
  QString name;
  QRect rect;        // in document pixels; it may reach outside the document
  int opacity = 255; // 0..255, not applied to the pixels that load() returns
  bool visible = true;
  bool isFolder = false;  // the record that names a layer group
  bool isDivider = false; // the hidden record that marks where a layer group starts
  QByteArray blendMode;   // four-letter key, "norm" for normal
};

// Reads the layers of a Photoshop document (".psd", version 1): RGB or grayscale, 8 bits per channel, with or
// without transparency, raw or PackBits-compressed. The file is outside input, so every length is checked
// against the file before anything is allocated or read, and a damaged file gives an error, never a crash.
//
// The level path says which levels the parser lists:
//   "name.psd"            one level, id 0: the document's merged picture;
//   "name#N.psd"          every pixel layer of name.psd, bottom first (N is any layer id; it names the path of
//                         one level but the whole list is given);
//   "name#N#group.psd"    the top-level entries of name.psd: pixel layers outside groups, and layer groups,
//                         whose frames are the pixel layers inside them, bottom first.
// A path that names a file is always that document, "#" in its name or not; the suffixes are read only off a
// path that is no file, the longest name left that is a file being the document ("shot#2#1.psd" lists the
// layers of shot#2.psd). Listing layers refuses a document whose layers are saved with ZIP, which is not read.
class TPSDParser
{
  Q_DECLARE_TR_FUNCTIONS(TPSDParser)

public:
  // The largest side the format allows.
  static constexpr int maxSide = 30000;

  explicit TPSDParser(const TFilePath &levelPath);

  // False when the document could not be read; getError() then says why and every list is empty.
  bool isValid() const { return m_error.isEmpty(); }
  QString getError() const { return m_error; }

  TFilePath getDocumentPath() const { return m_documentPath; }
  QSize getDocumentSize() const { return m_documentSize; }

  int getLevelsCount() const { return m_levels.size(); }
  // The id of the level at position, -1 outside the list. Id 0 is the merged picture.
  int getLevelId(int position) const;
  // The position of the level with levelId, -1 when it is not listed.
  int getLevelIndexById(int levelId) const;
  QString getLevelName(int levelId) const;
  // True when the level at position is a layer group.
  bool isFolder(int position) const;
  // A group's frames are its pixel layers; any other known level is its own single frame; 0 for unknown ids.
  int getFramesCount(int levelId) const;
  int getFrameId(int levelId, int frameIndex) const;

  // Every layer record of the document, bottom first, whatever the level path lists.
  const QVector<TPSDLayerInfo> &getLayers() const { return m_layers; }
  // The record with layerId, null when there is none (id 0, the merged picture, has no record).
  const TPSDLayerInfo *getLayerInfo(int layerId) const;

  // The picture of the layer with levelId (0: the merged picture) at the document size, the layer's pixels
  // at its offset, the rest transparent, in premultiplied ARGB32. Any layer id of the document is accepted,
  // listed or not; a group has no picture of its own. A picture of the document's size is made only where the
  // file holds the whole merged picture in data that is read (raw or RLE). False with the reason in errorText
  // on failure.
  bool load(QImage &image, int levelId, QString *errorText = nullptr) const;
  // The same pixels at the layer's own size: the part of the layer inside the document, whose top-left corner
  // lies at offset in the document. An empty layer gives a null image with success. This is the form to use
  // for layers much smaller than their document.
  bool load(QImage &image, QPoint &offset, int levelId, QString *errorText = nullptr) const;

  // The checked file reader, defined where it is used.
  class Reader;

private:
  struct Channel
  {
    int id = 0;
    qint64 offset = 0; // where its compression field is
    qint64 length = 0; // with the compression field
  };
  enum class ListMode
  {
    Document,
    Layers,
    Groups
  };

  void open(const TFilePath &levelPath);
  bool parse(Reader &reader);
  // False when the merged picture's data could not hold a picture of the document's size, however packed.
  bool canHoldMergedPicture(Reader &reader) const;
  bool parseLayerRecords(Reader &reader, qint64 sectionEnd);
  bool canReadLayerCompressions(Reader &reader);
  bool parseLayerRecord(Reader &reader, qint64 sectionEnd, TPSDLayerInfo &info, QVector<Channel> &channels,
                        int &sectionType, qint64 &recordedId);
  void assignIds(const QVector<qint64> &recordedIds);
  void buildLevels(const QVector<int> &sectionTypes);
  bool loadLayer(Reader &reader, int layerIndex, QImage &image, QPoint &offset, QString &error) const;
  // Without an image, only checks that the file holds the whole merged picture, and makes nothing of its size.
  bool loadMerged(Reader &reader, QImage *image, QString &error) const;
  int colorChannels() const { return m_colorMode == 1 ? 1 : 3; }

  QString m_error;
  TFilePath m_documentPath;
  ListMode m_listMode = ListMode::Document;
  QSize m_documentSize;
  int m_channelCount = 0;
  int m_colorMode = 0;
  bool m_mergedHasTransparency = false;
  qint64 m_imageDataOffset = 0;

  QVector<TPSDLayerInfo> m_layers;
  QVector<QVector<Channel>> m_channels; // per layer record
  QVector<int> m_levels;                // level ids in list order
  QVector<bool> m_levelIsFolder;
  QMap<int, QVector<int>> m_groupFrames; // group id -> the ids of its pixel layers
};
