#include "animaticfixture.h"
#include "animaticmovie.h"
#include "animaticplayer.h"
#include "camera.h"
#include "fakemainwindow.h"
#include "filebytes.h"
#include "filesizelimit.h"
#include "movieprobe.h"
#include "realboard.h"
#include "msgbox.h"
#include "soundfixture.h"
#include "soundtrack.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timagecache.h"
#include "timagereader.h"
#include "toutputproperties.h"
#include "tproperty.h"
#include "transition.h"
#include "threadgate.h"
#include "tthreadpools.h"
#include "unreadablepicture.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

namespace
{
// Takes the documents the export opens instead of the desktop.
class OpenedMovies : public QObject
{
  Q_OBJECT

public:
  OpenedMovies() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~OpenedMovies() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> urls;

public slots:
  void open(const QUrl &url) { urls.append(url); }
};

void setAviCodec(const QString &codec)
{
  auto *property = dynamic_cast<TEnumProperty *>(
      TApp::instance()->getOutputProperties()->getFileFormatProperties("avi")->getProperty(0));
  QVERIFY(property);
  QVERIFY(property->setValue(codec.toStdWString()));
}

// The player's frame at a frame of the storyboard, shown at the given size with the same labels.
QImage playerFrame(int frame, const QSize &size)
{
  Previewer player;
  player.resize(size);
  player.init(true);
  player.setCurrentFrame(frame);
  return player.grab().toImage();
}
} // namespace

