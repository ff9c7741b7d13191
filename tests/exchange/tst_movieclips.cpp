#include "camera.h"
#include "clipsexport.h"
#include "exportfinalcutpopup.h"
#include "fakemainwindow.h"
#include "filebytes.h"
#include "finalcutxml.h"
#include "movieprobe.h"
#include "pipeunblocker.h"
#include "recordedmessages.h"
#include "soundtrack.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tonetrack.h"
#include "toutputproperties.h"
#include "tproperty.h"
#include "unreadablepicture.h"
#include "xmllint.h"

#include <QApplication>
#include <QBuffer>
#include <QFileSystemModel>
#include <QMap>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Scenes = QList<QList<int>>;

// Storyboards of scenes (each a list of panel durations) at 24 fps with a drawn layer on every panel, the message
// boxes answered with OK and kept.
struct ClipBoard
{
  FakeMainWindow mainWindow;
  RecordedMessages messages;

  explicit ClipBoard(const QList<QList<int>> &scenes, const QSize &camera = QSize(64, 48))
  {
    TApp *app = TApp::instance();
    app->setMainWindow(&mainWindow);
    auto *board = new StoryBoard;
    board->setFps(24);
    board->setCanvasSize(camera * 2);
    board->setCameraSize(camera);
    app->getStoryBoardHandle()->setStoryBoard(board);
    StoryBoardBuilder builder(*board);
    for (const QList<int> &scene : scenes)
      builder.addScene(scene);
    builder.finish();
    for (int i = 0; i < board->getPanelCount(); ++i)
      addDrawnLayer(board->getPanel(i)->getSketch(), 3 + 5 * i);
  }

  ~ClipBoard()
  {
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    TApp::instance()->setMainWindow(nullptr);
  }

  StoryBoard *board() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }

  QStringList warnings() const { return messages.texts(); }
};

QString clipItem(int item, const QString &child)
{
  return QStringLiteral("string(/xmeml/project/children/sequence/media/video/track/clipitem[%1]/%2)")
      .arg(item)
      .arg(child);
}

// Presses Cancel of the export's progress dialog once it counts more than 30 frames, keeping the label it showed
// then (empty while it never showed) and the hidden files then in the folder given.
struct CancelAfterFrames
{
  QTimer poll;
  QString label;
  QStringList hidden;

  explicit CancelAfterFrames(const QString &folder = QString())
  {
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [this, folder] {
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *progress = qobject_cast<QProgressDialog *>(widget);
            progress && progress->isVisible() && progress->value() > 30 && label.isEmpty()) {
          label = progress->labelText();
          if (!folder.isEmpty())
            hidden = QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDir::Name);
          progress->findChild<QPushButton *>()->click();
        }
    });
    poll.start();
  }
};

// Runs this test again in a program of its own, with variable naming folder in its environment, and waits for
// it to end: true when it was killed (SIGKILL), as the test makes it do part way through an export.
bool killedInAProgramOfItsOwn(const char *variable, const QString &folder, const QString &testFunction)
{
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(variable), folder);
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("movieclips"), testFunction});
  return program.waitForFinished(60000) && program.exitStatus() == QProcess::CrashExit;
}

// The hidden files of a folder.
QStringList hiddenFiles(const QString &folder)
{
  return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDir::Name);
}

// Limits the size of every file this process writes, as a full disk would, for its scope; a write beyond it
// fails with EFBIG instead of ending the process.
class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  bool isSet() const { return m_set; }

private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
  bool m_set = false;
};
// Exports scene 1 uncompressed while no file may grow beyond 256 KB, so that its clip fails part way.
AnimaticMovieRun::Outcome exportFirstClipOntoAFullDisk(const QString &xml)
{
  auto *codec = dynamic_cast<TEnumProperty *>(
      TApp::instance()->getOutputProperties()->getFileFormatProperties("avi")->getProperty(0));
  if (!codec || !codec->setValue(L"Uncompressed"))
    return AnimaticMovieRun::Running;
  AnimaticMovieRun::Outcome outcome = AnimaticMovieRun::Running;
  {
    FileSizeLimit limit(256 * 1024);
    if (limit.isSet())
      outcome = exportMovieClips(xml, 0, 0, 1);
  }
  codec->setValue(L"Motion JPEG");
  return outcome;
}
} // namespace

