#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "storyboardfixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

// The window goes on painting while a save's final step moves the pictures, and what it paints reads pictures by
// the names their layers had before the save. Such a read, at any step of the moves, gets the picture that stood at
// that name when the moves began, and notes no picture unreadable.
class TestReadsWhileSaving : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

private slots:
  void initTestCase();
  void cleanup();
  void picturesReadByTheirEarlierNamesWhileTheyMove_data();
  void picturesReadByTheirEarlierNamesWhileTheyMove();
  void saveFailedBeforeItsFinalStepLeavesTheFilesReadAlone();
};

namespace
{
// A layer's picture as it stood in the side folder before a save, and how its layer reads it.
struct EarlierPicture
{
  Layer *layer = nullptr;
  QString path;
  QImage pixels;
  // Written anew by the save: its file goes once the new document stands.
  bool replaced = false;
};

// Reads every picture by its earlier name, on a thread of its own as the window's loading threads do, through
// Layer::readPicture and the layer's own getImageSize; what was wrong, each as a line. From the document's
// replacement on, the pictures written anew are gone and not asked for.
QStringList readWrongly(const QList<EarlierPicture> &pictures, bool documentReplaced)
{
  QStringList wrong;
  std::thread reader([&] {
    for (const EarlierPicture &picture : pictures) {
      if (picture.replaced && documentReplaced)
        continue;
      const QString name = QFileInfo(picture.path).fileName();
      const QImage read = Layer::readPicture(TFilePath(picture.path), picture.layer->isBackground,
                                             picture.layer->canvasSize);
      if (read.convertToFormat(QImage::Format_ARGB32) != picture.pixels.convertToFormat(QImage::Format_ARGB32))
        wrong << name + QStringLiteral(": other pixels");
      if (!picture.layer->isBackground && picture.layer->getImageSize() != picture.pixels.size())
        wrong << name + QStringLiteral(": another size");
      if (Layer::isUnreadablePicture(picture.path))
        wrong << name + QStringLiteral(": noted unreadable");
      if (Layer::isMissingPicture(picture.path))
        wrong << name + QStringLiteral(": noted missing");
    }
  });
  reader.join();
  return wrong;
}
}

void TestReadsWhileSaving::initTestCase()
{
  QVERIFY(m_dir.isValid());
  testContext();
}

void TestReadsWhileSaving::cleanup()
{
  SideFolderJournal::setStepHook(nullptr);
}

void TestReadsWhileSaving::picturesReadByTheirEarlierNamesWhileTheyMove_data()
{
  QTest::addColumn<bool>("drawOn");
  // A new first panel renames every picture: each is moved aside, then to its new name.
  QTest::newRow("renamed") << false;
  // Some layers are drawn on as well: their pictures are written anew, and the files at their earlier names are
  // moved aside and removed once the new document stands.
  QTest::newRow("renamed and written anew") << true;
}

void TestReadsWhileSaving::picturesReadByTheirEarlierNamesWhileTheyMove()
{
  QFETCH(bool, drawOn);
  const QString document = m_dir.filePath(drawOn ? QStringLiteral("drawn.qsb") : QStringLiteral("renamed.qsb"));
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryBoardBuilder builder(*sb);
    builder.canvas(QSize(96, 64));
    Halvern::Scene *scene = builder.addSceneOfPanels(3);
    for (int p = 0; p < 3; ++p) {
      Sketch *sketch = scene->getPanel(p)->getSketch();
      drawOnLayer(sketch->getLayer(0), 10 + p);
      addDrawnLayer(sketch, 20 + p);
    }
    builder.finish();
    QVERIFY(saveStoryBoard(sb.get(), document, true));
  }
  std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
  QVERIFY(sb);
  QList<EarlierPicture> pictures;
  for (int p = 0; p < sb->getPanelCount(); ++p) {
    Sketch *sketch = sb->getPanel(p)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l) {
      Layer *layer = sketch->getLayer(l);
      const QString path = layer->imageFile.getQString();
      QVERIFY(QFileInfo(path).isFile());
      const QImage pixels = Layer::readPicture(layer->imageFile, layer->isBackground, layer->canvasSize);
      QVERIFY(!pixels.isNull());
      pictures.append({layer, path, pixels, false});
    }
  }
  Halvern::Scene *scene = sb->getScene(0);
  auto *inserted = new Halvern::Panel(nullptr, true);
  scene->insertPanel(inserted, 0);
  drawOnLayer(inserted->getSketch()->getLayer(0), 99);
  // The second panel's background.
  if (drawOn) {
    drawOnLayer(pictures[2].layer, 77);
    pictures[2].replaced = true;
  }
  sb->renumberScenes();
  sb->rebuildPanelIndex();

  // At every step of the final step (the journal stands from its second step on), the pictures are read by their
  // earlier names.
  const QString side = SideFolder(QFileInfo(document)).path();
  const QString journal = SideFolderJournal::journalPathFor(side);
  const QString documentTemp = SideFolderJournal::documentTempPath(document);
  int stepsRead = 0;
  QStringList wrong;
  SideFolderJournal::setStepHook([&](int step) {
    if (!QFileInfo::exists(journal))
      return true;
    ++stepsRead;
    const bool documentReplaced = !QFileInfo::exists(documentTemp);
    for (const QString &line : readWrongly(pictures, documentReplaced))
      wrong << QStringLiteral("step %1, %2").arg(step).arg(line);
    return true;
  });
  QVERIFY(saveStoryBoard(sb.get(), document, true));
  SideFolderJournal::setStepHook(nullptr);
  // Every picture but the new panel's was moved aside and to a name of its own: a step each, and more.
  QVERIFY2(stepsRead >= 2 * pictures.size(), qPrintable(QString::number(stepsRead)));
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
  // The saved document has the pictures at their new names.
  std::unique_ptr<StoryBoard> reopened = openStoryBoard(document);
  QVERIFY(reopened);
  QCOMPARE(reopened->getPanelCount(), 4);
  for (int p = 1; p < 4; ++p) {
    for (int l = 0; l < 2; ++l) {
      const EarlierPicture &picture = pictures[(p - 1) * 2 + l];
      const QImage now = reopened->getPanel(p)->getSketch()->getLayer(l)->getImage();
      const QImage kept = picture.replaced ? picture.layer->getImage() : picture.pixels;
      QVERIFY2(now.convertToFormat(QImage::Format_ARGB32) == kept.convertToFormat(QImage::Format_ARGB32),
               qPrintable(QStringLiteral("panel %1 layer %2").arg(p + 1).arg(l + 1)));
    }
  }
}

