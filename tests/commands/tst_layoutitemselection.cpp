/*
 * Drives a LayoutItemSelection over a layout of six frames and checks what copy, cut, paste and
 * delete do to the frames, the clipboard and the undo stack. Each test selects frames by index,
 * calls the selection's methods and reads the result from the layout or from the texts of the
 * recorded steps. The clipboard and the TApp undo stack are shared by the whole program, so init
 * and cleanup both reset them. Frames are reference counted, which lets a step keep a deleted
 * frame until it is undone.
 */
#include "layoutitem.h"
#include "layoutitemselection.h"
#include "printlayout.h"
#include "storyboardclipboard.h"
#include "tapp.h"

#include <QSignalSpy>
#include <QTextDocument>
#include <QTest>
#include <QUndoStack>

namespace
{
// Stands in for the window's grid; a test sets the two values directly and the selection reads
// them through the interface.
class Grid : public LayoutGrid
{
public:
  bool isSnapToGrid() const override { return snap; }
  int getGridStep() const override { return step; }
  bool snap = false;
  int step = 20;
};

// Lists the frame types in index order. A sketch frame gives 0, a caption its number and a text
// frame -6, so the prepared layout reads "0,1,-6,0,2,-6".
QString types(const PrintLayout &layout)
{
  QStringList list;
  for (int i = 0; i < layout.getItemCount(); ++i)
    list << QString::number(layout.getItem(i)->type);
  return list.join(QLatin1Char(','));
}
}

// Copy, paste, cut and delete of page-layout frames, on the page-layout window's own undo stack.
class TestLayoutItemSelection : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void pasteStepsOffTheCopiedFrame_data();
  void pasteStepsOffTheCopiedFrame();
  void deleteFromHighestIndexAndUndo();
  void stepTextsFollowTheFrameKind_data();
  void stepTextsFollowTheFrameKind();
  void cutIsCopyThenDelete();
  void clonesKeepTheirKind();
  void pasteKeepsEveryKind();

private:
  QUndoStack m_stack;
  Grid m_grid;
  PrintLayout *m_layout = nullptr;
  LayoutItemSelection *m_selection = nullptr;
};

void TestLayoutItemSelection::init()
{
  TApp::instance()->setUndoStack(&m_stack);
  // Null data empties the clipboard, so a paste cannot pick up frames from an earlier test.
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
  m_layout = new PrintLayout;
  // The test's own reference, given back by release() in cleanup.
  m_layout->addRef();
  // Frames 0..5: sketch, caption 1, text, sketch, caption 2, page text.
  auto add = [this](LayoutItem *item, QPointF centre) {
    item->center = centre;
    m_layout->addItem(item);
  };
  add(new SketchItem, QPointF(150, 100));
  auto *note = new NoteItem;
  note->setNumber(1);
  add(note, QPointF(400, 100));
  add(new TextItem, QPointF(600, 100));
  add(new SketchItem, QPointF(150, 300));
  auto *second = new NoteItem;
  second->setNumber(2);
  add(second, QPointF(400, 300));
  add(new TextItem, QPointF(600, 300));
  // Resets the values in place. The selection receives the address of m_grid, so later changes by
  // a test reach it.
  m_grid = Grid();
  m_selection = new LayoutItemSelection(*TApp::instance()->getSelectionHandle(), &m_grid);
}

void TestLayoutItemSelection::cleanup()
{
  // The steps go first, while the layout and the selection they worked on still exist.
  m_stack.clear();
  delete m_selection;
  m_layout->release();
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
  TApp::instance()->setUndoStack(nullptr);
}

void TestLayoutItemSelection::pasteStepsOffTheCopiedFrame_data()
{
  // A paste moves the frame by 10 both ways, or by one grid step when snapping is on; 20 is the
  // grid's default step.
  QTest::addColumn<bool>("snap");
  QTest::addColumn<double>("step");
  QTest::newRow("snapping off") << false << 10.0;
  QTest::newRow("snapping on, grid of 20") << true << 20.0;
}

