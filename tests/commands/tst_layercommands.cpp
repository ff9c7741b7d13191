#include "layer.h"
#include "layercommands.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QPainter>
#include <QTest>
#include <QUndoStack>

// The layer-list commands on a panel whose sketch holds the background and three named layers.
class TestLayerCommands : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void addBlankLayer();
  void addLayerFromPicture();
  void moveLayerAndUndo();
  void backgroundNeverMoves_data();
  void backgroundNeverMoves();
  void renameLayerAndUndo();

private:
  Sketch *sketch() const { return m_panel->getSketch(); }
  QString names() const;

  QUndoStack m_stack;
  Halvern::Panel *m_panel = nullptr;
};

QString TestLayerCommands::names() const
{
  QStringList list;
  for (int i = 0; i < sketch()->getLayerCount(); ++i)
    list << sketch()->getLayer(i)->getName();
  return list.join(QLatin1Char(','));
}

void TestLayerCommands::init()
{
  TApp::instance()->setUndoStack(&m_stack);
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(80, 60));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
  auto *scene = new Halvern::Scene(false);
  storyBoard->addScene(scene);
  storyBoard->rebuildPanelIndex();
  m_panel = scene->getPanel(0);
  for (const char *name : {"a", "b", "c"}) {
    auto *layer = new Layer(false);
    layer->name = QString::fromLatin1(name);
    sketch()->addLayer(layer);
  }
  sketch()->setLayersImageState(ImageLoaded);
  sketch()->setCurrentLayerIndex(2);
}

void TestLayerCommands::cleanup()
{
  m_stack.clear();
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TApp::instance()->setUndoStack(nullptr);
}

void TestLayerCommands::addBlankLayer()
{
  addLayer(m_panel, QStringLiteral("Layer"), QImage());
  QCOMPARE(m_stack.undoText(), QStringLiteral("Add Layer"));
  QCOMPARE(names(), QStringLiteral("BG,a,b,c,Layer"));
  QCOMPARE(sketch()->getCurrentLayerIndex(), 4);
  Layer *added = sketch()->getLayer(4);
  QVERIFY(!added->isBackground);
  QCOMPARE(int(added->imageState), int(ImageModified));
  const QImage pixels = added->getImage();
  QCOMPARE(pixels.size(), QSize(80, 60));
  QCOMPARE(pixels.pixelColor(40, 30).alpha(), 0);

  m_stack.undo();
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
  QCOMPARE(sketch()->getCurrentLayerIndex(), 2);
  m_stack.redo();
  QCOMPARE(sketch()->getLayer(4), added);
}

void TestLayerCommands::addLayerFromPicture()
{
  QImage picture(80, 60, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter(&picture).fillRect(QRect(10, 20, 30, 15), Qt::red);
  addLayer(m_panel, QStringLiteral("Imported"), picture);
  Layer *added = sketch()->getLayer(4);
  QCOMPARE(added->getName(), QStringLiteral("Imported"));
  // Kept at what it shows, and drawn where the picture had it.
  QCOMPARE(added->bbox, QRect(10, 20, 30, 15));
  const QImage shown = sketch()->render(false, false, Qt::white, 1.0, false);
  QCOMPARE(shown.pixelColor(25, 27), QColor(Qt::red));
  QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::white));
}

void TestLayerCommands::moveLayerAndUndo()
{
  Layer *c = sketch()->getLayer(3);
  moveLayer(m_panel, 3, 1);
  QCOMPARE(m_stack.undoText(), QStringLiteral("Move Layer"));
  QCOMPARE(names(), QStringLiteral("BG,c,a,b"));
  QCOMPARE(sketch()->getCurrentLayerIndex(), 1);
  // The pictures are named after their indices, so every one is written again.
  for (int i = 0; i < sketch()->getLayerCount(); ++i)
    QCOMPARE(int(sketch()->getLayer(i)->imageState), int(ImageModified));
  m_stack.undo();
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
  QCOMPARE(sketch()->getLayer(3), c);
  QCOMPARE(sketch()->getCurrentLayerIndex(), 2);
  m_stack.redo();
  QCOMPARE(names(), QStringLiteral("BG,c,a,b"));
}

void TestLayerCommands::backgroundNeverMoves_data()
{
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::newRow("background up") << 0 << 2;
  QTest::newRow("onto the background") << 2 << 0;
  QTest::newRow("past the top") << 1 << 4;
  QTest::newRow("in place") << 2 << 2;
}

void TestLayerCommands::backgroundNeverMoves()
{
  QFETCH(int, from);
  QFETCH(int, to);
  moveLayer(m_panel, from, to);
  QCOMPARE(m_stack.count(), 0);
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
}

void TestLayerCommands::renameLayerAndUndo()
{
  renameLayer(m_panel, 1, QStringLiteral("ink"));
  QCOMPARE(m_stack.undoText(), QStringLiteral("Rename Layer"));
  QCOMPARE(names(), QStringLiteral("BG,ink,b,c"));
  m_stack.undo();
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
  renameLayer(m_panel, 7, QStringLiteral("none"));
  renameLayer(nullptr, 1, QStringLiteral("none"));
  QCOMPARE(m_stack.count(), 1);
}

QTEST_MAIN(TestLayerCommands)
#include "tst_layercommands.moc"