// A save that fails before its final step (something in the way of the document's new version), and a loading
// thread of the window that reads the layers' files as the save ends: the layers name their files as before, and the
// read gets each layer's own picture. The save writes no layer's file name meanwhile: a race checker, which sees
// nothing ordering the read after the save, reports any such write.
void TestReadsWhileSaving::saveFailedBeforeItsFinalStepLeavesTheFilesReadAlone()
{
  const QString document = m_dir.filePath(QStringLiteral("failing.qsb"));
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryBoardBuilder builder(*sb);
    builder.canvas(QSize(96, 64));
    Halvern::Scene *scene = builder.addSceneOfPanels(2);
    for (int p = 0; p < 2; ++p) {
      drawOnLayer(scene->getPanel(p)->getSketch()->getLayer(0), 10 + p);
      addDrawnLayer(scene->getPanel(p)->getSketch(), 20 + p);
    }
    builder.finish();
    QVERIFY(saveStoryBoard(sb.get(), document, true));
  }
  std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
  QVERIFY(sb);
  QList<Layer *> layers;
  QStringList files;
  QList<QImage> pixels;
  for (int p = 0; p < sb->getPanelCount(); ++p) {
    Sketch *sketch = sb->getPanel(p)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l) {
      Layer *layer = sketch->getLayer(l);
      layers << layer;
      files << layer->imageFile.getQString();
      pixels << Layer::readPicture(layer->imageFile, layer->isBackground, layer->canvasSize);
    }
  }
  drawOnLayer(layers.last(), 77);
  QVERIFY(QDir().mkpath(SideFolderJournal::documentTempPath(document)));

  // Told of the save's end by a flag that orders nothing between the threads, as a read that a loading thread made
  // at that moment would be.
  std::atomic<bool> saveEnded{false};
  QList<QImage> read;
  std::thread reader([&] {
    while (!saveEnded.load(std::memory_order_relaxed))
      std::this_thread::yield();
    for (Layer *layer : std::as_const(layers)) {
      const TFilePath named = layer->imageFile;
      read << Layer::readPicture(named, layer->isBackground, layer->canvasSize);
    }
  });
  QString error;
  const bool saved = saveStoryBoard(sb.get(), document, true, nullptr, &error);
  saveEnded.store(true, std::memory_order_relaxed);
  reader.join();
  QVERIFY(!saved);
  QVERIFY2(error.contains(SideFolderJournal::documentTempPath(document)), qPrintable(error));
  QCOMPARE(read.size(), layers.size());
  for (int i = 0; i < layers.size(); ++i) {
    QCOMPARE(layers[i]->imageFile.getQString(), files[i]);
    QVERIFY2(read[i].convertToFormat(QImage::Format_ARGB32) == pixels[i].convertToFormat(QImage::Format_ARGB32),
             qPrintable(files[i]));
  }
}

QTEST_MAIN(TestReadsWhileSaving)
#include "tst_readswhilesaving.moc"
