#include "storyboardfixture.h"

#include "fileprogress.h"
#include "heldpool.h"
#include "timagereader.h"
#include "trop.h"
#include "tthreadpools.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

// Pictures whose files change on disk while the board is open. A file touched, copied over or written anew with
// the bytes its layer read or a save wrote is that layer's picture still: what is drawn on the layer replaces it in
// place. A file of other bytes is kept as it is: what is drawn goes beside it, and an untouched layer goes on naming
// it, shown whole whatever its size, with the box of that file, and the user is told.
class TestChangedPictures : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  int m_boards = 0;

  QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

  // A board of two panels, each with a background and one drawn layer, saved under a name of its own and opened
  // again; the first panel's upper layer has shown its picture unless asked not to.
  struct OpenBoard
  {
    QString name;
    QString file;
    // The layer's picture and the name of the one a layer drawn on would be saved as beside it.
    QString pictureName;
    QString picture;
    QString beside;
    std::unique_ptr<StoryBoard> sb;
    Layer *layer = nullptr;
  };

  OpenBoard saveAndOpen(bool shown = true)
  {
    OpenBoard board;
    board.name = QStringLiteral("board%1").arg(++m_boards);
    board.file = path(board.name + QStringLiteral(".qsb"));
    board.pictureName = board.name + QStringLiteral("_1_1_2.png");
    board.picture = path(board.name + QLatin1Char('/') + board.pictureName);
    board.beside = path(board.name + QLatin1Char('/') + board.name + QStringLiteral("_1_1_2_2.png"));
    if (!saveTwoPanelBoard(board.file))
      return board;
    board.sb = openStoryBoard(board.file);
    if (board.sb) {
      board.layer = board.sb->getPanel(0)->getSketch()->getLayer(1);
      if (shown)
        board.layer->getImage();
    }
    return board;
  }

  // A board saved as saveAndOpen saves it, opened as a new start of the program opens it: nothing is known of its
  // pictures' bytes, only what the opening's look at their headers tells (the board's folder is moved first to a
  // place where no note of this process names its files). No layer has read its picture. With large, the first
  // panel's upper layer has a canvas-sized picture of noise, whose file is large enough for its checksum to be made
  // on another thread as it is decoded.
  OpenBoard openedAsANewStart(bool large = false)
  {
    OpenBoard board;
    board.name = QStringLiteral("board%1").arg(++m_boards);
    const QString saved = path(board.name + QStringLiteral("-saved"));
    const QString place = path(board.name + QStringLiteral("-new-start"));
    const QString savedPicture = saved + QLatin1Char('/') + board.name + QLatin1Char('/') + board.name +
                                 QStringLiteral("_1_1_2.png");
    if (!QDir().mkpath(saved) || !saveTwoPanelBoard(saved + QLatin1Char('/') + board.name + QStringLiteral(".qsb")) ||
        (large && !writeFileContent(savedPicture, pngBytes(noisePicture(QSize(320, 240), 5)))) ||
        !QDir().rename(saved, place))
      return board;
    const QString folder = place + QLatin1Char('/') + board.name + QLatin1Char('/');
    board.file = place + QLatin1Char('/') + board.name + QStringLiteral(".qsb");
    board.pictureName = board.name + QStringLiteral("_1_1_2.png");
    board.picture = folder + board.pictureName;
    board.beside = folder + board.name + QStringLiteral("_1_1_2_2.png");
    board.sb = openStoryBoard(board.file);
    if (board.sb)
      board.layer = board.sb->getPanel(0)->getSketch()->getLayer(1);
    return board;
  }

  // Opened again, the storyboard's file shows what the layer shows.
  static void reopensAsShown(const OpenBoard &board)
  {
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(board.file);
    QVERIFY(reopened);
    comparePictures(reopened->getPanel(0)->getSketch()->getLayer(1)->getImage(), board.layer->getImage());
  }

  // How a file comes to hold bytes again while the board is open.
  enum Rewrite
  {
    Touched,           // its time of change moved on, as `touch` does
    CopiedOnto,        // written over in place, as `cp` onto it does
    WrittenAndRenamed, // written beside it and renamed over it, as git and sync tools do
    CopyKeepingItsTime // a copy with its time renamed over it (`cp -p` elsewhere, then `mv`)
  };

  static bool setWrittenTime(const QString &file, const QDateTime &time)
  {
    QFile f(file);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(time, QFileDevice::FileModificationTime);
  }

  // Rewrites file with bytes; every way leaves another identity there (time, or disk node) than before.
  static bool rewrite(const QString &file, Rewrite how, const QByteArray &bytes)
  {
    const QDateTime before = QFileInfo(file).lastModified();
    const QString beside = file + QStringLiteral(".sync");
    switch (how) {
    case Touched:
      return setWrittenTime(file, before.addSecs(5));
    case CopiedOnto:
      return writeFileContent(file, bytes) && setWrittenTime(file, before.addSecs(5));
    case WrittenAndRenamed:
    case CopyKeepingItsTime:
      if (!writeFileContent(beside, bytes) ||
          !setWrittenTime(beside, how == CopyKeepingItsTime ? before : before.addSecs(5)))
        return false;
      return ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(file).constData()) == 0;
    }
    return false;
  }

  static QByteArray pngBytes(const QImage &picture)
  {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
  }

  // A transparent picture of the size with a magenta rectangle, a colour no other layer of these boards has.
  static QImage inked(const QSize &size, const QRect &ink)
  {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(ink, QColor(255, 0, 255));
    return picture;
  }

  // Whether the panel shows every magenta pixel of picture with its corner at origin, and no other.
  static void showsWhole(Sketch *sketch, const QImage &picture, const QPoint &origin)
  {
    const QImage shown = sketch->render(false, false, Qt::white, 1.0, false).convertToFormat(QImage::Format_RGB32);
    const QRgb magenta = qRgb(255, 0, 255);
    int inked = 0, found = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (qAlpha(picture.pixel(x, y)) == 0)
          continue;
        ++inked;
        const QPoint at = origin + QPoint(x, y);
        if (shown.rect().contains(at) && shown.pixel(at) == magenta)
          ++found;
      }
    }
    int everywhere = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        everywhere += shown.pixel(x, y) == magenta;
    QVERIFY(inked > 0);
    QCOMPARE(found, inked);
    QCOMPARE(everywhere, inked);
  }

  // Opens a storyboard in another program, which makes the first panel's upper layer a magenta rectangle at rect and
  // saves over it.
  static bool placeInAnotherProgram(const QString &file, const QRect &rect)
  {
#ifdef TAVORIN_SAVE_HELPER
    QProcess helper;
    helper.start(QStringLiteral(TAVORIN_SAVE_HELPER),
                 {QStringLiteral("place"), file, QString::number(rect.x()), QString::number(rect.y()),
                  QString::number(rect.width()), QString::number(rect.height())});
    return helper.waitForFinished(60000) && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
#else
    Q_UNUSED(file);
    Q_UNUSED(rect);
    return false;
#endif
  }

  // What stands at a picture's name once the picture went away.
  enum InItsPlace
  {
    Nothing,
    AFolder,
    ALinkToADevice,
    APipe,
    NoPicture,
    // A picture's header followed by more bytes than any picture the program reads.
    TooLarge
  };

  static QByteArray bytesInPlace(InItsPlace what)
  {
    return what == NoPicture ? QByteArray("no picture here, but a plain file all the same")
                             : pngBytes(inked(QSize(40, 30), QRect(5, 5, 20, 10)));
  }

  static constexpr qint64 tooLargeSize = (qint64(TImageReader::fileLimitMB) + 16) << 20;

  static bool putInPlace(const QString &picture, InItsPlace what)
  {
    if (!QFile::remove(picture))
      return false;
    QFile file(picture);
    switch (what) {
    case Nothing:
      return true;
    case AFolder:
      return QDir().mkdir(picture);
    case ALinkToADevice:
      return QFile::link(QStringLiteral("/dev/zero"), picture);
    case APipe:
      return ::mkfifo(QFile::encodeName(picture).constData(), 0644) == 0;
    case NoPicture:
      return writeFileContent(picture, bytesInPlace(what));
    case TooLarge:
      return writeFileContent(picture, bytesInPlace(what)) && file.resize(tooLargeSize);
    }
    return false;
  }

  static bool standsInPlace(const QString &picture, InItsPlace what)
  {
    struct stat status {};
    const bool there = ::lstat(QFile::encodeName(picture).constData(), &status) == 0;
    QFile file(picture);
    switch (what) {
    case Nothing:
      return !there;
    case AFolder:
      return there && S_ISDIR(status.st_mode);
    case ALinkToADevice:
      return there && S_ISLNK(status.st_mode) && QFileInfo(picture).symLinkTarget() == QStringLiteral("/dev/zero");
    case APipe:
      return there && S_ISFIFO(status.st_mode);
    case NoPicture:
      return fileContent(picture) == bytesInPlace(what);
    case TooLarge:
      return file.size() == tooLargeSize && file.open(QIODevice::ReadOnly) &&
             file.read(bytesInPlace(what).size()) == bytesInPlace(what);
    }
    return false;
  }

