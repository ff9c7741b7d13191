#include "heldpool.h"
#include "tpicturebuffers.h"
#include "tthreadpools.h"

#include <QTest>

#include <memory>
#include <thread>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{
// Whether the page at memory is mapped in this process.
bool isMapped(const void *memory)
{
#if defined(Q_OS_LINUX)
  unsigned char resident = 0;
  return mincore(const_cast<void *>(memory), size_t(sysconf(_SC_PAGESIZE)), &resident) == 0;
#else
  Q_UNUSED(memory);
  return false;
#endif
}
} // namespace

class TestPictureBuffers : public QObject
{
  Q_OBJECT

private slots:
  // A picture takes a spare buffer of at least its bytes and at most a quarter more; any other size gets memory
  // of its own.
  void reusesABufferOfAboutTheSize_data()
  {
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("second");
    QTest::addColumn<bool>("reused");
    QTest::newRow("same size") << QSize(1920, 1080) << QSize(1920, 1080) << true;
    QTest::newRow("a layer cut a little smaller") << QSize(1920, 1080) << QSize(1890, 1044) << true;
    QTest::newRow("same bytes, other shape") << QSize(1920, 1080) << QSize(1080, 1920) << true;
    QTest::newRow("half the size") << QSize(1920, 1080) << QSize(960, 1080) << false;
    QTest::newRow("larger") << QSize(1920, 1080) << QSize(1920, 1200) << false;
  }

  void reusesABufferOfAboutTheSize()
  {
    QFETCH(QSize, first);
    QFETCH(QSize, second);
    QFETCH(bool, reused);
    TPictureBuffers buffers;
    buffers.setSpareLimit(64 * 1024 * 1024);
    const uchar *memory = nullptr;
    {
      QImage picture = buffers.picture(first, QImage::Format_ARGB32_Premultiplied);
      QCOMPARE(picture.size(), first);
      QCOMPARE(picture.bytesPerLine(), qsizetype(first.width()) * 4);
      picture.fill(Qt::red);
      memory = picture.constBits();
      QCOMPARE(buffers.getSpareCount(), 0);
    }
    QCOMPARE(buffers.getSpareCount(), 1);
    QVERIFY(buffers.getSpareBytes() >= qint64(first.width()) * first.height() * 4);
    QImage picture = buffers.picture(second, QImage::Format_RGB32);
    QCOMPARE(picture.size(), second);
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    QCOMPARE(picture.constBits() == memory, reused);
    QCOMPARE(buffers.getSpareCount(), reused ? 0 : 1);
    // The picture is usable memory of its own size.
    picture.fill(Qt::green);
    QCOMPARE(picture.pixel(second.width() - 1, second.height() - 1), qRgb(0, 255, 0));
  }

  // A scratch that may take any larger spare takes the smallest of them, however much larger; another takes
  // only one of about its size.
  void scratchTakesTheSmallestLargerSpareWhenAllowed()
  {
    for (const bool anyLarger : {false, true}) {
      TPictureBuffers buffers;
      buffers.setSpareLimit(64 * 1024 * 1024);
      const char *smaller = nullptr;
      {
        const std::shared_ptr<char> large = buffers.scratch(8 * 1024 * 1024);
        const std::shared_ptr<char> medium = buffers.scratch(4 * 1024 * 1024);
        smaller = medium.get();
      }
      QCOMPARE(buffers.getSpareCount(), 2);
      const std::shared_ptr<char> small = buffers.scratch(1024 * 1024, anyLarger);
      QCOMPARE(small.get() == smaller, anyLarger);
      QCOMPARE(buffers.getSpareCount(), anyLarger ? 1 : 2);
      small.get()[1024 * 1024 - 1] = 1;
    }
  }

  // Spares beyond the limit are freed oldest first, and a buffer larger than the limit is never kept.
  void keepsSparesWithinTheLimit()
  {
    TPictureBuffers buffers;
    const QSize size(640, 480);
    {
      QImage probe = buffers.picture(size, QImage::Format_ARGB32_Premultiplied);
    }
    QCOMPARE(buffers.getSpareCount(), 0);
    buffers.setSpareLimit(3 * 1024 * 1024);
    const uchar *newest = nullptr;
    {
      QImage a = buffers.picture(size, QImage::Format_ARGB32_Premultiplied);
      QImage b = buffers.picture(size, QImage::Format_ARGB32_Premultiplied);
      QImage c = buffers.picture(size, QImage::Format_ARGB32_Premultiplied);
      newest = c.constBits();
      a = QImage();
      b = QImage();
    }
    QCOMPARE(buffers.getSpareCount(), 2);
    QVERIFY(buffers.getSpareBytes() <= buffers.getSpareLimit());
    {
      QImage large = buffers.picture(QSize(2048, 1024), QImage::Format_ARGB32_Premultiplied);
    }
    QCOMPARE(buffers.getSpareCount(), 2);
    buffers.trimSpares(buffers.getSpareBytes() / 2);
    QCOMPARE(buffers.getSpareCount(), 1);
    QCOMPARE(buffers.picture(size, QImage::Format_ARGB32_Premultiplied).constBits(), newest);
    buffers.setSpareLimit(0);
    QCOMPARE(buffers.getSpareCount(), 0);
    QCOMPARE(buffers.getSpareBytes(), qint64(0));
  }

