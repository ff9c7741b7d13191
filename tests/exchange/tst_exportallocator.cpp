#include "animaticfixture.h"
#include "animaticmovie.h"
#include "sanitizedbuild.h"
#include "startup.h"
#include "tapp.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{
// Takes the movie the export opens, instead of the desktop.
class DesktopStandIn : public QObject
{
  Q_OBJECT

public:
  DesktopStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~DesktopStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

public slots:
  void open(const QUrl &) {}
};

// Whether a block of 2 MB, taken after one of 8 MB was freed, is memory of its own rather than a piece of a heap.
// Left to itself the allocator raises its threshold for such blocks to the largest block freed.
bool largeBlocksMapped()
{
#ifdef __GLIBC__
  void *volatile large = std::malloc(size_t(8) << 20);
  std::free(large);
  const size_t mappedBefore = mallinfo2().hblks;
  void *volatile block = std::malloc(size_t(2) << 20);
  const bool mapped = mallinfo2().hblks > mappedBefore;
  std::free(block);
  return mapped;
#else
  return false;
#endif
}
} // namespace

// The allocator as the program's start-up sets it, in a process of its own, so that no export before it counts.
class TestExportAllocator : public QObject
{
  Q_OBJECT

private slots:
  // The program maps large blocks from its start, and an export changes nothing of how it allocates: the save
  // and the image cache behave after an export as before it.
  void exportLeavesTheAllocatorAsItWas()
  {
#if !defined(__GLIBC__) || defined(SANITIZED_BUILD)
    QSKIP("the threshold is the C library allocator's, which is not the one in use");
#endif
    configureProcess();
    TApp::instance();
    QVERIFY(largeBlocksMapped());
    QTemporaryDir dir;
    Animatic animatic;
    DesktopStandIn opened;
    QCOMPARE(exportAnimaticMovie(dir.filePath(QStringLiteral("film.avi")), 0, 3, 2, false), AnimaticMovieRun::Written);
    QVERIFY(largeBlocksMapped());
  }
};

QTEST_MAIN(TestExportAllocator)
#include "tst_exportallocator.moc"
