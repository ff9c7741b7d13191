#include "celactionexport.h"
#include "currentstoryboard.h"
#include "exportcelactionpopup.h"
#include "fakemainwindow.h"
#include "filebytes.h"
#include "filesizelimit.h"
#include "flockholder.h"
#include "intlineedit.h"
#include "recordedmessages.h"
#include "scene.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "sketch.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "unreadablepicture.h"
#include "xmllint.h"

#include <QDirIterator>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Two scenes of two and one panels, each panel with its background and a layer drawn from the seed.
void buildBoard(StoryBoard &board, int seed)
{
  StoryBoardBuilder builder(board);
  builder.addScene({6, 9});
  builder.addScene({4});
  builder.finish();
  for (int i = 0; i < board.getPanelCount(); ++i)
    addDrawnLayer(board.getPanel(i)->getSketch(), seed + 7 * i);
}

// The names of the pictures that such a storyboard saved as board.* gives its layers.
const QStringList boardPictures{"board_1_1_1.png", "board_1_1_2.png", "board_1_2_1.png",
                                "board_1_2_2.png", "board_2_1_1.png", "board_2_1_2.png"};

// A storyboard of the same scenes and panels as the exported one, drawn from another seed.
void buildOtherStoryboard(StoryBoard &other, int seed)
{
  other.setFps(24);
  other.setCanvasSize(QSize(320, 240));
  other.setCameraSize(QSize(160, 120));
  buildBoard(other, seed);
}

// Such a storyboard saved as the document: another storyboard than the one exported, whose layers name no picture
// of the export's folder.
void saveOtherStoryboard(const QString &document, int seed)
{
  StoryBoard other;
  buildOtherStoryboard(other, seed);
  StoryboardXmlWriter writer(&other, QFileInfo(document));
  QVERIFY2(writer.saveToFile(false), qPrintable(writer.errorString()));
}

// Reads a written document back and compares it with the storyboard: the same scenes, panels, layers and pictures.
void compareReadBack(const QString &path, StoryBoard *board)
{
  StoryBoard read;
  QFile input(path);
  QVERIFY(input.open(QIODevice::ReadOnly | QIODevice::Text));
  StoryboardXmlReader reader(&read, QFileInfo(path));
  QVERIFY2(reader.readStoryboard(&input), qPrintable(reader.errorString()));
  QCOMPARE(read.getSceneCount(), board->getSceneCount());
  for (int s = 0; s < board->getSceneCount(); ++s) {
    QCOMPARE(read.getScene(s)->getPanelCount(), board->getScene(s)->getPanelCount());
    for (int p = 0; p < board->getScene(s)->getPanelCount(); ++p) {
      Halvern::Panel *original = board->getScene(s)->getPanel(p);
      Halvern::Panel *copy = read.getScene(s)->getPanel(p);
      QCOMPARE(copy->getDuration(), original->getDuration());
      QCOMPARE(copy->getSketch()->getLayerCount(), original->getSketch()->getLayerCount());
      QCOMPARE(copy->getSketch()->flatten(), original->getSketch()->flatten());
    }
  }
}

// A storyboard of two scenes with drawn layers, the CelAction dialog on it, its folder a temporary one, its
// message boxes recorded, each with whether another program could take the lock of the export's picture folder
// while the box was open.
struct CelAction
{
  FakeMainWindow mainWindow;
  QFileSystemModel folders;
  QTemporaryDir dir;
  RecordedMessages messages;
  std::unique_ptr<ExportCelActionPopup> popup;
  QList<bool> folderFreeWhileShown;
  QString exportLock;

  CelAction()
  {
    TApp *app = TApp::instance();
    app->setMainWindow(&mainWindow);
    buildBoard(*newCurrentStoryBoard(QSize(320, 240), QSize(160, 120)), 2);
    folders.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders.setRootPath(QDir::rootPath());
    app->getPreferences().lastImageExportFolder = dir.path();
    popup = std::make_unique<ExportCelActionPopup>(&folders);
    popup->resetFields();
    messages.whileShown = [this](const MsgBoxRequest &) { folderFreeWhileShown << FlockHolder::canTake(exportLock); };
  }

  ~CelAction()
  {
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    TApp::instance()->setMainWindow(nullptr);
  }

