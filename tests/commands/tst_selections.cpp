/*
 * Checks copying, pasting and deleting of layers and panels through the application's shared
 * selections and clipboard. A fresh storyboard, undo stack and empty clipboard are put in place
 * before each test row and taken away after it, because the application object and the clipboard
 * outlive a single test. The tests select by index, run the selection's own command and compare
 * the outcome as short strings of layer names or panel notes. Edits go through the round-trip
 * macro together with the expected undo text, so a change to a command's text or to the number of
 * steps it pushes shows up here too.
 */
#include "layer.h"
#include "layerselection.h"
#include "modelcheck.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardclipboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "undoroundtrip.h"

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

namespace
{
// Lists the layers from index 0 upwards and marks a background with "*", so "BG*,BG,a" tells the
// real background from an ordinary layer that merely carries its name.
QString layerNames(const Sketch *sketch)
{
  QStringList names;
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    names << sketch->getLayer(i)->getName() + (sketch->getLayer(i)->isBackground ? QStringLiteral("*") : QString());
  return names.join(QLatin1Char(','));
}

// The storyboard's panels by their first note, scene by scene: "a b | c".
QString panelLayout(const StoryBoard *storyBoard)
{
  // A scene without panels would leave an empty piece between two bars, so a scene left behind by
  // a delete is visible in the middle of the string. A storyboard with no scenes gives an empty
  // string.
  QStringList scenes;
  for (int s = 0; s < storyBoard->getSceneCount(); ++s) {
    QStringList panels;
    const Halvern::Scene *scene = storyBoard->getScene(s);
    for (int p = 0; p < scene->getPanelCount(); ++p)
      panels << scene->getPanel(p)->getNote1();
    scenes << panels.join(QLatin1Char(' '));
  }
  return scenes.join(QStringLiteral(" | "));
}
}

// Copy, paste, cut and delete of the layer and panel selections through the program's clipboard, each one undo
// step with the program's texts.
class TestSelections : public QObject
{
  Q_OBJECT

private slots:
  // QTest calls init and cleanup around each data row, not once per function, so rows can't see
  // each other's edits. A function ending in _data supplies the rows for the test of the same
  // name.
  void init();
  void cleanup();
  void layerPasteGoesAboveCurrentLayer_data();
  void layerPasteGoesAboveCurrentLayer();
  void pastedLayerIsNeverASecondBackground_data();
  void pastedLayerIsNeverASecondBackground();
  void pasteOfAnotherKindDoesNothing();
  void copyHistorySwitchesTheKindPasted();
  void panelPasteAfterSelection_data();
  void panelPasteAfterSelection();
  void panelPasteKeepsCaptionsWithTheirColumns_data();
  void panelPasteKeepsCaptionsWithTheirColumns();
  void layerDeleteFromTheTop();
  void panelDeleteMakesTheNextPanelCurrent_data();
  void panelDeleteMakesTheNextPanelCurrent();

private:
  // The index runs across scenes, 0 to 4 for the storyboard built by init. It is looked up anew on
  // each call, so after a paste or delete the same number can mean another panel; a test that
  // needs one particular panel across an edit keeps the pointer.
  Halvern::Panel *panel(int index) const { return TApp::instance()->getStoryBoardHandle()->getPanel(index); }
  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }

  // One stack serves the whole test object and is handed to the application in init, so cleanup
  // has to empty it between rows.
  QUndoStack m_stack;
};

