#include "layer.h"
#include "layercommands.h"
#include "layeroncanvas.h"
#include "panel.h"
#include "panelcommands.h"
#include "rasterbrushtools.h"
#include "scene.h"
#include "sidefolder.h"
#include "sketch.h"
#include "sketchcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "timagecache.h"
#include "undo.h"

#include <QDir>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

// Random sequences of the program's own undoable edits, interleaved with undo, redo, saves over the same file,
// Save As and reopening: after every reopen each layer of each panel shows exactly the pixels it had in memory
// before the save, and a side folder never keeps a picture that no layer names. A few fixed seeds run by
// default; TAVORIN_SAVE_SEEDS=n runs n seeds.
class TestSaveSequences : public QObject
{
  Q_OBJECT

  QUndoStack m_stack;
  QTemporaryDir m_dir;
  QRandomGenerator m_random;
  QString m_currentFile;
  int m_fileCount = 0;
  // For every file saved, what each layer showed before that save.
  QMap<QString, QList<QImage>> m_savedPictures;
  // Pictures removed from side folders behind the program's back.
  QSet<QString> m_lost;
  QStringList m_log;

  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  int bounded(int n) { return n > 0 ? int(m_random.bounded(quint32(n))) : 0; }

  Halvern::Panel *randomPanel()
  {
    const int count = storyBoard()->getPanelCount();
    return count > 0 ? storyBoard()->getPanel(bounded(count)) : nullptr;
  }

