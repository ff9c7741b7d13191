/*
 * Exports small animatics to SWF and judges the files from outside: SwfProbe takes their tags
 * apart, MovieProbe runs ffprobe, ffmpeg and sox on them, and the results are held against the
 * camera matrices, composed pictures and sound mix they should agree with. A test that exports
 * creates an OpenedAnimatics first, because a finished animatic is opened as a file URL and would
 * otherwise reach the desktop. Further tests cover failure, cancelling and the export dialog,
 * chiefly what is left in the folder afterwards.
 */
#include "animaticfixture.h"
#include "exportanimaticpopup.h"
#include "filebytes.h"
#include "flashexport.h"
#include "framecomposer.h"
#include "movieprobe.h"
#include "layer.h"
#include "sketch.h"
#include "swfprobe.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace
{
// Takes the animatics the export opens instead of the desktop.
class OpenedAnimatics : public QObject
{
  Q_OBJECT

public:
  // Qt calls the handler by its name, so open() must remain a slot that takes a QUrl. One object
  // at a time: a scheme has a single handler, and a second registration replaces the first.
  OpenedAnimatics() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~OpenedAnimatics() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> urls;

public slots:
  void open(const QUrl &url) { urls.append(url); }
};

// The panel and its frame that frame n of the whole storyboard shows.
std::pair<Halvern::Panel *, int> panelAt(StoryBoard *board, int n)
{
  // Each panel passed takes its length off n. With lengths 10, 15 and 5, frame 26 becomes 16, then
  // 1, and is frame 1 of the third panel. A frame past the end gives a null panel, so callers keep
  // n inside the storyboard.
  for (int i = 0; i < board->getPanelCount(); ++i) {
    Halvern::Panel *panel = board->getPanel(i);
    if (n < panel->getDuration())
      return {panel, n};
    n -= panel->getDuration();
  }
  return {nullptr, 0};
}

QStringList filesIn(const QString &folder)
{
  // Hidden files are listed as well, so a temporary file left under a dotted name cannot go
  // unnoticed.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}
} // namespace

class TestFlashExport : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase()
  {
    // A skip in initTestCase() skips all the tests of the class, not just this function.
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
  }

  // The three panels with a tone: the header, the sound, one bitmap for the still panel, and every frame placing
  // the canvas where the movie export's camera puts it.
  void animatic()
  {
    QTemporaryDir dir;
    Animatic animatic;
    QVERIFY(animatic.addTone(dir.path()));
    OpenedAnimatics opened;
    const QString path = dir.filePath(QStringLiteral("film.swf"));
    QCOMPARE(exportAnimaticSwf(path, 0, 3), FlashAnimaticRun::Written);
    QCOMPARE(animatic.warnings(), QStringList());
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path)});

    const SwfProbe::Movie movie = SwfProbe::read(path);
    QVERIFY(movie.ok);
    // "FWS" marks an uncompressed SWF, whose declared length is the size of the file itself. The
    // stage is measured in twentieths of a pixel: 640 x 480 gives 12800 x 9600.
    QCOMPARE(movie.signature, QByteArray("FWS"));
    QCOMPARE(movie.version, 8);
    QCOMPARE(qint64(movie.fileLength), QFileInfo(path).size());
    QCOMPARE(movie.stage, QRect(0, 0, 12800, 9600));
    QCOMPARE(movie.frameRate, 24.0);
    QCOMPARE(movie.frameCount, 30);
    QCOMPARE(movie.frames.size(), 30);

    // 16-bit PCM at 11025 Hz, little-endian, one block a frame as long as the frame.
    QCOMPARE(movie.soundHead >> 4, 3);
    QCOMPARE((movie.soundHead >> 2) & 3, 1);
    QCOMPARE((movie.soundHead >> 1) & 1, 1);
    // A frame lasts 11025 / 24 = 459.375 samples, so blocks cannot all be equally long. Taking the
    // difference of two positions keeps the rounding from adding up, and the blocks together make
    // exactly frameToSample(30), as checked below. The factor 2 is the bytes of one 16-bit sample
    // in a single channel.
    for (int n = 0; n < 30; ++n)
      QCOMPARE(qint64(movie.frames[n].soundBytes),
               2 * (TSop::frameToSample(n + 1, 11025, 24) - TSop::frameToSample(n, 11025, 24)));
    const MovieProbe::Stream sound = MovieProbe::stream(path, QStringLiteral("audio"));
    QCOMPARE(sound.codecName, QStringLiteral("pcm_s16le"));
    QCOMPARE(sound.sampleRate, 11025);
    const QString wav = MovieProbe::decodeSound(path, dir.path());
    QVERIFY(!wav.isEmpty());
    QCOMPARE(MovieProbe::soxSamples(wav), TSop::frameToSample(30, 11025, 24));
    // A right number of samples could still be silence; the level shows that the tone is in there.
    // The 30 frames last 1.25 seconds.
    QVERIFY(MovieProbe::soxRms(wav, 0.0, 1.2) > 0.2);

    // ffprobe sees each bitmap once; the still third panel defines one, shown in all its frames and no other.
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frames, qint64(movie.bitmapTags));
    QCOMPARE(movie.bitmapTags, movie.shapes.size());
    // A bitmap for each of the first 25 frames plus one for the still panel would be 26. Fewer
    // than 25 shows that the moving panels reuse bitmaps too.
    QVERIFY2(movie.bitmapTags < 25, qPrintable(QString::number(movie.bitmapTags)));
    const int still = movie.frames[25].character;
    // Compared as two truth values, so it fails both when a frame of the still panel shows
    // something else and when an earlier frame shows the still picture.
    for (int n = 0; n < 30; ++n)
      QCOMPARE(movie.frames[n].character == still, n >= 25);
    // A frame places a shape, and the shape names the bitmap that fills it, hence the two lookups.
    QCOMPARE(movie.bitmaps.value(movie.shapes.value(still).bitmap), QSize(1600, 1200));

    const QSize canvas = animatic.board()->getCanvasSize();
    const QList<QPointF> corners{QPointF(0, 0), QPointF(canvas.width(), 0), QPointF(0, canvas.height()),
                                 QPointF(canvas.width(), canvas.height())};
    for (int n = 0; n < 30; ++n) {
      const auto [panel, k] = panelAt(animatic.board(), n);
      const QTransform camera = panel->getSketch()->getCameraMatrixAt(k, QSize(640, 480));
      // One corner would only prove the position; four also catch a wrong scale, rotation or skew.
      // The limit of 0.1 pixel is two of the format's twentieths.
      for (const QPointF &corner : corners) {
        const QPointF expected = camera.map(corner);
        const QPointF written = SwfProbe::stagePoint(movie, movie.frames[n], corner);
        QVERIFY2(QLineF(expected, written).length() < 0.1,
                 qPrintable(QStringLiteral("frame %1, corner %2,%3: %4,%5 for %6,%7")
                                .arg(n)
                                .arg(corner.x())
                                .arg(corner.y())
                                .arg(written.x())
                                .arg(written.y())
                                .arg(expected.x())
                                .arg(expected.y())));
      }
    }
  }

  // Panels that show the same picture share one bitmap, also with another panel between them.
  void samePictureDefinedOnce()
  {
    QTemporaryDir dir;
    Animatic animatic({6, 6, 6});
    StoryBoard *board = animatic.board();
    // The dissolve is taken off on both sides of the cut. Blended frames would need pictures of
    // their own and spoil the count.
    board->getPanel(0)->setEndTransition(nullptr);
    board->getPanel(1)->setStartTransition(nullptr);
    // The third panel gets the first one's raster, so the order of pictures is A, B, A: two
    // bitmaps, with frames 0 to 5 and 12 to 17 sharing one.
    board->getPanel(2)->getSketch()->getLayer(1)->setRaster(board->getPanel(0)->getSketch()->getLayer(1)->getImage());
    OpenedAnimatics opened;
    const QString path = dir.filePath(QStringLiteral("same.swf"));
    QCOMPARE(exportAnimaticSwf(path, 0, 3), FlashAnimaticRun::Written);
    const SwfProbe::Movie movie = SwfProbe::read(path);
    QCOMPARE(movie.frames.size(), 18);
    QCOMPARE(movie.bitmapTags, 2);
    for (int n = 0; n < 18; ++n)
      QCOMPARE(movie.frames[n].character == movie.frames[0].character, n < 6 || n >= 12);
  }

  // Under its camera, a frame's canvas picture is the frame the movie export composes, the other panel of the
  // dissolve included.
  void canvasPictureUnderCamera_data()
  {
    // Frame numbers count over the whole storyboard; panelAt() turns them into a panel and a frame
    // within it.
    QTest::addColumn<int>("frame");
    QTest::newRow("before the dissolve") << 2;
    QTest::newRow("dissolve, outgoing") << 8;
    QTest::newRow("dissolve, incoming") << 11;
    QTest::newRow("camera move") << 20;
  }

  void canvasPictureUnderCamera()
  {
    QFETCH(int, frame);
    Animatic animatic;
    const auto [panel, k] = panelAt(animatic.board(), frame);
    const QSize camera(640, 480);
    FrameComposer composer;
    QImage movieFrame(camera, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. The three images start from the same value, so places
    // that nothing is drawn on do not count as a difference.
    movieFrame.fill(3);
    composer.compose(movieFrame, panel, k, camera, QTransform(), false);

    // A separate composer, so that nothing kept from the movie frame can find its way into the
    // canvas picture.
    FrameComposer canvasComposer;
    QImage canvas(animatic.board()->getCanvasSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(3);
    canvasComposer.composeCanvas(canvas, panel, k, camera, false);
    QImage placed(camera, QImage::Format_ARGB32_Premultiplied);
    placed.fill(3);
    QPainter painter(&placed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(panel->getSketch()->getCameraMatrixAt(k, camera));
    painter.drawImage(QPoint(0, 0), canvas);
    painter.end();
    const double psnr = MovieProbe::psnr(placed, movieFrame);
    // Not an exact match: here a finished canvas picture is scaled through the camera, which
    // samples pixels differently from composing at the camera's size.
    QVERIFY2(psnr >= 30, qPrintable(QStringLiteral("%1 dB").arg(psnr)));
  }

  // The sound mixed 250 frames at a time joins into the very samples of the whole range mixed at once.
  void soundChunksJoin()
  {
    QTemporaryDir dir;
    Animatic animatic({300, 300});
    OpenedAnimatics opened;
    // The tone is 44100 Hz and the animatic 11025 Hz, so it is resampled on the way. The 600
    // frames fall into chunks of 250, 250 and 100, and frame 250 lies at sample 114843.75, where
    // careless rounding would lose or repeat a sample.
    const QString tone = SoundFixture::make(dir.path(), QStringLiteral("long.wav"), 44100, 2, 16, 24.0, 330.0, 0.5);
    QVERIFY(!tone.isEmpty());
    SoundTrackList *tracks = animatic.board()->getSoundTracks();
    SoundPointer clip = tracks->loadClip(0, tone, 0, 0);
    QVERIFY(clip);
    tracks->appendTrack(new SoundTrack(QStringLiteral("Tone")));
    tracks->getTrack(0)->insertSequence(0, clip.getPointer());
    const QString path = dir.filePath(QStringLiteral("long.swf"));
    QCOMPARE(exportAnimaticSwf(path, 0, 2), FlashAnimaticRun::Written);

    const SoundMixSnapshot snapshot = tracks->getMixSnapshot(24);
    const TSoundTrackP whole = SoundMix::mixInFormat(snapshot, 0, 600, TSoundTrackFormat(11025, 16, 2, true));
    QVERIFY(whole);
    const QString wav = MovieProbe::decodeSound(path, dir.path());
    TSoundTrackP written;
    QVERIFY(TSoundTrackReader::load(TFilePath(wav), written));
    // Format and length have to agree before the bytes are compared, since std::equal() reads as
    // many bytes from the written sound as the whole mix has.
    QCOMPARE(written->getFormat(), whole->getFormat());
    QCOMPARE(written->getSampleCount(), whole->getSampleCount());
    QVERIFY(std::equal(whole->rawData(), whole->rawData() + whole->getSampleCount() * whole->getSampleSize(),
                       written->rawData()));
  }

  // A file already at the path stays as it was until the new animatic replaces it whole: a failure leaves it and
  // no temporary file behind; the reason names the file.
  void replacesOnlyWhenWritten_data()
  {
    QTest::addColumn<QList<int>>("durations");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason");
    QTest::newRow("written") << QList<int>{10, 15, 5} << true << QString();
    // The SWF header holds the number of frames in 16 bits, at most 65535, so 70000 cannot be
    // declared.
    QTest::newRow("more frames than the format counts") << QList<int>{70000} << false << QStringLiteral("65535");
  }

  void replacesOnlyWhenWritten()
  {
    QFETCH(QList<int>, durations);
    QFETCH(bool, written);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    Animatic animatic(durations);
    OpenedAnimatics opened;
    const QString path = dir.filePath(QStringLiteral("film.swf"));
    QVERIFY(FileBytes::write(path, "the previous animatic"));
    const FlashAnimaticRun::Outcome outcome = exportAnimaticSwf(path, 0, animatic.board()->getPanelCount());
    // Holds for both rows: neither a finished nor a failed export leaves a second file next to the
    // animatic.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("film.swf")});
    if (written) {
      QCOMPARE(outcome, FlashAnimaticRun::Written);
      QCOMPARE(SwfProbe::read(path).frameCount, 30);
      return;
    }
    QCOMPARE(outcome, FlashAnimaticRun::Failed);
    QCOMPARE(FileBytes::read(path), QByteArray("the previous animatic"));
    QVERIFY(opened.urls.isEmpty());
    // One warning only, made of the fixed sentence, the path as the platform writes it, and the
    // reason.
    QCOMPARE(animatic.warnings().size(), 1);
    const QString text = animatic.warnings().first();
    QVERIFY2(text.startsWith(QStringLiteral("It is not possible to generate the animatic.\n")), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
  }

  // The Flash dialog's Export: the name gets ".swf", the scene range becomes the panels, the folder is remembered
  // for every animatic format, and no shrink factor changes.
  void exportCommand()
  {
    QTemporaryDir dir;
    Animatic animatic;
    OpenedAnimatics opened;
    TApp *app = TApp::instance();
    // Both shrink factors are set to something other than 1, so an export that changed or reset
    // either of them would show.
    app->setShrinkFactor(3);
    animatic.board()->setShrink(3);
    // Emptied first, so the folder found after the export can only have been stored by it.
    app->getPreferences().lastMovieExportFolder.clear();
    QFileSystemModel folders;
    folders.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // Rooted at the top of the file system, so the temporary folder has an index to click on. The
    // model is declared before the popup that uses it and so outlives it.
    folders.setRootPath(QDir::rootPath());
    ExportAnimaticPopup popup(&folders, ExportAnimaticPopup::Flash);
    popup.resetFields();
    popup.onIndexClicked(folders.index(dir.path(), 0));
    popup.findChild<QLineEdit *>(QStringLiteral("fileNameField"))->setText(QStringLiteral("film"));
    popup.onExportClicked();
    const QString path = QDir(dir.path()).filePath(QStringLiteral("film.swf"));
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(SwfProbe::read(path).frameCount, 30);
    // Compared as QDir, so a different spelling of the same folder, such as a trailing slash, does
    // not matter.
    QCOMPARE(QDir(app->getPreferences().lastMovieExportFolder), QDir(dir.path()));
    QCOMPARE(app->getShrinkFactor(), 3);
    QCOMPARE(animatic.board()->getShrink(), 3);
    app->setShrinkFactor(1);
  }

  void cancel_data()
  {
    QTest::addColumn<bool>("previousFile");
    QTest::newRow("no file before") << false;
    QTest::newRow("over a previous animatic") << true;
  }

  // Cancel ends the animatic with the frames so far, declared in its header, where no file was; a file already at
  // the path stays as it was, byte for byte. It is not opened.
  void cancel()
  {
    QFETCH(bool, previousFile);
    QTemporaryDir dir;
    // 3000 frames on a larger canvas keep the export busy long enough for the dialog to show and
    // be cancelled midway.
    Animatic animatic({1500, 1500}, QSize(1280, 960));
    OpenedAnimatics opened;
    const QString path = dir.filePath(QStringLiteral("film.swf"));
    if (previousFile)
      QVERIFY(FileBytes::write(path, "the previous animatic"));
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(20);
    // The export does not return until it ends, so the click has to come from a timer that fires
    // while the export lets events through. Waiting for a value above 20 makes sure that some
    // frames are already written.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *progress = qobject_cast<QProgressDialog *>(widget);
            progress && progress->isVisible() && progress->value() > 20 && !cancelled) {
          // Set before the click, so a later tick cannot press the button again, and the test can
          // tell whether the dialog was ever found.
          cancelled = true;
          QCOMPARE(progress->labelText(), QStringLiteral("Generating Flash SWF Animatic..."));
          progress->findChild<QPushButton *>()->click();
        }
    });
    poll.start();
    QCOMPARE(exportAnimaticSwf(path, 0, 2), FlashAnimaticRun::Cancelled);
    QVERIFY2(cancelled, "the progress dialog never showed");
    QVERIFY(opened.urls.isEmpty());
    QCOMPARE(animatic.warnings(), QStringList());
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("film.swf")});
    if (previousFile) {
      QCOMPARE(FileBytes::read(path), QByteArray("the previous animatic"));
      return;
    }
    const SwfProbe::Movie movie = SwfProbe::read(path);
    QVERIFY(movie.ok);
    // More than the 20 frames waited for and fewer than all 3000: the animatic really was cut
    // short.
    QVERIFY2(movie.frameCount > 20 && movie.frameCount < 3000, qPrintable(QString::number(movie.frameCount)));
    // Frame count and length stand in the header, ahead of the frames, yet are known only once the
    // export stops. Both must describe the shortened file.
    QCOMPARE(movie.frames.size(), movie.frameCount);
    QCOMPARE(qint64(movie.fileLength), QFileInfo(path).size());
  }
};

// Two classes here use Q_OBJECT, OpenedAnimatics and the test itself; the moc file included below
// holds the generated code for both.
QTEST_MAIN(TestFlashExport)
#include "tst_flashexport.moc"
