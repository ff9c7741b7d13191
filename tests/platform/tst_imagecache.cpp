#include "sanitizedbuild.h"
#include "heldpool.h"
#include "timagecache.h"
#include "timagereader.h"
#include "tthreadpools.h"

#include <QPainter>
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace
{
// Pictures made by the writers: uniform colour whose red and green carry the key number and blue the version,
// and a width that follows the version, so a reader can check that the pixels and the size belong together.
QImage makePicture(int key, int version)
{
  const int tag = version % 256;
  QImage image(8 + tag % 5, 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(qRgba(key, key, tag, 255));
  return image;
}

// Antialiased translucent strokes on a transparent picture, like a drawn layer.
QImage drawing(const QSize &size)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator random(7);
  for (int i = 0; i < 12; ++i) {
    painter.setPen(QPen(QColor(int(random.bounded(256)), 40, 90, 60 + int(random.bounded(190))), 3));
    painter.drawLine(QPoint(int(random.bounded(size.width())), int(random.bounded(size.height()))),
                     QPoint(int(random.bounded(size.width())), int(random.bounded(size.height()))));
  }
  return image;
}

// Pages the calling thread has touched for the first time so far.
long freshPagesOfThisThread()
{
#ifdef Q_OS_LINUX
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
#else
  return 0;
#endif
}

std::string keyName(int key)
{
  return "LAYER#" + std::to_string(key);
}

bool isConsistent(const QImage &image, int key)
{
  if (image.format() != QImage::Format_ARGB32_Premultiplied || image.height() != 4)
    return false;
  const QRgb first = image.pixel(0, 0);
  if (qRed(first) != key || qGreen(first) != key || qAlpha(first) != 255)
    return false;
  if (image.width() != 8 + qBlue(first) % 5)
    return false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first)
        return false;
  return true;
}
}

class TestImageCache : public QObject
{
  Q_OBJECT

