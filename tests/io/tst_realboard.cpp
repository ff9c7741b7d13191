#include "realboard.h"

#include "tapp.h"
#include "timagecache.h"

#include <QPainter>

#include <QTemporaryDir>
#include <QTest>

// The boards like an artist's that the benchmarks measure on: what they hold once written and opened again.
class TestRealBoard : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  static double coverage(const QImage &picture)
  {
    qint64 painted = 0;
    for (int y = 0; y < picture.height(); ++y) {
      const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
      for (int x = 0; x < picture.width(); ++x)
        painted += qAlpha(line[x]) != 0;
    }
    return double(painted) / (qint64(picture.width()) * picture.height());
  }

private slots:
  void initTestCase() { TApp::instance(); }

  // The paper is opaque and textured, different for each panel; a drawing is transparent, touches about a
  // third of the canvas and spreads over most of it.
  void picturesLookDrawn()
  {
    const QSize canvas(960, 540);
    const QImage paper = RealBoard::paper(canvas, 7);
    QCOMPARE(paper.size(), canvas);
    QSet<QRgb> colours;
    for (int y = 0; y < canvas.height(); y += 7)
      for (int x = 0; x < canvas.width(); x += 5) {
        QCOMPARE(qAlpha(paper.pixel(x, y)), 255);
        colours.insert(paper.pixel(x, y));
      }
    QVERIFY2(colours.size() > 10, qPrintable(QString::number(colours.size())));
    QVERIFY(paper != RealBoard::paper(canvas, 8));
    QCOMPARE(paper, RealBoard::paper(canvas, 7));

    const QImage drawing = RealBoard::drawing(canvas, 3);
    const double drawn = coverage(drawing);
    QVERIFY2(drawn > 0.2 && drawn < 0.5, qPrintable(QString::number(drawn)));
    Layer layer(drawing, Placement(), false);
    layer.computeBBox();
    QVERIFY2(layer.bbox.width() * layer.bbox.height() > canvas.width() * canvas.height() * 3 / 4,
             qPrintable(QString::number(layer.bbox.width() * layer.bbox.height())));
  }

  // Written and opened again, the board has its scenes, panels, layers and dissolves, and every picture still
  // in its file until asked for, which then reads the drawn pixels back.
  void writtenAndOpened()
  {
    TestModelContext context;
    RealBoard::Shape shape;
    shape.panels = 7;
    shape.panelsPerScene = 3;
    shape.canvas = QSize(320, 180);
    shape.dissolveEvery = 2;
    const QString path = m_dir.path() + QStringLiteral("/board.qsb");
    QString error;
    QVERIFY2(RealBoard::write(path, shape, context, &error), qPrintable(error));
    std::unique_ptr<StoryBoard> board = RealBoard::open(path, context, &error);
    QVERIFY2(board, qPrintable(error));
    QCOMPARE(board->getSceneCount(), 3);
    const QList<Halvern::Panel *> panels = RealBoard::panels(board.get());
    QCOMPARE(panels.size(), 7);
    int dissolves = 0;
    for (int p = 0; p < panels.size(); ++p) {
      Sketch *sketch = panels[p]->getSketch();
      QCOMPARE(sketch->getLayerCount(), 3);
      for (int j = 0; j < 3; ++j) {
        QCOMPARE(sketch->getLayer(j)->imageState.load(), int(ImageInFile));
        QVERIFY(!TImageCache::instance()->isCached(sketch->getLayer(j)->cacheId));
      }
      if (panels[p]->getEndTransition() && panels[p]->getEndTransition()->isDissolveOrWipe())
        ++dissolves;
      QCOMPARE(sketch->getLayer(0)->getImage(), RealBoard::paper(shape.canvas, shape.seed * 1000u + quint32(p)));
      Layer *upper = sketch->getLayer(2);
      const QImage expected = RealBoard::drawing(shape.canvas, shape.seed * 1000u + quint32(p) * 2u + 1u + 500000u);
      QCOMPARE(upper->getImage(), expected.copy(upper->bbox));
    }
    // Scenes of 3, 3 and 1: a dissolve after the second panel of each full scene.
    QCOMPARE(dissolves, 2);
    context.currentStoryBoard = nullptr;
  }

  // The first save of a drawn board crops every drawn layer to its box without copying its pixels: the layers,
  // which share a few drawings as a board's copied layers do, still share them afterwards, so that the save holds
  // no private copy of any picture. Opened again, the board shows the same pictures.
  void fullSaveSharesTheDrawingsItCrops()
  {
    TestModelContext context;
    const QSize canvas(320, 180);
    context.canvasSize = canvas;
    context.cameraSize = canvas;
    StoryBoard board;
    StoryBoardBuilder builder(board, &context);
    builder.canvas(canvas);
    // Drawings that leave a margin free, so that the crop has something to cut.
    QList<QImage> drawings;
    for (quint32 seed : {1u, 2u}) {
      QImage drawing = RealBoard::drawing(canvas, seed);
      QPainter painter(&drawing);
      painter.setCompositionMode(QPainter::CompositionMode_Clear);
      painter.fillRect(drawing.rect(), Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      painter.drawImage(QRect(16, 12, canvas.width() - 32, canvas.height() - 24), RealBoard::drawing(canvas, seed));
      painter.end();
      drawings << drawing;
    }
    const QImage paper = RealBoard::paper(canvas, 3, false);
    Halvern::Scene *scene = builder.addSceneOfPanels(3);
    builder.finish();
    QList<Layer *> drawn;
    QList<QImage> expected;
    for (Halvern::Panel *panel : scene->getPanels()) {
      Sketch *sketch = panel->getSketch();
      sketch->getLayer(0)->setRaster(paper);
      sketch->getLayer(0)->imageState = ImageModified;
      expected << paper;
      for (const QImage &drawing : drawings) {
        auto *layer = new Layer(false);
        sketch->addLayer(layer);
        layer->setRaster(drawing);
        layer->imageState = ImageModified;
        drawn << layer;
        expected << drawing;
      }
    }
    const QString path = m_dir.path() + QStringLiteral("/shared.qsb");
    StoryboardXmlWriter writer(&board, QFileInfo(path));
    QVERIFY2(writer.saveToFile(false), qPrintable(writer.errorString()));
    QCOMPARE(writer.getWrittenImageCount(), 9);
    for (int i = 0; i < drawn.size(); ++i) {
      Layer *layer = drawn[i];
      const QImage &drawing = drawings[i % 2];
      QVERIFY(!layer->isFullCanvas);
      QVERIFY(QRect(16, 12, canvas.width() - 32, canvas.height() - 24).contains(layer->bbox));
      const QImage cropped = layer->getRaster(false);
      QCOMPARE(cropped.size(), layer->bbox.size());
      const uchar *bits = cropped.constBits();
      QVERIFY2(bits >= drawing.constBits() && bits < drawing.constBits() + drawing.sizeInBytes(),
               "the crop copied the drawing");
      QCOMPARE(cropped, drawing.copy(layer->bbox));
    }
    context.currentStoryBoard = nullptr;

    QString error;
    std::unique_ptr<StoryBoard> reopened = RealBoard::open(path, context, &error);
    QVERIFY2(reopened, qPrintable(error));
    QList<QImage> pictures;
    for (Halvern::Panel *panel : RealBoard::panels(reopened.get())) {
      for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j) {
        Layer *layer = panel->getSketch()->getLayer(j);
        layer->expandToCanvas();
        pictures << layer->getImage();
      }
    }
    QCOMPARE(pictures, expected);
    context.currentStoryBoard = nullptr;
  }
};

QTEST_MAIN(TestRealBoard)
#include "tst_realboard.moc"