  // A layer's picture placed on its canvas as it is drawn; pictures not loaded yet are read from their file
  // without loading them into the layer, so that layers never shown stay so.
  static QImage shownPicture(Layer *layer)
  {
    // A layer never drawn on has neither cached pixels nor a file: it shows its blank canvas.
    QImage picture = TImageCache::instance()->isCached(layer->cacheId) || layer->isUndrawn()
                         ? layer->getImage()
                         : QImage(layer->imageFile.getQString()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A picture whose file is missing shows blank, as the layer reads it.
    if (picture.isNull() && !layer->imageFile.isEmpty() && !QFileInfo::exists(layer->imageFile.getQString()))
      picture = Layer::readPicture(layer->imageFile, layer->isBackground, layer->canvasSize);
    return layerOnCanvas(layer, picture);
  }

  QList<QImage> allPictures() const
  {
    QList<QImage> pictures;
    for (Halvern::Scene *scene : storyBoard()->getScenes())
      for (Halvern::Panel *panel : scene->getPanels())
        for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
          pictures << shownPicture(panel->getSketch()->getLayer(j));
    return pictures;
  }

  // Opaque pixels exactly, translucent ones within 1 per channel (PNG stores straight alpha).
  static QString difference(const QList<QImage> &actual, const QList<QImage> &expected)
  {
    if (actual.size() != expected.size())
      return QStringLiteral("%1 layers instead of %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < actual.size(); ++i) {
      if (actual[i].size() != expected[i].size())
        return QStringLiteral("layer %1 is %2x%3").arg(i).arg(actual[i].width()).arg(actual[i].height());
      for (int y = 0; y < actual[i].height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(actual[i].constScanLine(y));
        const QRgb *e = reinterpret_cast<const QRgb *>(expected[i].constScanLine(y));
        for (int x = 0; x < actual[i].width(); ++x) {
          const int tolerance = qAlpha(e[x]) == 255 ? 0 : 1;
          if (qAbs(qRed(a[x]) - qRed(e[x])) > tolerance || qAbs(qGreen(a[x]) - qGreen(e[x])) > tolerance ||
              qAbs(qBlue(a[x]) - qBlue(e[x])) > tolerance || qAbs(qAlpha(a[x]) - qAlpha(e[x])) > tolerance)
            return QStringLiteral("layer %1 differs at %2,%3").arg(i).arg(x).arg(y);
        }
      }
    }
    return QString();
  }

  // A stroke as the brush tools make it: painted on the layer, then pushed as its undo step.
  void stroke()
  {
    Halvern::Panel *panel = randomPanel();
    if (!panel)
      return;
    Sketch *sketch = panel->getSketch();
    Layer *layer = sketch->getLayer(bounded(sketch->getLayerCount()));
    if (!layer || layer->hidden || layer->locked)
      return;
    const LayerExtent extent{layer->isFullCanvas, layer->bbox};
    if (!layer->isBackground)
      layer->expandToCanvas();
    const QRect area = QRect(QPoint(0, 0), layer->getImageSize());
    const QPoint from(bounded(area.width()), bounded(area.height()));
    const QPoint to(bounded(area.width()), bounded(area.height()));
    const QRect rect = QRect(from, to).normalized().adjusted(-6, -6, 6, 6) & area;
    const QImage before = layer->getImage().copy(rect);
    const QColor colour = QColor::fromHsv(bounded(360), 200, 220, bounded(2) ? 255 : 90);
    TImageCache::instance()->modify(layer->cacheId, [&](QImage &image) {
      QPainter painter(&image);
      painter.setClipRect(rect);
      painter.setPen(QPen(colour, 1 + bounded(5)));
      painter.drawLine(from, to);
    });
    const QImage after = layer->getImage().copy(rect);
    // Recorded as the pencil tool records a stroke it has painted.
    layer->imageState = ImageModified;
    sketch->notifySketchModified();
    pushDone(new UndoPencil(sketch, layer, before, after, rect, extent));
  }

  QImage randomPicture()
  {
    QImage picture(20 + bounded(60), 20 + bounded(40), QImage::Format_ARGB32);
    picture.fill(QColor::fromHsv(bounded(360), 150, 200, bounded(2) ? 255 : 120));
    QPainter painter(&picture);
    painter.fillRect(bounded(10), bounded(10), 8, 8, Qt::black);
    return picture;
  }

  // Saves as the main window does: over the document's own file (or its first save) with renames, under another
  // name writing every picture. A save into a side folder another document shares may be refused when it would
  // change that document's files; it then changes nothing.
  void save(const QString &file)
  {
    const bool ownFile = m_currentFile.isEmpty() || m_currentFile == file;
    const QList<QImage> expected = allPictures();
    const QStringList sharing = SideFolder(QFileInfo(file)).documentsSharingFolder();
    StoryboardXmlWriter writer(storyBoard(), QFileInfo(file));
    const bool saved = writer.saveToFile(ownFile);
    if (!saved && !sharing.isEmpty() && writer.errorString().contains(QStringLiteral("refused"))) {
      m_log << QStringLiteral("refused");
      const QString difference = TestSaveSequences::difference(allPictures(), expected);
      QVERIFY2(difference.isEmpty(), qPrintable(difference));
      return;
    }
    QVERIFY2(saved, qPrintable(writer.errorString()));
    m_currentFile = file;
    m_savedPictures[file] = expected;
    // The layers in memory show what they showed, and the folder holds the pictures they name (or another
    // document sharing the folder names), no others.
    const QString difference = TestSaveSequences::difference(allPictures(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QSet<QString> named;
    for (const QString &other : sharing)
      named.unite(SideFolder::filesNamedBy(other));
    for (Halvern::Scene *scene : storyBoard()->getScenes())
      for (Halvern::Panel *panel : scene->getPanels())
        for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
          named << QFileInfo(panel->getSketch()->getLayer(j)->imageFile.getQString()).fileName();
    const QString folder = QFileInfo(file).absolutePath() + QLatin1Char('/') + QFileInfo(file).baseName();
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
      QVERIFY2(named.contains(name), qPrintable(QStringLiteral("%1 is named by no layer").arg(name)));
  }

  // Opens a file as the main window does, and compares what every layer shows with what it showed when saved.
  void reopen(const QString &file)
  {
    m_stack.clear();
    StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
    handle->setStoryBoard(new StoryBoard);
    QFile device(file);
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
    StoryboardXmlReader reader(handle->getStoryBoard(), QFileInfo(file));
    QVERIFY2(reader.readStoryboard(&device), qPrintable(reader.errorString()));
    m_currentFile = file;
    // A layer whose picture was removed behind the program's back shows blank, and keeps naming it.
    QList<QImage> expected = m_savedPictures.value(file);
    int index = 0;
    for (Halvern::Scene *scene : storyBoard()->getScenes())
      for (Halvern::Panel *panel : scene->getPanels())
        for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j, ++index) {
          Layer *layer = panel->getSketch()->getLayer(j);
          const QString picture = layer->imageFile.getQString();
          if (m_lost.contains(picture) && !QFileInfo::exists(picture) && index < expected.size())
            expected[index] =
                layerOnCanvas(layer, Layer::readPicture(TFilePath(), layer->isBackground, layer->canvasSize));
        }
    // Compared without loading, then loaded: the files and the loaded pixels must both be right.
    QString difference = TestSaveSequences::difference(allPictures(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    for (Halvern::Scene *scene : storyBoard()->getScenes())
      for (Halvern::Panel *panel : scene->getPanels())
        for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
          panel->getSketch()->getLayer(j)->getImage();
    difference = TestSaveSequences::difference(allPictures(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
  }

  // Two scenes of panels with drawn, hidden and locked layers, saved and opened again so that nothing is shown.
  void startStoryBoard()
  {
    m_stack.clear();
    auto *board = new StoryBoard;
    board->setCanvasSize(QSize(120, 90));
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
    for (int s = 0; s < 2; ++s) {
      auto *scene = new Halvern::Scene(true);
      board->addScene(scene);
      for (int p = 0; p < 2; ++p) {
        auto *panel = new Halvern::Panel(scene, true);
        board->rebuildPanelIndex();
        for (int j = 0; j < 1 + bounded(3); ++j)
          panel->getSketch()->addLayer(new Layer(false));
        for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j) {
          Layer *layer = panel->getSketch()->getLayer(j);
          QImage picture = layer->getImage().copy();
          QPainter painter(&picture);
          painter.fillRect(bounded(100), bounded(70), 5 + bounded(30), 5 + bounded(30),
                           QColor::fromHsv(bounded(360), 200, 200));
          painter.end();
          layer->setRaster(picture);
          layer->imageState = ImageModified;
          if (j > 0) {
            layer->hidden = bounded(4) == 0;
            layer->locked = bounded(5) == 0;
          }
        }
      }
    }
    board->renumberScenes();
    board->rebuildPanelIndex();
    m_currentFile.clear();
    m_savedPictures.clear();
    save(m_dir.filePath(QStringLiteral("seq%1.qsb").arg(++m_fileCount)));
    if (!QTest::currentTestFailed())
      reopen(m_currentFile);
  }

  // Removes one picture of the current document from its side folder behind the program's back, and opens the
  // document again.
  void losePicture()
  {
    reopen(m_currentFile);
    if (QTest::currentTestFailed())
      return;
    QStringList pictures;
    for (Halvern::Scene *scene : storyBoard()->getScenes())
      for (Halvern::Panel *panel : scene->getPanels())
        for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j) {
          const QString picture = panel->getSketch()->getLayer(j)->imageFile.getQString();
          if (QFileInfo::exists(picture))
            pictures << picture;
        }
    if (pictures.isEmpty())
      return;
    const QString picture = pictures.at(bounded(pictures.size()));
    QVERIFY(QFile::remove(picture));
    m_lost.insert(picture);
    reopen(m_currentFile);
  }

  void step()
  {
    const int choice = bounded(100);
    Halvern::Panel *panel = randomPanel();
    Sketch *sketch = panel ? panel->getSketch() : nullptr;
    const int layers = sketch ? sketch->getLayerCount() : 0;
    if (choice < 16) {
      m_log << QStringLiteral("stroke");
      stroke();
    } else if (choice < 22 && sketch) {
      m_log << QStringLiteral("clear layer");
      sketch->setCurrentLayerIndex(bounded(layers));
      clearLayer(panel);
    } else if (choice < 25) {
      m_log << QStringLiteral("clear sketch");
      clearSketch(panel);
    } else if (choice < 32) {
      m_log << QStringLiteral("add layer");
      addLayer(panel, QStringLiteral("L"), bounded(2) ? randomPicture() : QImage());
    } else if (choice < 42 && layers > 2) {
      m_log << QStringLiteral("move layer");
      moveLayer(panel, 1 + bounded(layers - 1), 1 + bounded(layers - 1));
    } else if (choice < 47) {
      m_log << QStringLiteral("add scene");
      addScene(*TApp::instance()->getPanelSelection(), bounded(storyBoard()->getSceneCount() + 1));
    } else if (choice < 53 && storyBoard()->getSceneCount() > 1) {
      m_log << QStringLiteral("delete scene");
      deleteScene(storyBoard(), bounded(storyBoard()->getSceneCount()));
    } else if (choice < 55 && sketch) {
      m_log << QStringLiteral("import picture");
      sketch->setCurrentLayerIndex(bounded(layers));
      pushUndo(new PanelCmd::UndoImportImage(sketch, randomPicture(), storyBoard()->getCanvasSize()));
    } else if (choice < 57 && layers > 1) {
      m_log << QStringLiteral("delete layer");
      deleteLayer(panel, 1 + bounded(layers - 1));
    } else if (choice < 59 && layers > 2) {
      m_log << QStringLiteral("merge layers");
      const int first = 1 + bounded(layers - 1);
      const int second = 1 + bounded(layers - 1);
      mergeLayers(panel, std::set<int>{first, second, bounded(2) ? 0 : first}, storyBoard()->getCanvasSize());
    } else if (choice < 61 && panel) {
      m_log << QStringLiteral("add panel");
      const int scene = storyBoard()->getSceneIndex(panel->getScene());
      createPanel(storyBoard(), PanelLocation{scene, bounded(panel->getScene()->getPanelCount() + 1)});
    } else if (choice < 63 && panel && storyBoard()->getPanelCount() > 1) {
      m_log << QStringLiteral("delete panel");
      const int scene = storyBoard()->getSceneIndex(panel->getScene());
      deletePanel(storyBoard(), PanelLocation{scene, panel->getScene()->getPanelIndex(panel)});
    } else if (choice < 64 && layers > 0) {
      // Hiding and locking are no undo steps: they mark the document modified.
      Layer *layer = sketch->getLayer(bounded(layers));
      m_log << QStringLiteral("hide or lock");
      if (bounded(2))
        layer->hidden = !layer->hidden;
      else
        layer->locked = !layer->locked;
    } else if (choice < 72) {
      m_log << QStringLiteral("undo");
      for (int n = 1 + bounded(3); n > 0 && m_stack.canUndo(); --n)
        m_stack.undo();
    } else if (choice < 80) {
      m_log << QStringLiteral("redo");
      for (int n = 1 + bounded(3); n > 0 && m_stack.canRedo(); --n)
        m_stack.redo();
    } else if (choice < 87) {
      m_log << QStringLiteral("save");
      save(m_currentFile);
    } else if (choice < 88) {
      m_log << QStringLiteral("save as");
      save(m_dir.filePath(QStringLiteral("seq%1.qsb").arg(++m_fileCount)));
    } else if (choice < 90) {
      // A name that shares the current document's side folder.
      const QString file =
          m_dir.filePath(QStringLiteral("%1.v%2.qsb").arg(QFileInfo(m_currentFile).baseName()).arg(++m_fileCount));
      m_log << QStringLiteral("save as ") + QFileInfo(file).fileName();
      save(file);
    } else if (choice < 92) {
      m_log << QStringLiteral("lose a picture");
      losePicture();
    } else if (choice < 96) {
      // Mostly the current file; sometimes an earlier one, which later saves elsewhere must have left whole.
      const QStringList files = m_savedPictures.keys();
      const QString file = bounded(3) ? m_currentFile : files.at(bounded(files.size()));
      m_log << QStringLiteral("reopen ") + QFileInfo(file).fileName();
      reopen(file);
    } else if (sketch) {
      m_log << QStringLiteral("show panel");
      for (int j = 0; j < layers; ++j)
        sketch->getLayer(j)->getImage();
    }
  }

  void runSeed(quint32 seed, int steps)
  {
    m_random.seed(seed);
    m_log.clear();
    startStoryBoard();
    for (int i = 0; i < steps && !QTest::currentTestFailed(); ++i)
      step();
    if (!QTest::currentTestFailed()) {
      m_log << QStringLiteral("final save and reopen");
      save(m_currentFile);
    }
    if (!QTest::currentTestFailed())
      reopen(m_currentFile);
    if (QTest::currentTestFailed())
      qWarning("seed %u: %s", seed, qPrintable(m_log.join(QStringLiteral(", "))));
  }

private slots:
  void initTestCase() { TApp::instance()->setUndoStack(&m_stack); }

  void cleanupTestCase()
  {
    m_stack.clear();
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    TApp::instance()->setUndoStack(nullptr);
  }

  void randomEditsUndoRedoSavesAndReopens()
  {
    const int seeds = qMax(1, qEnvironmentVariableIntValue("TAVORIN_SAVE_SEEDS"));
    const int count = qEnvironmentVariableIsSet("TAVORIN_SAVE_SEEDS") ? seeds : 4;
    for (int seed = 1; seed <= count && !QTest::currentTestFailed(); ++seed)
      runSeed(quint32(seed), 70);
  }
};

QTEST_MAIN(TestSaveSequences)
#include "tst_savesequences.moc"