class TestAnimaticMovie : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase()
  {
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
    // The application's state comes first, as in the program, where it is made before any export: making it sets
    // the image cache's budgets, which a test run alone would otherwise see change under it.
    TApp::instance();
  }

  void cleanup()
  {
    TApp::instance()->getPreferences().exportTimeCode = false;
    setAviCodec(QStringLiteral("Motion JPEG"));
  }

  void movie_data()
  {
    QTest::addColumn<bool>("quickTime");
    QTest::newRow("avi") << false;
    QTest::newRow("quicktime") << true;
  }

  // The whole animatic at shrink 2: what ffprobe, ffmpeg and sox read of it, and frame 12 as the player shows it.
  void movie()
  {
    QFETCH(bool, quickTime);
    QTemporaryDir dir;
    Animatic animatic;
    QVERIFY(animatic.addTone(dir.path()));
    TApp::instance()->getPreferences().exportTimeCode = true;
    OpenedMovies opened;
    const QString path = dir.filePath(quickTime ? QStringLiteral("film.mov") : QStringLiteral("film.avi"));
    QCOMPARE(exportAnimaticMovie(path, 0, 3, 2, quickTime), AnimaticMovieRun::Written);
    QCOMPARE(animatic.warnings(), QStringList());
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path)});

    const MovieProbe::Stream video = MovieProbe::stream(path, QStringLiteral("video"));
    QCOMPARE(video.codecName, QStringLiteral("mjpeg"));
    QCOMPARE(QSize(video.width, video.height), QSize(320, 240));
    QCOMPARE(video.frameRate, QStringLiteral("24/1"));
    QCOMPARE(video.frames, qint64(30));
    const QString wav = MovieProbe::decodeSound(path, dir.path());
    QVERIFY(!wav.isEmpty());
    QCOMPARE(MovieProbe::soxSamples(wav), qint64(30 * 44100 / 24));
    QVERIFY(MovieProbe::soxRms(wav, 0.0, 1.25) > 0.2);

    const QImage played = playerFrame(12, QSize(320, 240));
    const double psnr = MovieProbe::psnr(MovieProbe::decodeFrame(path, 12, dir.path()), played);
    QVERIFY2(psnr >= 30, qPrintable(QStringLiteral("%1 dB").arg(psnr)));
  }

  void codecs_data()
  {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("probedName");
    QTest::newRow("motion jpeg") << "Motion JPEG" << "mjpeg";
    QTest::newRow("png") << "PNG" << "png";
    QTest::newRow("uncompressed") << "Uncompressed" << "rawvideo";
    QTest::newRow("ffv1") << "FFV1" << "ffv1";
    QTest::newRow("huffyuv") << "Huffyuv" << "huffyuv";
  }

  // The codec chosen in the output settings is the AVI's.
  void codecs()
  {
    QFETCH(QString, codec);
    QFETCH(QString, probedName);
    QTemporaryDir dir;
    Animatic animatic({3, 2});
    OpenedMovies opened;
    setAviCodec(codec);
    const QString path = dir.filePath(QStringLiteral("film.avi"));
    QCOMPARE(exportAnimaticMovie(path, 0, 2, 3, false), AnimaticMovieRun::Written);
    const MovieProbe::Stream video = MovieProbe::stream(path, QStringLiteral("video"));
    QCOMPARE(video.codecName, probedName);
    QCOMPARE(QSize(video.width, video.height), QSize(213, 160));
    QCOMPARE(video.frames, qint64(5));
    QVERIFY(MovieProbe::stream(path, QStringLiteral("audio")).codecType.isEmpty());
  }

  void frameSize_data()
  {
    QTest::addColumn<QSize>("camera");
    QTest::addColumn<int>("shrink");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("shrink 2") << QSize(640, 480) << 2 << QSize(320, 240);
    QTest::newRow("shrink 3 drops the remainders") << QSize(640, 480) << 3 << QSize(213, 160);
    QTest::newRow("camera smaller than the shrink") << QSize(5, 3) << 8 << QSize(1, 1);
    QTest::newRow("one side smaller") << QSize(640, 4) << 5 << QSize(128, 1);
    QTest::newRow("shrink below 1 counts as 1") << QSize(64, 48) << 0 << QSize(64, 48);
  }

  void frameSize()
  {
    QFETCH(QSize, camera);
    QFETCH(int, shrink);
    QFETCH(QSize, expected);
    QCOMPARE(movieFrameSize(camera, shrink), expected);
  }

  void labelFont_data()
  {
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("pixels");
    QTest::newRow("240") << 240 << 9;
    QTest::newRow("25") << 25 << 1;
    QTest::newRow("24") << 24 << 1;
    QTest::newRow("1") << 1 << 1;
  }

  void labelFont()
  {
    QFETCH(int, height);
    QFETCH(int, pixels);
    QCOMPARE(AnimaticFrames::labelFont(height).pixelSize(), pixels);
  }

  // A camera smaller than the shrink still makes a movie, its labels drawn without a font of no size.
  void tinyCamera()
  {
    QTemporaryDir dir;
    Animatic animatic({2}, QSize(40, 20));
    OpenedMovies opened;
    TApp::instance()->getPreferences().exportTimeCode = true;
    TApp::instance()->getPreferences().exportSceneNumbering = true;
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Pixel size <= 0")));
    const QString path = dir.filePath(QStringLiteral("tiny.mov"));
    QCOMPARE(exportAnimaticMovie(path, 0, 1, 64, true), AnimaticMovieRun::Written);
    TApp::instance()->getPreferences().exportSceneNumbering = false;
    const MovieProbe::Stream video = MovieProbe::stream(path, QStringLiteral("video"));
    QCOMPARE(QSize(video.width, video.height), QSize(1, 1));
    QCOMPARE(video.frames, qint64(2));
  }

  // An empty range warns and touches nothing.
  void emptyRange()
  {
    QTemporaryDir dir;
    Animatic animatic;
    const QString path = dir.filePath(QStringLiteral("film.avi"));
    QVERIFY(FileBytes::write(path, "the previous movie"));
    QCOMPARE(exportAnimaticMovie(path, 2, 2, 1, false), AnimaticMovieRun::Failed);
    QCOMPARE(animatic.warnings(),
             QStringList{QStringLiteral("It is not possible to generate the animatic.\nThe storyboard duration is 0 frames.")});
    QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
  }

  void openFailureReported_data()
  {
    QTest::addColumn<bool>("quickTime");
    QTest::addColumn<QString>("place"); // "missing", "read-only file", "read-only folder", "pipe"
    QTest::addColumn<QString>("reason");
    const QList<QPair<QString, QString>> places{{"missing", QString::fromLocal8Bit(std::strerror(ENOENT))},
                                                {"read-only file", "It is read-only"},
                                                {"read-only folder", QString::fromLocal8Bit(std::strerror(EACCES))},
                                                {"pipe", "It is not a plain file"}};
    for (const bool quickTime : {true, false})
      for (const auto &place : places)
        QTest::addRow("%s, %s", quickTime ? "quicktime" : "avi", qPrintable(place.first))
            << quickTime << place.first << place.second;
  }

  // A writer that cannot open says so with the file and its reason, once; the advice to close a player comes only
  // where a player could hold the file, never for a missing folder, the rights on a file or a folder, or a pipe.
  // Nothing is opened, and what stands at the path stays.
  void openFailureReported()
  {
    QFETCH(bool, quickTime);
    QFETCH(QString, place);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    Animatic animatic;
    OpenedMovies opened;
    const QString folder =
        dir.filePath(place == QLatin1String("missing") ? QStringLiteral("missing") : QStringLiteral("folder"));
    const QString path = folder + (quickTime ? QStringLiteral("/film.mov") : QStringLiteral("/film.avi"));
    if (place != QLatin1String("missing"))
      QVERIFY(QDir().mkpath(folder));
    if (place == QLatin1String("read-only file")) {
      QVERIFY(FileBytes::write(path, "the previous movie"));
      QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    } else if (place == QLatin1String("read-only folder")) {
      QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (place == QLatin1String("pipe")) {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    {
      // Root may write anything: without that right, this thread meets the rights as a user does.
      const WithoutReadOverride asAUser;
      QCOMPARE(exportAnimaticMovie(path, 0, 3, 2, quickTime), AnimaticMovieRun::Failed);
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(animatic.warnings(), QStringList{QStringLiteral("It is not possible to generate the movie.\nCannot write "
                                                             "file %1:\n%2.")
                                                  .arg(QDir::toNativeSeparators(path), reason)});
    QVERIFY(opened.urls.isEmpty());
    if (place == QLatin1String("read-only file"))
      QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
    const QStringList left = place == QLatin1String("missing") || place == QLatin1String("read-only folder")
                                 ? QStringList()
                                 : QStringList{QFileInfo(path).fileName()};
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), left);
  }

  void writeFailureReported_data()
  {
    QTest::addColumn<bool>("quickTime");
    QTest::addColumn<bool>("duringSound");
    QTest::newRow("avi, a frame") << false << false;
    QTest::newRow("avi, the sound") << false << true;
    QTest::newRow("quicktime, a frame") << true << false;
    QTest::newRow("quicktime, the sound") << true << true;
  }

  // A write the system refuses midway, a frame's or the sound's, fails the export: one warning with the file and
  // the system's reason, the previous movie as it was, nothing opened.
  void writeFailureReported()
  {
    QFETCH(bool, quickTime);
    QFETCH(bool, duringSound);
    QTemporaryDir dir;
    Animatic animatic({100, 150, 50});
    QVERIFY(animatic.addTone(dir.path()));
    OpenedMovies opened;
    const QString suffix = quickTime ? QStringLiteral(".mov") : QStringLiteral(".avi");
    // The same export without a limit: how large the movie and its sound are.
    const QString whole = dir.filePath(QStringLiteral("whole") + suffix);
    QCOMPARE(exportAnimaticMovie(whole, 0, 3, 2, quickTime), AnimaticMovieRun::Written);
    const qint64 movieBytes = QFileInfo(whole).size();
    const MovieProbe::Stream audio = MovieProbe::stream(whole, QStringLiteral("audio"));
    QVERIFY(audio.channels > 0);
    const qint64 soundBytes = qint64(300) * 44100 / 24 * audio.channels * 2;
    QVERIFY(movieBytes > soundBytes);
    opened.urls.clear();

    const QString path = dir.filePath(QStringLiteral("film") + suffix);
    QVERIFY(FileBytes::write(path, "the previous movie"));
    {
      // Halfway through the frames, or halfway through the sound that follows them.
      FileSizeLimit limit(duringSound ? movieBytes - soundBytes / 2 : (movieBytes - soundBytes) / 2);
      QCOMPARE(exportAnimaticMovie(path, 0, 3, 2, quickTime), AnimaticMovieRun::Failed);
    }
    QCOMPARE(animatic.warnings().size(), 1);
    const QString text = animatic.warnings().first();
    // The panels' cameras stay still: a frame that fails is the animatic's, the sound at the file's end the movie's.
    const QString headline = duringSound ? QStringLiteral("It is not possible to generate the movie.")
                                         : QStringLiteral("It is not possible to generate the animatic.");
    QVERIFY2(text.startsWith(headline), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("File too large")), qPrintable(text));
    QVERIFY(opened.urls.isEmpty());
    QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("film*")}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
  }

  void cancel_data()
  {
    QTest::addColumn<bool>("quickTime");
    QTest::addColumn<bool>("previousFile");
    QTest::newRow("avi") << false << false;
    QTest::newRow("quicktime") << true << false;
    QTest::newRow("avi over a previous movie") << false << true;
    QTest::newRow("quicktime over a previous movie") << true << true;
  }

  // Cancel stops the export at its next frame and leaves the frames so far in a playable movie, not opened, with
  // the sound that went in beside them: a second of it before each second's first frame, none after the last
  // frame's second. A movie already at the path stays as it was, byte for byte. Nothing more goes to the writer
  // after the cancel, and the progress dialog closes.
  void cancel()
  {
    QFETCH(bool, quickTime);
    QFETCH(bool, previousFile);
    QTemporaryDir dir;
    Animatic animatic({1500, 1500}, QSize(1280, 960));
    QVERIFY(animatic.addTone(dir.path()));
    OpenedMovies opened;
    const QString path = dir.filePath(quickTime ? QStringLiteral("film.mov") : QStringLiteral("film.avi"));
    if (previousFile)
      QVERIFY(FileBytes::write(path, "the previous movie"));
    // The writing thread is held once that many frames went to the writer, until the user's Cancel is clicked in the
    // progress dialog; every frame that goes to the writer is counted.
    const int framesBeforeCancel = 21;
    std::atomic<int> framesWritten{0};
    std::atomic<bool> heldTooLong{false};
    ThreadGate reached;
    ThreadGate clicked;
    ExportRun::setFrameHook([&] {
      if (++framesWritten == framesBeforeCancel) {
        reached.release();
        if (!clicked.tryAcquire(60000))
          heldTooLong = true;
      }
    });
    const auto unhook = qScopeGuard([] { ExportRun::setFrameHook({}); });
    bool cancelClicked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *progress = qobject_cast<QProgressDialog *>(widget);
            progress && progress->isVisible() && !cancelClicked && reached.tryAcquire(0)) {
          cancelClicked = true;
          QPushButton *button = progress->findChild<QPushButton *>();
          QVERIFY(button);
          button->click();
          clicked.release();
        }
    });
    poll.start();
    QCOMPARE(exportAnimaticMovie(path, 0, 2, 1, quickTime), AnimaticMovieRun::Cancelled);
    QVERIFY2(cancelClicked, "the progress dialog never showed");
    QVERIFY2(!heldTooLong, "Cancel was not clicked within a minute of the frames going by");
    QCOMPARE(framesWritten.load(), framesBeforeCancel);
    QVERIFY(opened.urls.isEmpty());
    QCOMPARE(animatic.warnings(), QStringList());
    for (QWidget *widget : QApplication::topLevelWidgets())
      QVERIFY(!qobject_cast<QProgressDialog *>(widget) || !widget->isVisible());
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("film*")}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
    if (previousFile) {
      QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
      return;
    }
    const MovieProbe::Stream video = MovieProbe::stream(path, QStringLiteral("video"));
    QCOMPARE(video.frames, qint64(framesBeforeCancel));
    const qint64 lastFrameSample = (video.frames - 1) * 44100 / 24;
    const qint64 samples = MovieProbe::soxSamples(MovieProbe::decodeSound(path, dir.path()));
    QVERIFY2(samples >= lastFrameSample && samples <= lastFrameSample + 44100,
             qPrintable(QStringLiteral("%1 samples for %2 frames").arg(samples).arg(video.frames)));
  }

  // The movie's sound lies beside its frames, a second of it before each second's first frame: ffprobe finds no
  // non-interleaved AVI, the packets in file order stray no more than a second from each other, and the sound is
  // exactly frames x rate / fps samples.
  void interleaved_data() { movie_data(); }
  void interleaved()
  {
    QFETCH(bool, quickTime);
    QTemporaryDir dir;
    Animatic animatic({150, 200, 130});
    QVERIFY(animatic.addTone(dir.path()));
    OpenedMovies opened;
    const QString path = dir.filePath(quickTime ? QStringLiteral("film.mov") : QStringLiteral("film.avi"));
    QCOMPARE(exportAnimaticMovie(path, 0, 3, 4, quickTime), AnimaticMovieRun::Written);
    QCOMPARE(animatic.warnings(), QStringList());
    QVERIFY(!MovieProbe::debugMessages(path).contains("non-interleaved"));
    const double gap = MovieProbe::largestInterleaveGap(path);
    QVERIFY2(gap >= 0 && gap <= 1.05, qPrintable(QString::number(gap)));
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frames, qint64(480));
    QCOMPARE(MovieProbe::soxSamples(MovieProbe::decodeSound(path, dir.path())), qint64(480) * 44100 / 24);
  }

  // While its frames render, an export keeps the image cache to the pictures of the frames in flight, without
  // compressed copies, and gives the cache its budgets back when the frames are done, cancelled or not.
  void cacheBudgetsDuringExport()
  {
    TImageCache *cache = TImageCache::instance();
    const qint64 budget = cache->getBudget();
    const qint64 compressed = cache->getCompressedBudget();
    cache->setBudget(qint64(900) << 20);
    cache->setCompressedBudget(qint64(300) << 20);
    Animatic animatic({1500});
    const QSize size(320, 240);
    const AnimaticFrames frames(animatic.board(), 0, 1, size, AnimaticFrames::Options());
    QTemporaryDir dir;
    TLevelWriter writer(dir.filePath(QStringLiteral("film.avi")), QStringLiteral("avi"), nullptr, {size, 24, 0, 0});
    // The writing thread is held after the first frame until the budgets during the export are read.
    ThreadGate reached;
    ThreadGate read;
    std::atomic<bool> first{true};
    ExportRun::setFrameHook([&] {
      if (first.exchange(false)) {
        reached.release();
        read.tryAcquire(60000);
      }
    });
    const auto unhook = qScopeGuard([] { ExportRun::setFrameHook({}); });
    AnimaticMovieRun run(frames, writer, SoundMixSnapshot());
    run.start();
    const bool running = reached.tryAcquire(60000);
    const qint64 budgetDuring = cache->getBudget();
    const qint64 compressedDuring = cache->getCompressedBudget();
    run.cancel();
    read.release();
    run.wait();
    const qint64 budgetAfter = cache->getBudget();
    const qint64 compressedAfter = cache->getCompressedBudget();
    cache->setBudget(budget);
    cache->setCompressedBudget(compressed);
    QVERIFY2(running, "no frame was written within a minute");
    QCOMPARE(run.outcome(), AnimaticMovieRun::Cancelled);
    // Three panels of the 1600 x 1200 canvas with its two layers, or 64 MB when that is less.
    QCOMPARE(budgetDuring, std::max(qint64(64) << 20, qint64(3) * 1600 * 1200 * 4 * 2));
    QCOMPARE(compressedDuring, qint64(0));
    QCOMPARE(budgetAfter, qint64(900) << 20);
    QCOMPARE(compressedAfter, qint64(300) << 20);
  }

  void reopenedBoardOnSmallPools_data()
  {
    QTest::addColumn<int>("threads");
    QTest::newRow("1 thread") << 1;
    QTest::newRow("2 threads") << 2;
  }

  // A board drawn as artists draw, with dissolves, saved and opened again, exported with an image cache too small
  // to keep any picture, on pools of one and two threads, while another thread is stuck reading the file of one of
  // its layers (held inside the read until the export is over):
  // the export waits for no other thread's read and goes on to the end, and its frames are the pixels the composer
  // renders from the layers.
  void reopenedBoardOnSmallPools()
  {
    QFETCH(int, threads);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("board.qsb"));
    TestModelContext context;
    RealBoard::Shape shape;
    shape.panels = 4;
    shape.panelsPerScene = 4;
    shape.canvas = QSize(960, 540);
    shape.dissolveEvery = 2;
    QString error;
    QVERIFY2(RealBoard::write(file, shape, context, &error), qPrintable(error));
    StoryBoard *board = RealBoard::open(file, context, &error).release();
    QVERIFY2(board, qPrintable(error));
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
    TImageCache *cache = TImageCache::instance();
    const qint64 budget = cache->getBudget();
    const int loadingThreads = TThreadPools::loading()->maxThreadCount();
    const int globalThreads = QThreadPool::globalInstance()->maxThreadCount();
    const auto restore = qScopeGuard([&] {
      TThreadPools::setMaxThreadCount(loadingThreads);
      QThreadPool::globalInstance()->setMaxThreadCount(globalThreads);
      cache->setBudget(budget);
      TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    });
    cache->setBudget(1);
    TThreadPools::setMaxThreadCount(threads);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    // A drawn layer of the second panel is read by a thread of its own that stops inside the read, once the
    // picture's format is known and its memory taken, until the gate opens: the read holds the layer meanwhile.
    // Every other read of the picture goes through.
    Layer *stuck = board->getPanel(1)->getSketch()->getLayer(1);
    const QString picture = stuck->imageFile.getQString();
    QVERIFY(!cache->isCached(stuck->cacheId));
    ThreadGate gate;
    ThreadGate entered;
    std::atomic<bool> held{false};
    TImageReader::setDecodeHook([&](const QString &path) {
      if (path == picture && !held.exchange(true)) {
        entered.release();
        gate.acquire();
      }
    });
    std::thread reader([stuck] { stuck->getImage(); });
    const auto release = qScopeGuard([&] {
      gate.release();
      if (reader.joinable())
        reader.join();
      TImageReader::setDecodeHook(nullptr);
      cache->remove(stuck->cacheId);
    });
    QVERIFY2(entered.tryAcquire(60000), "the layer's read never started within a minute");

    const QSize size(480, 270);
    const AnimaticFrames frames(board, 0, board->getPanelCount(), size, AnimaticFrames::Options());
    const QString path = dir.filePath(QStringLiteral("film.avi"));
    // Lossless, so that the frames written are the frames rendered.
    const std::unique_ptr<TPropertyGroup> properties = TMovieFormat::makeProperties(QStringLiteral("avi"));
    QVERIFY(dynamic_cast<TEnumProperty *>(properties->getProperty(0))->setValue(L"PNG"));
    {
      TLevelWriter movie(path, QStringLiteral("avi"), properties.get(), {size, 24, 0, 0});
      AnimaticMovieRun run(frames, movie, SoundMixSnapshot());
      run.start();
      QElapsedTimer stalled;
      stalled.start();
      for (int written = 0; run.outcome() == AnimaticMovieRun::Running && stalled.elapsed() < 30000;
           QThread::msleep(10))
        if (run.framesWritten() != written) {
          written = run.framesWritten();
          stalled.restart();
        }
      const AnimaticMovieRun::Outcome outcome = run.outcome();
      const int written = run.framesWritten();
      // The stuck read ends, and with it an export that waited for it.
      gate.release();
      run.wait();
      QVERIFY2(outcome == AnimaticMovieRun::Written,
               qPrintable(QStringLiteral("stalled after %1 frames of %2").arg(written).arg(frames.frameCount())));
    }
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frames, qint64(frames.frameCount()));
    reader.join();
    TImageReader::setDecodeHook(nullptr);
    cache->remove(stuck->cacheId);
    FrameComposer composer;
    // The first frame, one of the first dissolve, one of the stuck layer's panel and the last one.
    const int dissolving = board->getPanel(0)->getDuration() - 2;
    const int stuckShown = board->getPanel(0)->getDuration() + board->getPanel(1)->getDuration() / 2;
    for (int n : {0, dissolving, stuckShown, frames.frameCount() - 1}) {
      const double psnr = MovieProbe::psnr(MovieProbe::decodeFrame(path, n, dir.path()), frames.render(n, composer));
      QVERIFY2(psnr == 100, qPrintable(QStringLiteral("frame %1: %2 dB").arg(n).arg(psnr)));
    }
  }

  // Frames reach the writer numbered as the format counts them, in order, whatever thread rendered them.
  void framesInOrder()
  {
    Animatic animatic({7, 9, 4});
    const QSize size(64, 48);
    const AnimaticFrames frames(animatic.board(), 0, 3, size, AnimaticFrames::Options());
    QCOMPARE(frames.frameCount(), 20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.avi"));
    TLevelWriter writer(path, QStringLiteral("avi"), nullptr, {size, 24, 0, 0});
    AnimaticMovieRun run(frames, writer, SoundMixSnapshot());
    run.start();
    run.wait();
    QCOMPARE(run.outcome(), AnimaticMovieRun::Written);
    QCOMPARE(run.framesWritten(), 20);
    FrameComposer composer;
    for (int n : {0, 8, 19}) {
      const double psnr = MovieProbe::psnr(MovieProbe::decodeFrame(path, n, dir.path()), frames.render(n, composer));
      QVERIFY2(psnr >= 30, qPrintable(QStringLiteral("frame %1: %2 dB").arg(n).arg(psnr)));
    }
  }
};

QTEST_MAIN(TestAnimaticMovie)
#include "tst_animaticmovie.moc"
