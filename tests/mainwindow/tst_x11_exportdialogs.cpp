// xvfb screen 1366x768x24
// window manager
#include "exportpopup.h"
#include "filemenucommands.h"
#include "modaldialog.h"
#include "msgbox.h"
#include "newstoryboard.h"
#include "programfolders.h"
#include "tapp.h"
#include "timeline.h"
#include "x11screen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

namespace
{
// Takes the documents the program opens instead of the desktop.
class OpenedDocuments : public QObject
{
  Q_OBJECT

public:
  OpenedDocuments() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~OpenedDocuments() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QStringList files;

public slots:
  void open(const QUrl &url) { files << url.toLocalFile(); }
};

// The folder an export dialog chose at its opening.
QString chosenFolder(const ExportPopup *dialog)
{
  const QModelIndex index = dialog->getChosenFolder();
  const auto *folders = qobject_cast<const QFileSystemModel *>(index.model());
  return folders ? folders->filePath(index) : QString();
}
} // namespace

// Where the export and Save As dialogs start for a newcomer's board, and what the end of an export says, in the
// program as started on a laptop's screen under a window manager. The program's own data folder exists, as it
// does once the program has run, and is never proposed; the user's documents folder is one of the test's own.
class TestX11ExportDialogs : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void exportDialogsProposeTheBoard_data();
  void exportDialogsProposeTheBoard();
  void saveAsProposesTheBoard_data();
  void saveAsProposesTheBoard();
  void openDialogsStartAmongTheUsersFiles_data();
  void openDialogsStartAmongTheUsersFiles();
  void movieSaysWhereItWent();
  void firstDialogShowsTheChosenFolder_data();
  void firstDialogShowsTheChosenFolder();

private:
  // The board of the started window: opened from its file, or new and never saved.
  bool prepareBoard(StartedWindow &started, bool saved);
  QString documents() const { return m_root.filePath(QStringLiteral("home/Documents")); }

  QTemporaryDir m_root;
  QList<MsgBoxRequest> m_messages;
};

void TestX11ExportDialogs::initTestCase()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  QVERIFY(m_root.isValid());
  // The documents folder is the home folder's, here one of the test's.
  qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("home"))));
  QVERIFY(QDir().mkpath(documents()));
  useTemporaryProgramFolders(m_root);
  Q_INIT_RESOURCE(icons);
  TApp *application = TApp::instance();
  QVERIFY(QDir().mkpath(application->getDefaultOutputsFolder()));
  QVERIFY(QDir().mkpath(application->getStoryBoardPath()));
  const QString problem = windowManagerProblem(screenIsManaged());
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestX11ExportDialogs::init()
{
  qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("home"))));
  // Every test starts from the folders a first run remembers, inside the program's data folder.
  Preferences &preferences = TApp::instance()->getPreferences();
  const Preferences fresh;
  for (QString Preferences::*folder : {&Preferences::storyBoardPath, &Preferences::importSoundPath,
                                       &Preferences::lastQrvExportFolder, &Preferences::lastImageExportFolder,
                                       &Preferences::lastMovieExportFolder, &Preferences::lastFinalCutExportFolder})
    preferences.*folder = fresh.*folder;
  m_messages.clear();
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_messages.append(request);
    return 1;
  });
}

void TestX11ExportDialogs::cleanup()
{
  setMsgBoxAnswerHook({});
  FileMenuCommands::setFileDialogHook({});
}

bool TestX11ExportDialogs::prepareBoard(StartedWindow &started, bool saved)
{
  // New is a shortcut: it reaches the window once the window system has made it active.
  if (!QTest::qWaitForWindowExposed(started.window.get(), 30000) || !QTest::qWaitForWindowActive(started.window.get()))
    return false;
  return saved ? started.openBoard() : newStoryBoardInWindow(started.window.get());
}

void TestX11ExportDialogs::exportDialogsProposeTheBoard_data()
{
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("nameField");
  QTest::addColumn<bool>("saved");
  QTest::newRow("quicktime, a saved board") << "&Quicktime Animatic..." << "fileNameField" << true;
  QTest::newRow("avi, a new board") << "&AVI Animatic..." << "fileNameField" << false;
  QTest::newRow("flash, a saved board") << "&Flash SWF Animatic..." << "fileNameField" << true;
  QTest::newRow("final cut, a saved board") << "&Final Cut XML..." << "fileNameField" << true;
  QTest::newRow("celaction, a saved board") << "&CelAction2D..." << "fileNameField" << true;
  QTest::newRow("celaction, a new board") << "&CelAction2D..." << "fileNameField" << false;
  QTest::newRow("quarv, a new board") << "&Quarv Project..." << "projectNameField" << false;
}

