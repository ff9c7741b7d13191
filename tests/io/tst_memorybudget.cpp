#include "storyboardfixture.h"

#include "panelhandle.h"
#include "pictureprefetch.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timagecache.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

// Pictures under the image cache's budget: what the cache drops is read again from the side folder with the
// same pixels, and what was drawn and not saved yet is never dropped.
class TestMemoryBudget : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  QString file() const { return m_dir.path() + QStringLiteral("/film.qsb"); }

  static std::unique_ptr<StoryBoard> build(int panels)
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    sb->setCanvasSize(QSize(320, 240));
    auto *scene = new Halvern::Scene(true);
    sb->addScene(scene);
    sb->renumberScenes();
    for (int p = 0; p < panels; ++p) {
      Sketch *sketch = (new Halvern::Panel(scene, true))->getSketch();
      addDrawnLayer(sketch, 3 * p, Placement(), Placement());
      addDrawnLayer(sketch, 3 * p + 1, Placement(), Placement());
    }
    sb->rebuildPanelIndex();
    return sb;
  }

  static Sketch *sketchOf(StoryBoard *sb, int panel) { return sb->getScene(0)->getPanel(panel)->getSketch(); }

  // The image cache lets go of every picture it can read again, compressed copies too: what is cached after that
  // was read again.
  static void dropEveryPictureThatCanBeReadAgain()
  {
    TImageCache::instance()->setCompressedBudget(0);
    TImageCache::instance()->setBudget(1);
    TImageCache::instance()->setBudget(TImageCache::defaultBudget());
  }