void TestLayoutItemSelection::pasteStepsOffTheCopiedFrame()
{
  QFETCH(bool, snap);
  QFETCH(double, step);
  m_grid.snap = snap;
  m_selection->select(1, m_layout, true);
  // Copying is recorded on the stack too, so the pastes below are the second and third entries.
  m_selection->copySelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Copy Frame"));
  QSignalSpy modified(m_layout, &PrintLayout::layoutModified);

  m_selection->pasteSelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Paste Frame"));
  QCOMPARE(m_layout->getItemCount(), 7);
  // Frame 1 was copied at (400, 100), so the paste lies at (410, 110), or at (420, 120) with
  // snapping.
  QCOMPARE(m_layout->getItem(6)->center, QPointF(400 + step, 100 + step));
  // The pasted frame replaces the copied one as the selection.
  QCOMPARE(QList<int>(m_selection->getIndices().begin(), m_selection->getIndices().end()), QList<int>{6});
  QVERIFY(m_layout->isModified());
  // One paste announces the change once.
  QCOMPARE(modified.count(), 1);

  m_selection->pasteSelection();
  // The second paste steps on from the first and not from the source, so repeated pastes do not
  // cover each other.
  QCOMPARE(m_layout->getItem(7)->center, QPointF(400 + 2 * step, 100 + 2 * step));
  QCOMPARE(m_layout->getItem(7)->getLayout(), m_layout);

  // Two undos take back the two pastes and leave the copy on the stack; the redo then brings back
  // the first paste.
  m_stack.undo();
  m_stack.undo();
  QCOMPARE(m_layout->getItemCount(), 6);
  m_stack.redo();
  QCOMPARE(m_layout->getItemCount(), 7);
  QCOMPARE(m_layout->getItem(6)->center, QPointF(400 + step, 100 + step));
}

void TestLayoutItemSelection::deleteFromHighestIndexAndUndo()
{
  LayoutItem *frame2 = m_layout->getItem(2);
  LayoutItem *frame5 = m_layout->getItem(5);
  m_selection->select(2, m_layout, true);
  // Removing frame 2 first would shift frame 5 down to index 4, so deletion has to start at the
  // highest index. Both frames go in one step.
  m_selection->select(5, m_layout, true);
  m_selection->deleteSelection();
  QCOMPARE(m_stack.count(), 1);
  QCOMPARE(m_stack.undoText(), QStringLiteral("Delete Frame"));
  QCOMPARE(types(*m_layout), QStringLiteral("0,1,0,2"));
  QVERIFY(m_selection->isEmpty());
  // The removed frames live on in the step.
  QCOMPARE(frame2->getRefCount(), 1);

  m_stack.undo();
  QCOMPARE(types(*m_layout), QStringLiteral("0,1,-6,0,2,-6"));
  // Undo puts the same objects back at their old indices, which keeps pointers to them valid.
  QCOMPARE(m_layout->getItem(2), frame2);
  QCOMPARE(m_layout->getItem(5), frame5);
  m_stack.redo();
  QCOMPARE(types(*m_layout), QStringLiteral("0,1,0,2"));
}

void TestLayoutItemSelection::stepTextsFollowTheFrameKind_data()
{
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("pasteText");
  QTest::addColumn<QString>("deleteText");
  QTest::newRow("sketch frame") << 0 << "Paste Sketch Frame"
                                << "Delete Sketch Frame";
  QTest::newRow("caption frame") << 4 << "Paste Note Frame"
                                 << "Delete Note Frame";
  QTest::newRow("page text") << 2 << ""
                             << "";
}

void TestLayoutItemSelection::stepTextsFollowTheFrameKind()
{
  QFETCH(int, index);
  QFETCH(QString, pasteText);
  QFETCH(QString, deleteText);
  m_selection->select(index, m_layout, true);
  // Copy, delete and paste become the commands 0, 1 and 2. The paste works from the clipboard, so
  // it does not matter that the frame is gone by then.
  m_selection->copySelection();
  m_selection->deleteSelection();
  m_selection->pasteSelection();
  // Each macro holds one step of its own.
  QCOMPARE(m_stack.command(1)->child(0)->text(), deleteText);
  QCOMPARE(m_stack.command(2)->child(0)->text(), pasteText);
}

