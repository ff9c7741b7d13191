/*
 * Checks the way of a frame code from the palette entry through the drag data to the frame a drop
 * creates. init puts a storyboard with three caption columns into the model context; ItemView
 * builds its caption entries from it, makeItemData packs a code, itemCodeOf reads it back and
 * makeLayoutItem turns it into a frame. Bad codes survive the transport and are refused only at
 * that last step.
 */
#include "itemview.h"
#include "layoutitem.h"
#include "storyboard.h"
#include "testmodelcontext.h"

#include <QMimeData>
#include <QTest>

#include <memory>

namespace
{
QStringList codes(const ItemView &view)
{
  QStringList list;
  for (int i = 0; i < view.count(); ++i) {
    const QListWidgetItem *entry = view.item(i);
    // Separators cannot be dragged, so the drag flag tells them apart; they are written as "|" to
    // show the grouping in one list.
    list << (entry->flags() & Qt::ItemIsDragEnabled ? entry->data(Qt::UserRole).toString() : QStringLiteral("|"));
  }
  return list;
}

// The frame a drop of this drag data makes, as the page viewer decodes it.
std::unique_ptr<LayoutItem> dropped(const QMimeData *data)
{
  // Null when the code stands for no frame; otherwise the caller owns the result.
  return std::unique_ptr<LayoutItem>(makeLayoutItem(ItemView::itemCodeOf(data)));
}
}

// The frame palette of the page-layout window: its entries, their codes and their drag data.
class TestItemView : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void entriesFollowTheCaptionColumns();
  void withoutAStoryBoard();
  void dragDataBytes_data();
  void dragDataBytes();
  void twelveCaptionColumns();
  void refusedCaptionCodes_data();
  void refusedCaptionCodes();
  void dataWithoutACode();

private:
  std::unique_ptr<TestModelContext> m_context;
  std::unique_ptr<StoryBoard> m_storyBoard;
};

void TestItemView::init()
{
  m_context = std::make_unique<TestModelContext>();
  m_storyBoard = std::make_unique<StoryBoard>();
  // Whatever columns a new storyboard starts with, only the three below count. Each is inserted at
  // the end, so they become N1, N2 and N3 in this order.
  m_storyBoard->clearCaptionTitles();
  for (const char *title : {"Dialogue", "Special FX", "Notes"})
    m_storyBoard->insertCaptionTitle(m_storyBoard->getCaptionTitleCount(), QString::fromLatin1(title));
  m_context->currentStoryBoard = m_storyBoard.get();
}

void TestItemView::cleanup()
{
  // The context holds a raw pointer to the storyboard, so it goes first.
  m_context.reset();
  m_storyBoard.reset();
}

