/*
 * Checks how pictures and Photoshop documents become layers or scenes of a storyboard, from
 * fitting one image to a canvas up to whole imports with undo. The import tests put their input on
 * disk, install a small board through a CommandFixture, run PictureImport and compare scene
 * counts, layer pixels and reported problems with expected ones. A PSD import asks a callback for
 * its settings and gets back a pointer to a level list, so that list has to outlive the import.
 * Files written to the class's temporary folder stay there for later tests and data rows, which is
 * why their names matter.
 */
#include "../commands/commandfixture.h"
#include "imagemagick.h"
#include "layer.h"
#include "pictureimport.h"
#include "psdcraft.h"
#include "psdlevellist.h"
#include "psdsettingspopup.h"
#include "sketch.h"
#include "undo.h"
#include "undoroundtrip.h"

#include <QButtonGroup>
#include <QColorSpace>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// A layer's pixels on the whole canvas, wherever the layer keeps them.
QImage canvasPixels(Layer *layer, const QSize &canvas)
{
  const QImage raster = layer->getRaster(false);
  // A raster as large as the canvas is taken to start at its origin; a smaller or larger one is
  // placed by the layer's bounding box.
  if (raster.size() == canvas)
    return raster;
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size has undefined pixels, so the area outside the raster must be cleared
  // before anything is compared.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.drawImage(layer->bbox.topLeft(), raster);
  return image;
}

// A picture drawn at a place of a canvas filled with a colour.
QImage onCanvas(const QImage &picture, const QSize &canvas, const QPoint &at, const QColor &fill)
{
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  // The fill also decides what a half-transparent picture blends with: white for the bottom layer
  // of a scene, transparent for a layer above it.
  image.fill(fill);
  QPainter painter(&image);
  painter.drawImage(at, picture);
  return image;
}

// Drops the colour space without touching the pixel values and converts to the format onCanvas
// uses, so that pictures from ImageMagick can be compared with QCOMPARE. A file that cannot be
// loaded gives a null image.
QImage readPicture(const QString &path)
{
  QImage image(path);
  image.setColorSpace(QColorSpace());
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Looks only at the first panel of the scene. Scenes count from 0 and the index is not checked, so
// tests compare getSceneCount first where a wrong count would matter.
Sketch *sketchOfScene(const StoryBoard &board, int scene)
{
  return board.getScene(scene)->getPanel(0)->getSketch();
}

// Answers the PSD settings with one level list, as Apply To All does for every file after the first.
AskPsdSettings answerWith(PsdLevelList &levels, int mode, int *asked = nullptr)
{
  // The list is captured by reference and handed out by address, so the caller's variable must
  // live until the import returns. The counter pointer is copied and may be null.
  return [&levels, mode, asked](const QString &path) {
    if (asked)
      ++*asked;
    levels.setDocumentPath(TFilePath(path));
    levels.setMode(mode);
    // The result of build() is not looked at: the importer gets the list even when the document
    // could not be read, which is what the tests with damaged files depend on.
    levels.build();
    return &levels;
  };
}
}

// Qt Test runs the private slots in the order of their declaration, and calls a slot once for each
// row that the slot of the same name with "_data" adds. The helpers above the slots are not run as
// tests.
class TestPictureImport : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  QString path(const QString &name) const { return m_dir.filePath(name); }

  // The source layers of the ImageMagick documents: 40 x 30, an opaque red box and a half-transparent one.
  const QSize m_document{40, 30};
  // Larger than the 40 x 30 documents both ways, so they are centred without being scaled.
  const QSize m_canvas{80, 60};
  // Where a document's top left corner lands on the canvas: (80 - 40) / 2 = 20 and (60 - 30) / 2 =
  // 15.
  const QPoint m_centre{20, 15};

  // Writes the source pictures into the shared folder and returns at once when box.png is already
  // there, so the rows of psdModes reuse them.
  bool makeSources()
  {
    if (QFileInfo::exists(path("box.png")))
      return true;
    // The order matters: each flattened picture is made from the two layers written before it, and
    // && stops at the first command that fails. Flattening on white gives the merged picture that
    // Single Image mode is compared with.
    return ImageMagick::convert(m_dir.path(), {"-size", "40x30", "xc:none", "-fill", "red", "-draw",
                                               "rectangle 2,3 20,17", "box.png"}) &&
           ImageMagick::convert(m_dir.path(), {"-size", "40x30", "xc:none", "-fill", "rgba(0,120,255,0.5)", "-draw",
                                               "rectangle 12,8 37,27", "glass.png"}) &&
           ImageMagick::convert(m_dir.path(),
                                {"box.png", "glass.png", "-background", "white", "-flatten", "flat.png"}) &&
           ImageMagick::convert(m_dir.path(), {"-size", "40x30", "xc:none", "-fill", "gray(200)", "-draw",
                                               "rectangle 0,0 17,11", "light.png"}) &&
           ImageMagick::convert(m_dir.path(), {"-size", "40x30", "xc:none", "-fill", "graya(40,0.25)", "-draw",
                                               "rectangle 9,5 39,29", "dark.png"}) &&
           ImageMagick::convert(m_dir.path(), {"light.png", "dark.png", "-background", "white", "-flatten", "-type",
                                               "Grayscale", "grayflat.png"});
  }

  // A 6 x 4 document's records, bottom first: a plain layer, a group of two layers, and a half-transparent plain
  // layer on top.
  static QVector<PsdCraft::CraftedLayer> faceLayers()
  {
    using PsdCraft::CraftedLayer;
    // The positions in the returned list serve as record numbers elsewhere: Back is 0, Eye 2,
    // Mouth 3 and Top 5. The divider and the Face record, at 1 and 4, have empty rectangles and
    // hold no pixels.
    CraftedLayer back{"Back", QRect(0, 0, 6, 4)};
    CraftedLayer divider{"</Layer group>", QRect()};
    // As records run bottom first, the divider marks the lower end of the group and comes before
    // its layers, while the record with the group's name comes after them.
    divider.section = 3;
    CraftedLayer eye{"Eye", QRect(1, 1, 2, 2)};
    CraftedLayer mouth{"Mouth", QRect(2, 2, 3, 1)};
    CraftedLayer face{"Face", QRect()};
    face.section = 1;
    CraftedLayer top{"Top", QRect(4, 0, 2, 2), 128};
    return {back, divider, eye, mouth, face, top};
  }

