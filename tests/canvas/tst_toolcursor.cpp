/*
 * Checks the cursor table through its cache and through the cursors made from it: picture, hot
 * spot, loading and fallback. The tests share one process-wide cache, so a picture may already be
 * loaded when a later test asks for it.
 */
#include "toolcursor.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TestToolCursor : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void tableGivesPictureAndHotSpot_data();
  void tableGivesPictureAndHotSpot();
  void pictureIsLoadedOnce();
  void unknownIdFallsBack();
  void setCursorPutsItOnTheWidget();

private:
  QTemporaryDir m_workingFolder;
};

// The fallback picture is a plain file under the working folder: run in an empty one.
void TestToolCursor::initTestCase()
{
  QVERIFY(m_workingFolder.isValid());
  QVERIFY(QDir::setCurrent(m_workingFolder.path()));
}

void TestToolCursor::tableGivesPictureAndHotSpot_data()
{
  QTest::addColumn<int>("id");
  QTest::addColumn<QPoint>("hotSpot");
  // The index is the cursor id, so the order matters; 19 entries cover ids 0 to 18.
  const QPoint table[] = {{16, 16}, {7, 21},  {15, 15}, {18, 19}, {15, 15}, {15, 15}, {15, 15},
                          {15, 15}, {15, 15}, {16, 19}, {8, 23},  {14, 14}, {11, 6},  {11, 6},
                          {13, 15}, {13, 15}, {16, 16}, {16, 16}, {11, 6}};
  for (int id = 0; id <= 18; ++id)
    QTest::addRow("%d", id) << id << table[id];
}

void TestToolCursor::tableGivesPictureAndHotSpot()
{
  QFETCH(int, id);
  QFETCH(QPoint, hotSpot);
  const ToolCursorCache::Entry &entry = ToolCursorCache::instance().entry(id);
  QVERIFY(!entry.picture.isNull());
  // A hot spot outside the picture would not be a usable click position.
  QVERIFY(QRect(QPoint(0, 0), entry.picture.size()).contains(hotSpot));
  QCOMPARE(QPoint(entry.hotSpotX, entry.hotSpotY), hotSpot);
  QCOMPARE(ToolCursor::getCursor(id).hotSpot(), hotSpot);
}

void TestToolCursor::pictureIsLoadedOnce()
{
  // Pictures that share their data have the same cache key, while a second load would give a new
  // one. The other cursor shows that the key does tell pictures apart.
  const qint64 first = ToolCursorCache::instance().entry(ToolCursorId::Zoom).picture.cacheKey();
  QCOMPARE(ToolCursorCache::instance().entry(ToolCursorId::Zoom).picture.cacheKey(), first);
  QVERIFY(ToolCursorCache::instance().entry(ToolCursorId::Picker).picture.cacheKey() != first);
}

void TestToolCursor::unknownIdFallsBack()
{
  // -1 and 19 lie just outside the table on either side. With no fallback file in the folder, the
  // entry stays empty.
  for (int id : {-1, 19, 1000}) {
    const ToolCursorCache::Entry &entry = ToolCursorCache::instance().entry(id);
    QVERIFY(entry.picture.isNull());
    QCOMPARE(entry.hotSpotX, 0);
    QCOMPARE(entry.hotSpotY, 0);
  }
}

void TestToolCursor::setCursorPutsItOnTheWidget()
{
  QWidget widget;
  ToolCursor::setCursor(&widget, ToolCursorId::Eraser);
  QCOMPARE(widget.cursor().hotSpot(), QPoint(7, 21));
  QCOMPARE(widget.cursor().pixmap().size(), ToolCursorCache::instance().entry(ToolCursorId::Eraser).picture.size());
}

QTEST_MAIN(TestToolCursor)
#include "tst_toolcursor.moc"
