/*
 * Builds small storyboards in a temporary folder, puts them through a save and a reopen, and
 * compares the pictures their layers show before and after. Several tests follow one path: make
 * and reopen a document so that its pictures start out unloaded, edit it, take the expected
 * pictures, then hand both to a shared step that saves, compares, reopens and compares again.
 * Others stop a save through the journal's step hook, kill a helper process while it saves, or
 * fill up a device, and then look at what is left on disk. The expected pictures have to be taken
 * before the save, because some are read from the very files that the save renames. The tests
 * share the temporary folder, so each test works under file names of its own.
 */
#include "layeroncanvas.h"
#include "storyboardfixture.h"
#include "sidefolderjournal.h"
#include "timagecache.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

// Drawings, camera keys and page objects survive a save and a reopen; a failed read leaves nothing behind.
class TestKeepDrawings : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  // Some callers pass a name with .qsb and some the bare name: savedAndReopened takes the
  // extension, while saveAndCompare, snapshot, restore and unnamedPictures take the bare name,
  // which is also the name of the side folder.
  QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

  // A one-panel storyboard in the form of a version "1.0" file: a background and one layer placed by an old
  // "matrix" and stored without a box, whose picture covers the canvas.
  QString writeOldDocument(const QString &name, const QTransform &matrix, int margin)
  {
    // The side folder has the document's base name, and the pictures in it are called
    // name_scene_panel_layer.png counted from 1, so layer index 1 is the picture ending in _1_1_2.
    const QString folder = path(name);
    QDir().mkpath(folder);
    QImage background(64, 48, QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::white);
    QImage layer(64, 48, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves the pixels of a new picture uninitialised, so without this fill the margin
    // would hold random values.
    layer.fill(Qt::transparent);
    // With margin 4 the pixels x 4 to 59 and y 4 to 43 are drawn. The colour depends on the
    // position, so a layer that comes back shifted or stretched differs in its pixels; 4 * x
    // reaches 252 and 5 * y reaches 235, both within a channel.
    for (int y = margin; y < layer.height() - margin; ++y)
      for (int x = margin; x < layer.width() - margin; ++x)
        layer.setPixel(x, y, qRgb(4 * x, 5 * y, (x * y) % 256));
    background.save(folder + QLatin1Char('/') + name + QStringLiteral("_1_1_1.png"));
    layer.save(folder + QLatin1Char('/') + name + QStringLiteral("_1_1_2.png"));
    // Each arg() fills every place that has the lowest number left, so the name goes into both
    // pixmap elements first and the matrix values must follow in the order of the markers.
    const QByteArray xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<Storyboard version="1.0">
  <Settings><fps>24</fps><canvasSize width="64" height="48"/></Settings>
  <Info><SceneCount>1</SceneCount><AudioStripCount>0</AudioStripCount></Info>
  <Scene number="1"><Panel number="1"><Frames>12</Frames><Sketch>
    <Layer><pixmap>%1_1_1_1.png</pixmap></Layer>
    <Layer>
      <matrix m11="%2" m12="%3" m21="%4" m22="%5" dx="%6" dy="%7"/>
      <pixmap>%1_1_1_2.png</pixmap>
    </Layer>
  </Sketch></Panel></Scene>
</Storyboard>
)")
                               .arg(name)
                               .arg(matrix.m11())
                               .arg(matrix.m12())
                               .arg(matrix.m21())
                               .arg(matrix.m22())
                               .arg(matrix.dx())
                               .arg(matrix.dy())
                               .toUtf8();
    const QString file = path(name + QStringLiteral(".qsb"));
    writeFileContent(file, xml);
    return file;
  }

  // The panel as edited, sampled without smoothing, so that a picture cropped to what is drawn renders
  // exactly as the uncropped one.
  static QImage panelPicture(StoryBoard *sb)
  {
    return sb->getScene(0)->getPanel(0)->getSketch()->render(false, false, Qt::white, 1.0, false);
  }

  // Scenes of panels, each panel with a background and the given number of drawn layers (one of them hidden),
  // saved once and opened again, so that no picture is loaded yet.
  std::unique_ptr<StoryBoard> savedAndReopened(const QString &name, const QList<QList<int>> &scenes)
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryBoardBuilder builder(*sb);
    builder.canvas(QSize(320, 240));
    // Every layer takes the next seed, backgrounds included: for {{2, 1}} the first panel uses 1
    // to 3 and the second 4 and 5. Pictures that trade places can be noticed only because their
    // seeds differ.
    int seed = 0;
    for (const QList<int> &panels : scenes) {
      Halvern::Scene *scene = builder.addSceneOfPanels(int(panels.size()));
      for (int i = 0; i < panels.size(); ++i) {
        Sketch *sketch = scene->getPanel(i)->getSketch();
        drawOnLayer(sketch->getLayer(0), ++seed);
        // The hidden layer is the second drawn one, at index 2 of the sketch because the
        // background is index 0. A panel with fewer than two drawn layers has no hidden layer.
        for (int j = 0; j < panels.at(i); ++j)
          addDrawnLayer(sketch, ++seed)->hidden = j == 1;
      }
    }
    builder.finish();
    // A failed save gives null, which callers must check before they use the result.
    if (!saveStoryBoard(sb.get(), path(name), true))
      return nullptr;
    sb.reset();
    return openStoryBoard(path(name));
  }

  // What every layer shows now, in scene, panel and layer order; pictures not loaded yet are read from their
  // files without loading them into the layers.
  static QList<QImage> shownPictures(StoryBoard *sb, bool load)
  {
    // The list is flat over all panels, backgrounds included. For {{2, 1}} the index 3 is the
    // background of the second panel, which helps to read a "picture 3 differs" message.
    QList<QImage> pictures;
    for (Halvern::Scene *scene : sb->getScenes()) {
      for (Halvern::Panel *panel : scene->getPanels()) {
        Sketch *sketch = panel->getSketch();
        for (int j = 0; j < sketch->getLayerCount(); ++j) {
          Layer *layer = sketch->getLayer(j);
          // A layer that was drawn on has to come from memory, since its file still holds the old
          // pixels. Reading the others straight from their files keeps them out of the cache, so
          // the save that follows still meets layers that were never loaded.
          if (load || TImageCache::instance()->isCached(layer->cacheId))
            pictures << layerOnCanvas(layer, layer->getImage());
          else
            pictures << layerOnCanvas(
                layer, QImage(layer->imageFile.getQString()).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
      }
    }
    return pictures;
  }

  // The checks of Qt Test return only from the function they stand in, so a caller that goes on
  // after this one has to ask QTest::currentTestFailed() itself.
  static void compareAll(const QList<QImage> &actual, const QList<QImage> &expected)
  {
    // The sizes come first because the loop indexes both lists by the length of the first.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
      QVERIFY2(!actual[i].isNull(), qPrintable(QStringLiteral("picture %1 is missing").arg(i)));
      comparePictures(actual[i], expected[i]);
      // comparePictures records a failure but cannot end this loop; stopping here reports the
      // index of the first picture that differs.
      if (QTest::currentTestFailed()) {
        qWarning("picture %d differs", i);
        return;
      }
    }
  }

  // The pictures of the side folder that no layer of the storyboard names.
  QStringList unnamedPictures(StoryBoard *sb, const QString &folder) const
  {
    // File names are compared without their folder, since the layers hold full paths and the
    // directory listing gives bare names.
    QSet<QString> named;
    for (Halvern::Scene *scene : sb->getScenes())
      for (Halvern::Panel *panel : scene->getPanels())
        for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
          named.insert(QFileInfo(panel->getSketch()->getLayer(j)->imageFile.getQString()).fileName());
    QStringList unnamed;
    // Hidden files are listed too, so a temporary file whose name begins with a dot counts as left
    // over.
    for (const QString &name : QDir(path(folder)).entryList(QDir::Files | QDir::Hidden))
      if (!named.contains(name))
        unnamed << name;
    return unnamed;
  }

  // Whether two lists of pictures are the same, without failing the test when they are not.
  static bool samePictures(const QList<QImage> &a, const QList<QImage> &b)
  {
    if (a.size() != b.size())
      return false;
    for (int i = 0; i < a.size(); ++i) {
      // Both pictures are brought to one 32-bit format so that their rows can be read as QRgb. Two
      // null pictures have equal sizes and no rows, and so count as the same.
      const QImage x = a[i].convertToFormat(QImage::Format_ARGB32_Premultiplied);
      const QImage y = b[i].convertToFormat(QImage::Format_ARGB32_Premultiplied);
      if (x.size() != y.size())
        return false;
      for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
          const int d = qMax(qMax(qAbs(qRed(p[col]) - qRed(q[col])), qAbs(qGreen(p[col]) - qGreen(q[col]))),
                             qMax(qAbs(qBlue(p[col]) - qBlue(q[col])), qAbs(qAlpha(p[col]) - qAlpha(q[col]))));
          // The largest difference of the four channels decides, and a step of 1 is let through:
          // 120 against 121 is the same, 120 against 122 is not.
          if (d > 1)
            return false;
        }
      }
    }
    return true;
  }

  // Every file of a document and its side folder, by path, to put the document back exactly.
  QMap<QString, QByteArray> snapshot(const QString &name) const
  {
    // The keys are full paths, so restore can write each entry back without working out where it
    // belongs.
    QMap<QString, QByteArray> files;
    files[path(name + QStringLiteral(".qsb"))] = fileContent(path(name + QStringLiteral(".qsb")));
    for (const QString &entry : QDir(path(name)).entryList(QDir::Files | QDir::Hidden))
      files[path(name + QLatin1Char('/') + entry)] = fileContent(path(name + QLatin1Char('/') + entry));
    return files;
  }
  void restore(const QString &name, const QMap<QString, QByteArray> &files) const
  {
    // The whole folder goes, since writing the old files over it would leave pictures that a
    // stopped save had added and the snapshot does not know.
    QDir(path(name)).removeRecursively();
    // The journal and the temporary document of the previous round lie beside the document,
    // outside the side folder, and would otherwise carry over into the next one. Removing a file
    // that is not there just returns false.
    QDir(m_dir.path()).remove(name + QStringLiteral(".savejournal"));
    QDir(m_dir.path()).remove(QStringLiteral(".") + name + QStringLiteral(".qsb.saving.tmp"));
    QDir().mkpath(path(name));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      writeFileContent(it.key(), it.value());
  }

  // Edits that rename, rewrite, add and remove pictures: a new first panel, a layer move in a panel whose
  // pixels were never loaded, a drawing on a hidden layer and a deleted panel.
  static void editForInterruption(StoryBoard *sb)
  {
    // The indices fit scenes such as {{2, 3, 1}, {2, 0}}. After the insertion the first scene
    // holds the new panel, then the old panels 0, 1 and 2, so panel 1 below is the old first panel
    // with its hidden layer at index 2, and removePanel(2) takes the old panel with three drawn
    // layers.
    Halvern::Scene *first = sb->getScene(0);
    auto *inserted = new Halvern::Panel(nullptr, true);
    first->insertPanel(inserted, 0);
    drawOnLayer(inserted->getSketch()->getLayer(0), 500);
    addDrawnLayer(inserted->getSketch(), 501, Placement(), Placement());
    Sketch *sketch = sb->getScene(1)->getPanel(0)->getSketch();
    Layer *moved = sketch->getLayer(1);
    // Removing the layer gives up the sketch's hold on it; this reference keeps it alive until the
    // sketch has it again.
    moved->addRef();
    sketch->removeLayerAt(1);
    // Background, A, B becomes background, B, A. As picture names follow the layer indices, two
    // pictures that were never loaded have to trade the names ending in _2 and _3.
    sketch->insertLayer(2, moved);
    moved->release();
    sketch->setLayersImageState(ImageModified);
    drawOnLayer(first->getPanel(1)->getSketch()->getLayer(2), 502);
    first->removePanel(2);
    // Picture names carry scene and panel numbers, so the numbering is brought up to date after
    // the structure changes and before a save.
    sb->renumberScenes();
    sb->rebuildPanelIndex();
  }

  // Saves over the document's own file, checks the pictures in memory, reopens and checks them there.
  void saveAndCompare(std::unique_ptr<StoryBoard> &sb, const QString &name, const QList<QImage> &expected)
  {
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), path(name + QStringLiteral(".qsb")), true, nullptr, &error), qPrintable(error));
    // Asking for loaded pictures after the save makes layers that were not loaded read the files
    // they name now, so a layer left pointing at another layer's picture shows up here, before the
    // reopen.
    compareAll(shownPictures(sb.get(), true), expected);
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(unnamedPictures(sb.get(), name), QStringList());
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(path(name + QStringLiteral(".qsb")));
    QVERIFY(reopened);
    compareAll(shownPictures(reopened.get(), true), expected);
  }