void TestSelections::init()
{
  TApp *app = TApp::instance();
  app->setUndoStack(&m_stack);
  auto *board = new StoryBoard;
  board->setCanvasSize(QSize(40, 30));
  app->getStoryBoardHandle()->setStoryBoard(board);
  // Scenes "p0 p1 | p2 | p3 p4"; every drawing has a background and the layers "a", "b", "c".
  int n = 0;
  for (int panels : {2, 1, 2}) {
    auto *scene = new Halvern::Scene(false);
    board->addScene(scene);
    // The scene already comes with its first panel, so the loop starts at 1 and adds the
    // remainder. The new panel joins the scene given to it and is fetched back by index below.
    for (int i = 1; i < panels; ++i)
      new Halvern::Panel(scene, true);
    for (int i = 0; i < panels; ++i) {
      Halvern::Panel *p = scene->getPanel(i);
      p->setNote1(QStringLiteral("p%1").arg(n++));
      Sketch *sketch = p->getSketch();
      sketch->getLayer(0)->name = QStringLiteral("BG");
      for (const char *name : {"a", "b", "c"}) {
        QImage picture = ModelCheck::filledImage(QSize(40, 30), Qt::transparent);
        // One opaque pixel on a transparent canvas gives the layer a known extent: the layer paste
        // test expects a 1x1 picture at (3,4).
        picture.setPixelColor(3, 4, Qt::red);
        auto *layer = new Layer(picture, Placement(), false);
        layer->name = QString::fromLatin1(name);
        sketch->addLayer(layer);
      }
      // Makes "a" the current layer. copyHistorySwitchesTheKindPasted relies on this, since its
      // paste lands directly above it.
      sketch->setCurrentLayerIndex(1);
    }
  }
  board->renumberScenes();
  // Must come before panel(0) below, which finds panels by their index in the whole storyboard.
  board->rebuildPanelIndex();
  app->getPanelHandle()->setPanel(panel(0));
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
}

void TestSelections::cleanup()
{
  // The steps were recorded against this row's storyboard, so they are dropped while it is still
  // in place, and the application lets go of the stack last.
  m_stack.clear();
  TApp::instance()->getPanelSelection()->selectNone(false);
  TApp::instance()->getLayerSelection()->selectNone(false);
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TApp::instance()->setUndoStack(nullptr);
}

void TestSelections::layerPasteGoesAboveCurrentLayer_data()
{
  QTest::addColumn<int>("targetPanel");
  QTest::addColumn<int>("currentLayer");
  QTest::addColumn<QString>("expected");
  // The copied layers are "a" and "c", from indexes 1 and 3. With layer 2 current they land at 3
  // and 4, pushing the old "c" up to 5; with the background current they land at 1 and 2.
  QTest::newRow("same drawing, layer 2 current") << 0 << 2 << "BG*,a,b,a,c,c";
  QTest::newRow("another panel, background current") << 3 << 0 << "BG*,a,c,a,b,c";
  QTest::newRow("another panel, top layer current") << 4 << 3 << "BG*,a,b,c,a,c";
}

void TestSelections::layerPasteGoesAboveCurrentLayer()
{
  QFETCH(int, targetPanel);
  QFETCH(int, currentLayer);
  QFETCH(QString, expected);
  LayerSelection *selection = TApp::instance()->getLayerSelection();
  Sketch *source = panel(0)->getSketch();
  selection->makeCurrent();
  selection->select(1, source, true);
  // Leaving out layer 2 makes a gap in the selection; the pasted layers must still lie next to
  // each other and in their old order.
  selection->select(3, source, true);
  selection->copySelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Copy Layers"));

  Sketch *target = panel(targetPanel)->getSketch();
  target->setCurrentLayerIndex(currentLayer);
  // The paste goes into the selection's sketch, so the selection is pointed at the target after
  // the copy has been taken from the source.
  selection->setSketch(target);
  const QString before = layerNames(target);
  // The second round pastes again from the same clipboard, which shows that pasting and undoing
  // leave the copied data usable.
  for (int round = 0; round < 2; ++round) {
    VERIFY_ROUND_TRIP(
        m_stack, *storyBoard(), QStringLiteral("Paste Layer"), [&] { selection->pasteSelection(); },
        [&] {
          QCOMPARE(layerNames(target), expected);
          // Fresh layers each time, drawn where the copied ones were, written by the next save.
          Layer *pasted = target->getLayer(currentLayer + 1);
          QVERIFY(pasted != source->getLayer(1));
          // The picture holds the drawn pixel alone rather than the 40x30 canvas, and the box says
          // where on the canvas it belongs.
          QCOMPARE(pasted->getImage().size(), QSize(1, 1));
          QCOMPARE(pasted->bbox, QRect(3, 4, 1, 1));
          QCOMPARE(int(pasted->imageState), int(ImageModified));
        });
    // The paste still stands when the macro returns, so one undo must bring back the layers as
    // they were.
    m_stack.undo();
    QCOMPARE(layerNames(target), before);
  }
  // Redoes the paste of the second round, the last step undone.
  m_stack.redo();
  QCOMPARE(layerNames(target), expected);
}

