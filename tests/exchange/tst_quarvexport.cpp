#include "camera.h"
#include "currentstoryboard.h"
#include "exportquarvpopup.h"
#include "fakemainwindow.h"
#include "filebytes.h"
#include "filesizelimit.h"
#include "movieprobe.h"
#include "msgbox.h"
#include "pipeunblocker.h"
#include "quarvexport.h"
#include "quarvscene.h"
#include "sketch.h"
#include "soundfixture.h"
#include "soundtrack.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QDirIterator>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Three scenes at 24 fps on a 320 x 240 canvas under a 160 x 120 camera: scene 1 of panels of 4, 2 and 3 frames
// whose first panel has a moving layer and a moving camera, scenes 2 and 3 of one still panel; each panel a
// background and one drawn layer; a tone over the first 6 frames. The export dialog writes into "outputs", the
// message boxes take the answers queued.
struct QuarvBoard
{
  FakeMainWindow mainWindow;
  QFileSystemModel folders;
  QTemporaryDir dir;
  QList<MsgBoxRequest> messages;
  QList<int> answers;

  QuarvBoard()
  {
    TApp *app = TApp::instance();
    app->setMainWindow(&mainWindow);
    StoryBoard *board = newCurrentStoryBoard(QSize(320, 240), QSize(160, 120));
    StoryBoardBuilder builder(*board);
    builder.addScene({4, 2, 3});
    builder.addScene({5});
    builder.addScene({2});
    builder.finish();
    for (int i = 0; i < board->getPanelCount(); ++i) {
      Placement start;
      Placement end;
      if (i == 0) {
        end.posX = 40;
        end.posY = -20;
        end.scaleX = end.scaleY = 1.5;
        end.angle = 0.25;
        end.updateMatrix();
      }
      addDrawnLayer(board->getPanel(i)->getSketch(), 7 + i, start, end);
    }
    Camera *camera = board->getPanel(0)->getSketch()->getCamera();
    camera->setStartPos(QPointF(150, 110));
    camera->setEndPos(QPointF(170, 130));
    camera->setStartScale(0.5);
    camera->setEndScale(0.75);
    camera->setEndAngle(10);

    const QString tone = SoundFixture::make(dir.path(), QStringLiteral("tone.wav"), 44100, 1, 16, 0.25, 440.0, 0.5);
    SoundPointer clip = board->getSoundTracks()->loadClip(0, tone, 0, 0);
    board->getSoundTracks()->appendTrack(new SoundTrack(QStringLiteral("Tone")));
    board->getSoundTracks()->getTrack(0)->insertSequence(0, clip.getPointer());

    folders.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders.setRootPath(QDir::rootPath());
    QDir(dir.path()).mkpath(QStringLiteral("outputs"));
    app->getPreferences().lastQrvExportFolder = path(QStringLiteral("outputs"));
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      messages.append(request);
      return answers.isEmpty() ? 1 : answers.takeFirst();
    });
  }

  ~QuarvBoard()
  {
    setMsgBoxAnswerHook({});
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    TApp::instance()->setMainWindow(nullptr);
  }

  StoryBoard *board() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

  // Exports "Pilot" / sceneName of scenes 1 to 3 through the dialog, with a reference project when given.
  void exportProject(const QString &reference = QString(), const QString &sceneName = QStringLiteral("Scene"))
  {
    ExportQuarvPopup popup(&folders);
    popup.resetFields();
    popup.onIndexClicked(folders.index(path(QStringLiteral("outputs")), 0));
    popup.findChild<QLineEdit *>(QStringLiteral("projectNameField"))->setText(QStringLiteral("Pilot"));
    popup.findChild<QLineEdit *>(QStringLiteral("sceneNameField"))->setText(sceneName);
    popup.findChild<QLineEdit *>(QStringLiteral("referenceProjectField"))->setText(reference);
    popup.onExportClicked();
  }

  QString project(const QString &name = QString()) const
  {
    return QDir(path(QStringLiteral("outputs/Pilot"))).filePath(name);
  }

  QuarvScene readScene(int number) const
  {
    QuarvScene scene;
    QString error;
    const QString file = project(QStringLiteral("scenes/Scene_%1.qrv").arg(quarvNumber(number)));
    if (!scene.read(file, &error))
      qWarning("%s", qPrintable(error));
    return scene;
  }

  // Every file below the temporary folder, by its path there, with its bytes.
  QMap<QString, QByteArray> files() const
  {
    QMap<QString, QByteArray> result;
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      result.insert(QDir(dir.path()).relativeFilePath(file), FileBytes::read(file));
    }
    return result;
  }
};