private slots:
  void initTestCase()
  {
    testContext();
  }

  void pictureOfTheSameBytesIsTheLayersOwn_data()
  {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("sameBytes");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("touched, drawn on") << int(Touched) << true << true;
    QTest::newRow("copied onto it, drawn on") << int(CopiedOnto) << true << true;
    QTest::newRow("written anew and renamed over it, drawn on") << int(WrittenAndRenamed) << true << true;
    QTest::newRow("a copy keeping its time renamed over it, drawn on") << int(CopyKeepingItsTime) << true << true;
    QTest::newRow("written anew and renamed over it, untouched") << int(WrittenAndRenamed) << true << false;
    QTest::newRow("other bytes copied onto it, drawn on") << int(CopiedOnto) << false << true;
    QTest::newRow("other bytes renamed over it, drawn on") << int(WrittenAndRenamed) << false << true;
    QTest::newRow("other bytes keeping its time renamed over it, drawn on") << int(CopyKeepingItsTime) << false << true;
  }

  // The picture of a layer shown is rewritten while the board is open, and then the layer, or the other panel, is
  // drawn on and the board saved. With the same bytes, the drawing replaces the picture at its name: no numbered
  // copy, nothing told. With other bytes the file stays as it is, the drawing goes beside it under a numbered name,
  // and the user is told both names.
  void pictureOfTheSameBytesIsTheLayersOwn()
  {
    QFETCH(int, how);
    QFETCH(bool, sameBytes);
    QFETCH(bool, drawn);
    const OpenBoard board = saveAndOpen();
    QVERIFY(board.layer);
    const QByteArray bytes = fileContent(board.picture);
    QVERIFY(!bytes.isEmpty());
    const QByteArray other = pngBytes(inked(QSize(40, 30), QRect(5, 5, 20, 10)));
    const QImage read = board.layer->getImage();
    QVERIFY(rewrite(board.picture, Rewrite(how), sameBytes ? bytes : other));
    QVERIFY(KeptPictures::isReplacedPicture(board.picture));
    drawOnLayer(drawn ? board.layer : board.sb->getPanel(1)->getSketch()->getLayer(1), 33);
    QString notice;
    QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
    const QByteArray xml = fileContent(board.file);
    const QString besideName = QFileInfo(board.beside).fileName();
    if (sameBytes) {
      QCOMPARE(notice, QString());
      QVERIFY(xml.contains("<pixmap>" + board.pictureName.toUtf8() + "</pixmap>"));
      QVERIFY(!QFileInfo::exists(board.beside));
      QCOMPARE(fileContent(board.picture) == bytes, !drawn);
    } else {
      QVERIFY2(notice.contains(board.pictureName + QStringLiteral(" as ") + besideName) &&
                   notice.contains(QStringLiteral("is another file than the one its layer was read from")),
               qPrintable(notice));
      QVERIFY(xml.contains("<pixmap>" + besideName.toUtf8() + "</pixmap>"));
      QCOMPARE(fileContent(board.picture), other);
    }
    if (!drawn)
      comparePictures(board.layer->getImage(), read);
    reopensAsShown(board);
  }

  // A picture its layer has read is made a file of gigabytes in place, as `truncate -s 3G` does, and the other panel
  // drawn on and the board saved: a file of another size holds other bytes, so the save does not read it to tell,
  // keeps it, and the untouched layer goes on naming it.
  void pictureOfAnotherSizeIsNotReadToTellItsBytes()
  {
    const OpenBoard board = saveAndOpen();
    QVERIFY(board.layer);
    QFile picture(board.picture);
    const qint64 size = qint64(3) << 30;
    QVERIFY(picture.resize(size));
    QVERIFY(KeptPictures::isReplacedPicture(board.picture));
    const QStringList toConfirm = Layer::pictureFilesToConfirm(path(board.name));
    QVERIFY2(!toConfirm.contains(QDir::cleanPath(board.picture)), qPrintable(toConfirm.join(QLatin1Char(' '))));
    drawOnLayer(board.sb->getPanel(1)->getSketch()->getLayer(1), 41);
    QString notice;
    QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
    const QString told = QStringLiteral("changed on disk since the storyboard was opened: %1").arg(board.pictureName);
    QVERIFY2(notice.contains(told), qPrintable(notice));
    QCOMPARE(QFileInfo(board.picture).size(), size);
    QVERIFY(fileContent(board.file).contains("<pixmap>" + board.pictureName.toUtf8() + "</pixmap>"));
    QVERIFY(picture.remove());
  }

  void pictureRewrittenBeforeItsFirstReadIsTheLayersOwn_data()
  {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("sameBytes");
    QTest::addColumn<bool>("large");
    QTest::newRow("touched") << int(Touched) << true << false;
    QTest::newRow("copied onto it") << int(CopiedOnto) << true << false;
    QTest::newRow("a copy keeping its time moved over it") << int(CopyKeepingItsTime) << true << false;
    QTest::newRow("written anew and renamed over it") << int(WrittenAndRenamed) << true << false;
    QTest::newRow("other bytes renamed over it") << int(WrittenAndRenamed) << false << false;
    QTest::newRow("a large picture written anew and renamed over it") << int(WrittenAndRenamed) << true << true;
  }

  // Right after a board is opened by a new start of the program, before its layer first reads it, its picture is
  // rewritten (with the same bytes, as a sync tool or `git checkout` does, or with others); then the layer is drawn
  // on and the board saved. The file the layer read first is the one it was read from: the drawing replaces it at
  // its name, with no numbered copy, and nothing is told.
  void pictureRewrittenBeforeItsFirstReadIsTheLayersOwn()
  {
    QFETCH(int, how);
    QFETCH(bool, sameBytes);
    QFETCH(bool, large);
    const OpenBoard board = openedAsANewStart(large);
    QVERIFY(board.layer);
    QVERIFY(Layer::pictureFileNote(board.picture).checksum.isEmpty());
    const QByteArray bytes = fileContent(board.picture);
    QVERIFY(bytes.size() > (large ? 64 * 1024 : 0));
    const QByteArray other = pngBytes(inked(QSize(40, 30), QRect(5, 5, 20, 10)));
    QVERIFY(rewrite(board.picture, Rewrite(how), sameBytes ? bytes : other));
    QVERIFY(KeptPictures::isReplacedPicture(board.picture));
    drawOnLayer(board.layer, 39);
    QVERIFY(!KeptPictures::isReplacedPicture(board.picture));
    QString notice;
    QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
    QCOMPARE(notice, QString());
    QVERIFY(fileContent(board.file).contains("<pixmap>" + board.pictureName.toUtf8() + "</pixmap>"));
    QVERIFY(!QFileInfo::exists(board.beside));
    QVERIFY(fileContent(board.picture) != bytes && fileContent(board.picture) != other);
    reopensAsShown(board);
  }

  void pictureNotReadAtItsFirstReadIsNotWritten_data()
  {
    QTest::addColumn<int>("inItsPlace");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("drawn");
    // Where the drawing of a layer drawn on is saved: at the picture's name, or beside it.
    QTest::addColumn<bool>("drawingBeside");
    // What the user is told; %1 stands for the picture's name, %2 for the side folder.
    QTest::addColumn<QString>("told");
    const QString missing = QStringLiteral("1 picture missing: %1");
    const QString missingWhenDrawn = QStringLiteral("1 picture in %2 was missing when its layer first needed it");
    const QList<QPair<InItsPlace, QString>> places{
        {Nothing, "moved away"}, {AFolder, "a folder"}, {ALinkToADevice, "a link to a device"}, {APipe, "a pipe"}};
    for (const auto &[place, name] : places) {
      const QByteArray row = name.toUtf8();
      QTest::newRow(row + ", never read") << int(place) << false << false << false << missing;
      QTest::newRow(row + ", first read by showing it") << int(place) << true << false << false << missing;
      QTest::newRow(row + ", drawn on") << int(place) << true << true << (place == AFolder || place == APipe)
                                        << missingWhenDrawn;
    }
    const QString unreadable = QStringLiteral("1 picture cannot be read: %1");
    const QString unreadableWhenDrawn = QStringLiteral("1 picture in %2 cannot be read and was kept as it is");
    QTest::newRow("no picture, first read by showing it") << int(NoPicture) << true << false << false << unreadable;
    QTest::newRow("no picture, drawn on") << int(NoPicture) << true << true << true << unreadableWhenDrawn;
    QTest::newRow("too large, first read by showing it") << int(TooLarge) << true << false << false << unreadable;
    QTest::newRow("too large, drawn on") << int(TooLarge) << true << true << true << unreadableWhenDrawn;
  }

  // Right after the board is opened, before its layer first reads it, the picture is moved away, and nothing, a
  // folder, a link to a device, a pipe, a file that is no picture or one too large stands at its name. The layer shows
  // blank; the other panel is drawn on and the board saved. Nothing is written or renamed for the untouched layer,
  // whatever stands there stays, the save goes, and the user is told once, as an opening tells it. A layer drawn on is
  // saved at the picture's name where nothing or a link stands there, and beside it otherwise.
  void pictureNotReadAtItsFirstReadIsNotWritten()
  {
    QFETCH(int, inItsPlace);
    QFETCH(bool, shown);
    QFETCH(bool, drawn);
    QFETCH(bool, drawingBeside);
    QFETCH(QString, told);
    const OpenBoard board = saveAndOpen(false);
    QVERIFY(board.layer);
    QVERIFY(putInPlace(board.picture, InItsPlace(inItsPlace)));
    if (shown)
      QVERIFY(TRop::computeBBox(board.layer->getImage()).isEmpty());
    drawOnLayer(drawn ? board.layer : board.sb->getPanel(1)->getSketch()->getLayer(1), 38);
    const QStringList before = QDir(path(board.name)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QString notice;
    QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
    const QByteArray xml = fileContent(board.file);
    const QString named = drawingBeside ? QFileInfo(board.beside).fileName() : board.pictureName;
    QVERIFY(xml.contains("<pixmap>" + named.toUtf8() + "</pixmap>"));
    QCOMPARE(QFileInfo(board.layer->imageFile.getQString()).fileName(), named);
    QCOMPARE(QFileInfo::exists(board.beside), drawingBeside);
    QCOMPARE(standsInPlace(board.picture, InItsPlace(inItsPlace)), !drawn || drawingBeside);
    if (!drawn)
      QCOMPARE(QDir(path(board.name)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
    told.replace(QStringLiteral("%1"), board.pictureName)
        .replace(QStringLiteral("%2"), QDir::toNativeSeparators(path(board.name)));
    QVERIFY2(notice.contains(told), qPrintable(notice));
    reopensAsShown(board);

    // Told once: the next save says nothing more of it.
    drawOnLayer(board.sb->getPanel(1)->getSketch()->getLayer(1), 39);
    QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
    QVERIFY2(!notice.contains(board.pictureName), qPrintable(notice));
    QCOMPARE(standsInPlace(board.picture, InItsPlace(inItsPlace)), !drawn || drawingBeside);
  }

  // A sync tool writes the picture anew with the bytes the last save wrote before each of four saves, each of which
  // draws on its layer again: every save replaces the picture at its name, no numbered names pile up and nothing is
  // told.
  // Save As of a board whose untouched layer shows what it read, after another file came at its picture's name: the
  // new folder gets the layer's picture as it shows it, never the bytes of the file put there since.
  void saveAsWritesWhatTheLayerShows()
  {
    OpenBoard board = saveAndOpen();
    QVERIFY(board.layer);
    const QImage shown = board.layer->getImage();
    const QByteArray other = pngBytes(inked(QSize(40, 30), QRect(5, 5, 20, 10)));
    QVERIFY(rewrite(board.picture, WrittenAndRenamed, other));
    const QString copy = path(board.name + QStringLiteral("-copy.qsb"));
    QString error;
    QVERIFY2(saveStoryBoard(board.sb.get(), copy, false, nullptr, &error), qPrintable(error));
    const QString copied = path(board.name + QStringLiteral("-copy/") + board.name + QStringLiteral("-copy_1_1_2.png"));
    QVERIFY(fileContent(copied) != other);
    comparePictures(QImage(copied), shown);
    QCOMPARE(fileContent(board.picture), other);
  }

  void syncBeforeEverySavePilesUpNoNames()
  {
    const OpenBoard board = saveAndOpen();
    QVERIFY(board.layer);
    for (int save = 0; save < 4; ++save) {
      QVERIFY(rewrite(board.picture, WrittenAndRenamed, fileContent(board.picture)));
      drawOnLayer(board.layer, 40 + save);
      QString notice;
      QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
      QCOMPARE(notice, QString());
    }
    QCOMPARE(QDir(path(board.name)).entryList({board.name + QStringLiteral("_1_1_2*")}, QDir::Files),
             QStringList{board.pictureName});
    QVERIFY(fileContent(board.file).contains("<pixmap>" + board.pictureName.toUtf8() + "</pixmap>"));
    reopensAsShown(board);
  }

  // A panel put in front moves the pictures of the shown layer to the names of the next panel; a sync tool then
  // writes the moved picture anew with its bytes, and its layer is drawn on and saved: what was known of the
  // picture's bytes went with it, so the drawing replaces it at its new name.
  void movedPictureKeepsWhatIsKnownOfItsBytes()
  {
    const OpenBoard board = saveAndOpen();
    QVERIFY(board.layer);
    auto *inserted = new Halvern::Panel(nullptr, true);
    board.sb->getScene(0)->insertPanel(inserted, 0);
    drawOnLayer(inserted->getSketch()->getLayer(0), 36);
    board.sb->renumberScenes();
    board.sb->rebuildPanelIndex();
    QString notice;
    QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
    const QString movedName = board.name + QStringLiteral("_1_2_2.png");
    const QString moved = path(board.name + QLatin1Char('/') + movedName);
    QCOMPARE(board.layer->imageFile.getQString(), moved);

    QVERIFY(rewrite(moved, WrittenAndRenamed, fileContent(moved)));
    drawOnLayer(board.layer, 37);
    QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
    QCOMPARE(notice, QString());
    QVERIFY(!QFileInfo::exists(path(board.name + QLatin1Char('/') + board.name + QStringLiteral("_1_2_2_2.png"))));
    QVERIFY(fileContent(board.file).contains("<pixmap>" + movedName.toUtf8() + "</pixmap>"));
  }

  // A save made with a progress, as the window makes it, while every thread of the save's pool is busy with other
  // work: the picture rewritten with the same bytes is read on that pool once a thread is free, the saving thread
  // meanwhile waiting through the progress (which keeps the window answering), and only then are names given.
  void sameBytesAreReadOnTheSavesPoolWhileTheProgressWaits()
  {
    const OpenBoard board = saveAndOpen();
    QVERIFY(board.layer);
    QVERIFY(rewrite(board.picture, Touched, QByteArray()));
    drawOnLayer(board.layer, 35);

    QThreadPool *pool = TThreadPools::encoding();
    HeldPoolThreads busy(pool, pool->maxThreadCount());
    QVERIFY(busy.held());
    struct Progress : FileProgress
    {
      HeldPoolThreads *busy = nullptr;
      QString picture;
      QStringList labels;
      int waits = 0;
      bool otherFileAtFirstWait = false;
      void begin(const QString &label, int) override { labels << label; }
      void setValue(int) override {}
      void end() override {}
      void waiting() override
      {
        if (waits++ > 0)
          return;
        otherFileAtFirstWait = KeptPictures::isReplacedPicture(picture);
        busy->letGo(busy->threads());
      }
    } progress;
    progress.busy = &busy;
    progress.picture = board.picture;
    StoryboardXmlWriter writer(board.sb.get(), QFileInfo(board.file), &progress);
    QVERIFY(progress.waits > 0);
    QVERIFY(progress.otherFileAtFirstWait);
    QCOMPARE(progress.labels.value(0), QStringLiteral("Saving Storyboard..."));
    QVERIFY(!KeptPictures::isReplacedPicture(board.picture));
    QVERIFY2(writer.saveToFile(true), qPrintable(writer.errorString()));
    QCOMPARE(writer.keptPicturesNotice(), QString());
    QVERIFY(fileContent(board.file).contains("<pixmap>" + board.pictureName.toUtf8() + "</pixmap>"));
    QVERIFY(!busy.heldTooLong());
  }

  void boxOfAnotherPictureIsWhereItShowsOnceOpened_data()
  {
    QTest::addColumn<bool>("canvasSized");
    QTest::newRow("canvas-sized") << true;
    QTest::newRow("another size") << false;
  }

  // A document whose layer's box is not its picture's (saved so by an older version after another file was put at
  // the picture's name): opened, the layer's box is where the picture shows, whole.
  void boxOfAnotherPictureIsWhereItShowsOnceOpened()
  {
    QFETCH(bool, canvasSized);
    OpenBoard board = saveAndOpen(false);
    QVERIFY(board.layer);
    const QRect box = board.layer->bbox;
    board.sb.reset();
    const QImage replacement =
        canvasSized ? inked(QSize(320, 240), QRect(250, 180, 60, 50)) : inked(QSize(90, 70), QRect(1, 1, 88, 68));
    QVERIFY(rewrite(board.picture, WrittenAndRenamed, pngBytes(replacement)));
    const QRect expected(canvasSized ? QPoint(0, 0) : box.topLeft(), replacement.size());
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(board.file);
    QVERIFY(reopened);
    QCOMPARE(reopened->getPanel(0)->getSketch()->getLayer(1)->bbox, expected);
    showsWhole(reopened->getPanel(0)->getSketch(), replacement, expected.topLeft());
  }

  void untouchedLayerShowsAPictureChangedOnDiskWhole_data()
  {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("canvas-sized, never shown") << "canvas-sized" << false;
    QTest::newRow("canvas-sized, shown before") << "canvas-sized" << true;
    QTest::newRow("another size, never shown") << "another size" << false;
    QTest::newRow("another size, shown before") << "another size" << true;
    QTest::newRow("saved by another window, shown before") << "another window" << true;
    QTest::newRow("canvas-sized, never shown, saved under another name") << "canvas-sized, saved as" << false;
  }

  // The picture of an untouched layer is replaced behind the program's back by one of another size: a canvas-sized
  // one, one of another size than the layer's box, or what another window drew on that layer and saved. The other
  // panel is drawn on and the board saved: the layer goes on naming the picture, with the box of that file, and the
  // user is told that it changed on disk. Reopened, the board shows that picture whole: a canvas-sized one over the
  // canvas, another one at its box's corner, the other window's where that window drew it. Saved under another name,
  // the board records the box of the picture it copies.
  void untouchedLayerShowsAPictureChangedOnDiskWhole()
  {
    QFETCH(QString, change);
    QFETCH(bool, shownBefore);
    OpenBoard board = saveAndOpen(shownBefore);
    QVERIFY(board.layer);
    Sketch *sketch = board.sb->getPanel(0)->getSketch();
    const QRect box = board.layer->bbox;
    QVERIFY(!box.isEmpty() && box.size() != QSize(320, 240) && box.topLeft() != QPoint(0, 0));

    QImage replacement;
    QRect expected;
    if (change == QLatin1String("another window")) {
      expected = QRect(200, 150, 50, 40);
      QVERIFY(placeInAnotherProgram(board.file, expected));
      replacement = inked(expected.size(), QRect(QPoint(0, 0), expected.size()));
    } else {
      const bool canvasSized = change.startsWith(QLatin1String("canvas-sized"));
      replacement =
          canvasSized ? inked(QSize(320, 240), QRect(250, 180, 60, 50)) : inked(QSize(90, 70), QRect(1, 1, 88, 68));
      expected = QRect(canvasSized ? QPoint(0, 0) : box.topLeft(), replacement.size());
      QVERIFY(rewrite(board.picture, WrittenAndRenamed, pngBytes(replacement)));
      if (!shownBefore)
        showsWhole(sketch, replacement, expected.topLeft());
    }
    comparePictures(QImage(board.picture), replacement);

    drawOnLayer(board.sb->getPanel(1)->getSketch()->getLayer(1), 34);
    if (change.endsWith(QLatin1String("saved as"))) {
      board.name += QStringLiteral("-copy");
      board.file = path(board.name + QStringLiteral(".qsb"));
      board.pictureName = board.name + QStringLiteral("_1_1_2.png");
      QVERIFY(saveStoryBoard(board.sb.get(), board.file, false));
      comparePictures(QImage(path(board.name + QLatin1Char('/') + board.pictureName)), replacement);
    } else {
      QString notice;
      QVERIFY(saveOverTelling(board.sb.get(), board.file, &notice));
      QVERIFY2(notice.contains(QStringLiteral("1 picture in %1 changed on disk since the storyboard was opened: %2")
                                   .arg(QDir::toNativeSeparators(path(board.name)), board.pictureName)),
               qPrintable(notice));
      comparePictures(QImage(board.picture), replacement);
    }
    QHash<QString, QRect> boxes;
    QVERIFY(SideFolder::filesNamedBy(board.file, &boxes).contains(board.pictureName));
    QCOMPARE(boxes.value(board.pictureName), expected);
    if (!shownBefore)
      showsWhole(sketch, replacement, expected.topLeft());

    std::unique_ptr<StoryBoard> reopened = openStoryBoard(board.file);
    QVERIFY(reopened);
    Layer *reread = reopened->getPanel(0)->getSketch()->getLayer(1);
    QCOMPARE(reread->bbox, expected);
    comparePictures(reread->getImage(), replacement);
    showsWhole(reopened->getPanel(0)->getSketch(), replacement, expected.topLeft());
  }
};

QTEST_MAIN(TestChangedPictures)
#include "tst_changedpictures.moc"
