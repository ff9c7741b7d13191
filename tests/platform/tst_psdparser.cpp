/*
 * Checks that TPSDParser lists and loads the layers and merged picture of Photoshop documents, and
 * refuses what it cannot read with an error message and a null image. Documents are either
 * fixtures from the test data folder or crafted by PsdCraft and written to a temporary folder. The
 * path carries the request: "#<number>" before the extension lists layers, a further "#group"
 * lists groups as levels with their members as frames, and no suffix lists the merged picture as
 * id 0. For the damage tests, layoutOf walks a good document to find the offsets to overwrite.
 */
#include "addressspacelimit.h"
#include "psdcraft.h"
#include "tpsdparser.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace
{
using namespace PsdCraft;

// The macro has to expand to a string literal, because it is joined with "/psd/" at compile time.
const QString dataDir = QStringLiteral(TAVORIN_TEST_DATA "/psd/");

// A fixture that cannot be opened comes back as an empty array, not as a failure. The readers
// below do not check bounds, so damaged_data tests for emptiness before it calls layoutOf.
QByteArray readFixture(const QString &name)
{
  QFile file(dataDir + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds what a load at document size should give for a layer of one colour: transparent
// everywhere, with the colour in the part of the rectangle that lies inside the document.
QImage expectedLayer(QSize document, const QRect &rect, QRgb straightColor)
{
  QImage image(document, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // QRect's right and bottom are the last covered column and row, hence the <= in the loops. A
  // rectangle wholly outside gives an empty intersection with bottom -1, so nothing is painted.
  const QRect visible = rect & image.rect();
  for (int y = visible.top(); y <= visible.bottom(); ++y)
    for (int x = visible.left(); x <= visible.right(); ++x)
      image.setPixel(x, y, qPremultiply(straightColor));
  return image;
}

// PSD numbers are big-endian and may start at any byte, which qFromBigEndian allows for. The
// caller must make sure that four bytes exist at the offset.
quint32 readU32(const QByteArray &bytes, qint64 at)
{
  return qFromBigEndian<quint32>(bytes.constData() + at);
}

quint16 readU16(const QByteArray &bytes, qint64 at)
{
  return qFromBigEndian<quint16>(bytes.constData() + at);
}

// The offsets of the fields that the damaged variants overwrite, found by walking the good document.
struct Layout
{
  qint64 layerAndMask = 0, layerInfo = 0, layerCount = 0, firstRecord = 0, firstChannelCount = 0;
  qint64 firstChannelInfo = 0, firstBlendSignature = 0, firstExtraLength = 0, channelData = 0, merged = 0;
  // The number of 2-byte row lengths that stand before the packed rows of an RLE channel;
  // damaged_data uses it to reach the first packet.
  int firstLayerHeight = 0;
};

// Needs a complete, well-formed document, since no read is checked against the end. The offsets
// are derived one from another in file order, so a change to one moves those computed from it.
Layout layoutOf(const QByteArray &bytes)
{
  Layout layout;
  // The header takes 26 bytes, then come the 4-byte lengths of the colour data and of the image
  // resources at 26 and 30. The sum 34 + resources is right only when the colour data is empty.
  layout.layerAndMask = 34 + readU32(bytes, 30);
  layout.layerInfo = layout.layerAndMask + 4;
  layout.layerCount = layout.layerInfo + 4;
  layout.firstRecord = layout.layerCount + 2;
  // A record opens with top, left, bottom and right, 4 bytes each, so the channel count stands at
  // 16 and the 6-byte channel entries (id and length) begin at 18.
  layout.firstChannelCount = layout.firstRecord + 16;
  layout.firstChannelInfo = layout.firstRecord + 18;
  const int channels = readU16(bytes, layout.firstChannelCount);
  layout.firstBlendSignature = layout.firstChannelInfo + 6 * channels;
  // Blend signature and blend key take 4 bytes each; opacity, clipping, flags and a filler byte
  // take the other 4 of the 12.
  layout.firstExtraLength = layout.firstBlendSignature + 12;
  // Bottom at 8 minus top at 0. For a layer with top 1 and bottom 4 this gives 3 rows.
  layout.firstLayerHeight = int(readU32(bytes, layout.firstRecord + 8) - readU32(bytes, layout.firstRecord));
  // The count is signed: a negative one says that the merged picture's first alpha channel holds
  // its transparency, and its magnitude is still the number of layers.
  const int count = qAbs(qint16(readU16(bytes, layout.layerCount)));
  qint64 record = layout.firstRecord;
  for (int i = 0; i < count; ++i) {
    // Records vary in length, so they have to be walked. With 4 channels the extra length stands
    // 18 + 24 + 12 = 54 bytes into the record, and the next record begins 58 bytes plus that
    // length after the start.
    const qint64 extraLength = record + 18 + 6 * readU16(bytes, record + 16) + 12;
    record = extraLength + 4 + readU32(bytes, extraLength);
  }
  // After the last record comes the first layer's channel data, which opens with a 2-byte
  // compression code.
  layout.channelData = record;
  layout.merged = layout.layerAndMask + 4 + readU32(bytes, layout.layerAndMask);
  return layout;
}

// The merged picture's id and the ids of every listed level.
QVector<int> loadableIds(const TPSDParser &parser)
{
  // Id 0 has to be among them although a layer listing leaves it out: the merged picture lies at
  // the end of the file, so a cut there leaves the layers loadable and shows only when 0 is
  // loaded.
  QVector<int> ids{0};
  for (int i = 0; i < parser.getLevelsCount(); ++i)
    ids.append(parser.getLevelId(i));
  return ids;
}

// True when the document is refused on opening or when one of its levels, or its merged picture, cannot be
// loaded; every refusal must come with its reason.
bool refusedSomewhere(const QString &levelPath)
{
  TPSDParser parser{TFilePath(levelPath)};
  // A refusal without a message returns false, which fails the calling test just as a document
  // that loads completely does.
  if (!parser.isValid())
    return !parser.getError().isEmpty();
  for (int id : loadableIds(parser)) {
    QImage image;
    QString error;
    if (!parser.load(image, id, &error))
      return !error.isEmpty() && image.isNull();
  }
  return false;
}

// The layer at its own size is the part of the document-sized picture that the layer covers.
void checkOwnSize(const TPSDParser &parser, int id, const QImage &documentSized)
{
  QImage own;
  QPoint offset;
  QString error;
  QVERIFY2(parser.load(own, offset, id, &error), qPrintable(error));
  const QRect visible = parser.getLayerInfo(id)->rect & QRect(QPoint(0, 0), parser.getDocumentSize());
  // A layer wholly outside the document is a success with a null image, not an error.
  if (visible.isEmpty()) {
    QVERIFY(own.isNull());
    return;
  }
  QCOMPARE(QRect(offset, own.size()), visible);
  QCOMPARE(own.format(), QImage::Format_ARGB32_Premultiplied);
  QCOMPARE(own, documentSized.copy(visible));
}

// The rows shared by the truncation and the corruption tests, which both run through whole
// fixtures byte by byte.
void addFixtureRows()
{
  QTest::addColumn<QString>("fixture");
  QTest::newRow("RGB, RLE") << "rgb_rle.psd";
  QTest::newRow("RGB, raw") << "rgb_raw.psd";
  QTest::newRow("gray, RLE") << "gray_rle.psd";
}
}

// QTest runs a slot once for each row that the slot of the same name ending in _data adds, and a
// failed check ends that row alone.
class TestPsdParser : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  // The folder is shared by the tests of this class, so file names must not clash where neighbours
  // matter: hashInRealFileName relies on no absent.psd being here, and hashInOwnName takes a
  // folder of its own.
  QString tempPath(const QString &name) const { return m_dir.filePath(name); }

private slots:
  void initTestCase() { QVERIFY(m_dir.isValid()); }

  void fixtureLayers_data()
  {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<QList<QRgb>>("colors");
    QTest::addColumn<QString>("flattened");
    const QList<QRect> rgbRects{QRect(1, 1, 4, 3), QRect(3, 2, 4, 4)};
    // Colours are given straight, not premultiplied; expectedLayer converts them. The
    // half-transparent blue (0, 0, 255, 128) is thus compared as (0, 0, 128, 128).
    const QList<QRgb> rgbColors{qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 128)};
    QTest::newRow("RGB, RLE") << "rgb_rle" << QStringList{"Sky", "Blue half"} << rgbRects << rgbColors
                              << "rgb_flat.png";
    QTest::newRow("RGB, raw") << "rgb_raw" << QStringList{"Sky", "Blue half"} << rgbRects << rgbColors
                              << "rgb_flat.png";
    QTest::newRow("gray, RLE") << "gray_rle" << QStringList{"Light", "Dark"}
                               << QList<QRect>{QRect(0, 0, 3, 3), QRect(2, 1, 6, 5)}
                               << QList<QRgb>{qRgba(200, 200, 200, 255), qRgba(40, 40, 40, 64)} << "gray_flat.png";
  }

  void fixtureLayers()
  {
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(QList<QRect>, rects);
    QFETCH(QList<QRgb>, colors);
    QFETCH(QString, flattened);

    // The suffix "#1" asks for the layers; the document path checked below must come back without
    // it.
    TPSDParser parser(TFilePath(dataDir + file + "#1.psd"));
    QVERIFY2(parser.isValid(), qPrintable(parser.getError()));
    QCOMPARE(parser.getDocumentPath().getQString(), dataDir + file + ".psd");
    QCOMPARE(parser.getDocumentSize(), QSize(8, 6));
    QCOMPARE(parser.getLevelsCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
      const int id = parser.getLevelId(i);
      // Levels are listed in the order of the file, and in these fixtures their ids are 1 and 2,
      // leaving 0 to the merged picture.
      QCOMPARE(id, i + 1);
      QCOMPARE(parser.getLevelName(id), names.at(i));
      // isFolder takes the position in the list, while getLevelName, getLayerInfo and load take
      // the id.
      QVERIFY(!parser.isFolder(i));
      const TPSDLayerInfo *info = parser.getLayerInfo(id);
      QVERIFY(info);
      QCOMPARE(info->rect, rects.at(i));
      QVERIFY(info->visible);
      QCOMPARE(info->opacity, 255);
      QImage image;
      QString error;
      QVERIFY2(parser.load(image, id, &error), qPrintable(error));
      QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
      QCOMPARE(image, expectedLayer(QSize(8, 6), rects.at(i), colors.at(i)));
      checkOwnSize(parser, id, image);
    }
    // A position just past the end gives -1, not the id of the last level.
    QCOMPARE(parser.getLevelId(names.size()), -1);

    QImage merged;
    QVERIFY(parser.load(merged, 0));
    // The oracle is the flattened picture ImageMagick stored as the merged one; its PNG carries a gamma tag
    // that our untagged picture does not.
    QImage oracle = QImage(dataDir + flattened).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    oracle.setColorSpace(QColorSpace());
    QCOMPARE(merged, oracle);
  }

  void documentPathListsTheMergedPicture()
  {
    // Without a suffix the merged picture is the one level: id 0, named after the file without its
    // extension, and its own single frame.
    TPSDParser parser(TFilePath(dataDir + "rgb_rle.psd"));
    QVERIFY(parser.isValid());
    QCOMPARE(parser.getLevelsCount(), 1);
    QCOMPARE(parser.getLevelId(0), 0);
    QCOMPARE(parser.getLevelName(0), QStringLiteral("rgb_rle"));
    QCOMPARE(parser.getFramesCount(0), 1);
    QCOMPARE(parser.getFrameId(0, 0), 0);
    // Layers can still be loaded by id.
    QImage image;
    QVERIFY(parser.load(image, 2));
    // Layer 2 covers QRect(3, 2, 4, 4), so this is its top left pixel in document coordinates.
    QCOMPARE(image.pixel(3, 2), qPremultiply(qRgba(0, 0, 255, 128)));
  }

  void groupsIdsAndClipping_data()
  {
    QTest::addColumn<bool>("packBits");
    QTest::newRow("raw") << false;
    QTest::newRow("RLE") << true;
  }

  void groupsIdsAndClipping()
  {
    QFETCH(bool, packBits);
    const QSize size(6, 4);
    // Records stand from the bottom layer to the top one. A group is therefore met backwards:
    // first its divider (section 3), then its members, and last the folder record (section 1) that
    // bears its name.
    CraftedLayer background{"Background", QRect(0, 0, 6, 4)};
    background.id = 10;
    CraftedLayer divider{"</Layer group>", QRect()};
    divider.id = 11;
    divider.section = 3;
    CraftedLayer eye{"Eye", QRect(1, 1, 2, 2)};
    eye.id = 12;
    CraftedLayer mouth{"Mouth", QRect(2, 2, 3, 1)};
    mouth.id = 13;
    // Visibility and opacity are reported by getLayerInfo but must not alter the loaded pixels:
    // the expected pattern below is built from alpha alone.
    mouth.hidden = true;
    mouth.opacity = 128;
    CraftedLayer face{"Face", QRect()};
    face.id = 14;
    face.section = 1;
    // Reaches over the top left corner: from (-2, -1), 4 x 3 pixels leave the 2 x 2 at (0, 0)
    // visible. The name holds a character outside Latin-1, which has to survive reading.
    CraftedLayer top{QStringLiteral("H\u00f6he \u2601"), QRect(-2, -1, 4, 3), 128};
    top.id = 15;
    top.unicodeName = true;
    // Reaches over the bottom right corner: of its 4 x 4 pixels just the one at (5, 3) lies within
    // 6 x 4.
    CraftedLayer beyond{"Beyond", QRect(5, 3, 4, 4)};
    beyond.id = 16;
    const QVector<CraftedLayer> layers{background, divider, eye, mouth, face, top, beyond};
    QVERIFY(writeFile(tempPath("face.psd"), craftDocument(size, layers, packBits)));

    TPSDParser flat(TFilePath(tempPath("face#10.psd")));
    QVERIFY2(flat.isValid(), qPrintable(flat.getError()));
    // Of the seven records the divider 11 and the folder 14 are left out, as they hold no pixels;
    // the hidden layer 13 is still listed.
    QCOMPARE(flat.getLevelsCount(), 5);
    const QVector<int> pixelLayers{10, 12, 13, 15, 16};
    for (int i = 0; i < pixelLayers.size(); ++i)
      QCOMPARE(flat.getLevelId(i), pixelLayers.at(i));
    // Names and properties are found by id for folders and dividers too, although the flat listing
    // leaves them out.
    QCOMPARE(flat.getLevelName(15), QStringLiteral("H\u00f6he \u2601"));
    QCOMPARE(flat.getLevelName(14), QStringLiteral("Face"));
    QVERIFY(!flat.getLayerInfo(13)->visible);
    QCOMPARE(flat.getLayerInfo(13)->opacity, 128);
    QVERIFY(flat.getLayerInfo(14)->isFolder);
    QVERIFY(flat.getLayerInfo(11)->isDivider);

    for (int i = 0; i < pixelLayers.size(); ++i) {
      int layer = 0;
      // The pattern depends on the record's position among all seven, not on its position in the
      // listing. The search ends because each id in pixelLayers was given to a record above.
      while (layers.at(layer).id != pixelLayers.at(i))
        ++layer;
      QImage image;
      QString error;
      QVERIFY2(flat.load(image, pixelLayers.at(i), &error), qPrintable(error));
      QCOMPARE(image, expectedPattern(size, layers.at(layer).rect, layer, layers.at(layer).alpha));
      checkOwnSize(flat, pixelLayers.at(i), image);
    }
    QImage merged;
    QVERIFY(flat.load(merged, 0));
    // craftDocument was given no merged data here, and the merged picture is then expected to be
    // opaque white.
    QCOMPARE(merged, expectedLayer(size, QRect(QPoint(0, 0), size), qRgb(255, 255, 255)));

    QImage none;
    QString error;
    // A folder is known but has no picture, so loading it fails just as an unknown id such as 99
    // does.
    QVERIFY(!flat.load(none, 14, &error));
    QVERIFY(none.isNull());
    QVERIFY(!error.isEmpty());
    QVERIFY(!flat.load(none, 99, &error));

    TPSDParser grouped(TFilePath(tempPath("face#10#group.psd")));
    QVERIFY(grouped.isValid());
    // The members 12 and 13 move under their folder 14 as its frames, which leaves 10, 14, 15 and
    // 16 as levels.
    QCOMPARE(grouped.getLevelsCount(), 4);
    QCOMPARE(grouped.getLevelId(0), 10);
    QCOMPARE(grouped.getLevelId(1), 14);
    QCOMPARE(grouped.getLevelId(2), 15);
    QCOMPARE(grouped.getLevelId(3), 16);
    QVERIFY(!grouped.isFolder(0));
    QVERIFY(grouped.isFolder(1));
    // One past the last position is no folder, and likewise a frame past the end gives -1 below.
    QVERIFY(!grouped.isFolder(4));
    QCOMPARE(grouped.getFramesCount(14), 2);
    QCOMPARE(grouped.getFrameId(14, 0), 12);
    QCOMPARE(grouped.getFrameId(14, 1), 13);
    QCOMPARE(grouped.getFrameId(14, 2), -1);
    // A layer outside a group is a level with itself as its single frame; an id that does not
    // exist has no frames.
    QCOMPARE(grouped.getFramesCount(10), 1);
    QCOMPARE(grouped.getFrameId(10, 0), 10);
    QCOMPARE(grouped.getFramesCount(99), 0);
  }

  void smallLayersOfALargeDocument()
  {
    // Neither layer is given an id, so they are loaded as 1 and 2 after their positions.
    CraftedLayer speck{"Speck", QRect(700, 400, 3, 2), 200};
    // Starts at x = 1600 in a document 1500 wide, so nothing of it is visible.
    CraftedLayer outside{"Outside", QRect(1600, 50, 4, 4)};
    QVERIFY(writeFile(tempPath("large.psd"), craftDocument(QSize(1500, 1000), {speck, outside}, true)));
    TPSDParser parser(TFilePath(tempPath("large#1.psd")));
    QVERIFY2(parser.isValid(), qPrintable(parser.getError()));
    QImage image;
    QPoint offset;
    QVERIFY(parser.load(image, offset, 1));
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(offset, QPoint(700, 400));
    // The offset overload counts pixels from the layer's own corner, so (0, 0) here is (700, 400)
    // in the document.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        QCOMPARE(image.pixel(x, y), qPremultiply(patternPixel(0, x, y, 200)));
    QVERIFY(parser.load(image, offset, 2));
    QVERIFY(image.isNull());
  }

  // A picture of the whole document is made only where the file holds a merged picture to fill it. A document
  // that claims 11585 x 11585 pixels over a few hundred KB of ZIP data, which is not read, gives its layer at the
  // layer's size and refuses the whole-document picture without making it; RLE data that fills a large document
  // gives it.
  void wholeDocumentPictureNeedsMergedData_data()
  {
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("compression");
    QTest::addColumn<QString>("error"); // of the layer's whole-document picture, %1 the document; empty: it loads
    QTest::newRow("ZIP too short for 11585 x 11585")
        << 11585 << 2 << "%1 uses a compression that cannot be read (ZIP); only raw and RLE data can be read.";
    QTest::newRow("ZIP with prediction too short for 11585 x 11585")
        << 11585 << 3
        << "%1 uses a compression that cannot be read (ZIP with prediction); only raw and RLE data can be read.";
    QTest::newRow("RLE filling 3000 x 3000") << 3000 << 1 << QString();
  }

  void wholeDocumentPictureNeedsMergedData()
  {
    QFETCH(int, side);
    QFETCH(int, compression);
    QFETCH(QString, error);
    QByteArray merged;
    if (compression == 1) {
      // White rows of repeat packets, 128 pixels for every 2 bytes.
      QByteArray row;
      // A PackBits header n below zero repeats the next byte 1 - n times, so 128 pixels need -127.
      // At 3000 there are 23 such packets and one with -55 for the last 56 pixels, 48 bytes a row.
      // A single pixel left over would give header 0, a literal of one byte, which is right too.
      for (int left = side; left > 0; left -= 128)
        row.append(char(1 - std::min(left, 128))).append('\xff');
      // The row lengths of all three channels stand before the first packed row, so the two loops
      // cannot be joined. At 3000 they and the rows take 9000 x (2 + 48) = 450,000 bytes.
      for (int i = 0; i < 3 * side; ++i)
        appendU16(merged, quint16(row.size()));
      for (int i = 0; i < 3 * side; ++i)
        merged.append(row);
    } else {
      // As many zeros as the best that deflate packs could make a picture of that size from.
      merged = QByteArray(3 * qint64(side) * side / 1032 + 16, '\0');
    }
    const QString document = tempPath("claims.psd");
    QVERIFY(writeFile(document, craftDocument(QSize(side, side), {{"Speck", QRect(5, 7, 1, 1)}}, false,
                                              quint16(compression), merged)));
    QVERIFY(QFileInfo(document).size() < 1 << 20);
    TPSDParser parser(TFilePath(tempPath("claims#1.psd")));
    QVERIFY2(parser.isValid(), qPrintable(parser.getError()));
    QCOMPARE(parser.getLevelsCount(), 1);
    QImage image;
    QPoint offset;
    QString loadError;
    bool loaded = false;
    {
      // The picture of the document's size takes 36 MB at 3000 x 3000, 537 MB at 11585 x 11585.
      const AddressSpaceLimit limit(128 << 20);
      QVERIFY2(parser.load(image, offset, 1, &loadError), qPrintable(loadError));
      QCOMPARE(QRect(offset, image.size()), QRect(5, 7, 1, 1));
      QCOMPARE(image.pixel(0, 0), qPremultiply(patternPixel(0, 0, 0, 255)));
      // The result is kept and judged after the block, since success is expected in the RLE row
      // and refusal in the ZIP rows.
      loaded = parser.load(image, 1, &loadError);
    }
    if (error.isEmpty()) {
      QVERIFY2(loaded, qPrintable(loadError));
      QCOMPARE(image, expectedPattern(QSize(side, side), QRect(5, 7, 1, 1), 0, 255));
    } else {
      QVERIFY(!loaded);
      QVERIFY(image.isNull());
      QCOMPARE(loadError, error.arg(document));
    }
  }

  void layerIds_data()
  {
    QTest::addColumn<QList<qint64>>("recorded");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("unique ids kept") << QList<qint64>{7, 3, 9} << QList<int>{7, 3, 9};
    // One unusable id discards them all: 7, -1, 9 becomes 1, 2, 3 and not 7, 2, 9, so a number
    // given by position cannot collide with a recorded one.
    QTest::newRow("one missing") << QList<qint64>{7, -1, 9} << QList<int>{1, 2, 3};
    QTest::newRow("duplicated") << QList<qint64>{7, 7, 9} << QList<int>{1, 2, 3};
    QTest::newRow("zero is the merged picture") << QList<qint64>{0, 3, 9} << QList<int>{1, 2, 3};
    // 0xffffffff is 4,294,967,295, which an int id cannot hold.
    QTest::newRow("beyond int") << QList<qint64>{7, 0xffffffffLL, 9} << QList<int>{1, 2, 3};
  }

  void layerIds()
  {
    QFETCH(QList<qint64>, recorded);
    QFETCH(QList<int>, expected);
    QVector<CraftedLayer> layers;
    for (qint64 id : recorded) {
      CraftedLayer layer{"L", QRect(0, 0, 2, 2)};
      layer.id = id;
      layers.append(layer);
    }
    QVERIFY(writeFile(tempPath("ids.psd"), craftDocument(QSize(2, 2), layers, false)));
    TPSDParser parser(TFilePath(tempPath("ids#1.psd")));
    QVERIFY(parser.isValid());
    QList<int> ids;
    for (int i = 0; i < parser.getLevelsCount(); ++i)
      ids.append(parser.getLevelId(i));
    QCOMPARE(ids, expected);
  }

  void hashInRealFileName()
  {
    // No document of the shorter name is needed: a file that exists under the full name is taken
    // as it is, and "#2" is then no request for layers.
    QVERIFY(writeFile(tempPath("odd#2.psd"), readFixture("rgb_rle.psd")));
    TPSDParser parser(TFilePath(tempPath("odd#2.psd")));
    QVERIFY2(parser.isValid(), qPrintable(parser.getError()));
    QCOMPARE(parser.getDocumentPath().getQString(), tempPath("odd#2.psd"));
    QCOMPARE(parser.getLevelsCount(), 1);
    QCOMPARE(parser.getLevelId(0), 0);

    // Neither the full name nor the shorter one exists, so the parser is invalid, lists nothing
    // and refuses even the merged picture.
    TPSDParser missing(TFilePath(tempPath("absent#2.psd")));
    QVERIFY(!missing.isValid());
    QVERIFY(!missing.getError().isEmpty());
    QCOMPARE(missing.getLevelsCount(), 0);
    QImage image;
    QVERIFY(!missing.load(image, 0));
  }

  // A document whose own name ends in "#<digits>" is that document, with a document of the shorter name beside it
  // or without; its layers are listed through the same suffixes after its own name.
  void hashInOwnName_data()
  {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("levelPath");
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("levels"); // listed; 1 for the merged picture alone
    const QStringList both{"shot.psd", "shot#2.psd"};
    QTest::newRow("the document beside shot.psd") << both << "shot#2.psd"
                                                  << "shot#2.psd" << 1;
    QTest::newRow("its layers beside shot.psd") << both << "shot#2#1.psd"
                                                << "shot#2.psd" << 3;
    QTest::newRow("its layers alone") << QStringList{"shot#2.psd"} << "shot#2#1.psd"
                                      << "shot#2.psd" << 3;
    QTest::newRow("its groups beside shot.psd") << both << "shot#2#1#group.psd"
                                                << "shot#2.psd" << 3;
    // The number asks for the listing and need not be the id of a layer: there is no layer 9, yet
    // all three are listed.
    QTest::newRow("its layers by another id") << both << "shot#2#9.psd"
                                              << "shot#2.psd" << 3;
    // There is no file shot#5.psd, so the suffix is taken off and the layers of shot.psd are
    // listed.
    QTest::newRow("layers of shot.psd beside it") << both << "shot#5.psd"
                                                  << "shot.psd" << 2;
  }

  void hashInOwnName()
  {
    QFETCH(QStringList, files);
    QFETCH(QString, levelPath);
    QFETCH(QString, document);
    QFETCH(int, levels);
    // A fresh folder for each row, because the outcome depends on which files lie side by side.
    QTemporaryDir folder;
    // shot.psd: two layers of 4 x 4; shot#2.psd: three layers of 6 x 3.
    for (const QString &name : files) {
      // Size, number of layers and layer names all differ between the two documents, so that
      // opening the wrong one cannot pass unnoticed.
      const bool second = name == QLatin1String("shot#2.psd");
      QVector<CraftedLayer> layers;
      for (int i = 0; i < (second ? 3 : 2); ++i)
        layers.append(CraftedLayer{QStringLiteral("%1 %2").arg(name).arg(i), QRect(0, 0, 2, 2)});
      QVERIFY(writeFile(folder.filePath(name), craftDocument(second ? QSize(6, 3) : QSize(4, 4), layers, true)));
    }
    TPSDParser parser{TFilePath(folder.filePath(levelPath))};
    QVERIFY2(parser.isValid(), qPrintable(parser.getError()));
    QCOMPARE(parser.getDocumentPath().getQString(), folder.filePath(document));
    QCOMPARE(parser.getDocumentSize(), document == QLatin1String("shot.psd") ? QSize(4, 4) : QSize(6, 3));
    QCOMPARE(parser.getLevelsCount(), levels);
    if (levels > 1)
      QCOMPARE(parser.getLevelName(parser.getLevelId(0)), document + QStringLiteral(" 0"));
    QImage image;
    QString error;
    QVERIFY2(parser.load(image, parser.getLevelId(0), &error), qPrintable(error));
    QCOMPARE(image.size(), parser.getDocumentSize());
  }

  // Layers saved with ZIP cannot be read: listing them refuses the document once, naming the compression; the
  // merged picture of the same document still loads.
  void zipLayers_data()
  {
    QTest::addColumn<int>("compression");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("name");
    QTest::newRow("ZIP, layers") << 2 << "#1"
                                 << "ZIP";
    QTest::newRow("ZIP, groups") << 2 << "#1#group"
                                 << "ZIP";
    QTest::newRow("ZIP with prediction, layers") << 3 << "#1"
                                                 << "ZIP with prediction";
    QTest::newRow("ZIP, merged picture only") << 2 << ""
                                              << "ZIP";
  }

  void zipLayers()
  {
    QFETCH(int, compression);
    QFETCH(QString, suffix);
    QFETCH(QString, name);
    CraftedLayer plain{"Plain", QRect(0, 0, 2, 2)};
    CraftedLayer zipped{"Zipped", QRect(1, 1, 2, 2)};
    zipped.zipCompression = compression;
    QVERIFY(writeFile(tempPath("zip.psd"), craftDocument(QSize(4, 4), {plain, zipped}, true)));
    TPSDParser parser{TFilePath(tempPath("zip" + suffix + ".psd"))};
    // The two-argument form of arg fills both places in one pass, so a "%" sequence in the
    // temporary path could not be mistaken for a place marker.
    const QString message =
        QStringLiteral("%1 uses a compression that cannot be read (%2)").arg(tempPath("zip.psd"), name);
    QImage image;
    QString error;
    // With a suffix the parser reads the compression of the layers for the listing and refuses the
    // document there. Without one it opens, and just the load of layer 2 fails, with the same
    // message.
    if (!suffix.isEmpty()) {
      QVERIFY(!parser.isValid());
      QVERIFY2(parser.getError().startsWith(message), qPrintable(parser.getError()));
      QCOMPARE(parser.getLevelsCount(), 0);
      return;
    }
    QVERIFY2(parser.isValid(), qPrintable(parser.getError()));
    QVERIFY2(parser.load(image, 0, &error), qPrintable(error));
    QVERIFY(parser.load(image, 1, &error));
    QVERIFY(!parser.load(image, 2, &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
  }

  void damaged_data()
  {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<int>("levelId"); // the level whose loading fails; -1: refused on opening

    const QByteArray rle = readFixture("rgb_rle.psd");
    const QByteArray raw = readFixture("rgb_raw.psd");
    // Ends the data function before layoutOf would read from an empty array.
    QVERIFY(!rle.isEmpty() && !raw.isEmpty());
    // Offsets belong to the fixture they were found in: l goes with rgb_rle.psd and r with
    // rgb_raw.psd.
    const Layout l = layoutOf(rle);
    const Layout r = layoutOf(raw);
    const auto add = [](const char *name, const char *fixture, qint64 offset, const QByteArray &patch, int levelId) {
      QTest::newRow(name) << QString::fromLatin1(fixture) << offset << patch << levelId;
    };
    add("wrong signature", "rgb_rle.psd", 0, "8BPX", -1);
    add("version 2", "rgb_rle.psd", 4, QByteArray::fromHex("0002"), -1);
    add("16 bits", "rgb_rle.psd", 22, QByteArray::fromHex("0010"), -1);
    add("1 bit", "rgb_rle.psd", 22, QByteArray::fromHex("0001"), -1);
    add("CMYK", "rgb_rle.psd", 24, QByteArray::fromHex("0004"), -1);
    add("indexed", "rgb_rle.psd", 24, QByteArray::fromHex("0002"), -1);
    add("no channels", "rgb_rle.psd", 12, QByteArray::fromHex("0000"), -1);
    add("57 channels", "rgb_rle.psd", 12, QByteArray::fromHex("0039"), -1);
    add("width 0", "rgb_rle.psd", 18, QByteArray::fromHex("00000000"), -1);
    add("width 30001", "rgb_rle.psd", 18, QByteArray::fromHex("00007531"), -1);
    add("height 4G", "rgb_rle.psd", 14, QByteArray::fromHex("ffffffff"), -1);
    add("30000 x 30000", "rgb_rle.psd", 14, QByteArray::fromHex("0000753000007530"), -1);
    // Within the pixel limit, but far more than the file's merged picture could hold.
    add("tiny file claiming 30000 x 4473", "rgb_rle.psd", 14, QByteArray::fromHex("0000117900007530"), -1);
    add("raw file claiming 8 x 600", "rgb_raw.psd", 14, QByteArray::fromHex("0000025800000008"), -1);
    // In 32 bits, 30 + 0xfffffff0 would wrap round to 14 and look like a position inside the file.
    add("colour data past the end", "rgb_rle.psd", 26, QByteArray::fromHex("fffffff0"), -1);
    add("resources past the end", "rgb_rle.psd", 30, QByteArray::fromHex("00100000"), -1);
    add("layer section past the end", "rgb_rle.psd", l.layerAndMask, QByteArray::fromHex("7fffffff"), -1);
    add("layer info past its section", "rgb_rle.psd", l.layerInfo, QByteArray::fromHex("7fffffff"), -1);
    add("32767 layers", "rgb_rle.psd", l.layerCount, QByteArray::fromHex("7fff"), -1);
    add("-32768 layers", "rgb_rle.psd", l.layerCount, QByteArray::fromHex("8000"), -1);
    add("layer 2G tall", "rgb_rle.psd", l.firstRecord + 8, QByteArray::fromHex("7fffffff"), -1);
    // Right edge 0x8000 is 32768, and with left edge 1 the layer would be 32767 wide, where the
    // format ends at 30000.
    add("layer wider than the format", "rgb_rle.psd", l.firstRecord + 12, QByteArray::fromHex("00008000"), -1);
    // Read as a signed number the bottom is -256, above the layer's top at 1.
    add("inverted layer", "rgb_rle.psd", l.firstRecord + 8, QByteArray::fromHex("ffffff00"), -1);
    add("1000 layer channels", "rgb_rle.psd", l.firstChannelCount, QByteArray::fromHex("03e8"), -1);
    add("channel length 4G", "rgb_rle.psd", l.firstChannelInfo + 2, QByteArray::fromHex("ffffff00"), -1);
    add("blend signature", "rgb_rle.psd", l.firstBlendSignature, "XXXX", -1);
    add("extra data past its section", "rgb_rle.psd", l.firstExtraLength, QByteArray::fromHex("7fffffff"), -1);
    // Listing the layers reads every layer's compression.
    add("layer ZIP compression", "rgb_rle.psd", l.channelData, QByteArray::fromHex("0002"), -1);
    // The first row length follows the 2-byte compression code. Row data is not examined for the
    // listing, so the document opens and the load of layer 1 fails.
    add("layer row length 65535", "rgb_rle.psd", l.channelData + 2, QByteArray::fromHex("ffff"), 1);
    add("layer row length 0", "rgb_rle.psd", l.channelData + 2, QByteArray::fromHex("0000"), 1);
    // The first packet byte follows the compression code and the row lengths. Header 0x7f
    // announces 128 literal bytes for a row of 4 pixels.
    add("packet longer than the row", "rgb_rle.psd", l.channelData + 2 + 2 * l.firstLayerHeight,
        QByteArray::fromHex("7f"), 1);
    // The channel length includes the 2-byte compression code, so a length of 4 leaves 2 bytes for
    // a layer of 4 x 3 = 12 pixels.
    add("raw channel shorter than the layer", "rgb_raw.psd", r.firstChannelInfo + 2, QByteArray::fromHex("00000004"),
        1);
    add("merged compression 3", "rgb_rle.psd", l.merged, QByteArray::fromHex("0003"), 0);
    add("merged row length 65535", "rgb_rle.psd", l.merged + 2, QByteArray::fromHex("ffff"), 0);
    // Level -2 makes damaged() cut off the last byte as well; the patch sets raw compression, so
    // the merged picture is one byte short.
    add("merged raw data cut", "rgb_raw.psd", r.merged, QByteArray::fromHex("0000"), -2);
  }

  void damaged()
  {
    QFETCH(QString, fixture);
    QFETCH(qint64, offset);
    QFETCH(QByteArray, patch);
    QFETCH(int, levelId);
    QByteArray bytes = readFixture(fixture);
    // The cut is made first, and from here on the row is an ordinary one whose merged picture must
    // fail to load.
    if (levelId == -2) {
      bytes.chop(1);
      levelId = 0;
    }
    // Keeps the patch inside the file; past the end, replace would lengthen the document instead
    // of damaging it in place.
    QVERIFY(offset + patch.size() <= bytes.size());
    bytes.replace(offset, patch.size(), patch);
    QVERIFY(writeFile(tempPath("damaged.psd"), bytes));

    TPSDParser parser(TFilePath(tempPath("damaged#1.psd")));
    if (levelId < 0) {
      QVERIFY(!parser.isValid());
      QVERIFY(!parser.getError().isEmpty());
      QCOMPARE(parser.getLevelsCount(), 0);
      return;
    }
    QVERIFY2(parser.isValid(), qPrintable(parser.getError()));
    QImage image;
    QString error;
    QVERIFY(!parser.load(image, levelId, &error));
    QVERIFY(image.isNull());
    QVERIFY(!error.isEmpty());
  }

  void percentInTheDocumentName_data()
  {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<int>("levelId");     // the level loaded; -1: refused on opening
    QTest::addColumn<QString>("message"); // %1: the document's path
    const Layout l = layoutOf(readFixture("rgb_rle.psd"));
    QTest::newRow("version 2") << qint64(4) << QByteArray::fromHex("0002") << -1
                               << "%1 is a Photoshop document of version 2; only version 1 documents can be read.";
    QTest::newRow("16 bits") << qint64(22) << QByteArray::fromHex("0010") << -1
                             << "%1 has 16 bits per channel; only 8-bit documents can be read.";
    QTest::newRow("CMYK") << qint64(24) << QByteArray::fromHex("0004") << -1
                          << "%1 uses colour mode 4; only RGB and grayscale documents can be read.";
    QTest::newRow("width 90000") << qint64(14) << QByteArray::fromHex("0000006400015f90") << -1
                                 << "%1 is 90000 x 100 pixels, a size that cannot be read.";
    QTest::newRow("claiming 4473 x 30000") << qint64(14) << QByteArray::fromHex("0000117900007530") << -1
                                           << "%1 claims a picture of 30000 x 4473 pixels, more than the file "
                                              "could hold.";
    // The empty patch leaves the document intact, so the offset does not matter; the message comes
    // from asking for id 77.
    QTest::newRow("no such layer") << qint64(l.layerCount) << QByteArray() << 77 << "%1 has no layer with id 77.";
  }

  // A "%2" or the like in the document's name stays as it is in every message about the document, and the
  // numbers go where they belong.
  void percentInTheDocumentName()
  {
    QFETCH(qint64, offset);
    QFETCH(QByteArray, patch);
    QFETCH(int, levelId);
    QFETCH(QString, message);
    QByteArray bytes = readFixture("rgb_rle.psd");
    bytes.replace(offset, patch.size(), patch);
    // If a message were built by one arg call after another, the second value would land in the
    // "%2" of the name put in by the first.
    const QString document = tempPath("cut%2.psd");
    QVERIFY(writeFile(document, bytes));
    TPSDParser parser(TFilePath(tempPath("cut%2#1.psd")));
    QString error = parser.getError();
    if (levelId >= 0) {
      QVERIFY2(parser.isValid(), qPrintable(error));
      QImage image;
      QVERIFY(!parser.load(image, levelId, &error));
    }
    // arg does not search the text it inserts, so the "%2" of the path survives here and the
    // comparison is exact.
    QCOMPARE(error, message.arg(document));
  }

  void everyTruncationIsRefused_data() { addFixtureRows(); }

  void everyTruncationIsRefused()
  {
    QFETCH(QString, fixture);
    const QByteArray bytes = readFixture(fixture);
    QVERIFY(!bytes.isEmpty());
    // The full length is left out because the whole document loads. At length 0 the file is empty
    // and must be refused on opening.
    for (int length = 0; length < bytes.size(); ++length) {
      QVERIFY(writeFile(tempPath("cut.psd"), bytes.left(length)));
      QVERIFY2(refusedSomewhere(tempPath("cut#1.psd")), qPrintable(QString::number(length)));
    }
  }

  void corruptedBytesGiveAPictureOrAnError_data() { addFixtureRows(); }

  void corruptedBytesGiveAPictureOrAnError()
  {
    QFETCH(QString, fixture);
    const QByteArray good = readFixture(fixture);
    for (int at = 0; at < good.size(); ++at) {
      // Clears the byte, sets its sign bit alone, or sets all bits, which turns length and count
      // fields into zero, negative or very large values.
      for (char value : {'\x00', '\x80', '\xff'}) {
        QByteArray bytes = good;
        bytes[at] = value;
        QVERIFY(writeFile(tempPath("corrupt.psd"), bytes));
        // Both listings are tried, because grouping takes a path of its own through the same layer
        // records.
        for (const QString &path : {tempPath("corrupt#1.psd"), tempPath("corrupt#1#group.psd")}) {
          TPSDParser parser{TFilePath(path)};
          QVERIFY(parser.isValid() || !parser.getError().isEmpty());
          for (int id : loadableIds(parser)) {
            QImage image;
            QString error;
            const QByteArray where =
                QStringLiteral("byte %1 = %2, level %3").arg(at).arg(int(uchar(value))).arg(id).toLatin1();
            if (parser.load(image, id, &error)) {
              // Compared with the size the parser reports and not with 8 x 6, as a changed byte in
              // the header may give a document that is valid at another size.
              QVERIFY2(image.size() == parser.getDocumentSize(), where.constData());
              QVERIFY2(image.format() == QImage::Format_ARGB32_Premultiplied, where.constData());
            } else {
              QVERIFY2(!error.isEmpty() && image.isNull(), where.constData());
            }
          }
        }
      }
    }
  }
};

// Pictures in memory need no window system, so a core application is enough. The .moc include has
// to follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPsdParser)
#include "tst_psdparser.moc"