bool toolAccepts(const QString &tool, const QStringList &arguments)
{
  QProcess process;
  process.start(tool, arguments);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The decoded path of a level of a scene file written into the project.
QString levelFile(const QString &projectFolder, const QString &scenePath, const QString &encoded)
{
  QuarvProject project;
  project.setDefaultFolders();
  QuarvScene scene;
  scene.setProject(&project, projectFolder);
  scene.setScenePath(scenePath);
  return scene.decodeFilePath(encoded);
}
} // namespace

class TestQuarvExport : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase()
  {
    for (const char *tool : {"xmllint", "identify", "sox"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        QSKIP("xmllint, identify and sox are needed (./test.sh installs them)");
  }

  // Scenes 1 to 3 as "Pilot" / "Scene": the files, what the tools say of them, and what our reader gives back.
  void project()
  {
    QuarvBoard board;
    board.exportProject();
    QCOMPARE(board.messages.size(), 0);
    for (const QString &file : {QStringLiteral("Pilot_prj.xml"), QStringLiteral("scenes/Scene_001.qrv"),
                                QStringLiteral("scenes/Scene_002.qrv"), QStringLiteral("scenes/Scene_003.qrv")})
      QVERIFY2(toolAccepts(QStringLiteral("xmllint"), {QStringLiteral("--noout"), board.project(file)}),
               qPrintable(file));

    const QuarvScene first = board.readScene(1);
    QCOMPARE(first.cameraResolution(), QSize(160, 120));
    QCOMPARE(first.frameRate(), 24.0);
    QStringList pictures;
    QString sound;
    for (const QuarvLevel &level : first.levels()) {
      const QString file = levelFile(board.project(), board.project(QStringLiteral("scenes/Scene_001")), level.path);
      QVERIFY2(QFile::exists(file), qPrintable(file));
      if (level.type == QLatin1String("sound"))
        sound = file;
      else
        pictures << QFileInfo(file).fileName();
      if (level.type == QLatin1String("picture"))
        QVERIFY2(toolAccepts(QStringLiteral("identify"), {file}), qPrintable(file));
    }
    QCOMPARE(pictures, (QStringList{"Scene_001_001_0.png", "Scene_001_001_1.png", "Scene_001_002_0.png",
                                    "Scene_001_002_1.png", "Scene_001_003_0.png", "Scene_001_003_1.png"}));
    QVERIFY(!sound.isEmpty());
    QVERIFY2(toolAccepts(QStringLiteral("sox"), {QStringLiteral("--i"), sound}), qPrintable(sound));

    // Backgrounds in column 0, a column for each other layer, the sound in the next one.
    const auto rows = [&](int column) {
      QList<QPair<int, int>> result;
      for (const QuarvColumn::Cells &cells : first.columns().value(column).cells)
        result << qMakePair(cells.row, cells.count);
      return result;
    };
    QCOMPARE(first.columns().keys(), (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(rows(0), (QList<QPair<int, int>>{{0, 4}, {4, 2}, {6, 3}}));
    QCOMPARE(rows(1), (QList<QPair<int, int>>{{0, 4}}));
    QCOMPARE(rows(2), (QList<QPair<int, int>>{{4, 2}}));
    QCOMPARE(rows(3), (QList<QPair<int, int>>{{6, 3}}));
    QVERIFY(first.columns().value(4).soundLevel > 0);

    // Keys: the moving layer at its start and end frames, the camera at the first panel's first and last frame.
    const double dx = 160 / (9.0 * board.board()->getFieldAR());
    const double dy = 120 / 9.0;
    const QuarvStageObject layer = first.stageObjects().value(QuarvScene::columnId(1));
    QCOMPARE(layer.keys.keys(), (QList<int>{0, 3}));
    const QuarvKeyframe layerEnd = layer.keys.value(3);
    QCOMPARE(layerEnd.values[1], 40 / dx);
    QCOMPARE(layerEnd.values[2], 20 / dy);
    QCOMPARE(layerEnd.values[5], 1.5);
    QCOMPARE(layerEnd.values[0], 0.25 * 180 / 3.141592653589793);
    QVERIFY(layerEnd.flag);
    const QuarvStageObject camera = first.stageObjects().value(QuarvScene::cameraId());
    // The still cameras of the other panels hold their start from the first frame to the last of their panel.
    QCOMPARE(camera.keys.keys(), (QList<int>{0, 3, 4, 5, 6, 8}));
    QCOMPARE(camera.keys.value(0).values[1], (150 - 160) / dx);
    QCOMPARE(camera.keys.value(0).values[2], (120 - 110) / dy);
    QCOMPARE(camera.keys.value(0).values[5], 0.5 * 2);
    QCOMPARE(camera.keys.value(3).values[5], 0.75 * 2);
    QCOMPARE(camera.keys.value(3).values[0], -10.0);
    for (const QuarvStageObject &object : first.stageObjects())
      QVERIFY(object.channelKeyFrames(11).isEmpty());

    // Scenes without sound have no sound column and no sound file.
    for (int number : {2, 3}) {
      const QuarvScene scene = board.readScene(number);
      QCOMPARE(scene.columns().keys(), (QList<int>{0, 1}));
      for (const QuarvLevel &level : scene.levels())
        QCOMPARE(level.type, QStringLiteral("picture"));
    }
    for (const QString &file : board.files().keys())
      QVERIFY2(!file.endsWith(QLatin1String(".wav")) || file.contains(QLatin1String("Scene_001")) ||
                   file == QLatin1String("tone.wav"),
               qPrintable(file));
  }

  // A second export into the same project asks, replaces the scenes, and writes its pictures and sound under new
  // names: no file of the first export changes.
  void secondExportKeepsFirst()
  {
    QuarvBoard board;
    board.exportProject();
    const QMap<QString, QByteArray> before = board.files();
    board.answers = {1, 2};
    board.exportProject();
    QCOMPARE(board.messages.size(), 2);
    QVERIFY(board.messages[0].text.startsWith(QStringLiteral("Quarv project Pilot already exists.")));
    QVERIFY(board.messages[1].text.startsWith(QStringLiteral("Quarv scene ")));
    const QMap<QString, QByteArray> after = board.files();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      if (!it.key().endsWith(QLatin1String(".qrv")) && !it.key().endsWith(QLatin1String("_prj.xml")))
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    const QuarvScene first = board.readScene(1);
    QStringList names;
    for (const QuarvLevel &level : first.levels())
      names << QFileInfo(level.path).fileName();
    QCOMPARE(names, (QStringList{"Scene_001_001_0_1.png", "Scene_001_001_1_1.png", "Scene_001_002_0_1.png",
                                 "Scene_001_002_1_1.png", "Scene_001_003_0_1.png", "Scene_001_003_1_1.png",
                                 "Scene_001_1.wav"}));
  }

  // A link to nothing in place of a sound the export would name is a taken name: the sound is written beside
  // it, never through it out of the project.
  void danglingLinkInPlaceOfTheSound()
  {
    QuarvBoard board;
    board.exportProject();
    QString sound;
    const QuarvScene first = board.readScene(1);
    for (const QuarvLevel &level : first.levels())
      if (level.type == QLatin1String("sound"))
        sound = levelFile(board.project(), board.project(QStringLiteral("scenes/Scene_001")), level.path);
    QVERIFY(QFile::exists(sound));
    const QString outside = board.path(QStringLiteral("outside.wav"));
    QVERIFY(QFile::remove(sound));
    QVERIFY(QFile::link(outside, sound));
    board.answers = {1, 2};
    board.exportProject();
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(QFileInfo(sound).isSymLink());
  }

  // The reference project's folders decide where files go: a folder inside the project is taken, any other gives
  // way to the default with a warning after the run, and nothing is written outside the project.
  void referenceProjectFolders_data()
  {
    QTest::addColumn<QString>("extras");
    QTest::addColumn<QString>("picturesIn");
    QTest::addColumn<bool>("warned");
    QTest::newRow("inside") << "pictures/$scenepath" << "pictures/Scene_001" << false;
    QTest::newRow("parent") << "../../escaped" << "scenes/Scene_001" << true;
    QTest::newRow("absolute") << "/tmp/escaped" << "scenes/Scene_001" << true;
  }

  void referenceProjectFolders()
  {
    QFETCH(QString, extras);
    QFETCH(QString, picturesIn);
    QFETCH(bool, warned);
    QuarvBoard board;
    const QString reference = board.path(QStringLiteral("reference_prj.xml"));
    QVERIFY(FileBytes::write(reference, QStringLiteral("<quarvProject version=\"1\"><folder name=\"extras\" path=\"%1\"/>"
                                                       "</quarvProject>")
                                            .arg(extras)
                                            .toUtf8()));
    board.exportProject(reference);
    QCOMPARE(board.messages.size(), warned ? 1 : 0);
    if (warned)
      QVERIFY2(board.messages.first().text.contains(extras), qPrintable(board.messages.first().text));
    QVERIFY(QFile::exists(board.project(picturesIn + QStringLiteral("/Scene_001_001_0.png"))));
    for (const QString &file : board.files().keys())
      QVERIFY2(file.startsWith(QLatin1String("outputs/Pilot/")) || file == QLatin1String("tone.wav") ||
                   file == QLatin1String("reference_prj.xml"),
               qPrintable(file));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escaped")));
    // Pictures kept elsewhere leave no folder beside the scenes.
    QCOMPARE(QFileInfo::exists(board.project(QStringLiteral("scenes/Scene_001"))), picturesIn.startsWith("scenes"));
  }

  void failureMessages_data()
  {
    QTest::addColumn<int>("extraScenes");
    QTest::addColumn<QString>("fileInTheWay"); // a file where the project folder goes
    QTest::addColumn<QStringList>("foldersInTheWay"); // folders where scene files go, in the project
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("notNamed");
    QTest::addColumn<QString>("summary"); // a line of the message
    const QString notWritten = QStringLiteral("The Quarv project %1 was not written:\n");
    const QString partly = QStringLiteral("The Quarv project %1 was written, but not all of it:\n");
    const QString projectFileOnly = QStringLiteral("Of the Quarv project %1, only the project file was written:\n");
    QTest::newRow("the project folder cannot be made")
        << 0 << "outputs/Pilot" << QStringList() << notWritten << QStringList{"outputs/Pilot:\nNot a directory."}
        << QStringList{"Scene_001", "No such file", "could not be written:"} << "Cannot create the folder";
    QTest::newRow("one scene cannot be saved")
        << 0 << "" << QStringList{"scenes/Scene_002.qrv"} << partly << QStringList{"Scene_002.qrv:\n"}
        << QStringList{"Scene_001.qrv", "Scene_003.qrv", "could not be written:"} << "Cannot write file";
    QTest::newRow("no scene can be saved")
        << 0 << "" << QStringList{"scenes/Scene_001.qrv", "scenes/Scene_002.qrv", "scenes/Scene_003.qrv"}
        << projectFileOnly << QStringList{"Scene_001.qrv:\n", "Scene_002.qrv:\n", "Scene_003.qrv:\n"}
        << QStringList{"could not be written:"} << "Cannot write file";
    QTest::newRow("more than three failures")
        << 2 << ""
        << QStringList{"scenes/Scene_001.qrv", "scenes/Scene_002.qrv", "scenes/Scene_003.qrv", "scenes/Scene_004.qrv",
                       "scenes/Scene_005.qrv"}
        << projectFileOnly << QStringList{"Scene_001.qrv:\n", "Scene_002.qrv:\n", "Scene_003.qrv:\n"}
        << QStringList{"Scene_004", "Scene_005", "could not be written:"} << "... and 2 more.";
  }

  // Failures are told once the run is over, in one warning: each names its file or folder and the system's
  // reason, once, the first three are shown and the rest counted, and the headline says what of the project was
  // written.
  void failureMessages()
  {
    QFETCH(int, extraScenes);
    QFETCH(QString, fileInTheWay);
    QFETCH(QStringList, foldersInTheWay);
    QFETCH(QString, headline);
    QFETCH(QStringList, named);
    QFETCH(QStringList, notNamed);
    QFETCH(QString, summary);
    QuarvBoard board;
    StoryBoardBuilder builder(*board.board());
    for (int i = 0; i < extraScenes; ++i)
      builder.addScene({2});
    builder.finish();
    if (!fileInTheWay.isEmpty())
      QVERIFY(FileBytes::write(board.path(fileInTheWay), "in the way"));
    for (const QString &folder : foldersInTheWay)
      QVERIFY(QDir().mkpath(board.project(folder)));
    ExportQuarvPopup popup(&board.folders);
    popup.resetFields();
    popup.onIndexClicked(board.folders.index(board.path(QStringLiteral("outputs")), 0));
    popup.findChild<QLineEdit *>(QStringLiteral("projectNameField"))->setText(QStringLiteral("Pilot"));
    // Folders at the scenes' paths are taken for earlier scenes: Yes to All.
    board.answers = {2};
    popup.onExportClicked();
    QCOMPARE(board.messages.size(), foldersInTheWay.isEmpty() ? 1 : 2);
    QCOMPARE(board.messages.last().type, WARNING);
    const QString text = board.messages.last().text;
    QVERIFY2(text.startsWith(headline.arg(board.path(QStringLiteral("outputs/Pilot")))), qPrintable(text));
    QVERIFY2(text.contains(summary), qPrintable(text));
    for (const QString &part : named)
      QVERIFY2(text.count(part) == 1, qPrintable(text));
    for (const QString &part : notNamed)
      QVERIFY2(!text.contains(part), qPrintable(text));
    // Every failure gives its reason: a line ending a sentence after each name.
    for (const QString &line : text.split(QLatin1Char('\n')).mid(1))
      QVERIFY2(!line.endsWith(QLatin1String("..")), qPrintable(text));
    QCOMPARE(QFileInfo(board.project(QStringLiteral("Pilot_prj.xml"))).isFile(), fileInTheWay.isEmpty());
  }

  // A re-export on a disk that fills: the project and scene files stay byte for byte, the warning says nothing
  // was written and lists the failures, and each file's failure shown gives the system's reason.
  void fullDiskKeepsTheProject()
  {
    QuarvBoard board;
    board.exportProject();
    QVERIFY(board.messages.isEmpty());
    const QStringList kept{"Pilot_prj.xml", "scenes/Scene_001.qrv", "scenes/Scene_002.qrv", "scenes/Scene_003.qrv"};
    QMap<QString, QByteArray> before;
    for (const QString &name : kept)
      before.insert(name, FileBytes::read(board.project(name)));
    // Continue over the project, Yes to All over the scenes.
    board.answers = {1, 2};
    {
      FileSizeLimit limit(40);
      board.exportProject();
    }
    for (const QString &name : kept)
      QCOMPARE(FileBytes::read(board.project(name)), before.value(name));
    const QString text = board.messages.last().text;
    QVERIFY2(text.startsWith(QStringLiteral("The Quarv project %1 was not written:\nCannot write file %2:\n")
                                 .arg(board.project(), QDir::toNativeSeparators(board.project(kept.first())))),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\n... and 1 more.")), qPrintable(text));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      if (lines.at(i).startsWith(QLatin1String("Cannot write file")))
        QCOMPARE(lines.value(i + 1), QString::fromLocal8Bit(std::strerror(EFBIG)) + QLatin1Char('.'));
    }
  }

  // A first export onto a disk with room for the project file and no picture: the warning says that only the
  // project file was written, and each scene how many of its pictures failed, with the first and its reason.
  void fullDiskLeavesOnlyTheProjectFile()
  {
    QuarvBoard board;
    board.exportProject();
    QVERIFY(board.messages.isEmpty());
    const qint64 projectBytes = QFileInfo(board.project(QStringLiteral("Pilot_prj.xml"))).size();
    qint64 smallestPicture = std::numeric_limits<qint64>::max();
    const QMap<QString, QByteArray> files = board.files();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
      if (it.key().endsWith(QLatin1String(".png")))
        smallestPicture = std::min(smallestPicture, qint64(it.value().size()));
    }
    QVERIFY(projectBytes < smallestPicture);
    QVERIFY(QDir(board.project()).removeRecursively());
    {
      FileSizeLimit limit((projectBytes + smallestPicture) / 2);
      board.exportProject();
    }
    QCOMPARE(board.messages.size(), 1);
    const QString text = board.messages.last().text;
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG)) + QLatin1Char('.');
    QStringList expected{
        QStringLiteral("Of the Quarv project %1, only the project file was written:").arg(board.project())};
    const QList<int> pictures{6, 2, 2};
    for (int number = 1; number <= 3; ++number) {
      const QString scene = board.project(QStringLiteral("scenes/Scene_%1.qrv").arg(quarvNumber(number)));
      expected << QStringLiteral("The Quarv scene %1 was not written: of its pictures and sounds, %2 could not be "
                                 "written.")
                      .arg(QDir::toNativeSeparators(scene), QString::number(pictures.at(number - 1)));
      const QStringList lines = text.split(QLatin1Char('\n'));
      const int at = int(lines.indexOf(expected.last()));
      QVERIFY2(at > 0, qPrintable(text));
      QVERIFY2(lines.value(at + 1).startsWith(QStringLiteral("Cannot write file %1")
                                                  .arg(QDir::toNativeSeparators(board.project(
                                                      QStringLiteral("scenes/Scene_%1/").arg(quarvNumber(number)))))),
               qPrintable(text));
      QCOMPARE(lines.value(at + 2), reason);
    }
    QCOMPARE(text.split(QLatin1Char('\n')).size(), 1 + 3 * 3);
    QCOMPARE(QDir(board.project()).entryList(QDir::Files), QStringList{QStringLiteral("Pilot_prj.xml")});
  }

  void failedReexportKeepsTheScenes_data()
  {
    QTest::addColumn<bool>("soundFails"); // else the drawn layers' pictures fail
    QTest::addColumn<QList<int>>("keptScenes");
    QTest::newRow("the sound fails") << true << QList<int>{1};
    QTest::newRow("the drawn layers fail") << false << QList<int>{1, 2, 3};
  }

  // A re-export whose pictures or sound the disk refuses in part keeps each earlier scene that would have lacked
  // one of them byte for byte and says so; no picture or part of a sound written for such a scene is left behind.
  // The other scenes are replaced.
  void failedReexportKeepsTheScenes()
  {
    QFETCH(bool, soundFails);
    QFETCH(QList<int>, keptScenes);
    QuarvBoard board;
    board.exportProject();
    QVERIFY(board.messages.isEmpty());
    const QMap<QString, QByteArray> before = board.files();
    const auto size = [&](const QString &name) {
      return qint64(before.value(QStringLiteral("outputs/Pilot/") + name).size());
    };
    // The scene files of the re-export name their pictures with a suffix: a few bytes more.
    const qint64 sceneRoom = std::max(size("scenes/Scene_002.qrv"), size("scenes/Scene_003.qrv")) + 64;
    const qint64 smallestDrawnLayer =
        std::min(size("scenes/Scene_002/Scene_002_001_1.png"), size("scenes/Scene_003/Scene_003_001_1.png"));
    const qint64 sound = size("scenes/Scene_001/Scene_001.wav");
    QVERIFY(sceneRoom < smallestDrawnLayer && size("scenes/Scene_001.qrv") + 64 < sound);
    board.answers = {1, 2};
    {
      FileSizeLimit limit(soundFails ? sound / 2 : (sceneRoom + smallestDrawnLayer) / 2);
      board.exportProject();
    }
    QCOMPARE(board.messages.size(), 3);
    const QString text = board.messages.last().text;
    const QMap<QString, QByteArray> after = board.files();
    for (int number = 1; number <= 3; ++number) {
      const QString scene = QStringLiteral("outputs/Pilot/scenes/Scene_%1.qrv").arg(quarvNumber(number));
      const bool kept = keptScenes.contains(number);
      QCOMPARE(after.value(scene) == before.value(scene), kept);
      QCOMPARE(text.contains(QStringLiteral("The Quarv scene %1 is kept as it was: ").arg(board.path(scene))), kept);
      // The files written for a replaced scene are the new ones it names; a kept scene gets none.
      const QString newFiles = QStringLiteral("outputs/Pilot/scenes/Scene_%1/").arg(quarvNumber(number));
      int written = 0;
      for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.key().startsWith(newFiles) && !before.contains(it.key()))
          ++written;
      }
      QCOMPARE(written, kept ? 0 : int(board.readScene(number).levels().size()));
    }
    if (soundFails)
      QVERIFY2(text.contains(QStringLiteral("Scene_001_1.wav:\n")) && text.contains(QStringLiteral("File too large")),
               qPrintable(text));
    // Nothing of the earlier export changed but the scenes replaced.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      if (!it.key().endsWith(QLatin1String(".qrv")))
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }
  }

  // A "%1" in the scene name is part of every file name made from it.
  void percentInTheSceneName()
  {
    QuarvBoard board;
    board.exportProject(QString(), QStringLiteral("take%1"));
    QVERIFY(board.messages.isEmpty());
    QVERIFY(QFileInfo(board.project(QStringLiteral("scenes/take%1_001.qrv"))).isFile());
    for (const char *picture : {"take%1_001_001_0.png", "take%1_001_001_1.png", "take%1_001_003_1.png"})
      QVERIFY2(QFileInfo(board.project(QStringLiteral("scenes/take%1_001/") + QLatin1String(picture))).isFile(),
               picture);
  }

  void damagedReferenceProject_data()
  {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut short") << QByteArray("<quarvProject version=\"1\"><folder name=\"extras\"");
    QTest::newRow("another document") << QByteArray("<quarvScene version=\"1\"/>");
  }

  // A reference project that cannot be read is told in one sentence that names it and ends once; the export goes
  // on with the default folders.
  void damagedReferenceProject()
  {
    QFETCH(QByteArray, content);
    QuarvBoard board;
    const QString reference = board.path(QStringLiteral("reference_prj.xml"));
    QVERIFY(FileBytes::write(reference, content));
    board.exportProject(reference);
    QCOMPARE(board.messages.size(), 1);
    const QString text = board.messages.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("It is not possible to load the reference project file.\n")),
             qPrintable(text));
    QVERIFY2(text.contains(reference) && text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1String("..")),
             qPrintable(text));
    QVERIFY(QFile::exists(board.project(QStringLiteral("scenes/Scene_001/Scene_001_001_0.png"))));
  }

  // Only a regular file is read as a project: a pipe answers at once that it is none.
  void projectFromPipe()
  {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("reference_prj.xml"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    PipeUnblocker writer(pipe);
    QuarvProject project;
    QString error;
    QStringList warnings;
    QVERIFY(!project.load(pipe, &error, &warnings));
    QuarvScene scene;
    QVERIFY(!scene.read(pipe, &error));
    // Neither read waited on the pipe for a writer.
    QVERIFY(!writer.released());
    QVERIFY(!error.isEmpty());
  }

  // A pipe named as the reference project is taken as a missing one: the export goes on at once with the
  // default folders and no warning, as for a file that is not there.
  void referenceProjectPipe()
  {
    QuarvBoard board;
    const QString pipe = board.path(QStringLiteral("reference_prj.xml"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    PipeUnblocker writer(pipe);
    board.exportProject(pipe);
    QCOMPARE(board.messages.size(), 0);
    QVERIFY(QFile::exists(board.project(QStringLiteral("scenes/Scene_001/Scene_001_001_0.png"))));
    QVERIFY(!writer.released());
  }
};

QTEST_MAIN(TestQuarvExport)
#include "tst_quarvexport.moc"