private slots:
  void initTestCase() { testContext(); }

  void oldMatrixLayerWithoutBoxStaysInPlace_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QTransform>("matrix");
    QTest::addColumn<int>("margin");
    // Margin 0 leaves nothing to crop from the 64 by 48 picture. With margin 4 the drawn part is
    // 56 by 40 and starts at (4, 4), so a cropped picture stays in place only if that offset is
    // kept.
    for (int margin : {0, 4}) {
      QTest::addRow("scaled 2 x 1.5 and moved, margin %d", margin)
          << QStringLiteral("scaled%1").arg(margin) << QTransform(2, 0, 0, 1.5, 7, -5) << margin;
      QTest::addRow("moved only, margin %d", margin)
          << QStringLiteral("moved%1").arg(margin) << QTransform(1, 0, 0, 1, 9, 4) << margin;
      // As 0.8 * 0.8 + 0.6 * 0.6 = 1, this matrix turns without scaling, and it is the case where
      // m12 and m21 are not zero.
      QTest::addRow("turned, margin %d", margin)
          << QStringLiteral("turned%1").arg(margin) << QTransform(0.8, -0.6, 0.6, 0.8, 12, 3) << margin;
    }
  }
  void oldMatrixLayerWithoutBoxStaysInPlace()
  {
    QFETCH(QString, name);
    QFETCH(QTransform, matrix);
    QFETCH(int, margin);
    const QString file = writeOldDocument(name, matrix, margin);
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    // The reference is what the old file shows once opened, so the picture comparisons prove that
    // saving changes nothing; that the matrix itself was read rightly is checked on its numbers
    // below.
    const QImage before = panelPicture(sb.get());
    QVERIFY(saveStoryBoard(sb.get(), file, true));
    // Saved in place, the layer in memory shows what it showed.
    comparePictures(panelPicture(sb.get()), before);
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    Layer *layer = reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
    const QTransform read = layer->startPlacement.getMatrix();
    // The numbers have passed through text twice, once in the old file and once in the saved one,
    // so they are compared within 0.00001 and not for equality.
    for (const auto &[a, b] : {std::pair{read.m11(), matrix.m11()},
                               {read.m12(), matrix.m12()},
                               {read.m21(), matrix.m21()},
                               {read.m22(), matrix.m22()},
                               {read.dx(), matrix.dx()},
                               {read.dy(), matrix.dy()}})
      QVERIFY2(qAbs(a - b) < 1e-5, qPrintable(QStringLiteral("%1 != %2").arg(a).arg(b)));
    comparePictures(panelPicture(reopened.get()), before);
    // And once more: a second save of what the first one wrote changes nothing.
    QVERIFY(saveStoryBoard(reopened.get(), file, true));
    std::unique_ptr<StoryBoard> again = openStoryBoard(file);
    QVERIFY(again);
    comparePictures(panelPicture(again.get()), before);
  }

  // A layer move, delete or merge renames the pictures of the panel's other layers, which were never loaded.
  void layerEditsKeepLayersNeverLoaded_data()
  {
    QTest::addColumn<QString>("edit");
    QTest::newRow("move") << "move";
    QTest::newRow("delete") << "delete";
    QTest::newRow("merge") << "merge";
  }
  void layerEditsKeepLayersNeverLoaded()
  {
    QFETCH(QString, edit);
    const QString name = QStringLiteral("layers") + edit;
    // The first panel has five layers, indices 0 to 4 with the background, and the second has
    // four. The second is not edited, and its pictures are compared as well.
    std::unique_ptr<StoryBoard> sb = savedAndReopened(name + QStringLiteral(".qsb"), {{4, 3}});
    QVERIFY(sb);
    Sketch *sketch = sb->getScene(0)->getPanel(0)->getSketch();
    Layer *moved = sketch->getLayer(1);
    moved->addRef();
    if (edit == QLatin1String("move")) {
      sketch->removeLayerAt(1);
      // Layers 0 1 2 3 4 become 0 2 3 1 4: layers 2 and 3 each move down one name and layer 1
      // takes the name that layer 3 had.
      sketch->insertLayer(3, moved);
    } else if (edit == QLatin1String("delete")) {
      sketch->removeLayerAt(1);
    } else {
      // Merging draws the upper layer into the lower one and removes it.
      drawOnLayer(sketch->getLayer(2), 77);
      // Layer 4 slides down to index 3, so its picture, never loaded, is to be renamed as well.
      sketch->removeLayerAt(3);
    }
    // As the layer commands do: picture names follow indices, so every layer of the sketch is modified.
    sketch->setLayersImageState(ImageModified);
    const QList<QImage> expected = shownPictures(sb.get(), false);
    // In the delete case the sketch no longer holds the layer, so the test gives up its own hold
    // before the save; in the move case the sketch has it back.
    moved->release();
    saveAndCompare(sb, name, expected);
  }

  // Scenes or panels that come back by undo after a save are written anew, never named after a file that the
  // save gave to another layer.
  void structureUndoneAfterASaveIsWrittenAnew_data()
  {
    QTest::addColumn<bool>("wholeScene");
    QTest::newRow("scene") << true;
    QTest::newRow("panel with later panels") << false;
  }
  void structureUndoneAfterASaveIsWrittenAnew()
  {
    QFETCH(bool, wholeScene);
    const QString name = wholeScene ? QStringLiteral("undoscene") : QStringLiteral("undopanel");
    std::unique_ptr<StoryBoard> sb = savedAndReopened(name + QStringLiteral(".qsb"), {{2, 1}, {1, 2, 0}, {1}});
    QVERIFY(sb);
    // Undo has to bring back exactly this state, so it is taken before anything is removed and
    // before the first save renames the files it is read from.
    const QList<QImage> expected = shownPictures(sb.get(), false);
    // Without scene 1 the last scene becomes the second and its pictures take names like
    // undoscene_2_1_1.png, which the layers of the removed scene still carry. In the other row the
    // second panel moves up and takes undopanel_2_1_1.png in the same way.
    Halvern::Scene *scene = sb->getScene(1);
    Halvern::Panel *panel = scene->getPanel(0);
    // Held as the undo step holds it.
    scene->addRef();
    // Both are held in both rows, although a row removes just one of them, so the releases at the
    // end need no condition.
    panel->addRef();
    if (wholeScene)
      sb->removeScene(1);
    else
      scene->removePanel(0);
    sb->renumberScenes();
    sb->rebuildPanelIndex();
    QString error;
    // The removed part was never loaded, so when this save starts its pixels exist in the side
    // folder alone. The last comparison can succeed only if they outlive this save.
    QVERIFY2(saveStoryBoard(sb.get(), path(name + QStringLiteral(".qsb")), true, nullptr, &error), qPrintable(error));
    // Undo.
    if (wholeScene)
      sb->insertScene(1, scene);
    else
      scene->insertPanel(panel, 0);
    sb->renumberScenes();
    sb->rebuildPanelIndex();
    // From here the storyboard holds the scene and its panels again, so the test's references can
    // go.
    scene->release();
    panel->release();
    saveAndCompare(sb, name, expected);
  }

  // Edits a saved document by hand so that two layers name one picture, then expects both to go on
  // showing it after a save over the file and after a reopen.
  void twoLayersNamingOnePictureKeepIt()
  {
    const QString file = path(QStringLiteral("shared.qsb"));
    // The storyboard returned here is dropped at once; the call is made for the files it writes.
    QVERIFY(savedAndReopened(QStringLiteral("shared.qsb"), {{3}}));
    QByteArray xml = fileContent(file);
    // Layer 1 now names the picture of layer 2. The file it named before is deleted below, so its
    // old drawing cannot come back by way of the name that belongs to its index.
    xml.replace("<pixmap>shared_1_1_2.png</pixmap>", "<pixmap>shared_1_1_3.png</pixmap>");
    QVERIFY(writeFileContent(file, xml));
    QVERIFY(QFile::remove(path(QStringLiteral("shared/shared_1_1_2.png"))));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    const QList<QImage> expected = shownPictures(sb.get(), false);
    saveAndCompare(sb, QStringLiteral("shared"), expected);
  }

  // A save stopped dead at any step, as a crash there would stop it, leaves a document that opens whole: the
  // previous one or the new one, never a mix.
  void saveStoppedAtEveryStepOpensWhole()
  {
    const QString name = QStringLiteral("stopped");
    const QString file = path(name + QStringLiteral(".qsb"));
    {
      std::unique_ptr<StoryBoard> sb = savedAndReopened(name + QStringLiteral(".qsb"), {{2, 3, 1}, {2, 0}});
      QVERIFY(sb);
    }
    // Taken after the storyboard above is gone; every round starts again from these bytes.
    const QMap<QString, QByteArray> pristine = snapshot(name);
    QList<QImage> oldPictures, newPictures;
    {
      std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
      oldPictures = shownPictures(sb.get(), true);
    }
    int finishedCount = 0, rolledBackCount = 0;
    // The loop has no upper bound: k grows until a save gets through all its steps, and the break
    // at the end of that round leaves the loop.
    for (int k = 1;; ++k) {
      restore(name, pristine);
      std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
      QVERIFY(sb);
      editForInterruption(sb.get());
      // Each round makes the same edits with the same seeds, so the pictures of the first round
      // serve for all. They are taken without loading, so that the first save meets the same
      // unloaded layers as the later ones.
      if (newPictures.isEmpty())
        newPictures = shownPictures(sb.get(), false);
      // The hook refuses the first step that is not below k: for k = 3 the steps 1 and 2 go ahead
      // and step 3 stops the save.
      SideFolderJournal::setStepHook([k](int step) { return step < k; });
      QString error;
      const bool saved = saveStoryBoard(sb.get(), file, true, nullptr, &error);
      const bool stopped = SideFolderJournal::wasStoppedByHook();
      // The hook is static and would otherwise act on journal steps outside this save, such as
      // those of the reopening below.
      SideFolderJournal::setStepHook(nullptr);
      sb.reset();
      // Exactly one of the two must hold. A save that fails without being stopped breaks this, and
      // so does one that reports success although it was stopped.
      QVERIFY2(saved != stopped, qPrintable(error));

      QFile document(file);
      QVERIFY(document.open(QIODevice::ReadOnly | QIODevice::Text));
      std::unique_ptr<StoryBoard> reopened = makeCurrentStoryBoard();
      // The reader is used directly, not through openStoryBoard, because the test needs to ask it
      // what it did about the interrupted save.
      StoryboardXmlReader reader(reopened.get(), QFileInfo(file));
      QVERIFY(reader.readStoryboard(&document));
      const QList<QImage> pictures = shownPictures(reopened.get(), true);
      const bool isNew = samePictures(pictures, newPictures);

      QVERIFY2(isNew || samePictures(pictures, oldPictures), qPrintable(QStringLiteral("stopped at step %1").arg(k)));
      finishedCount += reader.interruptedSave() == InterruptedSave::Finished;
      rolledBackCount += reader.interruptedSave() == InterruptedSave::RolledBack;
      // A save reported as finished must show the new pictures and one rolled back the old ones.
      // None is left out, since it can go with either: the last round ends with None or not, but
      // always with the new pictures.
      if (reader.interruptedSave() != InterruptedSave::None)
        QCOMPARE(reader.interruptedSave() == InterruptedSave::Finished, isNew);
      // Nothing of the interrupted save is left: no journal, no temporary file, no picture nobody names.
      QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(path(name))));
      QVERIFY(!QFileInfo::exists(SideFolderJournal::documentTempPath(file)));
      QCOMPARE(unnamedPictures(reopened.get(), name), QStringList());
      if (saved) {
        QVERIFY(isNew);
        break;
      }
    }
    // The final step was reached, and stopped both before and after the new document stood.
    QVERIFY(rolledBackCount > 0);
    QVERIFY(finishedCount > 0);
  }