void TestSelections::pastedLayerIsNeverASecondBackground_data()
{
  QTest::addColumn<int>("currentLayer");
  QTest::newRow("background current") << 0;
  // Simply adding 1 to the current index would give 0 here and put the layer beneath the
  // background. Both rows expect it at index 1.
  QTest::newRow("no current layer") << -1;
}

void TestSelections::pastedLayerIsNeverASecondBackground()
{
  QFETCH(int, currentLayer);
  LayerSelection *selection = TApp::instance()->getLayerSelection();
  Sketch *source = panel(0)->getSketch();
  selection->select(0, source, true);
  selection->copySelection();

  Sketch *target = panel(2)->getSketch();
  // Kept as a pointer because the pasted layer is also named "BG": the check below needs the very
  // same object at index 0, not one that looks like it.
  Layer *background = target->getLayer(0);
  target->setCurrentLayerIndex(currentLayer);
  selection->setSketch(target);
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Paste Layer"), [&] { selection->pasteSelection(); },
      [&] {
        QCOMPARE(target->getLayerCount(), 5);
        QCOMPARE(target->getLayer(0), background);
        QCOMPARE(layerNames(target), QStringLiteral("BG*,BG,a,b,c"));
        // The copied white background now covers the canvas as an ordinary layer.
        Layer *pasted = target->getLayer(1);
        QVERIFY(!pasted->isBackground);
        QCOMPARE(pasted->getImage().pixelColor(20, 20), QColor(Qt::white));
      });
}

void TestSelections::pasteOfAnotherKindDoesNothing()
{
  PanelSelection *panels = TApp::instance()->getPanelSelection();
  LayerSelection *layers = TApp::instance()->getLayerSelection();
  layers->select(1, panel(0)->getSketch(), true);
  layers->copySelection();
  // With a panel selected the paste has a place to go, which leaves the kind of the copied data as
  // the reason nothing happens.
  panels->select(0, true);
  VERIFY_NO_CHANGE(m_stack, *storyBoard(), [&] { panels->pasteSelection(); });

  StoryBoardClipboard::instance()->setData(nullptr, "", false);
  VERIFY_NO_CHANGE(m_stack, *storyBoard(), [&] {
    layers->pasteSelection();
    panels->pasteSelection();
  });
}

void TestSelections::copyHistorySwitchesTheKindPasted()
{
  PanelSelection *panels = TApp::instance()->getPanelSelection();
  LayerSelection *layers = TApp::instance()->getLayerSelection();
  layers->select(2, panel(0)->getSketch(), true);
  layers->copySelection();
  panels->select(1, true);
  panels->copySelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Copy Panel"));
  QVERIFY(StoryBoardClipboard::instance()->getDataAs<PanelGroupData>());

  // Copies are undo steps too: undoing the panel copy puts back what the clipboard held before it,
  // the copied layer.
  m_stack.undo();
  QVERIFY(StoryBoardClipboard::instance()->getDataAs<LayerGroupData>());
  Sketch *target = panel(1)->getSketch();
  layers->setSketch(target);
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Paste Layer"), [&] { layers->pasteSelection(); },
      [&] { QCOMPARE(layerNames(target), QStringLiteral("BG*,a,b,b,c")); });
  m_stack.undo();
  // The paste dropped the copy of the panel from the history; undoing the first copy empties the clipboard.
  m_stack.undo();
  QVERIFY(!StoryBoardClipboard::instance()->getData());
  layers->pasteSelection();
  QCOMPARE(layerNames(target), QStringLiteral("BG*,a,b,c"));
}