void TestLayoutItemSelection::cutIsCopyThenDelete()
{
  m_selection->select(3, m_layout, true);
  m_selection->cutSelection();
  // Copy and delete share one macro, so one undo takes back the whole cut.
  QCOMPARE(m_stack.count(), 1);
  QCOMPARE(m_stack.undoText(), QStringLiteral("Cut Frame"));
  QCOMPARE(types(*m_layout), QStringLiteral("0,1,-6,2,-6"));
  QVERIFY(StoryBoardClipboard::instance()->getDataAs<LayoutItemGroupData>());
  // Nothing selected: nothing to cut.
  m_selection->cutSelection();
  QCOMPARE(m_stack.count(), 1);
}

void TestLayoutItemSelection::clonesKeepTheirKind()
{
  // A clone belongs to no layout and has no references yet, which is why a plain delete is right
  // for it.
  for (int i = 0; i < m_layout->getItemCount(); ++i) {
    LayoutItem *item = m_layout->getItem(i);
    LayoutItem *copy = item->clone();
    QCOMPARE(copy->type, item->type);
    QCOMPARE(copy->boundingRect(), item->boundingRect());
    QCOMPARE(copy->getLayout(), nullptr);
    QCOMPARE(copy->getRefCount(), 0);
    delete copy;
  }
}

void TestLayoutItemSelection::pasteKeepsEveryKind()
{
  // Replaces the six prepared frames by one frame for each of the 16 codes.
  m_layout->clear();
  const QStringList kinds = {"SK", "SN", "N3", "PN", "BarNote1", "BarNote2", "TC", "PG", "PT", "TOT", "PR", "TT",
                             "EP", "EPC", "Text", "Image"};
  for (const QString &code : kinds) {
    LayoutItem *item = makeLayoutItem(code);
    // Frames without a text document are skipped. The code in the text makes each one distinct, so
    // mixed up contents would be found.
    if (QTextDocument *document = item->getTextDocument())
      document->setPlainText(QStringLiteral("Frame ") + code);
    m_layout->addItem(item);
  }
  QImage picture(30, 20, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::magenta);
  static_cast<ImageItem *>(m_layout->getItemOfType(0, ImageItemType))->setPixmap(picture);
  for (int i = 0; i < kinds.size(); ++i)
    m_selection->select(i, m_layout, true);
  m_selection->copySelection();
  m_selection->pasteSelection();

  QCOMPARE(m_layout->getItemCount(), 2 * kinds.size());
  for (int i = 0; i < kinds.size(); ++i) {
    const LayoutItem *source = m_layout->getItem(i);
    // The copies are appended in source order, so frame i has its copy at 16 + i.
    const LayoutItem *pasted = m_layout->getItem(kinds.size() + i);
    // Different classes could share a type number, so the dynamic class is compared as well.
    QCOMPARE(typeid(*pasted), typeid(*source));
    QCOMPARE(pasted->type, source->type);
    QCOMPARE(pasted->getLayout(), m_layout);
    // The paste offset moves the rectangle but must not resize it.
    QCOMPARE(pasted->boundingRect().size(), source->boundingRect().size());
    QVERIFY(pasted->boundingRect() != source->boundingRect());
    if (source->getTextDocument())
      QCOMPARE(pasted->getTextDocument()->toPlainText(), source->getTextDocument()->toPlainText());
  }
  // The first argument counts within the type, so 1 is the pasted image.
  QCOMPARE(static_cast<ImageItem *>(m_layout->getItemOfType(1, ImageItemType))->getPixmap(), picture);
  // Numbers within a type start at 1, which makes the pasted sketch frame the second.
  QCOMPARE(m_layout->getItemNumber(m_layout->getItem(kinds.size()), SketchItemType), 2);
  m_stack.undo();
  QCOMPARE(m_layout->getItemCount(), kinds.size());
}

QTEST_MAIN(TestLayoutItemSelection)
#include "tst_layoutitemselection.moc"