void TestItemView::entriesFollowTheCaptionColumns()
{
  QWidget window;
  ItemView view(&window);
  QCOMPARE(codes(view), QStringList({"SK", "|", "SN", "N1", "N2", "N3", "|", "PN", "BarNote1", "BarNote2", "TC", "|",
                                     "PG", "PT", "TOT", "PR", "TT", "EP", "EPC", "|", "Text", "Image"}));
  // Entry 4 is N2, whose tooltip is the title of the second column; caption codes count from 1,
  // the storyboard's columns from 0.
  QCOMPARE(view.item(4)->toolTip(), QStringLiteral("Special FX"));
  QCOMPARE(view.item(0)->toolTip(), QStringLiteral("Sketch Frame"));
  QCOMPARE(view.item(12)->toolTip(), QStringLiteral("Page Frame"));
  QCOMPARE(view.item(1)->flags(), Qt::ItemIsEnabled);
  QCOMPARE(view.item(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
  QCOMPARE(view.iconSize(), QSize(180, 34));
  QCOMPARE(view.maximumWidth(), 205);

  // A renamed column shows when the window is shown again.
  m_storyBoard->setCaptionTitle(1, QStringLiteral("Effects and a title far too long for the box"));
  view.updateItems();
  // Still 22 entries: the update replaces the old ones instead of appending to them.
  QCOMPARE(view.count(), 22);
  QCOMPARE(view.item(4)->toolTip(), QStringLiteral("Effects and a title far too long for the box"));
}

void TestItemView::withoutAStoryBoard()
{
  m_context->currentStoryBoard = nullptr;
  QWidget window;
  ItemView view(&window);
  // The 22 entries less the three captions; the separators stay.
  QCOMPARE(view.count(), 19);
  QVERIFY(!codes(view).contains(QStringLiteral("N1")));
}

void TestItemView::dragDataBytes_data()
{
  QTest::addColumn<QString>("code");
  QTest::addColumn<QByteArray>("bytes");
  // A 32-bit big-endian byte count comes first, then the text as big-endian UTF-16: two characters
  // make 4 bytes. Changing this layout would break the exact comparison below.
  QTest::newRow("SK") << "SK" << QByteArray::fromHex("000000040053004B");
  QTest::newRow("Image") << "Image" << QByteArray::fromHex("0000000A0049006D006100670065");
}

void TestItemView::dragDataBytes()
{
  QFETCH(QString, code);
  QFETCH(QByteArray, bytes);
  const std::unique_ptr<QMimeData> data(ItemView::makeItemData(code));
  QCOMPARE(data->formats(), QStringList({"item"}));
  QCOMPARE(data->data(QStringLiteral("item")), bytes);
  QCOMPARE(ItemView::itemCodeOf(data.get()), code);
}

void TestItemView::twelveCaptionColumns()
{
  m_storyBoard->clearCaptionTitles();
  for (int i = 1; i <= 12; ++i)
    m_storyBoard->insertCaptionTitle(i - 1, QStringLiteral("Column %1").arg(i));
  QWidget window;
  ItemView view(&window);
  const int index = codes(view).indexOf(QStringLiteral("N12"));
  // SK, a separator and SN take 0 to 2, so N1 is at 3 and N12 at 3 + 11. Two digits must be read
  // as one number, not as N1.
  QCOMPARE(index, 14);
  const std::unique_ptr<QMimeData> data(ItemView::makeItemData(view.item(index)->data(Qt::UserRole).toString()));
  const std::unique_ptr<LayoutItem> frame = dropped(data.get());
  QVERIFY(frame);
  QCOMPARE(frame->type, 12);
  // The cast relies on the type check above, which leaves the test if the frame is of another
  // kind.
  QCOMPARE(static_cast<NoteItem *>(frame.get())->getNumber(), 12);
  QCOMPARE(frame->getText(), QStringLiteral("Column 12"));
}

void TestItemView::refusedCaptionCodes_data()
{
  QTest::addColumn<QString>("code");
  QTest::newRow("N0") << "N0";
  QTest::newRow("N-3") << "N-3";
  // This is 2^32 + 1, which would turn into 1 if cut to 32 bits and wrongly pass as the first
  // caption.
  QTest::newRow("overflowing") << "N4294967297";
  QTest::newRow("not a code") << "Sketch";
}

void TestItemView::refusedCaptionCodes()
{
  QFETCH(QString, code);
  const std::unique_ptr<QMimeData> data(ItemView::makeItemData(code));
  // The transport does not judge the code; the refusal comes when the frame is made.
  QCOMPARE(ItemView::itemCodeOf(data.get()), code);
  QVERIFY(!dropped(data.get()));
}

void TestItemView::dataWithoutACode()
{
  QMimeData text;
  text.setText(QStringLiteral("SK"));
  QCOMPARE(ItemView::itemCodeOf(&text), QString());
  QMimeData cut;
  // The count announces 4 bytes but only 2 follow. The result must be no code at all, not the half
  // that was read.
  cut.setData(QStringLiteral("item"), QByteArray::fromHex("000000040053"));
  QCOMPARE(ItemView::itemCodeOf(&cut), QString());
  QCOMPARE(ItemView::itemCodeOf(nullptr), QString());
}

QTEST_MAIN(TestItemView)
#include "tst_itemview.moc"
