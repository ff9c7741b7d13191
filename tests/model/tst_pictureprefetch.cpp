#include "pictureprefetch.h"
#include "realboard.h"
#include "timagecache.h"
#include "tthreadpools.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

// The pictures of a reopened board fetched ahead of the view on every panel switch, while the view reads and renders
// the panel it switched to, under an image cache that holds almost nothing: whatever the fetch does meanwhile, the
// view always gets the layers' pictures and the panel's own render.
class TestPicturePrefetch : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  TestModelContext m_context;
  std::vector<QImage> m_expected;

  QString file() const { return m_dir.filePath(QStringLiteral("board.qsb")); }

  // The switches a row makes; TAVORIN_PREFETCH_SWITCHES makes more for a longer hunt.
  static int switchCount()
  {
    const int asked = qEnvironmentVariableIntValue("TAVORIN_PREFETCH_SWITCHES");
    return asked > 0 ? asked : 50;
  }

  // The panel shown after current: mostly the next or the one before, as a user steps through a board, sometimes
  // a jump.
  static int nextPanel(QRandomGenerator &random, int current, int count)
  {
    const int roll = int(random.bounded(10));
    if (roll < 6)
      return (current + 1) % count;
    if (roll < 8)
      return (current + count - 1) % count;
    return int(random.bounded(count));
  }

  static void restoreDefaults()
  {
    PicturePrefetch::instance()->waitForDone();
    TThreadPools::setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    TImageCache::instance()->setBudget(TImageCache::defaultBudget());
    TImageCache::instance()->setCompressedBudget(TImageCache::defaultCompressedBudget());
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    // Two scenes of six panels, small pictures: a switch costs little and the fetches come thick and fast.
    const RealBoard::Shape shape{12, 6, QSize(96, 54), 0, 5};
    QString error;
    QVERIFY2(RealBoard::write(file(), shape, m_context, &error), qPrintable(error));
    // What every panel renders to, read with room for every picture.
    std::unique_ptr<StoryBoard> board = RealBoard::open(file(), m_context, &error);
    QVERIFY2(board, qPrintable(error));
    for (Halvern::Panel *panel : RealBoard::panels(board.get()))
      m_expected.push_back(panel->getSketch()->flatten());
    QCOMPARE(int(m_expected.size()), shape.panels);
    for (const QImage &expected : m_expected)
      QVERIFY(!expected.isNull());
    m_context.currentStoryBoard = nullptr;
  }

  void cleanup()
  {
    restoreDefaults();
    m_context.currentStoryBoard = nullptr;
  }

  void switchesUnderTinyBudget_data()
  {
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("compressedBudget");
    for (int threads : {1, 2, 8}) {
      QTest::addRow("%d threads, nothing compressed", threads) << threads << qint64(0);
      // Room for a copy or two: keeping one lets another go.
      QTest::addRow("%d threads, few compressed", threads) << threads << qint64(40 * 1024);
      QTest::addRow("%d threads, all compressed", threads) << threads << TImageCache::defaultCompressedBudget();
    }
  }

  void switchesUnderTinyBudget()
  {
    QFETCH(int, threads);
    QFETCH(qint64, compressedBudget);
    TThreadPools::setMaxThreadCount(threads);
    QString error;
    TImageCache::instance()->clear();
    std::unique_ptr<StoryBoard> board = RealBoard::open(file(), m_context, &error);
    QVERIFY2(board, qPrintable(error));
    TImageCache::instance()->setBudget(1);
    TImageCache::instance()->setCompressedBudget(compressedBudget);

    const QList<Halvern::Panel *> panels = RealBoard::panels(board.get());
    QCOMPARE(int(panels.size()), int(m_expected.size()));
    QRandomGenerator random(quint32(threads) * 7919u + quint32(compressedBudget));
    int current = 0;
    const int switches = switchCount();
    for (int step = 0; step < switches; ++step) {
      current = nextPanel(random, current, int(panels.size()));
      PicturePrefetch::instance()->fetchAhead(panels, current);
      Sketch *sketch = panels.at(current)->getSketch();
      for (int i = 0; i < sketch->getLayerCount(); ++i)
        if (sketch->getLayer(i)->getImage().isNull())
          QFAIL(qPrintable(QStringLiteral("switch %1: layer %2 of panel %3 gave no picture").arg(step).arg(i).arg(current)));
      const QImage render = sketch->flatten();
      if (render != m_expected[size_t(current)])
        QFAIL(qPrintable(QStringLiteral("switch %1: panel %2 rendered %3").arg(step).arg(current).arg(
            render.isNull() ? QStringLiteral("nothing") : QStringLiteral("other pixels"))));
    }
    PicturePrefetch::instance()->waitForDone();
    // Nothing drawn: the cache let go of every picture it can read again.
    QVERIFY(TImageCache::instance()->getUsedBytes() <= qint64(96 * 54 * 4));
  }

  void cleanupTestCase()
  {
    restoreDefaults();
    TImageCache::instance()->clear();
  }
};

QTEST_MAIN(TestPicturePrefetch)
#include "tst_pictureprefetch.moc"