// Never used before, an export starts in the board's folder with the board's name; a board never saved starts
// in the documents folder as "Untitled".
void TestX11ExportDialogs::exportDialogsProposeTheBoard()
{
  QFETCH(QString, entry);
  QFETCH(QString, nameField);
  QFETCH(bool, saved);
  StartedWindow started;
  QVERIFY(prepareBoard(started, saved));
  QString folder;
  QString name;
  bool inView = false;
  QVERIFY(runModalDialog<ExportPopup>(findAction(started.window.get(), entry), [&](ExportPopup *dialog) {
    folder = chosenFolder(dialog);
    name = dialog->findChild<QLineEdit *>(nameField)->text();
    // The folders above the chosen one (here among the many of the temporary folder) are read and sorted after
    // the dialog opens; the tree still shows the chosen one.
    auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("folderTree"));
    inView = QTest::qWaitFor(
        [tree] { return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())); }, 30000);
  }));
  QCOMPARE(folder, saved ? started.folder.path() : documents());
  QCOMPARE(name, saved ? QStringLiteral("board") : QStringLiteral("Untitled"));
  QVERIFY2(inView, "the chosen folder is out of the folder tree's view");
}

void TestX11ExportDialogs::saveAsProposesTheBoard_data()
{
  QTest::addColumn<bool>("saved");
  QTest::newRow("a saved board") << true;
  QTest::newRow("a new board") << false;
}

// Save As proposes a saved board's own file, and a new board as "Untitled" in the documents folder.
void TestX11ExportDialogs::saveAsProposesTheBoard()
{
  QFETCH(bool, saved);
  StartedWindow started;
  QVERIFY(prepareBoard(started, saved));
  QString proposed;
  FileMenuCommands::setFileDialogHook([&proposed](bool save, const QString &, const QString &start, const QString &) {
    if (save)
      proposed = start;
    return QString();
  });
  TRIGGER_ACTION(started.window.get(), QStringLiteral("Save &As..."));
  QCOMPARE(proposed, saved ? started.board : QDir(documents()).filePath(QStringLiteral("Untitled.qsb")));
}

void TestX11ExportDialogs::openDialogsStartAmongTheUsersFiles_data()
{
  QTest::addColumn<QString>("entry");
  QTest::addColumn<bool>("saved");
  QTest::addColumn<bool>("lastUsed");
  QTest::newRow("load storyboard, a new board") << "&Load..." << false << false;
  QTest::newRow("load storyboard, a saved board") << "&Load..." << true << false;
  QTest::newRow("load storyboard, a folder used before") << "&Load..." << false << true;
  QTest::newRow("import clip, a new board") << "Import Clip..." << false << false;
  QTest::newRow("import clip, a saved board") << "Import Clip..." << true << false;
  QTest::newRow("import clip, a folder used before") << "Import Clip..." << true << true;
}

// Load Storyboard and Import Clip open where the user's files are: in the folder last used for such files, else
// in the board's folder, else in the documents folder; never in the program's own folder, where the folders they
// remember start out.
void TestX11ExportDialogs::openDialogsStartAmongTheUsersFiles()
{
  QFETCH(QString, entry);
  QFETCH(bool, saved);
  QFETCH(bool, lastUsed);
  const bool clip = entry == QStringLiteral("Import Clip...");
  StartedWindow started;
  QVERIFY(prepareBoard(started, saved));
  const QString usedBefore = m_root.filePath(QStringLiteral("home/Sounds and boards"));
  QVERIFY(QDir().mkpath(usedBefore));
  if (lastUsed)
    TApp::instance()->getPreferences().*(clip ? &Preferences::importSoundPath : &Preferences::storyBoardPath) =
        usedBefore;
  // A clip goes on a track added and picked in a timeline layout.
  if (clip) {
    TRIGGER_ACTION(started.window.get(), QStringLiteral("&Timeline Preview"));
    TRIGGER_ACTION(started.window.get(), QStringLiteral("Add Track"));
    started.window->getTimeLine()->setCurrentStrip(0, true);
  }
  // A new board is not kept: the question about it is answered No.
  setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
  QString start;
  bool asked = false;
  FileMenuCommands::setFileDialogHook([&](bool save, const QString &, const QString &folder, const QString &) {
    asked = !save;
    start = folder;
    return QString();
  });
  FIND_ACTION(action, started.window.get(), entry);
  QVERIFY(action->isEnabled());
  action->trigger();
  QVERIFY(asked);
  QCOMPARE(start, lastUsed ? usedBefore : saved ? started.folder.path() : documents());
}