  StoryBoard *board() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  QString path(const QString &name) const { return dir.filePath(name); }
  // The file that an export by that name writes.
  static QString writtenName(const QString &name)
  {
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".c2D") : name;
  }

  void exportAs(const QString &name, const QString &from = QStringLiteral("1"), const QString &to = QStringLiteral("1"))
  {
    exportLock = SideFolderJournal::lockPathFor(SideFolder(QFileInfo(path(writtenName(name)))).path());
    popup->findChild<QLineEdit *>(QStringLiteral("fileNameField"))->setText(name);
    popup->findChild<IntLineEdit *>(QStringLiteral("fromField"))->setText(from);
    popup->findChild<IntLineEdit *>(QStringLiteral("toField"))->setText(to);
    popup->onExportClicked();
  }
};

// Every file under a folder with its bytes.
QMap<QString, QByteArray> folderContent(const QString &folder)
{
  QMap<QString, QByteArray> content;
  QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    content.insert(file, FileBytes::read(file));
  }
  return content;
}
} // namespace

class TestCelAction : public QObject
{
  Q_OBJECT

private slots:
  void written_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sideFolder");
    QTest::newRow("no suffix") << "board"
                               << "board.c2D"
                               << "board";
    QTest::newRow("a suffix of its own") << "board.xml"
                                         << "board.xml"
                                         << "board";
  }

  // The whole storyboard, also when the range names one scene, in the 3.3 form with its side folder, which our
  // reader opens with the same scenes, panels and pictures; a second export replaces the first without a question.
  void written()
  {
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, sideFolder);
    if (!XmlLint::haveTool())
      QSKIP("xmllint is needed (./test.sh installs it)");
    CelAction celAction;
    QSignalSpy accepted(celAction.popup.get(), &QDialog::accepted);
    celAction.exportAs(name);
    QCOMPARE(accepted.size(), 1);
    celAction.popup->resetFields();
    celAction.exportAs(name);
    QCOMPARE(celAction.messages.texts(), QStringList());
    const QString path = celAction.path(file);
    QString errors;
    QVERIFY2(XmlLint::wellFormed(path, &errors), qPrintable(errors));
    QCOMPARE(XmlLint::xpath(path, QStringLiteral("string(/Storyboard/@version)")), QStringLiteral("3.3"));
    QVERIFY(!QDir(celAction.path(sideFolder)).entryList(QDir::Files).isEmpty());
    QCOMPARE(celAction.board()->getSceneCount(), 2);
    compareReadBack(path, celAction.board());
  }

  // A reversed range writes nothing and keeps the dialog open.
  void rangeReversed()
  {
    CelAction celAction;
    QSignalSpy accepted(celAction.popup.get(), &QDialog::accepted);
    celAction.exportAs(QStringLiteral("board"), QStringLiteral("2"), QStringLiteral("1"));
    QCOMPARE(accepted.size(), 0);
    QVERIFY(QDir(celAction.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  }

  void failures_data()
  {
    QTest::addColumn<QString>("fileInTheWay");   // a file where the side folder goes
    QTest::addColumn<QString>("folderInTheWay"); // a folder where the file goes
    QTest::addColumn<QString>("named");
    QTest::newRow("side folder cannot be made") << "board"
                                                << ""
                                                << "board";
    QTest::newRow("file cannot be written") << ""
                                            << "board.c2D"
                                            << "board.c2D";
  }

  void busyFolderIsToldAtOnce_data()
  {
    QTest::addColumn<bool>("storyboardBeside");
    QTest::addColumn<QByteArray>("lockBytes");
    QTest::addColumn<bool>("whenAsked");    // the other program takes the lock only while the question is open
    QTest::addColumn<bool>("anotherUsers"); // the lock file is another user's, readable by that user alone
    QTest::addColumn<QString>("told");      // {folder}: the picture folder, {lock}: its lock, {reason}: the system's
    const QByteArray saving = "4242\nworkstation-7\nsaving board.qsb\n";
    const QString savingBoard = QStringLiteral("Cannot export board.c2D now: another Tavorin (process 4242 on "
                                               "workstation-7) is saving board.qsb, whose pictures are in the folder "
                                               "{folder}.\nNothing was written; export again once it has finished.");
    QTest::newRow("no picture folder yet") << false << saving << false << false << savingBoard;
    QTest::newRow("the folder holds the pictures of the storyboard being saved")
        << true << saving << false << false << savingBoard;
    QTest::newRow("the storyboard being opened")
        << true << QByteArray("4242\nworkstation-7\nopening board.qsb\n") << false << false
        << QStringLiteral("Cannot export board.c2D now: another Tavorin (process 4242 on workstation-7) is opening "
                          "board.qsb, whose pictures are in the folder {folder}.\nNothing was written; export again "
                          "once it has finished.");
    QTest::newRow("a lock that names no document")
        << true << QByteArray("4242\nworkstation-7\nsaving\n") << false << false
        << QStringLiteral("Cannot export board.c2D now: another Tavorin (process 4242 on workstation-7) is saving the "
                          "storyboard whose pictures are in the folder {folder}.\nNothing was written; export again "
                          "once it has finished.");
    QTest::newRow("a lock not written yet")
        << false << QByteArray() << false << false
        << QStringLiteral("Cannot export board.c2D now: another Tavorin is saving the storyboard whose pictures are in "
                          "the folder {folder}.\nNothing was written; export again once it has finished.");
    QTest::newRow("a save that starts while the question is open") << true << saving << true << false << savingBoard;
    QTest::newRow("another user's lock that cannot be opened")
        << true << saving << false << true
        << QStringLiteral("Cannot export board.c2D now: Tavorin cannot tell whether another Tavorin is saving the "
                          "storyboard whose pictures are in the folder {folder}, since the folder's save lock {lock} "
                          "cannot be opened ({reason}).\nNothing was written; export again once no other Tavorin is "
                          "saving it, or have the lock removed if none is.");
  }

  // While another Tavorin saves or opens a storyboard whose pictures are in the export's picture folder, holding that
  // folder's lock, the export says so at once, in its own words and before it asks anything, and makes nothing; so
  // it does when that save starts while its question is open, once the question is answered. It names the
  // storyboard that the lock names, never the export's own file; where the lock cannot be opened here it says that
  // whether such a save runs cannot be told.
  void busyFolderIsToldAtOnce()
  {
    QFETCH(bool, storyboardBeside);
    QFETCH(QByteArray, lockBytes);
    QFETCH(bool, whenAsked);
    QFETCH(bool, anotherUsers);
    QFETCH(QString, told);
    CelAction celAction;
    const QString file = celAction.path(QStringLiteral("board.c2D"));
    const QString document = celAction.path(QStringLiteral("board.qsb"));
    if (storyboardBeside) {
      StoryboardXmlWriter writer(celAction.board(), QFileInfo(document));
      QVERIFY2(writer.saveToFile(false), qPrintable(writer.errorString()));
    }
    const QString pictures = celAction.path(QStringLiteral("board"));
    const QMap<QString, QByteArray> saved = folderContent(pictures);
    // The other program's lock file, as it says who holds it, held by a process of its own that says when it does.
    const QString lock = SideFolderJournal::lockPathFor(pictures);
    std::unique_ptr<FlockHolder> holder;
    const auto holdLock = [&] {
      QVERIFY(FileBytes::write(lock, lockBytes));
      if (anotherUsers) {
        QCOMPARE(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(lock).constData(), 0600), 0);
      }
      holder = std::make_unique<FlockHolder>(lock);
      QVERIFY(holder->isHolding());
    };
    if (whenAsked) {
      celAction.messages.whileShown = [&](const MsgBoxRequest &) {
        if (holder)
          return;
        // The export asks holding no lock of the folder, which the other program takes then.
        QVERIFY(FlockHolder::canTake(lock));
        holdLock();
      };
    } else {
      holdLock();
    }
    QVERIFY(!QTest::currentTestFailed());
    {
      // Root may open any file: without that right, this thread meets the other user's lock as a user does.
      std::optional<WithoutReadOverride> asAUser;
      if (anotherUsers)
        asAUser.emplace();
      celAction.exportAs(QStringLiteral("board"));
    }
    holder.reset();
    QVERIFY(!QTest::currentTestFailed());
    told.replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(pictures))
        .replace(QStringLiteral("{lock}"), QDir::toNativeSeparators(lock))
        .replace(QStringLiteral("{reason}"), QString::fromLocal8Bit(std::strerror(EACCES)));
    QStringList texts = celAction.messages.texts();
    if (whenAsked) {
      QCOMPARE(texts.size(), 2);
      QCOMPARE(celAction.messages.requests.first().buttons, (QStringList{"Export Beside Them", "Cancel"}));
      texts.removeFirst();
    }
    QCOMPARE(texts, QStringList{told});
    QCOMPARE(celAction.messages.requests.last().type, WARNING);
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(QFileInfo(pictures).isDir(), storyboardBeside);
    QCOMPARE(folderContent(pictures), saved);
  }

  // A file or side folder that cannot be written is reported, naming it with the system's reason, once the
  // folder's lock is let go, and leaves no file and no picture folder of its own making.
  void failures()
  {
    QFETCH(QString, fileInTheWay);
    QFETCH(QString, folderInTheWay);
    QFETCH(QString, named);
    CelAction celAction;
    if (!fileInTheWay.isEmpty())
      QVERIFY(FileBytes::write(celAction.path(fileInTheWay), "not a folder"));
    if (!folderInTheWay.isEmpty())
      QVERIFY(QDir(celAction.dir.path()).mkdir(folderInTheWay));
    celAction.exportAs(QStringLiteral("board"));
    QCOMPARE(celAction.messages.requests.size(), 1);
    QCOMPARE(celAction.messages.requests.first().type, WARNING);
    QCOMPARE(celAction.folderFreeWhileShown, QList<bool>{true});
    const QString text = celAction.messages.requests.first().text;
    QVERIFY2(text.contains(celAction.path(named) + QStringLiteral(":\n")), qPrintable(text));
    // The system's reason follows the name.
    QVERIFY2(text.section(celAction.path(named) + QStringLiteral(":\n"), 1).size() > 1, qPrintable(text));
    QVERIFY(!QFileInfo(celAction.path(QStringLiteral("board.c2D"))).isFile());
    QVERIFY(!QFileInfo(celAction.path(QStringLiteral("board"))).isDir());
  }

  // On a full disk the export says which file it could not write, and takes away the picture folder it made.
  void fullDisk()
  {
    CelAction celAction;
    {
      FileSizeLimit limit(64);
      celAction.exportAs(QStringLiteral("board"));
    }
    QCOMPARE(celAction.messages.requests.size(), 1);
    QCOMPARE(celAction.folderFreeWhileShown, QList<bool>{true});
    const QString text = celAction.messages.requests.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("Cannot write file %1").arg(celAction.dir.path())), qPrintable(text));
    // The system's reason, not Qt's "Unknown error".
    QVERIFY2(text.contains(QStringLiteral("File too large")), qPrintable(text));
    QCOMPARE(QDir(celAction.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  }

  void anotherStoryboardBeside_data()
  {
    QTest::addColumn<QStringList>("others"); // storyboards of their own drawings, saved in this order
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");       // 0: not asked; 1: the first button; 2: Cancel
    QTest::addColumn<QString>("question"); // {folder}: the picture folder
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("numbered"); // whether the export's pictures take numbered names
    const QString beside = QStringLiteral(
        "The folder {folder} holds the pictures of the storyboard %1. They would stay as they are: the export "
        "board.c2D would write its own pictures beside them, under numbered names where a name is taken.\nExport "
        "beside them?");
    const QStringList besideButtons{"Export Beside Them", "Cancel"};
    const QString replace =
        QStringLiteral("The file board.c2D is a storyboard whose pictures are in the folder "
                       "{folder}: the export would replace the file and the pictures it names.\nReplace "
                       "them?");
    const QString replaceAndBeside = QStringLiteral(
        "The file board.c2D is a storyboard whose pictures are in the folder {folder}, which holds the pictures of the "
        "storyboard board.qsb too. The export would replace the file, and of the pictures it names only those that no "
        "other storyboard there names. The pictures of board.qsb would stay as they are, also those that board.c2D "
        "names too: the export would write its own beside them, under numbered names where a name is taken.\n"
        "Replace the file and the pictures only it names?");
    const QStringList replaceButtons{"Replace", "Cancel"};
    QTest::newRow("the same base name, kept")
        << QStringList{"board.qsb"} << "board" << 2 << beside.arg("board.qsb") << besideButtons << false;
    QTest::newRow("the same base name, written beside")
        << QStringList{"board.qsb"} << "board" << 1 << beside.arg("board.qsb") << besideButtons << true;
    QTest::newRow("a longer name with the same base name, written beside")
        << QStringList{"board.take2.qsb"} << "board.c2D" << 1 << beside.arg("board.take2.qsb") << besideButtons << true;
    QTest::newRow("the export's own name, kept")
        << QStringList{"board.c2D"} << "board" << 2 << replace << replaceButtons << false;
    QTest::newRow("the export's own name, replaced")
        << QStringList{"board.c2D"} << "board" << 1 << replace << replaceButtons << false;
    QTest::newRow("the export's own name and another beside, replaced")
        << QStringList{"board.c2D", "board.qsb"} << "board" << 1 << replaceAndBeside << replaceButtons << false;
    QTest::newRow("another base name") << QStringList{"story.qsb"} << "board" << 0 << QString() << QStringList()
                                       << false;
  }

  // Other saved storyboards whose pictures are in the export's picture folder: the export asks first, holding no
  // lock of the folder while it asks, and its question says what it then does, which the files on disk show. The
  // pictures of a storyboard beside it stay byte for byte, and the export writes its own beside them under
  // numbered names; a storyboard at the export's own path is replaced with its pictures. Without a yes, nothing
  // changes.
  void anotherStoryboardBeside()
  {
    QFETCH(QStringList, others);
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, buttons);
    QFETCH(bool, numbered);
    CelAction celAction;
    for (int i = 0; i < others.size(); ++i) {
      saveOtherStoryboard(celAction.path(others[i]), 40 + 20 * i);
      if (QTest::currentTestFailed())
        return;
    }
    const QString written = celAction.path(CelAction::writtenName(name));
    const QString pictures = SideFolder(QFileInfo(celAction.path(others.first()))).path();
    // The other storyboards' files, and the files of their picture folders.
    QMap<QString, QByteArray> documents;
    for (const QString &other : others)
      documents.insert(celAction.path(other), FileBytes::read(celAction.path(other)));
    const auto pictureFiles = [&] {
      QMap<QString, QByteArray> files;
      for (const QString &other : others)
        files.insert(folderContent(SideFolder(QFileInfo(celAction.path(other))).path()));
      return files;
    };
    const QMap<QString, QByteArray> saved = pictureFiles();
    const QSet<QString> replacedNames = SideFolder::filesNamedBy(written);
    QVERIFY(!saved.isEmpty());
    if (answer > 0)
      celAction.messages.answers = {answer};
    celAction.exportAs(name);
    QCOMPARE(celAction.messages.requests.size(), answer > 0 ? 1 : 0);
    QCOMPARE(celAction.folderFreeWhileShown, QList<bool>(answer > 0 ? 1 : 0, true));
    if (answer > 0) {
      QCOMPARE(celAction.messages.texts(),
               QStringList{question.replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(pictures))});
      QCOMPARE(celAction.messages.requests.first().buttons, buttons);
    }
    if (answer == 2) {
      QCOMPARE(pictureFiles(), saved);
      for (auto document = documents.cbegin(); document != documents.cend(); ++document)
        QCOMPARE(FileBytes::read(document.key()), document.value());
      QVERIFY(documents.contains(written) || !QFileInfo::exists(written));
      return;
    }
    // The export holds its own storyboard, in pictures of the names it gives them.
    compareReadBack(written, celAction.board());
    if (QTest::currentTestFailed())
      return;
    const QSet<QString> exported = SideFolder::filesNamedBy(written);
    QStringList expected = boardPictures;
    if (numbered)
      for (QString &picture : expected)
        picture.replace(QStringLiteral(".png"), QStringLiteral("_2.png"));
    QCOMPARE(exported, QSet<QString>(expected.cbegin(), expected.cend()));
    // Every other storyboard beside it keeps its file and its pictures byte for byte, and none of its pictures is
    // the export's. A storyboard at the export's path is replaced, and the pictures it named are the export's.
    for (auto document = documents.cbegin(); document != documents.cend(); ++document) {
      if (document.key() == written) {
        QCOMPARE(exported, replacedNames);
        continue;
      }
      QCOMPARE(FileBytes::read(document.key()), document.value());
      const QString folder = SideFolder(QFileInfo(document.key())).path();
      for (const QString &picture : SideFolder::filesNamedBy(document.key())) {
        const QString file = folder + QLatin1Char('/') + picture;
        QVERIFY2(saved.contains(file), qPrintable(file));
        QCOMPARE(FileBytes::read(file), saved.value(file));
        QVERIFY2(folder != SideFolder(QFileInfo(written)).path() || !exported.contains(picture), qPrintable(picture));
      }
    }
  }

  // A copy of a storyboard, in the current form, at the export's path: it names the very pictures of the storyboard
  // beside it. Replacing it keeps every one of them byte for byte, and the storyboard opens with them; the export
  // names pictures of its own beside them, which hold what it exported, as the question says.
  void copyOfAStoryboardReplacedKeepsItsPictures()
  {
    CelAction celAction;
    const QString board = celAction.path(QStringLiteral("board.qsb"));
    saveOtherStoryboard(board, 40);
    if (QTest::currentTestFailed())
      return;
    const QString written = celAction.path(QStringLiteral("board.c2D"));
    QVERIFY(QFile::copy(board, written));
    const QString pictures = SideFolder(QFileInfo(board)).path();
    const QMap<QString, QByteArray> saved = folderContent(pictures);
    const QSet<QString> boardNames = SideFolder::filesNamedBy(board);
    QCOMPARE(boardNames, QSet<QString>(boardPictures.cbegin(), boardPictures.cend()));
    QCOMPARE(SideFolder::filesNamedBy(written), boardNames);

    celAction.messages.answers = {1};
    celAction.exportAs(QStringLiteral("board"));
    QCOMPARE(celAction.messages.requests.size(), 1);
    QCOMPARE(celAction.messages.requests.first().buttons, (QStringList{"Replace", "Cancel"}));
    for (const QString &name : boardNames) {
      const QString file = pictures + QLatin1Char('/') + name;
      QVERIFY2(saved.contains(file), qPrintable(file));
      QCOMPARE(FileBytes::read(file), saved.value(file));
    }
    StoryBoard expected;
    buildOtherStoryboard(expected, 40);
    compareReadBack(board, &expected);
    if (QTest::currentTestFailed())
      return;
    compareReadBack(written, celAction.board());
    if (QTest::currentTestFailed())
      return;
    QStringList exported = boardPictures;
    for (QString &picture : exported)
      picture.replace(QStringLiteral(".png"), QStringLiteral("_2.png"));
    QCOMPARE(SideFolder::filesNamedBy(written), QSet<QString>(exported.cbegin(), exported.cend()));
    const QString question = celAction.messages.texts().first();
    QVERIFY2(question.contains(QStringLiteral("only those that no other storyboard there names")) &&
                 question.contains(QStringLiteral("The pictures of board.qsb would stay as they are")),
             qPrintable(question));
  }

  void linkedPictureFolder_data()
  {
    QTest::addColumn<bool>("dangling");
    QTest::newRow("a link to a folder outside") << false;
    QTest::newRow("a link to nothing") << true;
  }

  // A picture folder that is a link is not followed: the export says so, naming it, and writes nothing, neither
  // through the link nor the file beside it.
  void linkedPictureFolder()
  {
    QFETCH(bool, dangling);
    CelAction celAction;
    // The pictures of an earlier export, moved outside the folder, with a link to them in their place.
    celAction.exportAs(QStringLiteral("board"));
    QVERIFY(celAction.messages.texts().isEmpty());
    const QByteArray earlier = FileBytes::read(celAction.path(QStringLiteral("board.c2D")));
    const QString outside = celAction.path(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().rename(celAction.path(QStringLiteral("board")), outside + QStringLiteral("/d")));
    const QMap<QString, QByteArray> outsideBefore = folderContent(outside);
    QVERIFY(!outsideBefore.isEmpty());
    const QString folder = celAction.path(QStringLiteral("board"));
    QVERIFY(QFile::link(dangling ? QStringLiteral("outside/gone") : QStringLiteral("outside/d"), folder));
    addDrawnLayer(celAction.board()->getPanel(0)->getSketch(), 99);
    celAction.popup->resetFields();
    celAction.exportAs(QStringLiteral("board"));
    QCOMPARE(celAction.messages.texts(),
             QStringList{QStringLiteral("The folder %1 is a link: nothing is written through it.\nChoose another "
                                        "name or folder.")
                             .arg(QDir::toNativeSeparators(folder))});
    QCOMPARE(folderContent(outside), outsideBefore);
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/gone")));
    QVERIFY(QFileInfo(folder).isSymLink());
    QCOMPARE(FileBytes::read(celAction.path(QStringLiteral("board.c2D"))), earlier);
  }

  void ownSideFolder_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the document's base name") << "board" << true;
    QTest::newRow("the same base name, another suffix") << "board.take2.c2D" << true;
    QTest::newRow("another name") << "cel" << false;
  }

  // An export whose side folder is the open storyboard's would replace the document's saved pictures: it is
  // refused with a warning and nothing changes.
  void ownSideFolder()
  {
    QFETCH(QString, name);
    QFETCH(bool, refused);
    CelAction celAction;
    const QString document = celAction.path(QStringLiteral("board.qsb"));
    {
      StoryboardXmlWriter writer(celAction.board(), QFileInfo(document));
      QVERIFY2(writer.saveToFile(false), qPrintable(writer.errorString()));
    }
    const QMap<QString, QByteArray> saved = folderContent(celAction.path(QStringLiteral("board")));
    QVERIFY(!saved.isEmpty());
    celAction.popup->setOpenDocument(document);
    celAction.exportAs(name);
    QCOMPARE(folderContent(celAction.path(QStringLiteral("board"))), saved);
    QCOMPARE(celAction.messages.requests.size(), refused ? 1 : 0);
    const QString written = CelAction::writtenName(name);
    QCOMPARE(QFileInfo::exists(celAction.path(written)), !refused);
    if (refused)
      QVERIFY2(celAction.messages.requests.first().text.contains(written),
               qPrintable(celAction.messages.requests.first().text));
  }

  void unreadablePicture_data()
  {
    QTest::addColumn<bool>("cannotOpen");
    QTest::newRow("does not decode") << false;
    QTest::newRow("cannot be opened") << true;
  }

  // A picture of the open storyboard that cannot be read is never written blank into the export's folder: its
  // bytes are copied when they can be read, and one that cannot even be opened is named to the user once the
  // export is written and the folder's lock let go.
  void unreadablePicture()
  {
    QFETCH(bool, cannotOpen);
    CelAction celAction;
    const QString document = celAction.path(QStringLiteral("doc.qsb"));
    {
      StoryboardXmlWriter writer(celAction.board(), QFileInfo(document));
      QVERIFY2(writer.saveToFile(false), qPrintable(writer.errorString()));
    }
    const QString name = QStringLiteral("doc_1_1_2.png");
    const QString picture = celAction.path(QStringLiteral("doc/") + name);
    QVERIFY(QFileInfo(picture).isFile());
    makeUnreadable(picture, cannotOpen);
    const QByteArray bytes = FileBytes::read(picture);
    QVERIFY(!bytes.isEmpty());
    {
      const WithoutReadOverride asAUser;
      auto opened = std::make_unique<StoryBoard>();
      QFile input(document);
      QVERIFY(input.open(QIODevice::ReadOnly | QIODevice::Text));
      StoryboardXmlReader reader(opened.get(), QFileInfo(document));
      QVERIFY2(reader.readStoryboard(&input), qPrintable(reader.errorString()));
      QCOMPARE(reader.unreadablePictures(), QStringList{name});
      TApp::instance()->getStoryBoardHandle()->setStoryBoard(opened.release());
      celAction.popup->setOpenDocument(document);
      celAction.exportAs(QStringLiteral("board"));
    }
    const QString exported = celAction.path(QStringLiteral("board.c2D"));
    const QString copiedName = QStringLiteral("board_1_1_2.png");
    QVERIFY(FileBytes::read(exported).contains("<pixmap>" + copiedName.toUtf8() + "</pixmap>"));
    const QString copied = celAction.path(QStringLiteral("board/") + copiedName);
    if (cannotOpen) {
      QCOMPARE(celAction.messages.requests.size(), 1);
      QCOMPARE(celAction.messages.requests.first().type, INFORMATION);
      QCOMPARE(celAction.folderFreeWhileShown, QList<bool>{true});
      const QString notice = celAction.messages.requests.first().text;
      const QString folder = QDir::toNativeSeparators(celAction.path(QStringLiteral("board")));
      QVERIFY2(notice.contains(name) && notice.contains(folder), qPrintable(notice));
      QVERIFY(!QFileInfo::exists(copied));
    } else {
      QCOMPARE(celAction.messages.texts(), QStringList());
      QCOMPARE(FileBytes::read(copied), bytes);
    }
    QCOMPARE(FileBytes::read(picture), bytes);
  }
};

QTEST_MAIN(TestCelAction)
#include "tst_celaction.moc"