#ifdef Q_OS_LINUX
  void fullDiskReportsTheSystemsReason()
  {
    // The XML itself onto a full device.
    std::unique_ptr<StoryBoard> sb = savedAndReopened(QStringLiteral("full.qsb"), {{1}});
    QVERIFY(sb);
    {
      // This Linux device opens like a normal file and fails every write for lack of space, so the
      // error arises while writing and not on opening.
      QFile device(QStringLiteral("/dev/full"));
      QVERIFY(device.open(QIODevice::WriteOnly));
      StoryboardXmlWriter writer(sb.get(), QFileInfo(path(QStringLiteral("full.qsb"))));
      QVERIFY(!writer.writeStoryboard(&device, false));
      QVERIFY2(writer.errorString().contains(QStringLiteral("No space left on device")),
               qPrintable(writer.errorString()));
    }
    // Pictures onto a small file system that fills up, when this machine lets the test make one.
    const QString mountPoint = path(QStringLiteral("small"));
    QDir().mkpath(mountPoint);
    // Mounting usually needs privileges. The skip comes after the first half, whose checks have
    // run by then.
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=160k"), QStringLiteral("tmpfs"), mountPoint}) != 0)
      QSKIP("No small file system can be mounted here.");
    // The guard also runs when a failing check returns early, so the file system is unmounted
    // before the temporary folder is deleted.
    auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });
    const QString file = mountPoint + QStringLiteral("/tiny.qsb");
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), file, false, nullptr, &error), qPrintable(error));
    const QByteArray xml = fileContent(file);
    // Noise does not compress: a few layers of it fill the disk.
    Sketch *sketch = sb->getScene(0)->getPanel(0)->getSketch();
    // The storyboard has two layers, so the rounds 0 and 1 reuse them and 2 and 3 add new ones.
    // One raw picture is 320 * 240 * 4 = 307200 bytes, against 163840 for the whole file system.
    for (int j = 0; j < 4; ++j) {
      Layer *layer = j < sketch->getLayerCount() ? sketch->getLayer(j) : nullptr;
      if (!layer) {
        layer = new Layer(false);
        sketch->addLayer(layer);
      }
      layer->setRaster(noisePicture(QSize(320, 240), j));
      layer->isFullCanvas = true;
      layer->imageState = ImageModified;
    }
    QVERIFY(!saveStoryBoard(sb.get(), file, true, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
    // This is the text a QIODevice gives when no error was recorded on it, so finding it would
    // mean that the system's reason was lost on the way.
    QVERIFY(!error.contains(QStringLiteral("Unknown error")));
    // The previous document is whole and nothing of the failed save is left.
    QCOMPARE(fileContent(file), xml);
    // The two files are the background and the one drawn layer of the first save. Hidden files are
    // counted, so a temporary picture would raise the number.
    QCOMPARE(QDir(mountPoint + QStringLiteral("/tiny")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QVERIFY(!QFileInfo::exists(SideFolderJournal::documentTempPath(file)));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    QCOMPARE(reopened->getScene(0)->getPanel(0)->getSketch()->getLayerCount(), 2);
  }
#endif

#ifdef TAVORIN_SAVE_HELPER
  // A process saving a large storyboard over its file is killed at several moments, at chosen steps of its
  // journal and after chosen times; the document then opens whole, as before or after that save.
  void killedWhileSavingOpensWhole()
  {
    const QString pristine = path(QStringLiteral("pristine"));
    QDir().mkpath(pristine);
    // Succeeds only if the helper ends by itself within a minute with exit code 0; a helper that
    // cannot be started counts as a failure too.
    auto run = [](const QStringList &arguments, QByteArray *output = nullptr) {
      QProcess helper;
      helper.start(QStringLiteral(TAVORIN_SAVE_HELPER), arguments);
      const bool ok =
          helper.waitForFinished(60000) && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
      if (output)
        *output = helper.readAllStandardOutput();
      return ok;
    };
    QVERIFY(run({QStringLiteral("build"), pristine + QStringLiteral("/big.qsb")}));
    // The keys are relative here, such as big.qsb, so that copyInto can lay the same document down
    // in a fresh folder for every run.
    QMap<QString, QByteArray> files;
    for (const QString &entry : QDir(pristine + QStringLiteral("/big")).entryList(QDir::Files))
      files[QStringLiteral("big/") + entry] = fileContent(pristine + QStringLiteral("/big/") + entry);
    files[QStringLiteral("big.qsb")] = fileContent(pristine + QStringLiteral("/big.qsb"));
    auto copyInto = [&files](const QString &folder) {
      QDir().mkpath(folder + QStringLiteral("/big"));
      for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFileContent(folder + QLatin1Char('/') + it.key(), it.value());
    };
    // Gives an empty list when the document cannot be read. Opening it also settles an interrupted
    // save, so the checks on leftover files have to come after this call.
    auto picturesOf = [](const QString &file, InterruptedSave *what) {
      QFile device(file);
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryboardXmlReader reader(sb.get(), QFileInfo(file));
      if (!device.open(QIODevice::ReadOnly | QIODevice::Text) || !reader.readStoryboard(&device))
        return QList<QImage>();
      if (what)
        *what = reader.interruptedSave();
      return shownPictures(sb.get(), true);
    };
    const QList<QImage> oldPictures = picturesOf(pristine + QStringLiteral("/big.qsb"), nullptr);
    QVERIFY(!oldPictures.isEmpty());

    const QString reference = path(QStringLiteral("reference"));
    copyInto(reference);
    QByteArray output;
    QVERIFY(run({QStringLiteral("edit"), reference + QStringLiteral("/big.qsb")}, &output));
    // The second word of the helper's output is the number of steps. If it is missing or not a
    // number the result is 0, which the next check refuses.
    const int steps = output.trimmed().split(' ').value(1).toInt();
    // More than ten steps keep the pauses below apart and in range: 12 steps give 1, 4, 6, 8, 9
    // and 11.
    QVERIFY(steps > 10);
    const QList<QImage> newPictures = picturesOf(reference + QStringLiteral("/big.qsb"), nullptr);
    QVERIFY(!samePictures(newPictures, oldPictures));

    // Steps in the writing, at the journal, in the final moves and after the new document stands; then times.
    QList<int> pauses{1, steps / 3, steps / 2, (2 * steps) / 3, steps - 3, steps - 1};
    QList<int> delays{30, 120, 300, 600};
    int wholeOld = 0, wholeNew = 0;
    // Moments 0 to 5 pause at a step and 6 to 9 wait for a time in milliseconds; each gets its own
    // fresh copy of the document.
    for (int moment = 0; moment < pauses.size() + delays.size(); ++moment) {
      const QString folder = path(QStringLiteral("killed%1").arg(moment));
      copyInto(folder);
      QProcess helper;
      QStringList arguments{QStringLiteral("edit"), folder + QStringLiteral("/big.qsb")};
      if (moment < pauses.size())
        arguments << QString::number(pauses[moment]);
      helper.start(QStringLiteral(TAVORIN_SAVE_HELPER), arguments);
      QVERIFY(helper.waitForStarted());
      if (moment < pauses.size()) {
        // The loop also ends when the helper is no longer running, so a run that finishes without
        // pausing does not hold up the test.
        while (!helper.readAllStandardOutput().contains("paused") && helper.state() == QProcess::Running)
          helper.waitForReadyRead(100);
      } else {
        // Used as a timer: it returns after the delay, or sooner if the save is already done, in
        // which case the document must be the new one.
        helper.waitForFinished(delays[moment - pauses.size()]);
      }
      helper.kill();
      // Waiting for the end of the process makes sure that nothing writes to the folder while the
      // document is read.
      helper.waitForFinished();
      InterruptedSave what = InterruptedSave::None;
      const QList<QImage> pictures = picturesOf(folder + QStringLiteral("/big.qsb"), &what);
      const bool isNew = samePictures(pictures, newPictures);
      QVERIFY2(isNew || samePictures(pictures, oldPictures),
               qPrintable(QStringLiteral("killed at moment %1").arg(moment)));
      (isNew ? wholeNew : wholeOld)++;
      QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(folder + QStringLiteral("/big"))));
      // Each layer has a picture of its own, so the number of files must equal the number of
      // layers; a leftover temporary file would make it larger.
      QCOMPARE(QDir(folder + QStringLiteral("/big")).entryList(QDir::Files | QDir::Hidden).size(),
               (isNew ? newPictures : oldPictures).size());
    }
    // Both outcomes have to occur, or the kills would all have fallen on one side of the moment
    // when the new document takes over.
    QVERIFY(wholeOld > 0);
    QVERIFY(wholeNew > 0);
  }
#endif

  // (0, 0) is also what a default QPointF holds, so code that took it for "no position set" would
  // drop a real key; the rows put it at either end and at both.
  void cameraKeyAtTheOriginIsKept_data()
  {
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::newRow("start at origin") << QPointF(0, 0) << QPointF(40, 30);
    QTest::newRow("end at origin") << QPointF(40, 30) << QPointF(0, 0);
    QTest::newRow("both at origin") << QPointF(0, 0) << QPointF(0, 0);
  }
  void cameraKeyAtTheOriginIsKept()
  {
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    auto *scene = new Halvern::Scene(false);
    sb->addScene(scene);
    sb->rebuildPanelIndex();
    Camera *camera = scene->getPanel(0)->getSketch()->getCamera();
    // Start and end differ in scale and angle, so keys that were swapped or merged are noticed
    // even in the row where both positions are equal.
    camera->setStartScale(0.5);
    camera->setStartAngle(20);
    camera->setStartPos(start);
    camera->setEndScale(0.25);
    camera->setEndAngle(-10);
    camera->setEndPos(end);
    const QString file = path(QStringLiteral("camera.qsb"));
    QVERIFY(saveStoryBoard(sb.get(), file, true));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    compareSketches(reopened->getScene(0)->getPanel(0)->getSketch(), scene->getPanel(0)->getSketch(), false);
  }

  // Puts an arrow, a thumbnail and a text on one page and expects them back in the same order with
  // their rectangles and texts.
  void pageArrowsAndTextsAreKept()
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    auto *scene = new Halvern::Scene(false);
    sb->addScene(scene);
    auto *page = new XSheetPage(scene);
    auto *thumb = new XSheetThumb(page);
    thumb->setFrame(3);
    thumb->setRect(QRect(10, 20, 100, 60));
    auto *arrow = new Arrow();
    arrow->setStart(QPointF(5, 6));
    arrow->setMid(QPointF(50, 20));
    arrow->setEnd(QPointF(90, 40));
    arrow->setEdge(QPointF(-10, -14));
    arrow->ArrowText = QStringLiteral("IN");
    auto *text = new Text();
    text->setHtml(QStringLiteral("<p>beat</p>"));
    text->setRect(QRectF(30, 40, 80, 25));
    // In an order that mixes the kinds: the order comes back too.
    page->getSketch()->appendObject(arrow);
    page->getSketch()->appendObject(thumb);
    page->getSketch()->appendObject(text);
    scene->addXSheetPage(page);
    sb->rebuildPanelIndex();
    const QString file = path(QStringLiteral("page.qsb"));
    QVERIFY(saveStoryBoard(sb.get(), file, true));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    Sketch *read = reopened->getScene(0)->getXSheetPage(0)->getSketch();
    QCOMPARE(read->getObjectCount(), 3);
    // The types are checked before the casts below, which are static and would misread an object
    // of another kind.
    QCOMPARE(read->getObject(0)->getType(), int(ArrowType));
    QCOMPARE(read->getObject(1)->getType(), int(XSheetThumbType));
    QCOMPARE(read->getObject(2)->getType(), int(TextType));
    auto *readArrow = static_cast<Arrow *>(read->getObject(0));
    QCOMPARE(readArrow->getEnd(), QPointF(90, 40));
    QCOMPARE(readArrow->ArrowText, QStringLiteral("IN"));
    auto *readText = static_cast<Text *>(read->getObject(2));
    QCOMPARE(readText->getRect(), QRectF(30, 40, 80, 25));
    // The plain text is compared, because QTextDocument writes HTML in a form of its own that need
    // not match the string set above.
    QCOMPARE(readText->getDocument()->toPlainText(), QStringLiteral("beat"));
    QCOMPARE(static_cast<XSheetThumb *>(read->getObject(1))->getRect(), QRect(10, 20, 100, 60));
  }

  // A read that fails midway must leave the storyboard's sound tracks as they were, including the
  // track it had before the read.
  void failedReadLeavesNoAudioStrip()
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    addSoundTrack(sb.get(), QStringLiteral("before"), true, true, 1.0);
    const QString file = path(QStringLiteral("broken.qsb"));
    // The first strip is complete and the second breaks off on an element inside its start frame,
    // where a number belongs. The failure therefore comes when one strip has already been read.
    writeFileContent(file, R"(<?xml version="1.0" encoding="UTF-8"?>
<Storyboard version="3.4">
  <Info><SceneCount>0</SceneCount><AudioStripCount>2</AudioStripCount></Info>
  <AudioStrip name="one" visible="1" volume="1" enabled="1"/>
  <AudioStrip name="two" visible="1" volume="1" enabled="1">
    <SoundSequence><startFrame>1<b/></startFrame></SoundSequence>
  </AudioStrip>
</Storyboard>
)");
    QFile device(file);
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
    StoryboardXmlReader reader(sb.get(), QFileInfo(file));
    QVERIFY(!reader.readStoryboard(&device));
    QVERIFY(!reader.errorString().isEmpty());
    // One track named "before" means that neither the broken strip nor the complete one ahead of
    // it stayed.
    QCOMPARE(sb->getSoundTracks()->getTrackCount(), 1);
    QCOMPARE(sb->getSoundTracks()->getTrack(0)->getName(), QStringLiteral("before"));
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included at the
// end, where the class is known.
QTEST_MAIN(TestKeepDrawings)
#include "tst_keepdrawings.moc"