// Pasted panels come in as scenes of their own after the scene holding the last selected panel,
// never splitting it: with p0 selected, p4 lands behind p1, at index 2. Panels copied from two
// scenes, p0 and p2, become two scenes at indexes 3 and 4.
void TestSelections::panelPasteAfterSelection_data()
{
  QTest::addColumn<QList<int>>("copied");
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QList<int>>("selectedAfter");
  QTest::newRow("after the scene of the last selected panel")
      << QList<int>{0, 2} << QList<int>{1, 2} << "p0 p1 | p2 | p0 | p2 | p3 p4" << QList<int>{3, 4};
  QTest::newRow("within the first scene")
      << QList<int>{4} << QList<int>{0} << "p0 p1 | p4 | p2 | p3 p4" << QList<int>{2};
  QTest::newRow("no selection: after the last scene")
      << QList<int>{3} << QList<int>{} << "p0 p1 | p2 | p3 p4 | p3" << QList<int>{5};
}

void TestSelections::panelPasteAfterSelection()
{
  QFETCH(QList<int>, copied);
  QFETCH(QList<int>, selected);
  QFETCH(QString, expected);
  QFETCH(QList<int>, selectedAfter);
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  for (int index : copied)
    selection->select(index, true);
  selection->copySelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Copy Panel"));
  // Drops the copied panels from the selection, so that the place of the paste depends on the
  // row's own list, which may be empty.
  selection->selectNone(false);
  for (int index : selected)
    selection->select(index, true);
  QList<int> selectedByPaste;
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Paste Panel"),
      [&] {
        selection->pasteSelection();
        // Noted inside the action, right after the paste, because a later undo or redo may leave
        // another selection.
        selectedByPaste = QList<int>(selection->getIndices().begin(), selection->getIndices().end());
      },
      [&] {
        QCOMPARE(panelLayout(storyBoard()), expected);
        // Fresh panels with drawings of their own.
        QVERIFY(panel(selectedAfter.first())->getSketch() != panel(copied.first())->getSketch());
      });
  QCOMPARE(selectedByPaste, selectedAfter);
}

// A panel copied with the texts "d", "s" and "n" under "Dialogue", "Special FX" and "Notes", then the columns
// changed before the paste: every text still stands under the column it was copied from.
void TestSelections::panelPasteKeepsCaptionsWithTheirColumns_data()
{
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("expected");
  QTest::newRow("first column moved last") << "move" << "Special FX=s Notes=n Dialogue=d";
  QTest::newRow("column added in front") << "insert" << "Shot= Dialogue=d Special FX=s Notes=n";
  QTest::newRow("middle column removed") << "remove" << "Dialogue=d Notes=n";
  // The text has to follow the column itself. Matching by title would lose "s" in this row, and
  // matching by position would put "d" under "Special FX" in the row that moves the first column.
  QTest::newRow("middle column renamed") << "rename" << "Dialogue=d FX=s Notes=n";
}

