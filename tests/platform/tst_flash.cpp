#include "filebytes.h"
#include "filesizelimit.h"
#include "linkedpath.h"
#include "swfprobe.h"
#include "tflash.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace
{
TFlash::Settings smallMovie()
{
  TFlash::Settings settings;
  settings.stage = QSize(32, 24);
  settings.frameCount = 10;
  settings.frameRate = 24;
  return settings;
}

QImage tinyPicture(int seed)
{
  QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
  image.setPixel(0, 0, qRgb(seed & 0xFF, (seed >> 8) & 0xFF, 0));
  image.setPixel(1, 0, qRgb(0, 0, seed & 0x7F));
  return image;
}
} // namespace

class TestFlash : public QObject
{
  Q_OBJECT

private slots:
  // The format counts frames and character ids in 16 bits: the one past the last is refused with the reason,
  // never written with a number that wrapped, and the movie does not replace the file at the path.
  void sixteenBitCounts_data()
  {
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<int>("allowed");
    QTest::newRow("frames") << false << TFlash::maxFrameCount;
    QTest::newRow("pictures") << true << TFlash::maxPictureCount;
  }

  void sixteenBitCounts()
  {
    QFETCH(bool, pictures);
    QFETCH(int, allowed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.swf"));
    QVERIFY(FileBytes::write(path, "the previous movie"));
    TFlash flash(path, smallMovie());
    QVERIFY(flash.isOpen());
    const int first = flash.definePicture(TFlash::preparePicture(tinyPicture(0)));
    QVERIFY(first > 0);
    for (int i = 1; i < allowed; ++i) {
      const bool ok = pictures ? flash.definePicture(TFlash::preparePicture(tinyPicture(i))) > 0
                               : flash.writeFrame(first, QTransform());
      QVERIFY2(ok, qPrintable(QStringLiteral("%1: %2").arg(i).arg(flash.errorText())));
    }
    if (!pictures)
      QVERIFY(flash.writeFrame(first, QTransform()));
    QCOMPARE(pictures ? flash.picturesDefined() : flash.framesWritten(), allowed);
    const bool past = pictures ? flash.definePicture(TFlash::preparePicture(tinyPicture(allowed))) > 0
                               : flash.writeFrame(first, QTransform());
    QVERIFY(!past);
    QVERIFY2(flash.errorText().contains(QString::number(allowed)), qPrintable(flash.errorText()));
    QVERIFY2(flash.errorText().contains(QDir::toNativeSeparators(path)), qPrintable(flash.errorText()));
    QVERIFY(!flash.finish());
    QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
  }

  // A disk that refuses the movie midway: the writer says so with the file and the system's reason, and the
  // file at the path stays as it was.
  void diskRefuses()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.swf"));
    QVERIFY(FileBytes::write(path, "the previous movie"));
    QString error;
    {
      FileSizeLimit limit(4096);
      TFlash flash(path, smallMovie());
      bool ok = flash.isOpen();
      for (int i = 0; ok && i < 1000; ++i) {
        const int id = flash.definePicture(TFlash::preparePicture(tinyPicture(i * 7919)));
        ok = id > 0 && flash.writeFrame(id, QTransform());
      }
      QVERIFY(!ok || !flash.finish());
      error = flash.errorText();
    }
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("too large"), Qt::CaseInsensitive), qPrintable(error));
    QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("full.swf")});
  }

  void linkAtThePathIsReplaced_data()
  {
    LinkedPath::addRows();
  }

  // A link where the movie goes is replaced by the movie: the file it points at outside the folder stays as it
  // was, and a dangling link makes nothing there.
  void linkAtThePathIsReplaced()
  {
    QFETCH(bool, dangling);
    const LinkedPath linked(QStringLiteral("m.swf"), dangling);
    QVERIFY(linked.isValid());
    TFlash flash(linked.path(), smallMovie());
    QVERIFY2(flash.isOpen(), qPrintable(flash.errorText()));
    const int id = flash.definePicture(TFlash::preparePicture(tinyPicture(1)));
    QVERIFY(id > 0 && flash.writeFrame(id, QTransform()));
    QVERIFY2(flash.finish(), qPrintable(flash.errorText()));
    QVERIFY(linked.outsideUntouched());
    QVERIFY(linked.replacedByFile());
    const SwfProbe::Movie movie = SwfProbe::read(linked.path());
    QVERIFY(movie.ok);
    QCOMPARE(movie.frameCount, 1);
  }

  void cancelled_data()
  {
    QTest::addColumn<bool>("previousFile");
    QTest::newRow("over a previous file") << true;
    QTest::newRow("no file before") << false;
  }

  // A cancelled movie leaves the file already at its path as it was, byte for byte, and no temporary file; where
  // there was none, it keeps the frames written so far.
  void cancelled()
  {
    QFETCH(bool, previousFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cancelled.swf"));
    if (previousFile)
      QVERIFY(FileBytes::write(path, "the previous movie"));
    {
      TFlash flash(path, smallMovie());
      const int id = flash.definePicture(TFlash::preparePicture(tinyPicture(1)));
      for (int i = 0; i < 4; ++i)
        QVERIFY(flash.writeFrame(id, QTransform()));
      QVERIFY2(flash.finishCancelled(), qPrintable(flash.errorText()));
      QVERIFY(!flash.isOpen());
    }
    if (previousFile) {
      QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
    } else {
      const SwfProbe::Movie movie = SwfProbe::read(path);
      QVERIFY(movie.ok);
      QCOMPARE(movie.frameCount, 4);
      QCOMPARE(movie.frames.size(), 4);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cancelled.swf")});
  }
};

QTEST_MAIN(TestFlash)
#include "tst_flash.moc"