class TestMovieClips : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase()
  {
    if (!MovieProbe::haveTools() || !XmlLint::haveTool())
      QSKIP("ffprobe, ffmpeg, sox and xmllint are needed (./test.sh installs them)");
  }

  void cleanup()
  {
    Preferences &preferences = TApp::instance()->getPreferences();
    preferences.exportTimeCode = false;
    preferences.exportSceneTimeCode = false;
    preferences.exportSceneNumbering = false;
  }

  void finalCut_data()
  {
    QTest::addColumn<int>("tracks"); // 0: none, 1: a silent track, 2: a track with a tone
    QTest::newRow("no audio track") << 0;
    QTest::newRow("a silent audio track") << 1;
    QTest::newRow("an audio track with sound") << 2;
  }

  // Scene 1 of 10 + 15 frames and scene 2 of 5 exported as "cut" into a folder whose name has a blank and a
  // non-ASCII letter, over a clips folder and an old clip of an earlier export: a clip per scene with its frames
  // and sound, and the Final Cut file over them.
  void finalCut()
  {
    QFETCH(int, tracks);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{10, 15}, {5}});
    if (tracks > 0)
      QVERIFY(addToneTrack(clips.board(), dir.path(), tracks == 2));
    const QString folder = dir.filePath(QStringLiteral("a b é"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/cut_bin")));
    QVERIFY(FileBytes::write(folder + QStringLiteral("/cut_bin/cut_scene_0.avi"), "an earlier clip"));
    const QString xml = folder + QStringLiteral("/cut.xml");
    QCOMPARE(exportMovieClips(xml, 0, 1, 1), AnimaticMovieRun::Written);
    QCOMPARE(clips.warnings(), QStringList());

    const QStringList clipPaths{folder + QStringLiteral("/cut_bin/cut_scene_0.avi"),
                                folder + QStringLiteral("/cut_bin/cut_scene_1.avi")};
    const QList<qint64> frames{25, 5};
    for (int i = 0; i < 2; ++i) {
      const MovieProbe::Stream video = MovieProbe::stream(clipPaths.at(i), QStringLiteral("video"));
      QCOMPARE(video.frames, frames.at(i));
      QCOMPARE(QSize(video.width, video.height), QSize(64, 48));
      QCOMPARE(video.frameRate, QStringLiteral("24/1"));
      const MovieProbe::Stream audio = MovieProbe::stream(clipPaths.at(i), QStringLiteral("audio"));
      QCOMPARE(audio.codecType.isEmpty(), tracks < 2);
    }
    if (tracks == 2) {
      const QString wav = MovieProbe::decodeSound(clipPaths.at(1), dir.path());
      // The sound of storyboard frames 25 to 30, whose edges fall between samples.
      QCOMPARE(MovieProbe::soxSamples(wav), qint64(30 * 44100 / 24 - 25 * 44100 / 24));
    }

    QString errors;
    QVERIFY2(XmlLint::wellFormed(xml, &errors), qPrintable(errors));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("count(//sequence/media/video/track/clipitem)")), QStringLiteral("2"));
    QCOMPARE(XmlLint::xpath(xml, clipItem(1, QStringLiteral("start"))), QStringLiteral("0"));
    QCOMPARE(XmlLint::xpath(xml, clipItem(1, QStringLiteral("end"))), QStringLiteral("25"));
    QCOMPARE(XmlLint::xpath(xml, clipItem(2, QStringLiteral("start"))), QStringLiteral("25"));
    QCOMPARE(XmlLint::xpath(xml, clipItem(2, QStringLiteral("end"))), QStringLiteral("30"));
    QCOMPARE(XmlLint::xpath(xml, clipItem(2, QStringLiteral("out"))), QStringLiteral("5"));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("count(//sequence/media/audio)")), QString::number(tracks > 0 ? 1 : 0));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("count(//sequence/media/audio/track/clipitem)")),
             QString::number(tracks > 0 ? 2 : 0));
    for (int i = 0; i < 2; ++i) {
      const QString pathUrl =
          XmlLint::xpath(xml, QStringLiteral("string(//bin/children/clip[%1]/file/pathurl)").arg(i + 1));
      // The file URL of the clip as Qt encodes it, its empty host named.
      const QString expected = QStringLiteral("file://localhost") +
                               QString::fromLatin1(QUrl::fromLocalFile(clipPaths.at(i)).toEncoded()).mid(7);
      QCOMPARE(pathUrl, expected);
      QVERIFY2(pathUrl.endsWith(QStringLiteral("/a%20b%20%C3%A9/cut_bin/cut_scene_%1.avi").arg(i)),
               qPrintable(pathUrl));
    }
  }

  void document_data()
  {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("clipEnds");
    QTest::newRow("one scene") << "cut.xml" << 0 << 0 << QStringList{"cut_scene_0"} << QStringList{"12"};
    QTest::newRow("scenes 2 to 3") << "cut.xml" << 1 << 2 << QStringList{"cut_scene_1", "cut_scene_2"}
                                   << QStringList{"10", "25"};
    QTest::newRow("a name with two dots")
        << "cut.final.xml" << 0 << 1 << QStringList{"cut_scene_0", "cut_scene_1"} << QStringList{"12", "22"};
  }

  // The document of a range of scenes: ids and names from the file's base name, the durations and the clip
  // items laid end to end; the sequence lasts as long as the whole storyboard.
  void document()
  {
    QFETCH(QString, fileName);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, clipEnds);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{12}, {4, 6}, {15}});
    const QString xml = dir.filePath(fileName);
    QFile file(xml);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QVERIFY(FinalCutXmlWriter(clips.board(), QFileInfo(xml), first, last).write(&file));
    file.close();
    QVERIFY(XmlLint::wellFormed(xml));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("string(/xmeml/@version)")), QStringLiteral("4"));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("string(/xmeml/project/name)")), QStringLiteral("cut"));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("string(//sequence/duration)")), QStringLiteral("37"));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("string(//sequence/rate/timebase)")), QStringLiteral("24"));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("count(//bin/children/clip)")), QString::number(ids.size()));
    for (int i = 0; i < ids.size(); ++i) {
      QCOMPARE(XmlLint::xpath(xml, QStringLiteral("string(//bin/children/clip[%1]/@id)").arg(i + 1)), ids.at(i));
      QCOMPARE(XmlLint::xpath(xml, clipItem(i + 1, QStringLiteral("@id"))), ids.at(i));
      QCOMPARE(XmlLint::xpath(xml, clipItem(i + 1, QStringLiteral("end"))), clipEnds.at(i));
      const QString clip = MovieClips::clipPath(QFileInfo(xml), first + i);
      QCOMPARE(clip, dir.filePath(QStringLiteral("cut_bin/%1.avi").arg(ids.at(i))));
      QVERIFY(XmlLint::xpath(xml, QStringLiteral("string(//bin/children/clip[%1]/file/pathurl)").arg(i + 1))
                  .endsWith(QStringLiteral("/cut_bin/%1.avi").arg(ids.at(i))));
    }
  }

  void pathUrl_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "/clips/cut_bin/cut_scene_0.avi"
                           << "file://localhost/clips/cut_bin/cut_scene_0.avi";
    QTest::newRow("a blank") << "/my clips/a.avi"
                             << "file://localhost/my%20clips/a.avi";
    QTest::newRow("a letter beyond ASCII") << "/é/a.avi"
                                           << "file://localhost/%C3%A9/a.avi";
    QTest::newRow("signs of URLs") << "/a#b?c%d/e.avi"
                                   << "file://localhost/a%23b%3Fc%25d/e.avi";
    QTest::newRow("double slashes") << "/a//b_bin//c.avi"
                                    << "file://localhost/a/b_bin/c.avi";
  }

  // A clip's URL keeps its slashes and encodes everything a URL would read otherwise.
  void pathUrl()
  {
    QFETCH(QString, path);
    QFETCH(QString, url);
    QCOMPARE(FinalCutXmlWriter::pathUrl(path), url);
  }

  void cancel_data()
  {
    QTest::addColumn<bool>("previousClip");
    QTest::newRow("no clip before") << false;
    QTest::newRow("over a clip of an earlier export") << true;
  }

  // Cancel during the second clip leaves the first clip whole, the frames of the second so far, and no XML; a clip
  // of an earlier export at the second clip's path stays as it was, byte for byte.
  void cancel()
  {
    QFETCH(bool, previousClip);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{8}, {3000}}, QSize(640, 480));
    const QString xml = dir.filePath(QStringLiteral("cut.xml"));
    const QString secondClip = dir.filePath(QStringLiteral("cut_bin/cut_scene_1.avi"));
    if (previousClip) {
      QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cut_bin")));
      QVERIFY(FileBytes::write(secondClip, "the clip of an earlier export"));
    }
    const CancelAfterFrames cancel;
    QCOMPARE(exportMovieClips(xml, 0, 1, 1), AnimaticMovieRun::Cancelled);
    QCOMPARE(cancel.label, QStringLiteral("Generating clips... [ 2 / 2 ]"));
    QCOMPARE(clips.warnings(), QStringList());
    QVERIFY(!QFileInfo::exists(xml));
    QCOMPARE(
        MovieProbe::stream(dir.filePath(QStringLiteral("cut_bin/cut_scene_0.avi")), QStringLiteral("video")).frames,
        qint64(8));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("cut_bin"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("cut_scene_0.avi"), QStringLiteral("cut_scene_1.avi")}));
    if (previousClip) {
      QCOMPARE(FileBytes::read(secondClip), QByteArray("the clip of an earlier export"));
      return;
    }
    const qint64 second = MovieProbe::stream(secondClip, QStringLiteral("video")).frames;
    QVERIFY2(second > 20 && second < 3000, qPrintable(QString::number(second)));
  }

  void failedClipKeepsTheOldOne_data()
  {
    QTest::addColumn<bool>("movingCamera");
    QTest::newRow("a still camera") << false;
    QTest::newRow("a moving camera") << true;
  }

  // A clip that fails part way, as on a full disk, says why, naming the clip and, whatever its camera does, the
  // movie clips, and leaves the earlier clip of that name as it was; no XML is written.
  void failedClipKeepsTheOldOne()
  {
    QFETCH(bool, movingCamera);
    const QString headline = QStringLiteral("It is not possible to generate movie clips.\n");
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{20}}, QSize(640, 480));
    if (movingCamera) {
      Camera *camera = clips.board()->getPanel(0)->getSketch()->getCamera();
      camera->setStartPos(QPointF(600, 460));
      camera->setEndPos(QPointF(680, 500));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cut_bin")));
    const QString old = dir.filePath(QStringLiteral("cut_bin/cut_scene_0.avi"));
    QVERIFY(FileBytes::write(old, "the clip of an earlier export"));
    QCOMPARE(exportFirstClipOntoAFullDisk(dir.filePath(QStringLiteral("cut.xml"))), AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings().size(), 1);
    QVERIFY2(clips.warnings().first().startsWith(headline), qPrintable(clips.warnings().first()));
    QVERIFY2(clips.warnings().first().contains(QStringLiteral("too large")), qPrintable(clips.warnings().first()));
    QVERIFY2(clips.warnings().first().contains(old), qPrintable(clips.warnings().first()));
    QCOMPARE(FileBytes::read(old), QByteArray("the clip of an earlier export"));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("cut.xml"))));
  }

  // Cancel during clip 2 of 3 over the set of an earlier export: every clip of it and its XML stay byte for byte,
  // and nothing new is left in the clips folder.
  void cancelKeepsTheEarlierSet()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{8}, {3000}, {8}}, QSize(640, 480));
    const QString xml = dir.filePath(QStringLiteral("cut.xml"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cut_bin")));
    QStringList names;
    for (int i = 0; i < 3; ++i) {
      names << QStringLiteral("cut_scene_%1.avi").arg(i);
      QVERIFY(FileBytes::write(dir.filePath(QStringLiteral("cut_bin/") + names.last()),
                               "earlier clip " + QByteArray::number(i)));
    }
    QVERIFY(FileBytes::write(xml, "the earlier Final Cut file"));
    const CancelAfterFrames cancel;
    QCOMPARE(exportMovieClips(xml, 0, 2, 2), AnimaticMovieRun::Cancelled);
    QCOMPARE(cancel.label, QStringLiteral("Generating clips... [ 2 / 3 ]"));
    QCOMPARE(clips.warnings(), QStringList());
    for (int i = 0; i < 3; ++i)
      QCOMPARE(FileBytes::read(dir.filePath(QStringLiteral("cut_bin/") + names.at(i))),
               "earlier clip " + QByteArray::number(i));
    QCOMPARE(FileBytes::read(xml), QByteArray("the earlier Final Cut file"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("cut_bin"))).entryList(QDir::Files | QDir::Hidden), names);
  }

  // A disk that fills at the XML, once the clips are written: the warning names the XML and the system's reason,
  // and the earlier export's clips and XML stay byte for byte.
  void xmlFlushFailureKeepsTheEarlierSet()
  {
    QTemporaryDir dir;
    Scenes scenes;
    for (int i = 0; i < 12; ++i)
      scenes << QList<int>{1};
    ClipBoard clips(scenes, QSize(16, 12));
    const QString xml = dir.filePath(QStringLiteral("cut.xml"));
    QCOMPARE(exportMovieClips(xml, 0, 11, 1), AnimaticMovieRun::Written);
    const QByteArray xmlBefore = FileBytes::read(xml);
    QMap<QString, QByteArray> clipsBefore;
    qint64 largestClip = 0;
    const QDir folder(dir.filePath(QStringLiteral("cut_bin")));
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
      clipsBefore.insert(name, FileBytes::read(folder.filePath(name)));
      largestClip = std::max(largestClip, qint64(clipsBefore.value(name).size()));
    }
    QCOMPARE(clipsBefore.size(), 12);
    // Room for every clip, not for the XML.
    QVERIFY2(largestClip < xmlBefore.size(),
             qPrintable(QStringLiteral("%1 %2").arg(largestClip).arg(xmlBefore.size())));
    TApp::instance()->getPreferences().exportSceneNumbering = true;
    AnimaticMovieRun::Outcome outcome;
    {
      FileSizeLimit limit((largestClip + xmlBefore.size()) / 2);
      QVERIFY(limit.isSet());
      outcome = exportMovieClips(xml, 0, 11, 1);
    }
    QCOMPARE(outcome, AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings(),
             QStringList{QStringLiteral("Cannot write file %1:\n%2.")
                             .arg(QDir::toNativeSeparators(xml), QString::fromLocal8Bit(std::strerror(EFBIG)))});
    QCOMPARE(FileBytes::read(xml), xmlBefore);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), clipsBefore.keys());
    for (auto it = clipsBefore.cbegin(); it != clipsBefore.cend(); ++it)
      QCOMPARE(FileBytes::read(folder.filePath(it.key())), it.value());
  }

  // A clips folder that cannot be made is told with the system's reason; nothing is written.
  void clipFolderCannotBeMade()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}});
    const QString folder = dir.filePath(QStringLiteral("cut_bin"));
    QVERIFY(FileBytes::write(folder, "in the way"));
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 0, 1), AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings(),
             QStringList{QStringLiteral("It is not possible to generate movie clips.\nCannot create the folder %1:\n")
                             .arg(QDir::toNativeSeparators(folder)) +
                         QString::fromLocal8Bit(std::strerror(ENOTDIR)) + QLatin1Char('.')});
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{QStringLiteral("cut_bin")});
  }

  // An export whose first clip fails leaves no clips folder that it made.
  void failedExportLeavesNoEmptyFolder()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{20}}, QSize(640, 480));
    QCOMPARE(exportFirstClipOntoAFullDisk(dir.filePath(QStringLiteral("cut.xml"))), AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings().size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
  }

  void scenesWithoutFrames_data()
  {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("clipScenes");
    QTest::newRow("the whole board") << 0 << 4 << QList<int>{1, 3};
    QTest::newRow("ending on an empty scene") << 1 << 2 << QList<int>{1};
    QTest::newRow("starting on an empty scene") << 2 << 3 << QList<int>{3};
  }

  // Scenes without frames, at the ends of the range or inside it, get no clip and no place in the Final Cut
  // file: the sequence holds the frames of the others, end to end.
  void scenesWithoutFrames()
  {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, clipScenes);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{}, {6, 4}, {}, {5}, {}});
    QVERIFY(addToneTrack(clips.board(), dir.path(), true));
    const QString xml = dir.filePath(QStringLiteral("cut.xml"));
    QCOMPARE(exportMovieClips(xml, first, last, 1), AnimaticMovieRun::Written);
    QCOMPARE(clips.warnings(), QStringList());
    QStringList expectedClips;
    for (int scene : clipScenes)
      expectedClips << QStringLiteral("cut_scene_%1.avi").arg(scene);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("cut_bin"))).entryList(QDir::Files), expectedClips);
    QVERIFY(XmlLint::wellFormed(xml));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("count(//bin/children/clip)")), QString::number(clipScenes.size()));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("count(//sequence/media/video/track/clipitem)")),
             QString::number(clipScenes.size()));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("count(//sequence/media/audio/track/clipitem)")),
             QString::number(clipScenes.size()));
    int start = 0;
    for (int i = 0; i < clipScenes.size(); ++i) {
      const int frames = clips.board()->getScene(clipScenes.at(i))->getDuration();
      QCOMPARE(XmlLint::xpath(xml, QStringLiteral("string(//bin/children/clip[%1]/@id)").arg(i + 1)),
               QStringLiteral("cut_scene_%1").arg(clipScenes.at(i)));
      QCOMPARE(XmlLint::xpath(xml, clipItem(i + 1, QStringLiteral("start"))), QString::number(start));
      QCOMPARE(XmlLint::xpath(xml, clipItem(i + 1, QStringLiteral("end"))), QString::number(start + frames));
      QCOMPARE(MovieProbe::stream(dir.filePath(QStringLiteral("cut_bin/") + expectedClips.at(i)),
                                  QStringLiteral("video"))
                   .frames,
               qint64(frames));
      start += frames;
    }
  }

  // A range without frames warns and makes not even the clips folder.
  void emptyRange()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{}, {4}});
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 0, 1), AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings(), QStringList{QStringLiteral("It is not possible to generate movie clips.\n"
                                                          "The storyboard duration is 0 frames.")});
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  }

  void folderInAFilesPlace_data()
  {
    QTest::addColumn<QString>("folder");
    QTest::newRow("a clip's name") << "cut_bin/cut_scene_1.avi";
    QTest::newRow("the Final Cut file's name") << "cut.xml";
  }

  // A folder of the user's where a clip or the Final Cut file goes stays where it is, with what it holds: the
  // export stops before it writes anything, naming the folder, and the earlier set stays as it was.
  void folderInAFilesPlace()
  {
    QFETCH(QString, folder);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}, {3}});
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("cut_bin")));
    QVERIFY(FileBytes::write(dir.filePath(QStringLiteral("cut_bin/cut_scene_0.avi")), "an earlier clip"));
    QVERIFY(QDir(dir.path()).mkpath(folder));
    QVERIFY(FileBytes::write(dir.filePath(folder + QStringLiteral("/notes.txt")), "the user's notes"));
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 1, 1), AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings(), QStringList{QStringLiteral("It is not possible to generate movie clips.\nCannot write "
                                                          "file %1:\nA folder has that name.")
                                               .arg(QDir::toNativeSeparators(dir.filePath(folder)))});
    QCOMPARE(FileBytes::read(dir.filePath(folder + QStringLiteral("/notes.txt"))), QByteArray("the user's notes"));
    QCOMPARE(FileBytes::read(dir.filePath(QStringLiteral("cut_bin/cut_scene_0.avi"))), QByteArray("an earlier clip"));
    QStringList left{QStringLiteral("cut_scene_0.avi")};
    if (folder.startsWith(QLatin1String("cut_bin/")))
      left << QStringLiteral("cut_scene_1.avi");
    QCOMPARE(
        QDir(dir.filePath(QStringLiteral("cut_bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        left);
  }

  void pipeInAFilesPlace_data() { folderInAFilesPlace_data(); }

  // A pipe where a clip or the Final Cut file goes is refused before anything is written, naming it; it stays.
  void pipeInAFilesPlace()
  {
    QFETCH(QString, folder);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}, {3}});
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("cut_bin")));
    const QString pipe = dir.filePath(folder);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 1, 1), AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings(), QStringList{QStringLiteral("It is not possible to generate movie clips.\nCannot write "
                                                          "file %1:\nIt is not a plain file.")
                                               .arg(QDir::toNativeSeparators(pipe))});
    struct stat status;
    QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QCOMPARE(
        QDir(dir.filePath(QStringLiteral("cut_bin")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        folder.startsWith(QLatin1String("cut_bin/")) ? QStringList{QStringLiteral("cut_scene_1.avi")} : QStringList());
  }

  void notALockAtTheLockName_data()
  {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to a file") << "link";
    QTest::newRow("a dangling link") << "dangling link";
  }

  // A link at the name of the export's lock is no export's lock: it is replaced, never read or written through,
  // and the export writes its set, leaving no lock behind.
  void notALockAtTheLockName()
  {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}});
    const QString folder = dir.filePath(QStringLiteral("cut_bin"));
    QVERIFY(QDir().mkpath(folder));
    const QString lock = ClipsRecord::lockPath(folder);
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    if (kind == QLatin1String("link"))
      QVERIFY(FileBytes::write(outside, "the user's file"));
    QVERIFY(QFile::link(outside, lock));
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 0, 1), AnimaticMovieRun::Written);
    QCOMPARE(clips.warnings(), QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("cut_scene_0.avi")});
    if (kind == QLatin1String("link"))
      QCOMPARE(FileBytes::read(outside), QByteArray("the user's file"));
    else
      QVERIFY(!QFileInfo::exists(outside));
  }

  void pipeOrFileAtTheLockName_data()
  {
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a pipe") << true << "Something that is not a plain file has that name";
    QTest::newRow("a user's file") << false << "A file that is not a lock has that name";
  }

  // A pipe or a user's file at the name of the export's lock is no export's lock: the export is refused with the
  // reason, the pipe is never opened (a writer waiting on it goes on waiting) and the file is left as it is.
  void pipeOrFileAtTheLockName()
  {
    QFETCH(bool, pipe);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}});
    const QString folder = dir.filePath(QStringLiteral("cut_bin"));
    QVERIFY(QDir().mkpath(folder));
    const QString lock = ClipsRecord::lockPath(folder);
    if (pipe)
      QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    else
      QVERIFY(FileBytes::write(lock, "the user's notes\n"));
    {
      const PipeUnblocker unblocker(lock);
      std::optional<BlockedPipeWriter> writer;
      if (pipe)
        writer.emplace(lock);
      QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 0, 1), AnimaticMovieRun::Failed);
      QVERIFY(!unblocker.released());
      QVERIFY(!writer || writer->isBlocked());
    }
    QCOMPARE(clips.warnings(), QStringList{QStringLiteral("It is not possible to generate movie clips.\nCannot write "
                                                          "file %1:\n%2.")
                                               .arg(QDir::toNativeSeparators(lock), reason)});
    struct stat status;
    QCOMPARE(::lstat(QFile::encodeName(lock).constData(), &status), 0);
    QCOMPARE(S_ISFIFO(status.st_mode), pipe);
    if (!pipe)
      QCOMPARE(FileBytes::read(lock), QByteArray("the user's notes\n"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(lock).fileName()});
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("cut.xml"))));
  }

  // A folder of the user's at the name of the export's lock is told as such, not as another export running; it
  // stays with what it holds, and nothing is written.
  void folderAtTheLockName()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}});
    const QString folder = dir.filePath(QStringLiteral("cut_bin"));
    const QString lock = ClipsRecord::lockPath(folder);
    QVERIFY(QDir().mkpath(lock));
    QVERIFY(FileBytes::write(lock + QStringLiteral("/notes.txt"), "the user's notes"));
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 0, 1), AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings(), QStringList{QStringLiteral("It is not possible to generate movie clips.\nCannot write "
                                                          "file %1:\nA folder has that name.")
                                               .arg(QDir::toNativeSeparators(lock))});
    QCOMPARE(FileBytes::read(lock + QStringLiteral("/notes.txt")), QByteArray("the user's notes"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(lock).fileName()});
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("cut.xml"))));
  }

  // A folder that appears at a clip's name while the clips are written is left where it is, with what it holds:
  // the export fails under its heading, naming the folder, and the earlier clips stay.
  void folderMadeWhileWriting()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{8}, {1200}}, QSize(320, 240));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("cut_bin")));
    const QString earlier = dir.filePath(QStringLiteral("cut_bin/cut_scene_0.avi"));
    QVERIFY(FileBytes::write(earlier, "an earlier clip"));
    const QString folder = dir.filePath(QStringLiteral("cut_bin/cut_scene_1.avi"));
    QTimer poll;
    bool made = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *progress = qobject_cast<QProgressDialog *>(widget); progress && progress->value() > 10 && !made)
          made = QDir().mkpath(folder) && FileBytes::write(folder + QStringLiteral("/notes.txt"), "the user's notes");
    });
    poll.start(5);
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 1, 1), AnimaticMovieRun::Failed);
    QVERIFY(made);
    QCOMPARE(clips.warnings(), QStringList{QStringLiteral("It is not possible to generate movie clips.\nCannot write "
                                                          "file %1:\nA folder has that name.")
                                               .arg(QDir::toNativeSeparators(folder))});
    QCOMPARE(FileBytes::read(folder + QStringLiteral("/notes.txt")), QByteArray("the user's notes"));
    QCOMPARE(FileBytes::read(earlier), QByteArray("an earlier clip"));
    QCOMPARE(hiddenFiles(dir.filePath(QStringLiteral("cut_bin"))), QStringList());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("cut.xml"))));
  }

  void linkedClipsFolder_data()
  {
    QTest::addColumn<bool>("dangling");
    QTest::newRow("a link to a folder outside") << false;
    QTest::newRow("a link to nothing") << true;
  }

  // A clips folder that is a link is not followed: the export says so, naming it, and writes nothing, neither
  // through the link nor beside it.
  void linkedClipsFolder()
  {
    QFETCH(bool, dangling);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}});
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("chosen")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("outside/d")));
    const QString usersFile = dir.filePath(QStringLiteral("outside/d/n_scene_0.avi"));
    QVERIFY(FileBytes::write(usersFile, "the user's file"));
    const QString folder = dir.filePath(QStringLiteral("chosen/n_bin"));
    QVERIFY(QFile::link(dangling ? QStringLiteral("../outside/gone") : QStringLiteral("../outside/d"), folder));
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("chosen/n.xml")), 0, 0, 1), AnimaticMovieRun::Failed);
    QCOMPARE(clips.warnings(), QStringList{QStringLiteral("It is not possible to generate movie clips.\nThe folder %1 "
                                                          "is a link: nothing is written through it.\nChoose another "
                                                          "name or folder.")
                                               .arg(QDir::toNativeSeparators(folder))});
    QCOMPARE(QDir(dir.filePath(QStringLiteral("outside"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("d")});
    QCOMPARE(QDir(dir.filePath(QStringLiteral("outside/d")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("n_scene_0.avi")});
    QCOMPARE(FileBytes::read(usersFile), QByteArray("the user's file"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("chosen")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("n_bin")});
    QVERIFY(QFileInfo(folder).isSymLink());
  }

  // A clip written waits under a hidden name made of its own name, a number and "new", whatever the name holds:
  // a "%1" in the file's name stays as it is, in the folder and in the export's record of it.
  void percentInTheName()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{8}, {3000}}, QSize(640, 480));
    const QString folder = dir.filePath(QStringLiteral("take%1_bin"));
    const CancelAfterFrames cancel(folder);
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("take%1.xml")), 0, 1, 1), AnimaticMovieRun::Cancelled);
    QCOMPARE(cancel.hidden,
             (QStringList{QStringLiteral(".take%1_scene_0.avi.1.new"), QStringLiteral(".tavorin-clips-export"),
                          QStringLiteral(".tavorin-clips-export.lock")}));
    QCOMPARE(hiddenFiles(folder), QStringList());
  }

  // An export killed part way leaves the clips it wrote under hidden names, with its record of them and its lock;
  // the next export of that name is not held by the lock of the program gone, clears what the record names
  // before it writes, puts back an earlier clip set aside that nothing replaced, and keeps every file of the
  // user's, however like those names, even one under a name the record gives.
  void killedExportLeavesNoLeftovers()
  {
    static const char variable[] = "TAVORIN_KILLED_CLIPS_EXPORT";
    if (qEnvironmentVariableIsSet(variable)) {
      // The program killed part way: through the second clip, with the first written whole.
      ClipBoard clips(Scenes{{8}, {3000}}, QSize(640, 480));
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
          if (auto *progress = qobject_cast<QProgressDialog *>(widget); progress && progress->value() > 30)
            ::kill(::getpid(), SIGKILL);
      });
      poll.start(20);
      exportMovieClips(qEnvironmentVariable(variable) + QStringLiteral("/cut.xml"), 0, 1, 1);
      QFAIL("the export was not killed");
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cut_bin"));
    QVERIFY(killedInAProgramOfItsOwn(variable, dir.path(), QStringLiteral("killedExportLeavesNoLeftovers")));
    QCOMPARE(hiddenFiles(folder),
             (QStringList{QStringLiteral(".cut_scene_0.avi.1.new"), QStringLiteral(".tavorin-clips-export"),
                          QStringLiteral(".tavorin-clips-export.lock")}));
    QCOMPARE(MovieProbe::stream(folder + QStringLiteral("/.cut_scene_0.avi.1.new"), QStringLiteral("video")).frames,
             qint64(8));
    // The record names the second clip too, which was being written: a user's file now under that name is no
    // movie and stays.
    QList<ClipsRecord::Entry> entries;
    QString error;
    QVERIFY2(ClipsRecord::read(folder, &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(1).file, QStringLiteral(".cut_scene_1.avi.1.new"));
    // An earlier clip of scene 2 set aside by an export killed in the moment of putting its clips in place.
    QVERIFY(FileBytes::write(folder + QStringLiteral("/.cut_scene_2.avi.1.old"), "an earlier clip"));
    entries.append({QStringLiteral(".cut_scene_2.avi.1.old"), QStringLiteral("cut_scene_2.avi")});
    QVERIFY2(ClipsRecord::write(folder, entries, &error), qPrintable(error));
    const QStringList users{".cut_scene_0.avi.1.new.txt", ".cut_scene_0.avi.new",   ".cut_scene_x.avi.1.new",
                            ".other_scene_0.avi.1.new",   "cut_scene_1.avi.1.new",  ".cut_scene_3.avi.2.old~",
                            ".cut_scene_1.avi.1.new",     ".cut_scene_7.avi.1.old", ".cut_scene_0.avi.3.old"};
    for (const QString &name : users)
      QVERIFY(FileBytes::write(folder + QLatin1Char('/') + name, name.toUtf8()));

    ClipBoard clips(Scenes{{3}, {3}});
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 1, 1), AnimaticMovieRun::Written);
    QCOMPARE(clips.warnings(), QStringList());
    QStringList hiddenUsers;
    for (const QString &name : users) {
      QCOMPARE(FileBytes::read(folder + QLatin1Char('/') + name), name.toUtf8());
      if (name.startsWith(QLatin1Char('.')))
        hiddenUsers << name;
    }
    hiddenUsers.sort();
    QCOMPARE(hiddenFiles(folder), hiddenUsers);
    QCOMPARE(FileBytes::read(folder + QStringLiteral("/cut_scene_2.avi")), QByteArray("an earlier clip"));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/cut_scene_7.avi")));
    QCOMPARE(MovieProbe::stream(folder + QStringLiteral("/cut_scene_1.avi"), QStringLiteral("video")).frames,
             qint64(3));
  }

  void usersLookAlikeStays_data()
  {
    QTest::addColumn<QString>("name");
    QTest::newRow("an earlier clip's name of a scene not exported") << ".t_scene_7.avi.1.old";
    QTest::newRow("an earlier clip's name of a scene exported") << ".t_scene_0.avi.3.old";
    QTest::newRow("an earlier clip's name where no clip stands") << ".t_scene_1.avi.1.old";
    QTest::newRow("a new clip's name of a scene not exported") << ".t_scene_9.avi.1.new";
    QTest::newRow("the name the first clip would be written under") << ".t_scene_0.avi.1.new";
  }

  // A plain file of the user's named like what an export leaves in the clips folder is no leftover of this
  // program's: the export leaves it as it was and makes no clip of it.
  void usersLookAlikeStays()
  {
    QFETCH(QString, name);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}, {2}});
    const QString folder = dir.filePath(QStringLiteral("t_bin"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(FileBytes::write(folder + QStringLiteral("/t_scene_0.avi"), "an earlier clip"));
    QVERIFY(FileBytes::write(folder + QLatin1Char('/') + name, "the user's file"));
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("t.xml")), 0, 1, 1), AnimaticMovieRun::Written);
    QCOMPARE(clips.warnings(), QStringList());
    QCOMPARE(FileBytes::read(folder + QLatin1Char('/') + name), QByteArray("the user's file"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{name, QStringLiteral("t_scene_0.avi"), QStringLiteral("t_scene_1.avi")}));
    QCOMPARE(MovieProbe::stream(folder + QStringLiteral("/t_scene_0.avi"), QStringLiteral("video")).frames, qint64(3));
  }

  void readOnlyTargetWritesNothing_data()
  {
    QTest::addColumn<QString>("target");
    QTest::newRow("the Final Cut file") << "cut.xml";
    QTest::newRow("the second clip") << "cut_bin/cut_scene_1.avi";
  }

  // A file of the set that cannot be replaced, the Final Cut file or a clip, stops the export before it writes
  // anything: the warning names the file and why, and the earlier set stays as it was.
  void readOnlyTargetWritesNothing()
  {
    QFETCH(QString, target);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}, {3}});
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cut_bin")));
    QVERIFY(FileBytes::write(dir.filePath(QStringLiteral("cut.xml")), "the earlier Final Cut file"));
    QVERIFY(FileBytes::write(dir.filePath(QStringLiteral("cut_bin/cut_scene_1.avi")), "an earlier clip"));
    const QString path = dir.filePath(target);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    {
      // Root may write anything: without that right, this thread meets the rights as a user does.
      const WithoutReadOverride asAUser;
      QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 1, 1), AnimaticMovieRun::Failed);
    }
    QCOMPARE(clips.warnings(), QStringList{QStringLiteral("It is not possible to generate movie clips.\nCannot write "
                                                          "file %1:\nIt is read-only.")
                                               .arg(QDir::toNativeSeparators(path))});
    QCOMPARE(FileBytes::read(dir.filePath(QStringLiteral("cut.xml"))), QByteArray("the earlier Final Cut file"));
    QCOMPARE(
        QDir(dir.filePath(QStringLiteral("cut_bin"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("cut_scene_1.avi")});
    QCOMPARE(FileBytes::read(dir.filePath(QStringLiteral("cut_bin/cut_scene_1.avi"))), QByteArray("an earlier clip"));
  }

  // A second export of the same name while one runs, here from another program as a user would start it, is told
  // that the first is writing and writes nothing; the first writes its whole set, every clip of its own size,
  // and leaves nothing behind.
  void secondExportOfTheSameNameIsTold()
  {
    static const char variable[] = "TAVORIN_SECOND_CLIPS_EXPORT";
    if (qEnvironmentVariableIsSet(variable)) {
      // The second program: another board of another camera, exported under the same name.
      ClipBoard clips(Scenes{{4}, {4}, {4}}, QSize(128, 96));
      const QStringList folders = qEnvironmentVariable(variable).split(QLatin1Char('\n'));
      QCOMPARE(exportMovieClips(folders.at(0) + QStringLiteral("/cut.xml"), 0, 2, 1), AnimaticMovieRun::Failed);
      QVERIFY(FileBytes::write(folders.at(1) + QStringLiteral("/warnings.txt"),
                               clips.warnings().join(QLatin1Char('\f')).toUtf8()));
      return;
    }
    QTemporaryDir dir;
    QTemporaryDir report;
    ClipBoard clips(Scenes{{8}, {1200}, {8}}, QSize(320, 240));
    QProcess second;
    bool started = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *progress = qobject_cast<QProgressDialog *>(widget); progress && progress->value() > 10 && !started) {
          started = true;
          QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
          environment.insert(QString::fromLatin1(variable), dir.path() + QLatin1Char('\n') + report.path());
          second.setProcessEnvironment(environment);
          second.setProcessChannelMode(QProcess::ForwardedChannels);
          second.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("movieclips"), QStringLiteral("secondExportOfTheSameNameIsTold")});
          // The first export goes on meanwhile on its own thread; this one waits for the second program.
          second.waitForFinished(60000);
        }
    });
    poll.start(10);
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("cut.xml")), 0, 2, 1), AnimaticMovieRun::Written);
    poll.stop();
    QVERIFY(started);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(clips.warnings(), QStringList());
    const QString folder = dir.filePath(QStringLiteral("cut_bin"));
    QCOMPARE(QString::fromUtf8(FileBytes::read(report.filePath(QStringLiteral("warnings.txt")))),
             QStringLiteral("It is not possible to generate movie clips.\nAnother export is writing clips into "
                            "%1.\nTry again once it has finished.")
                 .arg(QDir::toNativeSeparators(folder)));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("cut_scene_0.avi"), QStringLiteral("cut_scene_1.avi"),
                          QStringLiteral("cut_scene_2.avi")}));
    const QList<qint64> frames{8, 1200, 8};
    for (int i = 0; i < 3; ++i) {
      const MovieProbe::Stream video =
          MovieProbe::stream(folder + QStringLiteral("/cut_scene_%1.avi").arg(i), QStringLiteral("video"));
      QCOMPARE(QSize(video.width, video.height), QSize(320, 240));
      QCOMPARE(video.frames, frames.at(i));
    }
    QCOMPARE(XmlLint::xpath(dir.filePath(QStringLiteral("cut.xml")), QStringLiteral("count(//bin/children/clip)")),
             QStringLiteral("3"));
  }

  // An export started again in the same program while the first runs (Export clicked twice) is told that the
  // first is writing and writes nothing; the first writes its whole set.
  void secondExportInThisProgramIsTold()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{8}, {1200}}, QSize(320, 240));
    const QString xml = dir.filePath(QStringLiteral("cut.xml"));
    std::optional<AnimaticMovieRun::Outcome> second;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *progress = qobject_cast<QProgressDialog *>(widget); progress && progress->value() > 10 && !second)
          second = exportMovieClips(xml, 0, 1, 1);
    });
    poll.start(10);
    QCOMPARE(exportMovieClips(xml, 0, 1, 1), AnimaticMovieRun::Written);
    poll.stop();
    QCOMPARE(second, std::optional(AnimaticMovieRun::Failed));
    const QString folder = dir.filePath(QStringLiteral("cut_bin"));
    QCOMPARE(clips.warnings(),
             QStringList{QStringLiteral("It is not possible to generate movie clips.\nAnother export is writing clips "
                                        "into %1.\nTry again once it has finished.")
                             .arg(QDir::toNativeSeparators(folder))});
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("cut_scene_0.avi"), QStringLiteral("cut_scene_1.avi")}));
    QCOMPARE(MovieProbe::stream(folder + QStringLiteral("/cut_scene_1.avi"), QStringLiteral("video")).frames,
             qint64(1200));
  }

  void longNamesReplaceTheirEarlierSet_data()
  {
    QTest::addColumn<int>("clipNameBytes");
    QTest::addColumn<QString>("letter");
    for (int bytes : {249, 250, 252, 255})
      QTest::addRow("%d bytes", bytes) << bytes << "c";
    QTest::newRow("255 bytes of two-byte letters") << 255 << QStringLiteral("\u00e9");
  }

  // Clip names as long as the file system takes: an export writes its set, and the next one replaces it.
  void longNamesReplaceTheirEarlierSet()
  {
    QFETCH(int, clipNameBytes);
    QFETCH(QString, letter);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}, {2}});
    const QString tail = QStringLiteral("_scene_0.avi");
    QString base;
    while (QFile::encodeName(base + letter + tail).size() <= clipNameBytes)
      base += letter;
    while (QFile::encodeName(base + tail).size() < clipNameBytes)
      base += QLatin1Char('c');
    QCOMPARE(QFile::encodeName(base + tail).size(), clipNameBytes);
    const QString xml = dir.filePath(base + QStringLiteral(".xml"));
    QCOMPARE(exportMovieClips(xml, 0, 1, 1), AnimaticMovieRun::Written);
    QCOMPARE(exportMovieClips(xml, 0, 0, 1), AnimaticMovieRun::Written);
    QCOMPARE(clips.warnings(), QStringList());
    const QString folder = dir.filePath(base + QStringLiteral("_bin"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{base + tail, base + QStringLiteral("_scene_1.avi")}));
    QCOMPARE(XmlLint::xpath(xml, QStringLiteral("count(//bin/children/clip)")), QStringLiteral("1"));
    QCOMPARE(MovieProbe::stream(folder + QLatin1Char('/') + base + tail, QStringLiteral("video")).frames, qint64(3));
  }

  void labels_data()
  {
    QTest::addColumn<bool>("timeCode");
    QTest::addColumn<bool>("sceneTimeCode");
    QTest::addColumn<bool>("labelled");
    QTest::newRow("only the time code") << true << false << false;
    QTest::newRow("the scene time code") << false << true << true;
  }

  // Clips carry the scene's labels, never the storyboard's time code; the scene time code of every clip starts
  // at 0, whatever scene the range starts with.
  void labels()
  {
    QFETCH(bool, timeCode);
    QFETCH(bool, sceneTimeCode);
    QFETCH(bool, labelled);
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{3}, {3}}, QSize(320, 240));
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("plain.xml")), 0, 1, 1), AnimaticMovieRun::Written);
    Preferences &preferences = TApp::instance()->getPreferences();
    preferences.exportTimeCode = timeCode;
    preferences.exportSceneTimeCode = sceneTimeCode;
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("first.xml")), 0, 1, 1), AnimaticMovieRun::Written);
    QCOMPARE(exportMovieClips(dir.filePath(QStringLiteral("second.xml")), 1, 1, 1), AnimaticMovieRun::Written);
    const QByteArray plain = FileBytes::read(dir.filePath(QStringLiteral("plain_bin/plain_scene_1.avi")));
    const QByteArray inRange = FileBytes::read(dir.filePath(QStringLiteral("first_bin/first_scene_1.avi")));
    const QByteArray alone = FileBytes::read(dir.filePath(QStringLiteral("second_bin/second_scene_1.avi")));
    QVERIFY(!plain.isEmpty());
    QCOMPARE(inRange == plain, !labelled);
    QCOMPARE(alone, inRange);
  }

  // The dialog's Export writes the clips of its range of scenes and the XML file.
  void dialog()
  {
    QTemporaryDir dir;
    ClipBoard clips(Scenes{{2}, {3}});
    QFileSystemModel folders;
    folders.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders.setRootPath(QDir::rootPath());
    TApp::instance()->getPreferences().lastFinalCutExportFolder = dir.path();
    ExportFinalCutPopup popup(&folders);
    popup.resetFields();
    popup.findChild<QLineEdit *>(QStringLiteral("fileNameField"))->setText(QStringLiteral("edit"));
    popup.findChild<QLineEdit *>(QStringLiteral("fromField"))->setText(QStringLiteral("2"));
    popup.onExportClicked();
    QCOMPARE(clips.warnings(), QStringList());
    QVERIFY(XmlLint::wellFormed(dir.filePath(QStringLiteral("edit.xml"))));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("edit_bin"))).entryList(QDir::Files),
             QStringList{QStringLiteral("edit_scene_1.avi")});
  }
};

QTEST_MAIN(TestMovieClips)
#include "tst_movieclips.moc"