private slots:
  void cleanup()
  {
    TImageCache::instance()->setBudget(TImageCache::defaultBudget());
    TImageCache::instance()->setCompressedBudget(TImageCache::defaultCompressedBudget());
  }

  // A budget far too small for one picture: every picture that can be read again goes as soon as it is put
  // down, the drawn ones stay until the save has written them.
  void drawnPicturesSurviveATinyBudget()
  {
    QVERIFY(saveStoryBoard(build(50).get(), file(), true));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file());
    QVERIFY(sb);
    TImageCache::instance()->setBudget(1);

    // Viewing every panel reads its pictures and lets them go again.
    std::vector<QImage> viewed;
    for (int p = 0; p < 50; ++p)
      viewed.push_back(sketchOf(sb.get(), p)->flatten());
    QVERIFY(TImageCache::instance()->getUsedBytes() < 320 * 240 * 4);

    // Drawing on every panel: the upper layer gets new pixels, the lower one only a new place in the sketch (a
    // change that marks its picture modified without touching it, after the cache had dropped it).
    std::vector<QImage> expected;
    for (int p = 0; p < 50; ++p) {
      Sketch *sketch = sketchOf(sb.get(), p);
      drawOnLayer(sketch->getLayer(2), 1000 + p);
      sketch->getLayer(1)->imageState = ImageModified;
      expected.push_back(sketch->flatten());
      // Viewing again after the cache let the lower layer go gives the same pixels.
      TImageCache::instance()->setBudget(1);
    }
    for (int p = 0; p < 50; ++p)
      comparePictures(sketchOf(sb.get(), p)->flatten(), expected[p]);

    int written = 0;
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), file(), true, &written, &error), qPrintable(error));
    QCOMPARE(written, 100);
    sb.reset();
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file());
    QVERIFY(reopened);
    for (int p = 0; p < 50; ++p)
      comparePictures(sketchOf(reopened.get(), p)->flatten(), expected[p]);
    // And viewing the panels before the drawing gave what the first file holds.
    std::unique_ptr<StoryBoard> first = build(50);
    for (int p = 0; p < 50; ++p)
      comparePictures(viewed[p], sketchOf(first.get(), p)->flatten());
  }

  // Layers drawn from edge to edge are written once: a save with nothing changed since writes no picture and
  // reads none back, after the image cache let the pictures go.
  void unchangedEdgeToEdgeLayersAreNeitherWrittenNorRead()
  {
    std::unique_ptr<StoryBoard> sb = build(0);
    auto *scene = sb->getScene(0);
    QList<Layer *> layers;
    std::vector<QImage> drawn;
    for (int p = 0; p < 3; ++p) {
      auto *layer = new Layer(false);
      (new Halvern::Panel(scene, true))->getSketch()->addLayer(layer);
      layer->expandToCanvas();
      QImage image = layer->getImageCopy();
      QPainter painter(&image);
      painter.setPen(QPen(QColor::fromHsv(p * 90, 200, 200), 3));
      painter.drawLine(0, 0, 319, 239);
      painter.drawLine(0, 239, 319, 0);
      painter.end();
      layer->setRaster(image);
      layer->imageState = ImageModified;
      layers.append(layer);
      drawn.push_back(image);
    }
    sb->rebuildPanelIndex();
    int written = 0;
    QVERIFY(saveStoryBoard(sb.get(), file(), true, &written));
    QCOMPARE(written, 6); // the layers and their blank backgrounds
    dropEveryPictureThatCanBeReadAgain();
    for (Layer *layer : layers)
      QVERIFY(!TImageCache::instance()->isCached(layer->cacheId));

    QVERIFY(saveStoryBoard(sb.get(), file(), true, &written));
    QCOMPARE(written, 0);
    for (Layer *layer : layers)
      QVERIFY(!TImageCache::instance()->isCached(layer->cacheId));
    QVERIFY(saveStoryBoard(sb.get(), file(), true, &written));
    QCOMPARE(written, 0);

    // The pictures are still the drawings, where they were drawn.
    for (int p = 0; p < 3; ++p) {
      QCOMPARE(layers[p]->getBBoxTopLeft(), QPoint(0, 0));
      comparePictures(layers[p]->getImage(), drawn[p]);
    }
    sb.reset();
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file());
    QVERIFY(reopened);
    for (int p = 0; p < 3; ++p)
      comparePictures(sketchOf(reopened.get(), p)->getLayer(1)->getImage(), drawn[p]);
  }

  // Saved under another name, an opened board's unchanged pictures are copied as their files are, without being
  // read; the changed one is encoded; every picture reads back as it was.
  void saveAsCopiesUnchangedPictures()
  {
    QVERIFY(saveStoryBoard(build(3).get(), file(), true));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file());
    QVERIFY(sb);
    Layer *changed = sketchOf(sb.get(), 1)->getLayer(2);
    drawOnLayer(changed, 77);
    std::vector<QImage> expected;
    for (int p = 0; p < 3; ++p)
      expected.push_back(sketchOf(sb.get(), p)->flatten());
    dropEveryPictureThatCanBeReadAgain();

    const QString other = m_dir.path() + QStringLiteral("/other.qsb");
    QStringList before;
    for (int p = 0; p < 3; ++p)
      for (int j = 1; j < 3; ++j)
        before << sketchOf(sb.get(), p)->getLayer(j)->imageFile.getQString();
    int written = 0;
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), other, false, &written, &error), qPrintable(error));
    QCOMPARE(written, 9);
    for (int p = 0; p < 3; ++p)
      for (int j = 1; j < 3; ++j) {
        Layer *layer = sketchOf(sb.get(), p)->getLayer(j);
        QVERIFY(QFileInfo(layer->savedImageFile).absolutePath() != QFileInfo(before[p * 2 + j - 1]).absolutePath());
        if (layer == changed)
          continue;
        QVERIFY2(!TImageCache::instance()->isCached(layer->cacheId), qPrintable(layer->savedImageFile));
        QCOMPARE(fileContent(layer->savedImageFile), fileContent(before[p * 2 + j - 1]));
      }
    sb.reset();
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(other);
    QVERIFY(reopened);
    for (int p = 0; p < 3; ++p)
      comparePictures(sketchOf(reopened.get(), p)->flatten(), expected[p]);
  }

  // Fetching ahead of a view reads the pictures of the next panels and the one before, and of no other panel,
  // also after the cache dropped them; what it read is what the files hold.
  void fetchingAheadReadsTheNeighbouringPanels()
  {
    QVERIFY(saveStoryBoard(build(8).get(), file(), true));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file());
    QVERIFY(sb);
    const QList<Halvern::Panel *> panels = sb->getScene(0)->getPanels();
    PicturePrefetch::instance()->fetchAhead(panels, 2, 3);
    PicturePrefetch::instance()->waitForDone();
    for (int p = 0; p < 8; ++p) {
      const bool fetched = p == 1 || (p >= 3 && p <= 5);
      for (int j = 1; j < 3; ++j) {
        Layer *layer = sketchOf(sb.get(), p)->getLayer(j);
        QCOMPARE(TImageCache::instance()->isCached(layer->cacheId), fetched);
        // The fetch leaves the image state to the GUI thread.
        QCOMPARE(layer->imageState.load(), int(ImageInFile));
      }
    }
    // Dropped for room, the pictures are read again when the view comes back.
    dropEveryPictureThatCanBeReadAgain();
    PicturePrefetch::instance()->fetchAhead(panels, 2, 3);
    PicturePrefetch::instance()->waitForDone();
    for (int p : {1, 3, 4, 5})
      QVERIFY(TImageCache::instance()->isCached(sketchOf(sb.get(), p)->getLayer(1)->cacheId));
    std::unique_ptr<StoryBoard> reference = build(8);
    for (int p : {1, 3, 4, 5})
      comparePictures(sketchOf(sb.get(), p)->flatten(), sketchOf(reference.get(), p)->flatten());
  }

  // The program fetches ahead by itself: making a panel current brings the pictures of the panels around it into
  // memory before anything shows them.
  void makingAPanelCurrentFetchesItsNeighbours()
  {
    QVERIFY(saveStoryBoard(build(8).get(), file(), true));
    std::unique_ptr<StoryBoard> opened = openStoryBoard(file());
    QVERIFY(opened);
    StoryBoard *sb = opened.get();
    StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
    handle->setStoryBoard(opened.release());
    TApp::instance()->getPanelHandle()->setPanel(sb->getScene(0)->getPanel(5));
    PicturePrefetch::instance()->waitForDone();
    for (int p = 0; p < 8; ++p)
      for (int j = 1; j < 3; ++j)
        QCOMPARE(TImageCache::instance()->isCached(sketchOf(sb, p)->getLayer(j)->cacheId), p >= 4 && p != 5);
    TApp::instance()->getPanelHandle()->setPanel(nullptr);
    handle->setStoryBoard(nullptr);
  }

  // A background nobody drew on costs no picture of its own: it shares one white picture, is written as one
  // small file that is recognised when read, and becomes pixels of its own only when drawn on.
  void untouchedBackgroundIsSharedAndSmall()
  {
    std::unique_ptr<StoryBoard> sb = build(3);
    Layer *a = sketchOf(sb.get(), 0)->getLayer(0);
    Layer *b = sketchOf(sb.get(), 1)->getLayer(0);
    QVERIFY(a->isBlank());
    QCOMPARE(a->getImage().constBits(), b->getImage().constBits());
    QCOMPARE(a->getImage().pixel(5, 5), qRgb(255, 255, 255));
    drawOnLayer(sketchOf(sb.get(), 2)->getLayer(0), 7);
    QVERIFY(!sketchOf(sb.get(), 2)->getLayer(0)->isBlank());
    QVERIFY(a->isBlank());
    const QImage drawn = sketchOf(sb.get(), 2)->getLayer(0)->getImageCopy();

    QVERIFY(saveStoryBoard(sb.get(), file(), true));
    const QByteArray blankFile = Layer::blankBackgroundFile(QSize(320, 240));
    QVERIFY(blankFile.size() < 320 * 240 * 4 / 50);
    QCOMPARE(fileContent(a->savedImageFile), blankFile);
    QCOMPARE(QImage::fromData(blankFile).size(), QSize(320, 240));
    QVERIFY(fileContent(sketchOf(sb.get(), 2)->getLayer(0)->savedImageFile) != blankFile);

    sb.reset();
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file());
    QVERIFY(reopened);
    Layer *reread = sketchOf(reopened.get(), 0)->getLayer(0);
    QCOMPARE(reread->getImage().constBits(), Layer::blankBackground(QSize(320, 240)).constBits());
    QVERIFY(reread->isBlank());
    comparePictures(sketchOf(reopened.get(), 2)->getLayer(0)->getImage(), drawn);
    QVERIFY(!sketchOf(reopened.get(), 2)->getLayer(0)->isBlank());

    // Painting on a shared background gives it its own pixels and leaves the others white.
    drawOnLayer(reread, 9);
    QVERIFY(!reread->isBlank());
    sketchOf(reopened.get(), 1)->getLayer(0)->getImage();
    QVERIFY(sketchOf(reopened.get(), 1)->getLayer(0)->isBlank());
    QCOMPARE(Layer::blankBackground(QSize(320, 240)).pixel(60, 80), qRgb(255, 255, 255));
  }
};

QTEST_MAIN(TestMemoryBudget)
#include "tst_memorybudget.moc"