private slots:
  // Runs once before the other slots. Creating the application object here makes it ready for the
  // tests that set the current panel through it.
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    TApp::instance();
  }

  void fitting_data()
  {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("scaleDown");
    QTest::addColumn<QRect>("expected"); // where the picture lands on a 640 x 480 target
    // The smaller ratio wins: 640 / 1000 = 0.64 against 480 / 500 = 0.96, so the picture becomes
    // 640 x 320 with (480 - 320) / 2 = 80 rows free above it.
    QTest::newRow("wide, scaled") << QSize(1000, 500) << true << QRect(0, 80, 640, 320);
    // Here the height decides: 480 / 960 = 0.5 gives 150 x 480, and (640 - 150) / 2 = 245.
    QTest::newRow("tall, scaled") << QSize(300, 960) << true << QRect(245, 0, 150, 480);
    // Scaling only ever goes down; a picture that fits keeps its size and is centred at (540 / 2,
    // 430 / 2).
    QTest::newRow("small, centred") << QSize(100, 50) << true << QRect(270, 215, 100, 50);
    // Without scaling the origin turns negative, (640 - 800) / 2 = -80 and (480 - 600) / 2 = -60,
    // so the same amount is lost on opposite sides.
    QTest::newRow("large, cropped evenly") << QSize(800, 600) << false << QRect(-80, -60, 800, 600);
    QTest::newRow("exact") << QSize(640, 480) << true << QRect(0, 0, 640, 480);
  }

  void fitting()
  {
    QFETCH(QSize, picture);
    QFETCH(bool, scaleDown);
    QFETCH(QRect, expected);
    QImage source(picture, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    const QImage fitted = fitImageToSize(source, QSize(640, 480), scaleDown);
    QCOMPARE(fitted.size(), QSize(640, 480));
    // A cropped picture reaches past the target, so only the part on the target can be sampled.
    const QRect inside = expected & fitted.rect();
    for (const QPoint &p : {inside.topLeft(), inside.bottomRight(), inside.center()})
      QCOMPARE(fitted.pixel(p), qRgb(255, 0, 0));
    // One step diagonally outside the picture must be transparent. Points off the target are
    // skipped, so among these rows it is the small picture that gets tested, at (269, 214) and
    // (370, 265).
    for (const QPoint &p : {inside.topLeft() - QPoint(1, 1), inside.bottomRight() + QPoint(1, 1)})
      if (fitted.rect().contains(p))
        QCOMPARE(qAlpha(fitted.pixel(p)), 0);

    // A layer placed in a document lands where it would in the whole document fitted the same way.
    const QRect layer(picture.width() / 4, picture.height() / 2, picture.width() / 2, picture.height() / 3);
    // The reference is the layer drawn into a document of full size, which is then fitted in one
    // piece. In the 1000 x 500 row the layer is 500 x 166 at (250, 250), and scaled by 0.64 it
    // starts at (160, 240).
    QImage whole(picture, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    QPainter(&whole).fillRect(layer, Qt::blue);
    QImage part(layer.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::blue);
    // Gets only the layer's own pixels with its place and the document's size: the scale has to
    // come from the document, since the layer alone might fit the target unscaled.
    const QImage placed = fitPlacedImageToSize(part, layer.topLeft(), picture, QSize(640, 480), scaleDown);
    const QImage reference = fitImageToSize(whole, QSize(640, 480), scaleDown);
    // Counts pixels whose alpha is off by more than a quarter of the range. The limit below is the
    // perimeter of the target, 2240 pixels, so a shifted or wrongly scaled layer exceeds it while
    // soft edges do not.
    int differing = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (qAbs(qAlpha(placed.pixel(x, y)) - qAlpha(reference.pixel(x, y))) > 64)
          ++differing;
    // Only the filtered edge of the layer may differ.
    QVERIFY2(differing <= 2 * (640 + 480), qPrintable(QString::number(differing)));
  }

  void imageAsLayerIsOneStepScaledAndCentred()
  {
    CommandFixture fixture;
    StoryBoard &board = fixture.install({{5}}, QSize(640, 480));
    QImage wide(1000, 500, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    QVERIFY(wide.save(path("wide.png")));
    // Has the PNG signature but no image behind it. It goes first in the list, so the test also
    // shows that a failure does not stop the pictures after it.
    QVERIFY(PsdCraft::writeFile(path("broken.png"), "\x89PNG\r\n\x1a\n not a picture"));
    Halvern::Panel *panel = fixture.panel(0);
    QStringList problems;
    QList<int> progress;
    VERIFY_ROUND_TRIP(
        fixture.stack, board, "Import Image As Layer",
        [&] {
          PictureImport::importImagesAsLayers(
              panel, {path("broken.png"), path("wide.png")}, [&](int done) { progress << done; }, &problems);
        },
        [&] {
          Sketch *sketch = panel->getSketch();
          // The layer the panel had, plus one for the picture that could be read; the broken file
          // leaves no empty layer behind.
          QCOMPARE(sketch->getLayerCount(), 2);
          Layer *layer = sketch->getLayer(1);
          QCOMPARE(layer->name, QStringLiteral("Layer"));
          const QImage pixels = canvasPixels(layer, QSize(640, 480));
          // The 1000 x 500 picture is scaled to 640 x 320 and covers rows 80 to 399, so the rows
          // on either side of both edges are checked at the left, middle and right.
          for (int x : {0, 320, 639}) {
            QCOMPARE(qAlpha(pixels.pixel(x, 79)), 0);
            QCOMPARE(pixels.pixel(x, 80), qRgb(255, 0, 0));
            QCOMPARE(pixels.pixel(x, 399), qRgb(255, 0, 0));
            QCOMPARE(qAlpha(pixels.pixel(x, 400)), 0);
          }
        });
    // Progress counts the files dealt with, not those imported, so the broken one is reported as
    // well.
    QCOMPARE(progress, QList<int>({1, 2}));
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems.first().contains(path("broken.png")));

    // Without a panel there is nowhere to put a layer, and the import must leave both the undo
    // stack and the board as they were.
    VERIFY_NO_CHANGE(fixture.stack, board,
                     [&] { PictureImport::importImagesAsLayers(nullptr, {path("wide.png")}, {}, nullptr); });
  }

  void folderOfPicturesAsPanelsInNameOrder()
  {
    CommandFixture fixture;
    StoryBoard &board = fixture.install({{5}, {5}}, QSize(64, 48));
    QDir folder(path("frames"));
    QVERIFY(folder.mkpath("."));
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < colors.size(); ++i) {
      QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
      picture.fill(colors.at(i));
      QVERIFY(picture.save(folder.filePath(QStringLiteral("shot%1.png").arg(i + 1))));
    }
    // A Photoshop document with the suffix in capitals is a plain picture: flattened, never asked about.
    QVERIFY(QFile::copy(QStringLiteral(TAVORIN_TEST_DATA "/psd/rgb_rle.psd"), folder.filePath("shot5.PSD")));
    QStringList files;
    // Sorting by name fixes the order of import: shot1 to shot4 are the colours in the order of
    // the list, and the Photoshop document comes last.
    for (const QString &name : folder.entryList({"*.png", "*.PSD"}, QDir::Files, QDir::Name))
      files << folder.filePath(name);
    QCOMPARE(files.size(), 5);

    // New scenes go after the scene of the current panel. With the first one current, the five
    // pictures take the indexes 1 to 5 and the two old scenes end up at 0 and 6.
    TApp::instance()->getPanelHandle()->setPanel(fixture.panel(0));
    // The callback raises this counter each time it is asked for PSD settings, so it must still be
    // 0 after the import.
    int asked = 0;
    PsdLevelList levels;
    VERIFY_ROUND_TRIP(
        fixture.stack, board, "Import Image As Sketch",
        [&] { PictureImport::importImagesAsPanels(files, answerWith(levels, 1, &asked), {}, nullptr); },
        [&] {
          QCOMPARE(board.getSceneCount(), 7);
          for (int i = 0; i < colors.size(); ++i)
            QCOMPARE(QColor(sketchOfScene(board, 1 + i)->getLayer(0)->getRaster(false).pixel(32, 24)), colors.at(i));
          // The 8 x 6 document centred on white.
          const QImage flat = sketchOfScene(board, 5)->getLayer(0)->getRaster(false);
          QCOMPARE(flat.pixel(0, 0), qRgb(255, 255, 255));
          // Centring puts the document at (64 - 8) / 2 = 28 and (48 - 6) / 2 = 21, so this is its
          // own pixel (2, 2).
          QCOMPARE(flat.pixel(28 + 2, 21 + 2), qRgb(255, 0, 0));
        });
    QCOMPARE(asked, 0);
  }

  void psdModes_data()
  {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("compression");
    QTest::addColumn<int>("mode");
    const QList<QPair<QString, QString>> kinds{
        {"TrueColorAlpha", "RLE"}, {"TrueColorAlpha", "None"}, {"GrayscaleAlpha", "RLE"}};
    // Every kind is combined with Single Image (0), Layers (1) and Scenes (2), nine rows in all.
    // Scenes with groups is left to tests with crafted documents, as these have no groups.
    for (const auto &kind : kinds)
      for (int mode : {0, 1, 2})
        QTest::addRow("%s %s, mode %d", qPrintable(kind.first), qPrintable(kind.second), mode)
            << kind.first << kind.second << mode;
  }

  void psdModes()
  {
    QFETCH(QString, type);
    QFETCH(QString, compression);
    QFETCH(int, mode);
    if (!ImageMagick::haveConvert())
      QSKIP("ImageMagick's convert is not installed (scripts/setup.sh installs it)");
    QVERIFY(makeSources());
    const bool gray = type.startsWith("Gray");
    // Bottom layer first, the order in which the imported layers or scenes are expected.
    const QStringList sources = gray ? QStringList{"light.png", "dark.png"} : QStringList{"box.png", "glass.png"};
    // The name depends on the kind but not on the mode, so the three modes of a kind write the
    // same file.
    const QString psd = QStringLiteral("doc_%1_%2.psd").arg(type, compression);
    QVERIFY(ImageMagick::makeLayeredPsd(m_dir.path(), psd, gray ? "grayflat.png" : "flat.png", sources,
                                        {"First", "Second"}, type, compression));

    CommandFixture fixture;
    StoryBoard &board = fixture.install({{5}}, m_canvas);
    TApp::instance()->getPanelHandle()->setPanel(fixture.panel(0));
    PsdLevelList levels;
    QStringList problems;
    VERIFY_ROUND_TRIP(
        fixture.stack, board, "Import Image As Sketch",
        [&] { PictureImport::importImagesAsPanels({path(psd)}, answerWith(levels, mode), {}, &problems); },
        [&] {
          const QImage first = readPicture(path(sources.at(0)));
          const QImage second = readPicture(path(sources.at(1)));
          const QImage flat = readPicture(path(gray ? "grayflat.png" : "flat.png"));
          // The bottom layer of an imported scene is expected on opaque white, not with the
          // transparency it has in the document.
          const QImage firstOnWhite = onCanvas(first, m_canvas, m_centre, Qt::white);
          switch (mode) {
          case PsdLevelList::SingleImage:
            QCOMPARE(board.getSceneCount(), 2);
            QCOMPARE(sketchOfScene(board, 1)->getLayer(0)->getRaster(false),
                     onCanvas(flat, m_canvas, m_centre, Qt::white));
            break;
          case PsdLevelList::Layers: {
            QCOMPARE(board.getSceneCount(), 2);
            Sketch *sketch = sketchOfScene(board, 1);
            QCOMPARE(sketch->getLayerCount(), 2);
            QCOMPARE(canvasPixels(sketch->getLayer(0), m_canvas), firstOnWhite);
            // Only the bottom layer gets the white ground; the one above must stay transparent or
            // it would hide the first.
            QCOMPARE(canvasPixels(sketch->getLayer(1), m_canvas),
                     onCanvas(second, m_canvas, m_centre, Qt::transparent));
            break;
          }
          case PsdLevelList::Scenes:
            // Each of the two layers gets a scene beside the fixture's own. The second layer is
            // now the bottom of its scene and is therefore expected on white, unlike in Layers
            // mode.
            QCOMPARE(board.getSceneCount(), 3);
            QCOMPARE(sketchOfScene(board, 1)->getLayerCount(), 1);
            QCOMPARE(canvasPixels(sketchOfScene(board, 1)->getLayer(0), m_canvas), firstOnWhite);
            QCOMPARE(canvasPixels(sketchOfScene(board, 2)->getLayer(0), m_canvas),
                     onCanvas(second, m_canvas, m_centre, Qt::white));
            break;
          }
        });
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
  }

  void psdLayersScaledDownAndCentred()
  {
    if (!ImageMagick::haveConvert())
      QSKIP("ImageMagick's convert is not installed (scripts/setup.sh installs it)");
    // Twice as wide as high and larger than the board, so the layers must be scaled by 0.64 as in
    // the fitting test.
    QVERIFY(ImageMagick::convert(m_dir.path(), {"-size", "1000x500", "xc:red", "wide_red.png"}));
    QVERIFY(ImageMagick::convert(m_dir.path(), {"-size", "1000x500", "xc:blue", "wide_blue.png"}));
    // Layers as large as the document, kept whole: trimming would shrink a plain colour to one pixel.
    QVERIFY(ImageMagick::makeLayeredPsd(m_dir.path(), "wide.psd", "wide_blue.png", {"wide_red.png", "wide_blue.png"},
                                        {"Red", "Blue"}, "TrueColorAlpha", "RLE", false));
    CommandFixture fixture;
    StoryBoard &board = fixture.install({{5}}, QSize(640, 480));
    PsdLevelList levels;
    levels.setDocumentPath(TFilePath(path("wide.psd")));
    levels.setMode(PsdLevelList::Layers);
    QVERIFY2(levels.build(), qPrintable(levels.getError()));
    // importPsdFile is called directly here, without importImagesAsPanels around it, so the test
    // opens the macro for its commands itself. Being declared after the fixture, the macro is
    // destroyed before it.
    UndoMacro macro(QStringLiteral("Import"));
    PictureImport::importPsdFile(levels, nullptr);
    // Without a current panel the scene goes first.
    const QImage blue = canvasPixels(sketchOfScene(board, 0)->getLayer(1), QSize(640, 480));
    // Blue is the upper of the two layers. Scaled to 640 x 320 it fills rows 80 to 399 and must
    // leave the rows beyond them transparent.
    for (int x : {0, 320, 639}) {
      QCOMPARE(qAlpha(blue.pixel(x, 79)), 0);
      QCOMPARE(blue.pixel(x, 80), qRgb(0, 0, 255));
      QCOMPARE(blue.pixel(x, 399), qRgb(0, 0, 255));
      QCOMPARE(qAlpha(blue.pixel(x, 400)), 0);
    }
  }

  void damagedPsdWarnsAndImportsNothing_data()
  {
    QTest::addColumn<int>("mode");
    QTest::newRow("Single Image") << 0;
    QTest::newRow("Layers") << 1;
    QTest::newRow("Scenes with groups") << 3;
  }

  void damagedPsdWarnsAndImportsNothing()
  {
    QFETCH(int, mode);
    QFile fixtureFile(QStringLiteral(TAVORIN_TEST_DATA "/psd/rgb_rle.psd"));
    QVERIFY(fixtureFile.open(QIODevice::ReadOnly));
    QByteArray bytes = fixtureFile.readAll();
    // The header claims a canvas that the file cannot hold.
    bytes.replace(14, 8, QByteArray::fromHex("0000117900007530"));
    QVERIFY(PsdCraft::writeFile(path("claims.psd"), bytes));

    CommandFixture fixture;
    StoryBoard &board = fixture.install({{5}}, m_canvas);
    PsdLevelList levels;
    QStringList problems;
    PictureImport::importImagesAsPanels({path("claims.psd")}, answerWith(levels, mode), {}, &problems);
    // Only the fixture's own scene is left, and the single problem must name the file so that a
    // user importing many can tell which one failed.
    QCOMPARE(board.getSceneCount(), 1);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains(path("claims.psd")), qPrintable(problems.first()));
  }

  // Layers saved with ZIP: one message for the document and no scene, in every mode that imports layers; the
  // Single Image mode imports its merged picture.
  void zipCompressedPsd_data()
  {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("allZipped");
    for (int mode : {1, 2, 3}) {
      QTest::addRow("mode %d, every layer", mode) << mode << true;
      QTest::addRow("mode %d, one layer of three", mode) << mode << false;
    }
    QTest::newRow("Single Image") << 0 << true;
  }

  void zipCompressedPsd()
  {
    QFETCH(int, mode);
    QFETCH(bool, allZipped);
    QVector<PsdCraft::CraftedLayer> layers;
    for (int i = 0; i < 3; ++i) {
      layers.append(PsdCraft::CraftedLayer{QStringLiteral("Layer %1").arg(i), QRect(i, 0, 2, 2)});
      // In the rows with one zipped layer it is the middle one, so readable layers lie below and
      // above it. They must not be imported either: the document counts as a whole.
      if (allZipped || i == 1)
        layers.last().zipCompression = 2;
    }
    QVERIFY(PsdCraft::writeFile(path("zipped.psd"), PsdCraft::craftDocument(QSize(6, 4), layers, true)));

    CommandFixture fixture;
    StoryBoard &board = fixture.install({{5}}, m_canvas);
    PsdLevelList levels;
    QStringList problems;
    PictureImport::importImagesAsPanels({path("zipped.psd")}, answerWith(levels, mode), {}, &problems);
    if (mode == PsdLevelList::SingleImage) {
      QCOMPARE(board.getSceneCount(), 2);
      QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
      return;
    }
    // One message is expected even when all three layers are zipped, not one for each layer.
    QCOMPARE(board.getSceneCount(), 1);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains(path("zipped.psd")) && problems.first().contains("(ZIP)"),
             qPrintable(problems.first()));
  }

  // A document whose own name ends in "#<digits>" is imported itself, not the document of the shorter name beside
  // it; and a document is imported itself with such a document beside it.
  void psdWithHashInItsName_data()
  {
    // Level paths put "#<id>" before the suffix, as levelPathsOfTheModes shows, so a file really
    // called shot#2.psd looks just like a level of shot.psd. Both names are imported in all four
    // modes.
    QTest::addColumn<QString>("imported");
    QTest::addColumn<int>("mode");
    for (const char *name : {"shot#2.psd", "shot.psd"})
      for (int mode : {0, 1, 2, 3})
        QTest::addRow("%s, mode %d", name, mode) << QString::fromLatin1(name) << mode;
  }

  void psdWithHashInItsName()
  {
    QFETCH(QString, imported);
    QFETCH(int, mode);
    // Three documents side by side, told apart by their widths and numbers of layers (2, 3 and 4).
    QTemporaryDir folder;
    // A folder of its own is used because another test writes a different shot.psd into the shared
    // one.
    const QStringList names{"shot.psd", "shot#1.psd", "shot#2.psd"};
    // The index gives each document its mark: shot.psd is 4 wide with 2 layers, shot#1.psd 5 with
    // 3 and shot#2.psd 6 with 4.
    for (int n = 0; n < names.size(); ++n) {
      QVector<PsdCraft::CraftedLayer> layers;
      for (int i = 0; i < n + 2; ++i)
        layers.append(PsdCraft::CraftedLayer{QStringLiteral("Layer %1").arg(i), QRect(0, 0, 2, 2)});
      // The merged picture, raw planes at the end, made red instead of white.
      QByteArray document = PsdCraft::craftDocument(QSize(4 + n, 4), layers, true);
      // One plane takes a byte per pixel, 24 bytes for the document 6 wide. Clearing the last two
      // planes removes green and blue and leaves the red plane before them at full value.
      const int plane = (4 + n) * 4;
      document.replace(document.size() - 2 * plane, 2 * plane, QByteArray(2 * plane, '\0'));
      QVERIFY(PsdCraft::writeFile(folder.filePath(names.at(n)), document));
    }
    const int n = names.indexOf(imported);

    CommandFixture fixture;
    // Larger than each of the documents, so none is scaled and the number of red pixels equals the
    // document's area.
    StoryBoard &board = fixture.install({{5}}, QSize(8, 8));
    TApp::instance()->getPanelHandle()->setPanel(fixture.panel(0));
    PsdLevelList levels;
    QStringList problems;
    PictureImport::importImagesAsPanels({folder.filePath(imported)}, answerWith(levels, mode), {}, &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    if (mode == PsdLevelList::SingleImage) {
      QCOMPARE(board.getSceneCount(), 2);
      const QImage merged = canvasPixels(sketchOfScene(board, 1)->getLayer(0), QSize(8, 8));
      int red = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          red += merged.pixel(x, y) == qRgb(255, 0, 0);
      // 16 red pixels mean shot.psd and 24 mean shot#2.psd; a mix-up of the files would give the
      // wrong area.
      QCOMPARE(red, (4 + n) * 4);
      return;
    }
    // Adds up the layers over all new scenes, starting after the fixture's scene 0, so the same
    // check holds however a mode spreads them.
    int layerCount = 0;
    for (int scene = 1; scene < board.getSceneCount(); ++scene)
      layerCount += sketchOfScene(board, scene)->getLayerCount();
    QCOMPARE(layerCount, n + 2);
    // Scenes mode adds one scene per layer to the existing one: shot#2.psd with 4 layers gives 5.
    // The other two modes add a single scene, as without groups the plain layers stay together.
    QCOMPARE(board.getSceneCount(), mode == PsdLevelList::Scenes ? n + 3 : 2);
  }

  // A document that cannot be read leaves no level of the document read before it.
  void unreadablePsdNeverImportsThePreviousDocument()
  {
    CommandFixture fixture;
    StoryBoard &board = fixture.install({{5}}, m_canvas);
    QVERIFY(PsdCraft::writeFile(path("junk.psd"), "8BPS not a document"));
    PsdSettingsPopup popup;
    popup.findChild<QComboBox *>("modeCombo")->setCurrentText("Layers");
    popup.setPath(TFilePath(QStringLiteral(TAVORIN_TEST_DATA "/psd/rgb_rle.psd")));
    // Makes sure that the popup holds levels of a good document first; otherwise an empty list at
    // the end would prove nothing.
    QCOMPARE(popup.getLevels().getLevelCount(), 2);
    // Apply To All is set before the import so that askFor answers for the next file with the
    // settings already chosen.
    popup.findChild<QPushButton *>("applyToAllButton")->click();
    QVERIFY(popup.isApplyToAll());

    QStringList problems;
    PictureImport::importImagesAsPanels(
        {path("junk.psd")}, [&](const QString &p) { return popup.askFor(p); }, {}, &problems);
    // The two levels of the earlier document must be gone, or they would be imported under the
    // name of the unreadable one.
    QCOMPARE(popup.getLevels().getLevelCount(), 0);
    QCOMPARE(board.getSceneCount(), 1);
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems.first().contains(path("junk.psd")));
  }

  // Groups as scenes: a plain layer after a group is a layer of its own on the group's panel.
  void groupsBecomeScenes()
  {
    const QVector<PsdCraft::CraftedLayer> layers = faceLayers();
    QVERIFY(PsdCraft::writeFile(path("face.psd"), PsdCraft::craftDocument(QSize(6, 4), layers, true)));

    CommandFixture fixture;
    // The board is as large as the document, so the rectangles of the records are also places on
    // the canvas.
    StoryBoard &board = fixture.install({{5}}, QSize(6, 4));
    TApp::instance()->getPanelHandle()->setPanel(fixture.panel(0));
    PsdLevelList levels;
    QStringList problems;
    // The pixels of a record of the document, which is as large as the canvas.
    const auto pattern = [&](int record) {
      return PsdCraft::expectedPattern(QSize(6, 4), layers.at(record).rect, record, layers.at(record).alpha);
    };
    VERIFY_ROUND_TRIP(
        fixture.stack, board, "Import Image As Sketch",
        [&] {
          PictureImport::importImagesAsPanels({path("face.psd")}, answerWith(levels, PsdLevelList::ScenesWithGroups),
                                              {}, &problems);
        },
        [&] {
          // Back lies below the group and gets a scene of its own; the group makes the second new
          // scene.
          QCOMPARE(board.getSceneCount(), 3);
          Sketch *plain = sketchOfScene(board, 1);
          QCOMPARE(plain->getLayerCount(), 1);
          QCOMPARE(canvasPixels(plain->getLayer(0), QSize(6, 4)), onCanvas(pattern(0), QSize(6, 4), {}, Qt::white));
          Sketch *group = sketchOfScene(board, 2);
          // Eye and Mouth come from the group, and Top joins them because it follows the group in
          // the document. Only Eye, the lowest, is expected on white.
          QCOMPARE(group->getLayerCount(), 3);
          QCOMPARE(canvasPixels(group->getLayer(0), QSize(6, 4)), onCanvas(pattern(2), QSize(6, 4), {}, Qt::white));
          QCOMPARE(canvasPixels(group->getLayer(1), QSize(6, 4)), pattern(3));
          QCOMPARE(canvasPixels(group->getLayer(2), QSize(6, 4)), pattern(5));
        });
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
  }

  void psdChangedAfterListing_data()
  {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("scenes"); // that the intact document gives
    // For the document of faceLayers: one scene with all layers, or one for each of Back, Eye,
    // Mouth and Top, or Back and the group.
    const QList<QPair<int, int>> modes{
        {PsdLevelList::Layers, 1}, {PsdLevelList::Scenes, 4}, {PsdLevelList::ScenesWithGroups, 2}};
    for (const auto &mode : modes)
      for (const char *change : {"header spoilt", "cut short", "scrambled"})
        QTest::addRow("mode %d, %s", mode.first, change) << mode.first << QString::fromLatin1(change) << mode.second;
  }

  // The import loads every level through the parser that built the level list, so the document is parsed once:
  // a header spoilt on disk after the list was built is not read again and every level imports as from the
  // intact file. Pixel data that is cut short or scrambled on disk meanwhile gives warnings naming the file.
  void psdChangedAfterListing()
  {
    QFETCH(int, mode);
    QFETCH(QString, change);
    QFETCH(int, scenes);
    const QByteArray intact = PsdCraft::craftDocument(QSize(6, 4), faceLayers(), true);
    // Mode and change are both part of the name, with spaces turned into underscores, so no row
    // finds the file of another.
    const QString file = path(QStringLiteral("listed_%1_%2.psd").arg(mode).arg(QString(change).replace(' ', '_')));
    // The pictures of every layer of the scenes an import adds, scene by scene.
    const auto importWith = [&](const std::function<void(QByteArray &)> &spoil, QStringList *problems) {
      CommandFixture fixture;
      StoryBoard &board = fixture.install({{5}}, QSize(6, 4));
      TApp::instance()->getPanelHandle()->setPanel(fixture.panel(0));
      PsdLevelList levels;
      const bool written = PsdCraft::writeFile(file, intact);
      PictureImport::importImagesAsPanels(
          {file},
          [&](const QString &psd) {
            // The list must be built before the file is overwritten below. The other way round the
            // parser would meet the spoilt document at once, and the test would be about a
            // different case.
            levels.setDocumentPath(TFilePath(psd));
            levels.setMode(mode);
            levels.build();
            // Spoils a copy, so that the next call can start from the intact bytes again.
            QByteArray bytes = intact;
            spoil(bytes);
            PsdCraft::writeFile(psd, bytes);
            return &levels;
          },
          {}, problems);
      QList<QList<QImage>> added;
      // A failed write gives an empty result, which the comparison with the expected number of
      // scenes then catches.
      for (int s = 1; written && s < board.getSceneCount(); ++s) {
        QList<QImage> pictures;
        Sketch *sketch = sketchOfScene(board, s);
        for (int l = 0; l < sketch->getLayerCount(); ++l)
          pictures << canvasPixels(sketch->getLayer(l), QSize(6, 4));
        added << pictures;
      }
      return added;
    };

    QStringList problems;
    const QList<QList<QImage>> reference = importWith([](QByteArray &) {}, &problems);
    // The same list goes to the second import, so it has to be empty here for later messages to
    // belong to the changed file.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QCOMPARE(reference.size(), scenes);

    const QList<QList<QImage>> imported = importWith(
        [&](QByteArray &bytes) {
          if (change == QLatin1String("header spoilt"))
            bytes.replace(0, 4, "JUNK");
          else if (change == QLatin1String("cut short"))
            bytes.truncate(bytes.size() / 2);
          else
            for (int i = 26; i < bytes.size(); ++i)
              bytes[i] = char((i * 37 + 11) & 0xff);
        },
        &problems);
    if (change == QLatin1String("header spoilt")) {
      QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
      // Equal pictures show that the levels came through the parser that had already read the
      // header.
      QCOMPARE(imported, reference);
    } else {
      // How many warnings there are depends on the mode and the damage, so only their presence and
      // the file name in each are checked.
      QVERIFY(!problems.isEmpty());
      for (const QString &problem : problems)
        QVERIFY2(problem.contains(file), qPrintable(problem));
    }
  }

  void levelPathsOfTheModes()
  {
    using PsdCraft::CraftedLayer;
    CraftedLayer first{"First", QRect(0, 0, 2, 2)};
    // The ids differ from the positions of the layers, so the names expected below show that a
    // level path carries the id and not the index.
    first.id = 3;
    CraftedLayer second{"Second", QRect(1, 1, 2, 2)};
    second.id = 7;
    QVERIFY(PsdCraft::writeFile(path("shot.psd"), PsdCraft::craftDocument(QSize(4, 4), {first, second}, false)));
    PsdSettingsPopup popup;
    auto *combo = popup.findChild<QComboBox *>("modeCombo");
    const QList<QRadioButton *> radios = popup.findChildren<QRadioButton *>();
    QCOMPARE(radios.size(), 2);
    // Joins the file names of the parser path and then of each level path, so one comparison
    // covers their number, order and form.
    const auto names = [&] {
      QStringList list{QFileInfo(popup.getLevels().getParserPath().getQString()).fileName()};
      for (int i = 0; i < popup.getLevels().getLevelCount(); ++i)
        list << QFileInfo(popup.getLevels().getPath(i).getQString()).fileName();
      return list.join(' ');
    };

    popup.setPath(TFilePath(path("shot.psd")));
    QCOMPARE(popup.getMode(), 0);
    // Single Image has one level, whose path is the document's own.
    QCOMPARE(names(), QStringLiteral("shot.psd shot.psd"));
    QVERIFY(!radios.at(0)->isEnabled());

    combo->setCurrentText("Scenes");
    QCOMPARE(popup.getMode(), 2);
    QVERIFY(radios.at(1)->isEnabled());
    // The path is set again after each change of mode so that the names come from a list built for
    // that mode.
    popup.setPath(TFilePath(path("shot.psd")));
    QCOMPARE(names(), QStringLiteral("shot#1.psd shot#3.psd shot#7.psd"));

    radios.at(1)->click();
    QCOMPARE(popup.getMode(), 3);
    popup.setPath(TFilePath(path("shot.psd")));
    // Choosing the second radio button turns mode 2 into 3, which adds "#group" to the parser path
    // and to both level paths.
    QCOMPARE(names(), QStringLiteral("shot#1#group.psd shot#3#group.psd shot#7#group.psd"));

    combo->setCurrentText("Layers");
    QCOMPARE(popup.getMode(), 1);
    // Leaving Scenes disables the button but keeps its choice, so going back to Scenes gives mode
    // 3 and not 2.
    QVERIFY(!radios.at(1)->isEnabled());
    QVERIFY(radios.at(1)->isChecked());
    combo->setCurrentText("Scenes");
    QCOMPARE(popup.getMode(), 3);

    // Ok builds the list again and accepts without setting Apply To All.
    popup.findChild<QPushButton *>("okButton")->click();
    QCOMPARE(popup.result(), int(QDialog::Accepted));
    QVERIFY(!popup.isApplyToAll());
  }
};

// Supplies main() with an application object, which the popup's widgets need. The .moc file is
// included after the class because Q_OBJECT is used in a source file rather than a header.
QTEST_MAIN(TestPictureImport)
#include "tst_pictureimport.moc"