// The movie written, the program opens it and says so, naming the file and its folder, with no warning.
void TestX11ExportDialogs::movieSaysWhereItWent()
{
  StartedWindow started;
  QVERIFY(prepareBoard(started, true));
  OpenedDocuments opened;
  const QString folder = started.folder.path();
  QVERIFY(runModalDialog<ExportPopup>(findAction(started.window.get(), QStringLiteral("&Quicktime Animatic...")),
                                      [folder](ExportPopup *dialog) {
                                        const auto *folders =
                                            qobject_cast<const QFileSystemModel *>(dialog->getChosenFolder().model());
                                        if (folders)
                                          dialog->onIndexClicked(folders->index(folder));
                                        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameField"))
                                            ->setText(QStringLiteral("board"));
                                        dialog->findChild<QPushButton *>(QStringLiteral("exportButton"))->click();
                                      }));
  const QString movie = started.folder.filePath(QStringLiteral("board.mov"));
  QVERIFY(QFileInfo(movie).size() > 0);
  QCOMPARE(opened.files, QStringList{movie});
  QCOMPARE(m_messages.size(), 1);
  const MsgBoxRequest &message = m_messages.first();
  QCOMPARE(message.type, INFORMATION);
  QVERIFY2(message.text.contains(QStringLiteral("board.mov")), qPrintable(message.text));
  QVERIFY2(message.text.contains(QDir::toNativeSeparators(started.folder.path())), qPrintable(message.text));
}

void TestX11ExportDialogs::firstDialogShowsTheChosenFolder_data()
{
  QTest::addColumn<bool>("documentsFolder");
  QTest::newRow("the home folder, no documents folder") << false;
  QTest::newRow("the documents folder") << true;
}

// The first export dialog of a window, whose folder model has read none of the folders above the chosen one yet,
// shows the chosen folder picked and in view once they are read and sorted, also when many folders come before it
// in its own folder (other users' beside the home folder, a user's own beside the documents folder).
void TestX11ExportDialogs::firstDialogShowsTheChosenFolder()
{
  QFETCH(bool, documentsFolder);
  QTemporaryDir users;
  QVERIFY(users.isValid());
  const QString home = users.filePath(QStringLiteral("newcomer"));
  const QString chosen = documentsFolder ? QDir(home).filePath(QStringLiteral("Documents")) : home;
  QVERIFY(QDir().mkpath(chosen));
  const QDir crowded = QFileInfo(chosen).dir();
  const int before = 40;
  for (int i = 1; i <= before; ++i)
    QVERIFY(crowded.mkpath(QStringLiteral("archive%1").arg(i, 2, 10, QLatin1Char('0'))));
  qputenv("HOME", QFile::encodeName(home));

  StartedWindow started;
  auto *folders = started.window->findChild<QFileSystemModel *>();
  QVERIFY(folders);
  QStringList loaded;
  connect(folders, &QFileSystemModel::directoryLoaded, this, [&loaded](const QString &path) { loaded << path; });
  QVERIFY(prepareBoard(started, false));
  bool picked = false;
  bool inView = false;
  QString saveIn;
  QVERIFY(runModalDialog<ExportPopup>(
      findAction(started.window.get(), QStringLiteral("&AVI Animatic...")), [&](ExportPopup *dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(dialog, 30000));
        auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("folderTree"));
        // As the user sees it once the folder holding the chosen one is read and sorted, and the window has done
        // what follows.
        QVERIFY(QTest::qWaitFor(
            [&] { return loaded.contains(crowded.absolutePath()) && folders->index(chosen).row() == before; },
            30000));
        QTest::qWait(250);
        const auto shown = [&] {
          const QModelIndex index = folders->index(chosen);
          picked = tree->currentIndex() == index && tree->selectionModel()->isSelected(index);
          inView = tree->viewport()->rect().contains(tree->visualRect(index));
          return picked && inView;
        };
        // What is still wrong after the wait is in the two flags.
        static_cast<void>(QTest::qWaitFor(shown, 30000));
        saveIn = dialog->findChild<QLineEdit *>(QStringLiteral("saveInField"))->text();
      }));
  QCOMPARE(saveIn, QFileInfo(chosen).fileName());
  QVERIFY2(picked, "the chosen folder is not the tree's picked folder");
  QVERIFY2(inView, "the chosen folder is out of the folder tree's view");
}

QTEST_MAIN(TestX11ExportDialogs)
#include "tst_x11_exportdialogs.moc"