void TestSelections::panelPasteKeepsCaptionsWithTheirColumns()
{
  QFETCH(QString, change);
  QFETCH(QString, expected);
  auto captions = [](const Halvern::Panel *p) {
    QStringList out;
    for (int i = 0; i < p->getCaptionCount(); ++i)
      out << p->getCaption(i)->title + QLatin1Char('=') + p->getCaption(i)->text;
    return out.join(QLatin1Char(' '));
  };
  Halvern::Panel *source = panel(2);
  for (int i = 0; i < 3; ++i)
    source->setCaptionText(i, QStringList{QStringLiteral("d"), QStringLiteral("s"), QStringLiteral("n")}.at(i));
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  selection->select(2, true);
  selection->copySelection();
  // The columns change between copy and paste, so the clipboard still holds texts laid out for the
  // old columns.
  if (change == QLatin1String("move"))
    storyBoard()->moveCaptionTitle(0, 2);
  else if (change == QLatin1String("insert"))
    storyBoard()->insertCaptionTitle(0, QStringLiteral("Shot"));
  else if (change == QLatin1String("remove"))
    storyBoard()->removeCaptionTitle(1);
  else
    storyBoard()->setCaptionTitle(1, QStringLiteral("FX"));
  // The source panel, which was there during the change, sets the standard that the pasted panel
  // is held to below.
  QCOMPARE(captions(source), expected);

  selection->pasteSelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Paste Panel"));
  // A paste leaves the new panels selected, so the first selected index leads to the pasted one.
  Halvern::Panel *pasted = panel(*selection->getIndices().begin());
  QVERIFY(pasted != source);
  QCOMPARE(captions(pasted), expected);
  // A copy of the copy (the history's own) pastes the same way.
  m_stack.undo();
  // The first undo takes back the paste and this one the copy; the redo then fills the clipboard
  // from the history's copy instead of the one made by copySelection.
  m_stack.undo();
  m_stack.redo();
  selection->pasteSelection();
  QCOMPARE(captions(panel(*selection->getIndices().begin())), expected);
}

// Deleting index 1 first would move "c" from 3 to 2 and leave index 3 past the end. Going from the
// highest index down keeps the lower ones valid, and "BG*,b" is the proof that the right two went.
void TestSelections::layerDeleteFromTheTop()
{
  LayerSelection *selection = TApp::instance()->getLayerSelection();
  Sketch *sketch = panel(0)->getSketch();
  selection->select(1, sketch, true);
  selection->select(3, sketch, true);
  bool emptied = false;
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Delete Layer"),
      [&] {
        selection->deleteSelection();
        emptied = selection->isEmpty();
      },
      [&] { QCOMPARE(layerNames(sketch), QStringLiteral("BG*,b")); });
  QVERIFY(emptied);
  // A single undo restores both layers at their old places, so the delete is one step however many
  // layers it takes.
  m_stack.undo();
  QCOMPARE(layerNames(sketch), QStringLiteral("BG*,a,b,c"));
}

void TestSelections::panelDeleteMakesTheNextPanelCurrent_data()
{
  QTest::addColumn<QList<int>>("deleted");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QString>("current");
  // p2 was alone in its scene, so the scene goes as well and p3 takes over index 2. With nothing
  // left behind the deleted panels, the next row falls back to the last remaining one, p1; with no
  // panels left there is no current panel.
  QTest::newRow("middle panel") << QList<int>{2} << "p0 p1 | p3 p4"
                                << "p3";
  QTest::newRow("the last three") << QList<int>{2, 3, 4} << "p0 p1"
                                  << "p1";
  QTest::newRow("every panel") << QList<int>{0, 1, 2, 3, 4} << ""
                               << "";
}

void TestSelections::panelDeleteMakesTheNextPanelCurrent()
{
  QFETCH(QList<int>, deleted);
  QFETCH(QString, expected);
  QFETCH(QString, current);
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  for (int index : deleted)
    selection->select(index, true);
  // The current panel and the selection as the delete leaves them.
  QString now;
  QList<int> selectedNow, expectedSelection;
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Delete Panel"),
      [&] {
        selection->deleteSelection();
        Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
        now = panel ? panel->getNote1() : QString();
        // Without a current panel the expected list stays empty, so the selection must be empty
        // too. Otherwise it must hold just the new current panel, for example index 2 after p2 is
        // deleted.
        if (panel)
          expectedSelection = {panel->getGlobalIndex()};
        selectedNow = QList<int>(selection->getIndices().begin(), selection->getIndices().end());
      },
      [&] { QCOMPARE(panelLayout(storyBoard()), expected); });
  QCOMPARE(now, current);
  QCOMPARE(selectedNow, expectedSelection);
}

// The class is declared in a .cpp, so its moc file is included here; QTest finds the test slots
// through the meta-object it defines.
QTEST_MAIN(TestSelections)
#include "tst_selections.moc"
