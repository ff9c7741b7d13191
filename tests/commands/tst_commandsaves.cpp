#include "commandfixture.h"
#include "layer.h"
#include "layercommands.h"
#include "panelcommands.h"
#include "sketch.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// A canvas-sized picture with a square of its own colour, different for every seed; a background's is opaque.
QImage drawing(int seed, bool opaque = false)
{
  QImage image(QSize(80, 60), QImage::Format_ARGB32_Premultiplied);
  image.fill(opaque ? Qt::white : Qt::transparent);
  QPainter(&image).fillRect(QRect(5 + 3 * seed, 4 + 2 * seed, 20, 15), QColor::fromHsv((seed * 47) % 360, 220, 200));
  return image;
}

void paint(Layer *layer, int seed)
{
  layer->setRaster(drawing(seed, layer->isBackground));
  layer->bbox = QRect(0, 0, 80, 60);
  layer->isFullCanvas = true;
  layer->cropToBBox();
  layer->imageState = ImageModified;
}

// Three upper layers painted with the seeds 1, 2 and 3.
void addPaintedLayers(Sketch *sketch)
{
  for (int seed = 1; seed <= 3; ++seed) {
    auto *layer = new Layer(false);
    sketch->addLayer(layer);
    paint(layer, seed);
  }
}

// A layer's pixels where they stand on the canvas.
QImage onCanvas(Layer *layer)
{
  QImage image(QSize(80, 60), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const QImage picture = layer->getImage();
  QPainter(&image).drawImage(layer->pictureOrigin(picture.size()), picture);
  return image;
}

bool save(const QString &path, bool ownFile)
{
  StoryboardXmlWriter writer(TApp::instance()->getStoryBoardHandle()->getStoryBoard(), QFileInfo(path));
  return writer.saveToFile(ownFile);
}

// Opens a file into a fresh storyboard installed in the application, as the main window does.
bool open(const QString &path)
{
  TApp::instance()->getUndoStack()->clear();
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(new StoryBoard);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  StoryboardXmlReader reader(TApp::instance()->getStoryBoardHandle()->getStoryBoard(), QFileInfo(path));
  return reader.readStoryboard(&file);
}
}

// Edits that take drawings out of the document or change their picture names, followed by saves and a reopen:
// no drawing is lost or exchanged with another.
class TestCommandSaves : public QObject
{
  Q_OBJECT

private slots:
  void hiddenUnloadedLayerSurvives_data();
  void hiddenUnloadedLayerSurvives();
  void deletedPanelComesBackWithItsPictures();
  void deletedLayerComesBackWithItsPictures();
};

void TestCommandSaves::hiddenUnloadedLayerSurvives_data()
{
  QTest::addColumn<int>("edit");
  QTest::newRow("another layer deleted") << 0;
  QTest::newRow("another layer moved") << 1;
  QTest::newRow("other layers merged") << 2;
}

void TestCommandSaves::hiddenUnloadedLayerSurvives()
{
  QFETCH(int, edit);
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("film.qsb"));
  CommandFixture f;
  f.install({{6}});
  Sketch *sketch = f.panel(0)->getSketch();
  // Layers: background, a, b, then the hidden one on top.
  addPaintedLayers(sketch);
  sketch->getLayer(3)->hidden = true;
  const QImage hidden = onCanvas(sketch->getLayer(3));
  QVERIFY(save(path, true));

  QVERIFY(open(path));
  Halvern::Panel *panel = f.panel(0);
  QCOMPARE(panel->getSketch()->getLayerCount(), 4);
  QVERIFY(panel->getSketch()->getLayer(3)->hidden);
  QCOMPARE(int(panel->getSketch()->getLayer(3)->imageState), int(ImageInFile));
  if (edit == 0)
    deleteLayer(panel, 1);
  else if (edit == 1)
    moveLayer(panel, 1, 2);
  else
    mergeLayers(panel, {1, 2}, f.board().getCanvasSize());
  QVERIFY(save(path, true));

  QVERIFY(open(path));
  Sketch *reopened = f.panel(0)->getSketch();
  Layer *kept = reopened->getLayer(reopened->getLayerCount() - 1);
  QVERIFY(kept->hidden);
  QCOMPARE(onCanvas(kept), hidden);
}

void TestCommandSaves::deletedPanelComesBackWithItsPictures()
{
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("film.qsb"));
  CommandFixture f;
  f.install({{4, 4}, {4}});
  for (int i = 0; i < 3; ++i) {
    paint(f.panel(i)->getSketch()->getLayer(0), 10 + i);
    f.panel(i)->setNote1(QString::number(i));
  }
  QVERIFY(save(path, true));

  // Reopened, so that no picture is loaded yet; panel 1 goes, the file is saved, panel 1 comes back.
  QVERIFY(open(path));
  deletePanel(&f.board(), {0, 1});
  QVERIFY(save(path, true));
  f.stack.undo();
  QVERIFY(save(path, true));

  QVERIFY(open(path));
  QCOMPARE(f.board().getPanelCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(f.panel(i)->getNote1(), QString::number(i));
    QCOMPARE(onCanvas(f.panel(i)->getSketch()->getLayer(0)), drawing(10 + i, true));
  }
}

void TestCommandSaves::deletedLayerComesBackWithItsPictures()
{
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("film.qsb"));
  CommandFixture f;
  f.install({{6}});
  addPaintedLayers(f.panel(0)->getSketch());
  QVERIFY(save(path, true));

  QVERIFY(open(path));
  Halvern::Panel *panel = f.panel(0);
  deleteLayer(panel, 1);
  QVERIFY(save(path, true));
  f.stack.undo();
  QVERIFY(save(path, true));

  QVERIFY(open(path));
  Sketch *reopened = f.panel(0)->getSketch();
  QCOMPARE(reopened->getLayerCount(), 4);
  for (int seed = 1; seed <= 3; ++seed)
    QCOMPARE(onCanvas(reopened->getLayer(seed)), drawing(seed));
}

QTEST_MAIN(TestCommandSaves)
#include "tst_commandsaves.moc"