  // Scratch memory is a spare when it fits and becomes one again.
  void scratchIsTakenAndGivenBack()
  {
    TPictureBuffers buffers;
    buffers.setSpareLimit(16 * 1024 * 1024);
    const char *memory = nullptr;
    {
      QImage picture = buffers.picture(QSize(1000, 1000), QImage::Format_ARGB32_Premultiplied);
      memory = reinterpret_cast<const char *>(picture.constBits());
    }
    {
      const std::shared_ptr<char> scratch = buffers.scratch(3900000);
      QCOMPARE(scratch.get(), memory);
      QCOMPARE(buffers.getSpareCount(), 0);
      scratch.get()[3899999] = 1;
    }
    QCOMPARE(buffers.getSpareCount(), 1);
    QVERIFY(!buffers.scratch(0));
  }

  // Pictures may outlive the pool that made them: their memory is freed when they go.
  void picturesOutliveThePool()
  {
    QImage picture;
    {
      TPictureBuffers buffers;
      buffers.setSpareLimit(16 * 1024 * 1024);
      picture = buffers.picture(QSize(300, 200), QImage::Format_ARGB32);
    }
    picture.fill(Qt::blue);
    QCOMPARE(picture.pixel(299, 199), qRgb(0, 0, 255));
    picture = QImage();
  }

  // Unmapping a large buffer takes milliseconds: one let go on the GUI thread (its picture's last copy dropped, a
  // spare trimmed) is unmapped on the freeing pool, which may be busy; the others are unmapped at once.
  void largeBuffersAreUnmappedOffTheGuiThread_data()
  {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("asSpare");
    QTest::addColumn<bool>("onWorker");
    QTest::addColumn<bool>("unmappedAtOnce");
    QTest::newRow("large picture dropped") << QSize(2048, 1024) << false << false << false;
    QTest::newRow("large spare trimmed") << QSize(2048, 1024) << true << false << false;
    QTest::newRow("small picture dropped") << QSize(640, 480) << false << false << true;
    QTest::newRow("large picture dropped on a worker") << QSize(2048, 1024) << false << true << true;
  }
  void largeBuffersAreUnmappedOffTheGuiThread()
  {
#if !defined(Q_OS_LINUX)
    QSKIP("Asks the system which pages are mapped");
#endif
    QFETCH(QSize, size);
    QFETCH(bool, asSpare);
    QFETCH(bool, onWorker);
    QFETCH(bool, unmappedAtOnce);
    QThreadPool *freeing = TThreadPools::freeing();
    HeldPoolThreads busy(freeing, freeing->maxThreadCount());
    QVERIFY(busy.held());
    TPictureBuffers buffers;
    buffers.setSpareLimit(asSpare ? 64 * 1024 * 1024 : 0);
    QImage picture = buffers.picture(size, QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!picture.isNull());
    picture.fill(Qt::red);
    const uchar *memory = picture.constBits();
    if (onWorker)
      std::thread([dropped = std::move(picture)]() mutable { dropped = QImage(); }).join();
    else
      picture = QImage();
    QCOMPARE(buffers.getSpareCount(), asSpare ? 1 : 0);
    if (asSpare)
      buffers.trimSpares(0);
    QCOMPARE(buffers.getSpareCount(), 0);
    QCOMPARE(!isMapped(memory), unmappedAtOnce);
    busy.letGo(busy.threads());
    freeing->waitForDone();
    QVERIFY(!isMapped(memory));
    QVERIFY(!busy.heldTooLong());
  }

  void refusesWhatItCannotHold_data()
  {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::newRow("empty") << QSize(0, 10) << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("negative") << QSize(-5, 10) << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("8 bits a pixel") << QSize(10, 10) << int(QImage::Format_Grayscale8);
    QTest::newRow("too wide") << QSize(1 << 30, 2) << int(QImage::Format_ARGB32_Premultiplied);
  }

  void refusesWhatItCannotHold()
  {
    QFETCH(QSize, size);
    QFETCH(int, format);
    TPictureBuffers buffers;
    buffers.setSpareLimit(16 * 1024 * 1024);
    QVERIFY(buffers.picture(size, QImage::Format(format)).isNull());
    QCOMPARE(buffers.getSpareCount(), 0);
  }
};

QTEST_GUILESS_MAIN(TestPictureBuffers)
#include "tst_picturebuffers.moc"