  TImageCache *cache() { return TImageCache::instance(); }

private slots:
  // Enough threads that readers and writers really overlap, also on a machine with few cores.
  void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(12); }
  void init()
  {
    cache()->clear();
    // No spare buffer is left from an earlier test: a budget of one byte leaves room for none.
    cache()->setBudget(1);
    cache()->setBudget(0);
  }

  void addGetRemove()
  {
    QVERIFY(TImageCache::instance() == cache());
    QVERIFY(!cache()->isCached("a"));
    QVERIFY(cache()->get("a").isNull());
    QVERIFY(!cache()->getSize("a").isValid());

    QImage straight(3, 2, QImage::Format_ARGB32);
    straight.fill(qRgba(200, 100, 50, 128));
    cache()->add("a", straight);
    QVERIFY(cache()->isCached("a"));
    QCOMPARE(cache()->getSize("a"), QSize(3, 2));
    const QImage stored = cache()->get("a", false);
    QCOMPARE(stored.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(qAlpha(stored.pixel(1, 1)), 128);
    QCOMPARE(cache()->getItemCount(), 1);

    cache()->add("a", makePicture(1, 1), false); // kept: overwrite not allowed
    QCOMPARE(cache()->getSize("a"), QSize(3, 2));
    cache()->add("a", makePicture(1, 1), true);
    QCOMPARE(cache()->getSize("a"), QSize(9, 4));

    cache()->add("a", QImage()); // a null picture removes the entry
    QVERIFY(!cache()->isCached("a"));

    cache()->add("b", makePicture(2, 0));
    cache()->remove("b");
    cache()->remove("b");
    QVERIFY(!cache()->isCached("b"));
    QCOMPARE(cache()->getItemCount(), 0);
  }

  void handedOutPicturesAreSnapshots()
  {
    cache()->add("k", makePicture(3, 0));
    QImage mine = cache()->get("k");
    {
      QPainter painter(&mine);
      painter.fillRect(mine.rect(), Qt::black);
    }
    QVERIFY(isConsistent(cache()->get("k"), 3));

    const QImage held = cache()->get("k");
    cache()->add("k", makePicture(3, 1));
    cache()->remove("k");
    QVERIFY(isConsistent(held, 3));
    QCOMPARE(held.width(), 8);
  }

  void modifyChangesCachedPixels()
  {
    QVERIFY(!cache()->modify("none", [](QImage &) { QFAIL("called without an entry"); }));
    cache()->add("m", makePicture(4, 0));
    const QImage before = cache()->get("m");
    QVERIFY(cache()->modify("m", [](QImage &image) { image.fill(qRgba(4, 4, 1, 255)); }));
    QCOMPARE(cache()->get("m").pixel(0, 0), qRgba(4, 4, 1, 255));
    QVERIFY(isConsistent(before, 4));
    QCOMPARE(qBlue(before.pixel(0, 0)), 0);
  }

  // Pixels fetched for an edit that the cache let go for room before the edit (another thread adding pictures) are
  // stored again with the edit: the edit is kept, and the caller's copy stays as it was.
  void modifyKeepsFetchedPixelsTheCacheLetGo()
  {
    cache()->setCompressedBudget(0);
    cache()->add("f", makePicture(6, 0));
    cache()->setReloadable("f", [] { return true; });
    const QImage fetched = cache()->get("f");
    cache()->setBudget(1);
    QVERIFY(!cache()->isCached("f"));
    QVERIFY(!cache()->modify("f", [](QImage &) { QFAIL("called without an entry"); }));
    QVERIFY(cache()->modify("f", fetched, [](QImage &image) { image.fill(qRgba(6, 6, 1, 255)); }));
    QCOMPARE(cache()->get("f").pixel(0, 0), qRgba(6, 6, 1, 255));
    QVERIFY(isConsistent(fetched, 6));
    QCOMPARE(qBlue(fetched.pixel(0, 0)), 0);
    cache()->setBudget(0);
  }

  // A picture held only compressed, fetched and painted: whatever the budget and however much of it pictures that
  // must stay fill, the fetch brings it back to stay (a second look decompresses nothing), and the paint lands on
  // it and keeps it. Pixels handed to the paint are painted as they are, also when the cache let them go again.
  void paintOnPictureHeldOnlyCompressed_data()
  {
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("mustStay");
    QTest::addColumn<bool>("copies");
    QTest::addColumn<bool>("handsFetched");
    const qint64 megabyte = 1024 * 1024;
    // The pictures are of 4 MB; a quarter of a budget is kept for spare buffers.
    QTest::newRow("64 MB, 44 MB must stay") << 64 * megabyte << 11 << true << true;
    QTest::newRow("64 MB, three quarters must stay") << 64 * megabyte << 12 << true << true;
    QTest::newRow("64 MB, three quarters must stay, nothing handed") << 64 * megabyte << 12 << true << false;
    QTest::newRow("64 MB, 64 MB must stay") << 64 * megabyte << 16 << true << true;
    QTest::newRow("64 MB, three quarters must stay, no copies") << 64 * megabyte << 12 << false << true;
    QTest::newRow("1 byte") << qint64(1) << 0 << true << true;
    QTest::newRow("1 byte, nothing handed") << qint64(1) << 0 << true << false;
    QTest::newRow("1 byte, no copies") << qint64(1) << 0 << false << true;
    QTest::newRow("no limit") << qint64(0) << 12 << true << true;
  }

  void paintOnPictureHeldOnlyCompressed()
  {
    QFETCH(qint64, budget);
    QFETCH(int, mustStay);
    QFETCH(bool, copies);
    QFETCH(bool, handsFetched);
    const QSize size(1024, 1024);
    cache()->setCompressedBudget(copies ? 256 * 1024 * 1024 : 0);
    for (int i = 0; i < mustStay; ++i) {
      QImage modified(size, QImage::Format_ARGB32_Premultiplied);
      modified.fill(qRgba(i, 0, 0, 255));
      cache()->add("modified" + std::to_string(i), modified);
    }
    const QImage picture = drawing(size);
    cache()->add("target", picture);
    cache()->setReloadable("target", [] { return true; });
    cache()->setBudget(1);
    QVERIFY(cache()->peek("target").isNull());
    QCOMPARE(cache()->isCached("target"), copies);
    cache()->setBudget(budget);

    const quint64 decompressions = cache()->getDecompressions();
    QImage fetched = cache()->get("target");
    if (copies) {
      QCOMPARE(fetched, picture);
      QVERIFY(!cache()->peek("target").isNull());
      QCOMPARE(cache()->get("target"), picture);
      QCOMPARE(cache()->getDecompressions(), decompressions + 1);
      // Another thread's store lets the pixels go again between the fetch and the paint.
      cache()->setBudget(1);
      cache()->setBudget(budget);
      QVERIFY(cache()->peek("target").isNull());
    } else {
      QVERIFY(fetched.isNull());
      fetched = picture.copy(); // read again by its owner
    }
    const quint64 beforePaint = cache()->getDecompressions();
    const auto paint = [](QImage &image) { image.setPixel(5, 5, qRgba(1, 2, 3, 255)); };
    QVERIFY(handsFetched ? cache()->modify("target", std::exchange(fetched, QImage()), paint)
                         : cache()->modify("target", paint));
    QCOMPARE(cache()->getDecompressions(), beforePaint + (handsFetched ? 0 : 1));
    QImage painted = picture.copy();
    painted.setPixel(5, 5, qRgba(1, 2, 3, 255));
    QCOMPARE(cache()->peek("target"), painted);
    // Painted pixels stay whatever is stored next and whatever the budget.
    cache()->add("later", picture.copy());
    cache()->setBudget(1);
    QCOMPARE(cache()->peek("target"), painted);
    QCOMPARE(cache()->getDecompressions(), beforePaint + (handsFetched ? 0 : 1));
    cache()->setBudget(0);
    cache()->setCompressedBudget(0);
  }

  void clearDropsEverythingAndOptionallyTheFolder()
  {
    QTemporaryDir dir;
    const TFilePath root = TFilePath(dir.path()) + "cache";
    QVERIFY(QDir().mkpath(root.getQString()));
    cache()->setRootDir(root);
    QCOMPARE(cache()->getRootDir(), root);
    cache()->add("x", makePicture(5, 0));
    cache()->clear(false);
    QCOMPARE(cache()->getItemCount(), 0);
    QVERIFY(QFileInfo::exists(root.getQString()));
    cache()->clear(true);
    QVERIFY(!QFileInfo::exists(root.getQString()));
    cache()->setRootDir(TFilePath());
  }

  // Writers replace and remove their own keys while readers fetch every key; each picture a reader gets
  // must be whole: the pixels and the size of one version of the right key.
  void concurrentReadersAndWriters()
  {
    const int keyCount = 16;
    const int writers = 4;
    const int readers = 8;
    const int rounds = 2000;
    for (int key = 0; key < keyCount; ++key)
      cache()->add(keyName(key), makePicture(key, 0));

    std::atomic<int> bad{0};
    std::atomic<int> seen{0};
    std::vector<std::thread> jobs;
    for (int w = 0; w < writers; ++w)
      jobs.emplace_back([&, w] {
        for (int round = 1; round <= rounds; ++round) {
          const int key = w + writers * (round % (keyCount / writers));
          if (round % 7 == 0)
            cache()->remove(keyName(key));
          else
            cache()->add(keyName(key), makePicture(key, round));
        }
      });
    for (int r = 0; r < readers; ++r)
      jobs.emplace_back([&, r] {
        QRandomGenerator random(r + 1);
        for (int round = 0; round < rounds; ++round) {
          const int key = random.bounded(keyCount);
          const QImage image = cache()->get(keyName(key), round % 2 == 0);
          if (!image.isNull()) {
            ++seen;
            if (!isConsistent(image, key))
              ++bad;
          }
          const QSize size = cache()->getSize(keyName(key));
          if (size.isValid() && (size.height() != 4 || size.width() < 8 || size.width() > 12))
            ++bad;
          cache()->isCached(keyName(key));
        }
      });
    for (std::thread &job : jobs)
      job.join();

    QCOMPARE(bad.load(), 0);
    QVERIFY(seen.load() > 0);
    for (int w = 0; w < writers; ++w) {
      // The last round of writer w touched this key; rounds is not a multiple of 7, so it was an add.
      const int key = w + writers * (rounds % (keyCount / writers));
      QVERIFY(isConsistent(cache()->get(keyName(key)), key));
      QCOMPARE(qBlue(cache()->get(keyName(key)).pixel(0, 0)), rounds % 256);
    }
  }

  void concurrentModifyLosesNoUpdate()
  {
    QImage counter(1, 1, QImage::Format_ARGB32_Premultiplied);
    counter.fill(qRgba(0, 0, 0, 255));
    cache()->add("counter", counter);
    const int threads = 8;
    const int increments = 500;
    std::vector<std::thread> jobs;
    for (int t = 0; t < threads; ++t)
      jobs.emplace_back([&] {
        for (int i = 0; i < increments; ++i) {
          cache()->modify("counter", [](QImage &image) {
            const QRgb v = image.pixel(0, 0);
            const int n = (qRed(v) << 16 | qGreen(v) << 8 | qBlue(v)) + 1;
            image.setPixel(0, 0, qRgba((n >> 16) & 255, (n >> 8) & 255, n & 255, 255));
          });
          cache()->get("counter");
        }
      });
    for (std::thread &job : jobs)
      job.join();
    const QRgb v = cache()->get("counter").pixel(0, 0);
    QCOMPARE(qRed(v) << 16 | qGreen(v) << 8 | qBlue(v), threads * increments);
  }

  // Over its budget the cache drops the least recently used pictures among those their owner can read again,
  // and only while the owner still says so; new, modified and shared pictures stay whatever the budget.
  void budgetDropsOnlyReloadablePictures()
  {
    QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied); // 40 000 bytes
    picture.fill(Qt::red);
    bool ownerAllows = true;
    for (const char *id : {"old", "newer", "pinned", "modified", "shared"}) {
      cache()->add(id, picture.copy());
      if (std::string(id) != "pinned" && std::string(id) != "modified")
        cache()->setReloadable(id, [&ownerAllows] { return ownerAllows; });
    }
    cache()->setShared("shared");
    QCOMPARE(cache()->getUsedBytes(), qint64(4 * 40000));
    cache()->modify("modified", [](QImage &image) { image.setPixel(0, 0, 0); });
    cache()->get("old"); // now used more recently than "newer"

    cache()->setBudget(130000);
    QVERIFY(!cache()->isCached("newer"));
    QVERIFY(cache()->isCached("old"));
    QCOMPARE(cache()->getUsedBytes(), qint64(3 * 40000));

    // An owner that takes the permission back keeps its picture over the budget.
    ownerAllows = false;
    cache()->setBudget(1);
    QVERIFY(cache()->isCached("old"));
    ownerAllows = true;
    cache()->setBudget(1);
    QVERIFY(!cache()->isCached("old"));
    for (const char *id : {"pinned", "modified", "shared"})
      QVERIFY2(cache()->isCached(id), id);
    QCOMPARE(cache()->getUsedBytes(), qint64(2 * 40000));

    // Replacing a picture makes it new again: it stays until its owner says otherwise.
    cache()->add("shared", picture.copy());
    cache()->setBudget(1);
    QVERIFY(cache()->isCached("shared"));
    cache()->setBudget(0);
  }

  void defaultBudgetIsSensible()
  {
    const qint64 budget = TImageCache::defaultBudget();
    QVERIFY(budget >= 128ll * 1024 * 1024);
    QVERIFY(budget <= 208ll * 1024 * 1024);
    QCOMPARE(TImageCache::defaultCompressedBudget(), budget * 2 / 3);
  }

  void budgetFollowsTheMachinesMemory_data()
  {
    QTest::addColumn<qint64>("memoryMb");
    QTest::addColumn<qint64>("budgetMb");
    QTest::newRow("1 GB") << qint64(1024) << qint64(128);
    QTest::newRow("2 GB") << qint64(2048) << qint64(128);
    QTest::newRow("3 GB") << qint64(3072) << qint64(192);
    QTest::newRow("3.25 GB") << qint64(3328) << qint64(208);
    QTest::newRow("4 GB") << qint64(4096) << qint64(208);
    QTest::newRow("24 GB") << qint64(24576) << qint64(208);
    QTest::newRow("256 GB") << qint64(262144) << qint64(208);
  }

  // A sixteenth of the memory, never so little that a panel's pictures are read again all the time, nor so much
  // that viewing a long board passes 600 MB.
  void budgetFollowsTheMachinesMemory()
  {
    QFETCH(qint64, memoryMb);
    QFETCH(qint64, budgetMb);
    QCOMPARE(TImageCache::budgetFor(memoryMb * 1024 * 1024), budgetMb * 1024 * 1024);
  }

  // Room kept for a new layer's first pixels stays free while pictures read meanwhile are stored, so that storing
  // the layer's pixels lets nothing go (and compresses nothing) on the storing thread; storing them ends it.
  void reservedRoomStaysFreeUntilItsPixelsAreStored()
  {
    QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied); // 40 000 bytes
    picture.fill(Qt::red);
    cache()->setBudget(1024 * 1024);
    const auto store = [&](const std::string &id) {
      cache()->add(id, picture.copy());
      cache()->setReloadable(id, [] { return true; });
    };
    for (int i = 0; i < 40; ++i)
      store("read" + std::to_string(i));
    const qint64 full = cache()->getUsedBytes();
    QVERIFY(full < 40 * 40000);

    const qint64 room = 2 * 40000;
    cache()->reserveRoom("new", room);
    cache()->makeRoom();
    QVERIFY(cache()->getUsedBytes() <= full - room);
    store("arrived");
    QVERIFY(cache()->getUsedBytes() <= full - room);
    std::vector<std::string> held;
    for (int i = 0; i < 40; ++i)
      if (!cache()->peek("read" + std::to_string(i)).isNull())
        held.push_back("read" + std::to_string(i));
    const qint64 before = cache()->getUsedBytes();

    QImage layer(200, 100, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    cache()->add("new", layer);
    QCOMPARE(cache()->getUsedBytes(), before + room);
    for (const std::string &id : held)
      QVERIFY2(!cache()->peek(id).isNull(), id.c_str());
    QVERIFY(!cache()->peek("arrived").isNull());

    // The room was taken: the pictures stored next fill the budget again.
    for (int i = 40; i < 80; ++i)
      store("read" + std::to_string(i));
    QCOMPARE(cache()->getUsedBytes(), full);
    cache()->setBudget(0);
  }

  // A store on the GUI thread that lets pictures go (the reserved layer's pixels before a worker made their room,
  // with the encoding pool busy with a save; a picture brought back from its copy; pixels fetched and painted)
  // compresses none there: the copies are made on the pool once it is free.
  void storeThatMakesRoomCompressesNothingHere_data()
  {
    QTest::addColumn<QString>("store");
    QTest::newRow("reserved pixels") << QStringLiteral("reserved");
    QTest::newRow("fetch of a copy") << QStringLiteral("fetch");
    QTest::newRow("paint on fetched pixels") << QStringLiteral("paint");
  }

  void storeThatMakesRoomCompressesNothingHere()
  {
    QFETCH(QString, store);
    const QImage picture = drawing(QSize(100, 100)); // 40 000 bytes
    cache()->setCompressedBudget(64 * 1024 * 1024);
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
      ids.push_back("read" + std::to_string(i));
      cache()->add(ids.back(), picture.copy());
      cache()->setReloadable(ids.back(), [] { return true; });
    }
    cache()->setBudget(1024 * 1024);
    const qint64 compressed = cache()->getCompressedBytes();
    const auto onlyCompressed = std::find_if(ids.begin(), ids.end(), [this](const std::string &id) {
      return cache()->peek(id).isNull() && cache()->isCached(id);
    });
    QVERIFY(onlyCompressed != ids.end());
    const std::string target = store == QLatin1String("reserved") ? std::string("new") : *onlyCompressed;
    const auto held = [&] {
      return std::count_if(ids.begin(), ids.end(),
                           [&](const std::string &id) { return id != target && !cache()->peek(id).isNull(); });
    };
    const auto heldBefore = held();
    QVERIFY(heldBefore > 2);

    // Every thread of the encoding pool held, as a save at work would.
    HeldPoolThreads hold(TThreadPools::encoding(), TThreadPools::encoding()->maxThreadCount());
    QVERIFY(hold.held());
    if (store == QLatin1String("reserved")) {
      cache()->reserveRoom(target, 2 * 40000);
      QImage layer(200, 100, QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      cache()->add(target, layer);
    } else if (store == QLatin1String("fetch")) {
      QCOMPARE(cache()->get(target), picture);
    } else {
      QVERIFY(cache()->modify(target, picture.copy(), [](QImage &image) { image.setPixel(0, 0, qRgba(1, 2, 3, 255)); }));
    }
    QVERIFY(!cache()->peek(target).isNull());
    QVERIFY(held() < heldBefore);
    // The pictures let go have no copy yet (a paint ends the copy of the pixels it paints).
    const qint64 afterStore = cache()->getCompressedBytes();
    QVERIFY(afterStore <= compressed);
    QVERIFY(std::any_of(ids.begin(), ids.end(), [this](const std::string &id) { return !cache()->isCached(id); }));

    hold.letGo(hold.threads());
    QTRY_VERIFY_WITH_TIMEOUT(cache()->getCompressedBytes() > afterStore, 30000);
    for (const std::string &id : ids)
      QVERIFY2(cache()->isCached(id), id.c_str());
    cache()->setBudget(0);
    cache()->setCompressedBudget(0);
  }

  // Pixels their owner has just stored and marked as readable again stay while it uses them, also when pictures
  // that must stay fill the budget: marking them lets none of them go, and the next store makes the room.
  void picturesJustMarkedReloadableStay()
  {
    const QImage picture = drawing(QSize(100, 100));
    cache()->setCompressedBudget(64 * 1024 * 1024);
    cache()->add("modified", picture.copy());
    cache()->setBudget(1);
    const QImage read = drawing(QSize(90, 110));
    cache()->add("read", read);
    cache()->setReloadable("read", [] { return true; });
    QCOMPARE(cache()->peek("read"), read);
    cache()->add("next", picture.copy());
    QVERIFY(cache()->peek("read").isNull());
    QTRY_VERIFY_WITH_TIMEOUT(cache()->isCached("read"), 30000);
    QCOMPARE(cache()->get("read"), read);
    cache()->setBudget(0);
    cache()->setCompressedBudget(0);
  }

  // A picture let go while the encoding pool is busy, then stored anew and let go again before its first copy was
  // made, comes back with its newer pixels: no copy of the older ones stands for it.
  void pictureDroppedTwiceComesBackWithItsNewerPixels()
  {
    const QImage other = drawing(QSize(100, 100));
    const QImage older = drawing(QSize(120, 80));
    QImage newer = older.copy();
    newer.fill(qRgba(10, 20, 30, 255));
    cache()->setCompressedBudget(64 * 1024 * 1024);
    cache()->setBudget(1);

    // Every thread of the encoding pool held, as a save at work would.
    HeldPoolThreads hold(TThreadPools::encoding(), TThreadPools::encoding()->maxThreadCount());
    QVERIFY(hold.held());
    int store = 0;
    for (const QImage &pixels : {older, newer}) {
      cache()->add("layer", pixels);
      cache()->setReloadable("layer", [] { return true; });
      // The next store lets the layer go; its copy waits for the pool.
      cache()->add("other" + std::to_string(store++), other.copy());
      QVERIFY(cache()->peek("layer").isNull());
    }
    // One pool thread makes the copies, in the order they were asked for, and then runs the last task.
    auto copied = std::make_shared<std::atomic<bool>>(false);
    TThreadPools::start(TThreadPools::encoding(), [copied] { *copied = true; });
    hold.letGo(1);
    QTRY_VERIFY_WITH_TIMEOUT(copied->load(), 30000);
    hold.letGo(hold.threads() - 1);
    QCOMPARE(cache()->get("layer"), newer);
    cache()->setBudget(0);
    cache()->setCompressedBudget(0);
  }

  // The room kept for a new layer is at most half the budget: a canvas larger than the budget would otherwise
  // make every store let every reloadable picture go.
  void reservedRoomIsAtMostHalfTheBudget()
  {
    const QImage picture = drawing(QSize(100, 100)); // 40 000 bytes
    cache()->setBudget(8 * 1024 * 1024);
    for (const char *id : {"a", "b"}) {
      cache()->add(id, picture.copy());
      cache()->setReloadable(id, [] { return true; });
    }
    cache()->reserveRoom("huge", 64 * 1024 * 1024);
    QCOMPARE(cache()->getReservedBytes(), cache()->getBudget() / 2);
    cache()->makeRoom();
    QVERIFY(!cache()->peek("a").isNull());
    QVERIFY(!cache()->peek("b").isNull());
    cache()->reserveRoom(std::string(), 0);
    QCOMPARE(cache()->getReservedBytes(), qint64(0));
    cache()->setBudget(0);
  }

  // Pixels still held elsewhere (a canvas keeps them for its paints) free nothing when the cache lets them go:
  // no compressed copy is made of them, while the others are compressed as usual.
  void picturesHeldElsewhereAreNotCompressed()
  {
    const QImage kept = drawing(QSize(120, 90));
    const QImage other = drawing(QSize(90, 120));
    cache()->setCompressedBudget(64 * 1024 * 1024);
    cache()->setHeldElsewhere([key = kept.cacheKey()](const QImage &picture) { return picture.cacheKey() == key; });
    for (const auto &[id, image] : {std::pair<const char *, QImage>("kept", kept), {"other", other}}) {
      cache()->add(id, image);
      cache()->setReloadable(id, [] { return true; });
    }
    cache()->setBudget(1);
    cache()->setHeldElsewhere(nullptr);
    QVERIFY(!cache()->isCached("kept"));
    QVERIFY(cache()->isCached("other"));
    cache()->setBudget(0);
    QCOMPARE(cache()->get("other"), other);
    cache()->setCompressedBudget(0);
  }

  // A picture dropped for room is kept compressed: it still counts as cached, costs a fraction of its bytes,
  // and comes back with the same pixels without its owner reading anything.
  void droppedPictureComesBackFromItsCompressedCopy()
  {
    const QImage picture = drawing(QSize(301, 203));
    cache()->setCompressedBudget(64 * 1024 * 1024);
    cache()->add("drawing", picture);
    cache()->setReloadable("drawing", [] { return true; });
    cache()->setBudget(1);
    QVERIFY(cache()->isCached("drawing"));
    QCOMPARE(cache()->getUsedBytes(), qint64(0));
    QVERIFY(cache()->getCompressedBytes() > 0);
    QVERIFY(cache()->getCompressedBytes() < picture.sizeInBytes() / 4);
    QCOMPARE(cache()->getSize("drawing"), picture.size());
    cache()->setBudget(0);
    QCOMPARE(cache()->get("drawing"), picture);
    QCOMPARE(cache()->getUsedBytes(), qint64(picture.sizeInBytes()));
    cache()->setCompressedBudget(0);
    QCOMPARE(cache()->getCompressedBytes(), qint64(0));
  }

  // A layer cut to its drawing shares its rows with the larger picture it was cut from. Dropped, it is compressed
  // from those rows as they are, without gathering them into fresh memory first (which, above the C library's
  // largest heap block, is new pages for every copy), and comes back whole.
  void droppedCropIsCompressedFromItsRows()
  {
#ifndef Q_OS_LINUX
    QSKIP("Counting the pages a thread touches needs Linux.");
#endif
#ifdef SANITIZED_BUILD
    QSKIP("the pages touched are the sanitizer's as well");
#endif
    const QImage whole = drawing(QSize(3100, 3000));
    const QRect rect(70, 0, 3000, 3000);
    const QImage crop(whole.constBits() + rect.left() * 4, rect.width(), rect.height(), whole.bytesPerLine(),
                      whole.format());
    cache()->setCompressedBudget(256 * 1024 * 1024);
    cache()->add("crop", crop);
    cache()->setReloadable("crop", [] { return true; });
    const long pagesBefore = freshPagesOfThisThread();
    cache()->setBudget(1);
    const long pagesTouched = freshPagesOfThisThread() - pagesBefore;
    QVERIFY(cache()->getCompressedBytes() > 0);
    QVERIFY2(pagesTouched < crop.sizeInBytes() / 4096 / 10, qPrintable(QString::number(pagesTouched)));
    cache()->setBudget(0);
    QCOMPARE(cache()->get("crop"), whole.copy(rect));
    cache()->setCompressedBudget(0);
  }

  // Compressed copies keep to their budget, least recently used going first, but only while their owner can
  // read the pixels again: the copy of a layer marked modified since is never lost.
  void compressedCopiesGoOnlyWhileTheirOwnerCanReadThemAgain()
  {
    const QImage picture = drawing(QSize(200, 150));
    bool ownerAllows = true;
    cache()->setCompressedBudget(64 * 1024 * 1024);
    for (const char *id : {"kept", "dropped"}) {
      cache()->add(id, picture);
      cache()->setReloadable(id, std::string(id) == "kept" ? std::function<bool()>([&] { return ownerAllows; })
                                                            : std::function<bool()>([] { return true; }));
    }
    cache()->setBudget(1);
    QVERIFY(cache()->isCached("kept"));
    QVERIFY(cache()->isCached("dropped"));
    ownerAllows = false;
    cache()->setCompressedBudget(1);
    QVERIFY(!cache()->isCached("dropped"));
    QVERIFY(cache()->isCached("kept"));
    cache()->setBudget(0);
    QCOMPARE(cache()->get("kept"), picture);
    cache()->setCompressedBudget(0);
  }

  // Many pictures handed back at once (a save's): the budget holds the most recently used, the copies kept are
  // those of the most recently used of the others, as many as their budget holds, and each comes back whole.
  void manyPicturesHandedBackAtOnce()
  {
    const QImage picture = drawing(QSize(200, 150));
    cache()->setCompressedBudget(64 * 1024 * 1024);
    cache()->add("probe", picture);
    cache()->setReloadable("probe", [] { return true; });
    cache()->setBudget(1);
    const qint64 copyBytes = cache()->getCompressedBytes();
    QVERIFY(copyBytes > 0);
    cache()->clear();
    cache()->setBudget(0);

    const int count = 20;
    std::vector<std::pair<std::string, std::function<bool()>>> entries;
    for (int i = 0; i < count; ++i) {
      const std::string id = "picture" + std::to_string(i);
      cache()->add(id, picture);
      QVERIFY(!cache()->get(id, false).isNull()); // used in this order: the last is the most recent
      entries.emplace_back(id, [] { return true; });
    }
    cache()->setCompressedBudget(copyBytes * 3 + copyBytes / 2);
    cache()->setBudget(picture.sizeInBytes() * 2 + cache()->getSpareBytes() + 4 * picture.sizeInBytes());
    const qint64 budget = cache()->getBudget();
    QCOMPARE(cache()->getUsedBytes(), qint64(count) * picture.sizeInBytes());
    cache()->setReloadable(entries);
    QVERIFY(cache()->getUsedBytes() <= budget);
    // Handed back on the GUI thread, as a save does: the copies are made on the encoding pool, which it goes on
    // beside.
    TThreadPools::encoding()->waitForDone();
    QVERIFY(cache()->getCompressedBytes() <= cache()->getCompressedBudget());
    QCOMPARE(cache()->getCompressedBytes(), copyBytes * 3);
    // The newest are held, then the newest of those let go as copies; the oldest are gone.
    QVERIFY(cache()->isCached("picture19"));
    int held = 0;
    while (held < count && cache()->peek("picture" + std::to_string(count - 1 - held)).isNull() == false)
      ++held;
    QVERIFY(held > 0 && held < count - 3);
    for (int i = count - 1 - held; i > count - 1 - held - 3; --i)
      QVERIFY2(cache()->isCached("picture" + std::to_string(i)), qPrintable(QString::number(i)));
    for (int i = 0; i <= count - 1 - held - 3; ++i)
      QVERIFY2(!cache()->isCached("picture" + std::to_string(i)), qPrintable(QString::number(i)));
    cache()->setBudget(0);
    for (int i = count - held - 3; i < count; ++i)
      QCOMPARE(cache()->get("picture" + std::to_string(i)), picture);
    cache()->setCompressedBudget(0);
  }

  // A save hands its pictures back on the GUI thread: those let go are compressed on the encoding pool alone, here
  // held busy, and the GUI thread goes on at once; they come back whole.
  void picturesHandedBackOnTheGuiThreadAreCompressedElsewhere()
  {
    const QImage picture = drawing(QSize(200, 150));
    cache()->setCompressedBudget(64 * 1024 * 1024);
    std::vector<std::pair<std::string, std::function<bool()>>> entries;
    for (int i = 0; i < 6; ++i) {
      const std::string id = "handed" + std::to_string(i);
      cache()->add(id, picture);
      entries.emplace_back(id, [] { return true; });
    }
    cache()->setBudget(1);
    QThreadPool *encoding = TThreadPools::encoding();
    {
      HeldPoolThreads busy(encoding, encoding->maxThreadCount());
      QVERIFY(busy.held());
      cache()->setReloadable(entries);
      QCOMPARE(cache()->getUsedBytes(), qint64(0));
      QCOMPARE(cache()->getCompressedBytes(), qint64(0));
    }
    encoding->waitForDone();
    QVERIFY(cache()->getCompressedBytes() > 0);
    cache()->setBudget(0);
    for (const auto &entry : entries)
      QCOMPARE(cache()->get(entry.first), picture);
    cache()->setCompressedBudget(0);
  }

  // New pixels end the compressed copy of the old ones: replaced, painted on or removed, the old picture never
  // comes back, also under a key used again.
  void newPixelsEndTheCompressedCopy()
  {
    const QImage before = drawing(QSize(120, 90));
    QImage after(before.size(), QImage::Format_ARGB32_Premultiplied);
    after.fill(Qt::blue);
    cache()->setCompressedBudget(64 * 1024 * 1024);
    const auto dropToCompressed = [&](const char *id, const QImage &image) {
      cache()->clear();
      cache()->setBudget(0);
      cache()->add(id, image);
      cache()->setReloadable(id, [] { return true; });
      cache()->setBudget(1);
      QVERIFY(cache()->isCached(id));
      QCOMPARE(cache()->getUsedBytes(), qint64(0));
    };
    dropToCompressed("a", before);
    cache()->setBudget(0);
    cache()->add("a", after);
    QCOMPARE(cache()->get("a"), after);

    dropToCompressed("b", before);
    cache()->setBudget(0);
    QVERIFY(cache()->modify("b", [](QImage &image) { image.setPixel(3, 3, qRgba(0, 0, 0, 255)); }));
    QImage painted = before.copy();
    painted.setPixel(3, 3, qRgba(0, 0, 0, 255));
    QCOMPARE(cache()->get("b"), painted);
    // Painted pixels are no longer reloadable: they stay whatever the budget.
    cache()->setBudget(1);
    QCOMPARE(cache()->get("b"), painted);

    dropToCompressed("c", before);
    cache()->remove("c");
    QVERIFY(!cache()->isCached("c"));
    QVERIFY(cache()->get("c").isNull());
    cache()->setBudget(0);
    cache()->setCompressedBudget(0);
  }

  // A prefetch decompresses the picture ahead: the next get finds it decoded.
  void prefetchDecompressesAhead()
  {
    const QImage picture = drawing(QSize(256, 128));
    cache()->setCompressedBudget(64 * 1024 * 1024);
    cache()->add("ahead", picture);
    cache()->setReloadable("ahead", [] { return true; });
    cache()->setBudget(1);
    QCOMPARE(cache()->getUsedBytes(), qint64(0));
    cache()->setBudget(0);
    cache()->prefetch("ahead");
    cache()->waitForPrefetches();
    QCOMPARE(cache()->getUsedBytes(), qint64(picture.sizeInBytes()));
    QCOMPARE(cache()->get("ahead"), picture);
    cache()->setCompressedBudget(0);
  }

  // The buffer of a picture the cache lets go for room becomes a spare, which the next picture of about its size
  // made for the cache (read from a file or decompressed) takes instead of new memory. The spares count against
  // the budget: the pictures keep to what the budget leaves beside the room for them.
  void droppedPictureBufferServesTheNextPicture()
  {
    cache()->setCompressedBudget(0);
    cache()->setBudget(8 * 1024 * 1024);
    const QSize size(640, 480);
    const qint64 pictureBytes = qint64(size.width()) * size.height() * 4;
    QImage pinned(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    pinned.fill(Qt::blue);
    cache()->add("pinned", pinned);
    const uchar *droppedMemory = nullptr;
    for (const char *id : {"older", "newer"}) {
      QImage picture = cache()->newPicture(size);
      QVERIFY(!picture.isNull());
      QCOMPARE(picture.format(), QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::red);
      if (std::string(id) == "older")
        droppedMemory = picture.constBits();
      cache()->add(id, picture);
      cache()->setReloadable(id, [] { return true; });
    }
    // Both pictures would fit the budget, but not beside the room kept for spares: the older one went, and its
    // buffer is a spare.
    QVERIFY(pinned.sizeInBytes() + 2 * pictureBytes <= cache()->getBudget());
    QVERIFY(!cache()->isCached("older"));
    QVERIFY(cache()->isCached("newer"));
    QVERIFY(cache()->getSpareBytes() >= pictureBytes);
    QVERIFY(cache()->getUsedBytes() + cache()->getSpareBytes() <= cache()->getBudget());

    const QImage next = cache()->newPicture(size);
    QCOMPARE(next.constBits(), droppedMemory);
    QCOMPARE(cache()->getSpareBytes(), qint64(0));
    cache()->setBudget(0);
  }

  // A picture read from a PNG file for the cache lands in the buffer a dropped picture left, premultiplied where
  // it lies, with the pixels Qt reads from the file.
  void pictureReadFromAFileTakesASpareBuffer_data()
  {
    QTest::addColumn<bool>("opaque");
    QTest::newRow("opaque") << true;
    QTest::newRow("translucent") << false;
  }

  void pictureReadFromAFileTakesASpareBuffer()
  {
    QFETCH(bool, opaque);
    cache()->setBudget(16 * 1024 * 1024);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layer.png"));
    QImage picture = drawing(QSize(600, 400));
    if (opaque) {
      QImage paper(picture.size(), QImage::Format_ARGB32_Premultiplied);
      paper.fill(qRgb(240, 232, 210));
      QPainter(&paper).drawImage(0, 0, picture);
      picture = paper;
    }
    QVERIFY(picture.save(path));
    const uchar *spareMemory = nullptr;
    {
      QImage dropped = cache()->newPicture(picture.size());
      spareMemory = dropped.constBits();
    }
    QVERIFY(cache()->getSpareBytes() > 0);
    const QImage read = TImageReader::load(path);
    QCOMPARE(read.constBits(), spareMemory);
    QCOMPARE(read.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(read, QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    cache()->setBudget(0);
  }
};

QTEST_GUILESS_MAIN(TestImageCache)
#include "tst_imagecache.moc"
