/*
 * Runs import commands on a small storyboard and checks the scenes, captions, undo stack and
 * message texts they leave behind. Hooks stand in for the file dialogs and return preset paths,
 * another hook records each message box text in m_messages and answers 1, and a timer answers the
 * PSD dialogs from inside their own event loop. A test therefore writes its files into the
 * window's folder, sets the file hook and only then triggers the action. The window and the file
 * hooks last for one test, the message hook for the whole run.
 */
#include "dialogue.h"
#include "importdialoguepopup.h"
#include "intlineedit.h"
#include "layer.h"
#include "modaldialog.h"
#include "panelhandle.h"
#include "panelviewswindow.h"
#include "pipeunblocker.h"
#include "psdsettingspopup.h"
#include "sketch.h"
#include "storyboard.h"
#include "xsheetwindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringEncoder>
#include <QTimer>
#include <QUndoStack>

#include <sys/stat.h>

// The imports through the real main window: its Import menu with the PSD dialog, the screenplay import and the
// exposure-sheet window's dialogue import.
class TestImports : public QObject
{
  Q_OBJECT

  QStringList m_messages;
  // Filled by init() and emptied by cleanup(), so w() and the helpers built on it may be used only
  // between the two.
  std::unique_ptr<PanelViewsWindow> m_window;

  PanelViewsWindow &w() { return *m_window; }
  QUndoStack *stack() { return w().window->getUndoStack(); }
  QString file(const QString &name) { return w().folder.filePath(name); }

  static void chooseFiles(const QStringList &files)
  {
    // The list is captured by value because the hook is called after this helper has returned.
    FileMenuCommands::setFileNamesDialogHook([files](const QString &, const QString &, const QString &) { return files; });
  }
  static void chooseFile(const QString &path)
  {
    FileMenuCommands::setFileDialogHook([path](bool, const QString &, const QString &, const QString &) { return path; });
  }

  QAction *sketchImport() { return findAction(w().window.get(), "Image As &Sketch..."); }

  // Triggers an action and answers every PSD dialog it shows with a mode and a button; the number of dialogs, -1
  // without an action.
  int importAnsweringPsdDialogs(QAction *action, const QString &mode, const char *button)
  {
    if (!action)
      return -1;
    int shown = 0;
    // Declared after the counter its callback refers to, so it is destroyed first and cannot tick
    // on a dead variable.
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
      // A tick with no modal dialog, or with one of another class, gets null here and leaves the
      // work to the next tick 10 ms later.
      auto *dialog = qobject_cast<PsdSettingsPopup *>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible())
        return;
      ++shown;
      dialog->findChild<QComboBox *>("modeCombo")->setCurrentText(mode);
      dialog->findChild<QPushButton *>(QLatin1String(button))->click();
    });
    // Must run before the trigger: trigger() comes back only when the import is over, and the
    // ticks arrive through the event loop of the open dialog.
    answer.start();
    action->trigger();
    return shown;
  }

private slots:
  void initTestCase()
  {
    PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_imports"));
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      m_messages << request.text;
      return 1;
    });
  }

  void init()
  {
    m_messages.clear();
    m_window = std::make_unique<PanelViewsWindow>();
    // Two scenes of one panel each, which is why a scene count of 2 later means that nothing was
    // imported.
    QVERIFY(w().open({1, 1}, QSize(64, 48)));
  }

  void cleanup()
  {
    m_window.reset();
    // Empty hooks keep the paths chosen in one test from answering a file dialog in the next.
    FileMenuCommands::setFileDialogHook(FileMenuCommands::FileDialogHook());
    FileMenuCommands::setFileNamesDialogHook(FileMenuCommands::FileNamesDialogHook());
  }

  void imageAsLayer()
  {
    QImage picture(32, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QVERIFY(picture.save(file("red.png")));
    chooseFiles({file("red.png")});
    TRIGGER_ACTION(w().window.get(), "Image As &Layer...");
    Sketch *sketch = w().panel(0)->getSketch();
    QCOMPARE(sketch->getLayerCount(), 2);
    QCOMPARE(stack()->undoText(), QStringLiteral("Import Image As Layer"));
    QCOMPARE(TApp::instance()->getImportImagesPath(), QFileInfo(file("red.png")).absolutePath());

    // Without a current panel nothing is imported, even with files chosen.
    TApp::instance()->getPanelHandle()->setPanel(nullptr);
    const int steps = stack()->count();
    TRIGGER_ACTION(w().window.get(), "Image As &Layer...");
    QCOMPARE(stack()->count(), steps);
  }

  void psdApplyToAllAsksOnce()
  {
    QStringList files;
    // Four copies under different names, so that one import has four PSD files to ask about.
    for (int i = 0; i < 4; ++i) {
      files << file(QStringLiteral("doc%1.psd").arg(i));
      QVERIFY(QFile::copy(QStringLiteral(TAVORIN_TEST_DATA "/psd/rgb_rle.psd"), files.last()));
    }
    chooseFiles(files);
    const int steps = stack()->count();
    QCOMPARE(importAnsweringPsdDialogs(sketchImport(), "Layers", "applyToAllButton"), 1);
    // The four files make a single undo step, although each becomes a scene of its own: 2 + 4 = 6.
    QCOMPARE(stack()->count(), steps + 1);
    QCOMPARE(stack()->undoText(), QStringLiteral("Import Image As Sketch"));
    QCOMPARE(w().storyBoard()->getSceneCount(), 6);
    // The new scenes follow the first one at indices 1 to 4, which moves the old second scene to
    // index 5.
    for (int scene = 1; scene <= 4; ++scene)
      QCOMPARE(w().storyBoard()->getScene(scene)->getPanel(0)->getSketch()->getLayerCount(), 2);

    // The next import asks again; a cancelled dialog skips its file.
    chooseFiles({files.first()});
    QCOMPARE(importAnsweringPsdDialogs(sketchImport(), "Layers", "cancelButton"), 1);
    QCOMPARE(w().storyBoard()->getSceneCount(), 6);

    // The four scenes came in as one step and so leave together, taking the count from 6 back to
    // 2.
    stack()->undo();
    stack()->undo();
    QCOMPARE(w().storyBoard()->getSceneCount(), 2);
    QVERIFY(m_messages.isEmpty());
  }

  void damagedPsdIsNamedAndImportsNothing()
  {
    QFile source(QStringLiteral(TAVORIN_TEST_DATA "/psd/rgb_rle.psd"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // Half of the file is still enough for the dialog to be shown once, as expected below, but not
    // for an import.
    bytes.truncate(bytes.size() / 2);
    QFile damaged(file("half.psd"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    // Closing flushes the buffered bytes to the disk, so the import reads the full half and not an
    // empty file.
    damaged.close();
    chooseFiles({file("half.psd")});
    QCOMPARE(importAnsweringPsdDialogs(sketchImport(), "Scenes", "okButton"), 1);
    QCOMPARE(w().storyBoard()->getSceneCount(), 2);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(file("half.psd")), qPrintable(m_messages.first()));
  }

  void finalDraftScript()
  {
    QFile script(file("play.fdx"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // One heading and two action paragraphs must give one scene with two panels.
    script.write("<FinalDraft><Content><Paragraph Type=\"Scene Heading\"><Text>INT. ROOM</Text></Paragraph>"
                 "<Paragraph Type=\"Action\"><Text>Rosa &amp; Tam wait.</Text></Paragraph>"
                 "<Paragraph Type=\"Action\"><Text>They leave.</Text></Paragraph></Content></FinalDraft>");
    script.close();
    // Cleared first, so that the modified flag checked after the import can only come from the
    // import itself.
    w().handle()->setModified(false);
    chooseFile(file("play.fdx"));
    TRIGGER_ACTION(w().window.get(), "&Final Draft Script...");
    // Fetched after the trigger, because the import puts a new storyboard in place of the one
    // opened by init().
    StoryBoard *board = w().storyBoard();
    QCOMPARE(board->getCaptionTitles(), QStringList({"Action", "Dialogue", "Transition And Shot"}));
    QCOMPARE(board->getSceneCount(), 1);
    QCOMPARE(board->getPanelCount(), 2);
    // The ampersand stays an entity in the caption text; a bare one would not match.
    QCOMPARE(board->getPanel(0)->getCaption(0)->text, QStringLiteral("Rosa &amp; Tam wait."));
    // The script starts a new document instead of editing the open one: no undo step, no current
    // file and a title with the bare program name.
    QCOMPARE(stack()->count(), 0);
    QVERIFY(w().handle()->isModified());
    QVERIFY(w().window->files().getCurrentFile().isEmpty());
    QCOMPARE(w().window->windowTitle(), TApp::instance()->getAppName());

    // A file that cannot be opened leaves the fresh storyboard with its three columns.
    w().handle()->setModified(false);
    chooseFile(file("absent.fdx"));
    TRIGGER_ACTION(w().window.get(), "&Final Draft Script...");
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.first().startsWith(QStringLiteral("Cannot read file")));
    // The scene from the first import is gone as well, although the second file was never read.
    QCOMPARE(w().storyBoard()->getSceneCount(), 0);
    QCOMPARE(w().storyBoard()->getCaptionTitleCount(), 3);
  }

  void screenplayThatCannotBeReadIsNamedAtOnce_data()
  {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // The reasons carry no full stop, since the message pattern adds it. The missing file needs no
    // preparation, as the folder is new for each row.
    QTest::newRow("missing file") << "missing" << "No such file or directory";
    QTest::newRow("a pipe in its place") << "pipe" << "It is not a plain file";
    QTest::newRow("a folder in its place") << "folder" << "It is a folder";
  }

  // Only a plain file is read: a pipe would hold the window until something wrote to it.
  void screenplayThatCannotBeReadIsNamedAtOnce()
  {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString script = file(QStringLiteral("play.fdx"));
    if (kind == QLatin1String("pipe"))
      QCOMPARE(::mkfifo(QFile::encodeName(script).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
      QVERIFY(QDir().mkdir(script));
    w().handle()->setModified(false);
    chooseFile(script);
    {
      // Opening a pipe for reading blocks until a writer opens it. That released() is still false
      // after the import shows that it came back without help.
      const PipeUnblocker unblocker(script);
      TRIGGER_ACTION(w().window.get(), "&Final Draft Script...");
      QVERIFY(!unblocker.released());
    }
    // Comparing the whole list also proves that there was just one message, for example "Cannot
    // read file", the path, and "It is a folder." on the next line.
    QCOMPARE(m_messages,
             QStringList{QStringLiteral("Cannot read file %1:\n%2.").arg(QDir::toNativeSeparators(script), reason)});
    QCOMPARE(w().storyBoard()->getSceneCount(), 0);
    QCOMPARE(w().storyBoard()->getCaptionTitleCount(), 3);
  }

  // A UTF-16 screenplay with CRLF line ends, as Final Draft on Windows may save it, keeps every character.
  void finalDraftScriptInUtf16()
  {
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<FinalDraft>\r\n<Content>\r\n"
        "<Paragraph Type=\"Scene Heading\"><Text>INT. ČAJOVNA</Text></Paragraph>\r\n"
        "<Paragraph Type=\"Action\"><Text>Počkej na čaj.</Text></Paragraph>\r\n</Content>\r\n</FinalDraft>\r\n");
    // The XML header says UTF-16 without a byte order, so the byte order mark has to tell the
    // reader that the low byte comes first.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QFile script(file("tea.fdx"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(encoder(text));
    script.close();
    w().handle()->setModified(false);
    chooseFile(file("tea.fdx"));
    TRIGGER_ACTION(w().window.get(), "&Final Draft Script...");
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    StoryBoard *board = w().storyBoard();
    QCOMPARE(board->getPanelCount(), 1);
    // The letter č is U+010D and is stored as the bytes 0D 01, the first of which equals a
    // carriage return. Dropping carriage returns before decoding would destroy it.
    QCOMPARE(board->getPanel(0)->getCaption(0)->text, QStringLiteral("Počkej na čaj."));
    // The scene heading does not become a caption; it is kept in the second note of the panel.
    QCOMPARE(board->getPanel(0)->getNote2(), QStringLiteral("INT. ČAJOVNA"));
  }

  void magPieFileOfTheExposureSheetWindow()
  {
    QFile lines(file("dialogue.qls"));
    QVERIFY(lines.open(QIODevice::WriteOnly));
    lines.write("Quarv\n1|AI|hello\n2|O|there\n");
    lines.close();
    // The import counts from the scene of the current panel, so the second scene is chosen to get
    // a start frame other than the storyboard's first.
    TApp::instance()->getPanelHandle()->setPanel(w().panel(1));
    // A name typed without its suffix gets ".qls".
    chooseFile(file("dialogue"));
    FIND_ACTION(action, w().window.get(), "Import &Magpie File...");
    // The exposure-sheet window offers it in its File menu.
    auto *sheets = w().window->findChild<XSheetWindow *>();
    QVERIFY(sheets);
    // The very same action object must be in the menu, not just one with an equal text.
    QVERIFY(sheets->menuBar()->actions().first()->menu()->actions().contains(action));
    QVERIFY(runModalDialog<ImportDialoguePopup>(
        action, [](ImportDialoguePopup *dialog) { dialog->findChild<QPushButton *>("importButton")->click(); }));
    const int start = w().storyBoard()->getSceneStartFrame(w().panel(1)->getScene());
    const Dialogue *track = w().storyBoard()->getDialogue(0);
    // The number before the first bar is added to the scene's start frame: "1|AI|hello" lands on
    // start + 1 and "2|O|there" on start + 2.
    QCOMPARE(track->getEntry(start + 1), Dialogue::Entry("AI", "hello"));
    QCOMPARE(track->getEntry(start + 2), Dialogue::Entry("O", "there"));
    // No file "x" is needed, as its path serves only to get the folder's absolute path.
    QCOMPARE(TApp::instance()->getPreferences().lastMagpieImportFolder, QFileInfo(file("x")).absolutePath());
  }

  // A pipe in the chosen file's place gives no lines at once instead of holding the window.
  void magPieFileThatIsAPipeGivesNoLines()
  {
    const QString lines = file(QStringLiteral("dialogue.qls"));
    QCOMPARE(::mkfifo(QFile::encodeName(lines).constData(), 0600), 0);
    TApp::instance()->getPanelHandle()->setPanel(w().panel(1));
    chooseFile(lines);
    FIND_ACTION(action, w().window.get(), "Import &Magpie File...");
    QString shownLines, error;
    {
      // Lives until the dialog has closed, so it covers the reading of the pipe and the callback's
      // look at the result.
      const PipeUnblocker unblocker(lines);
      QVERIFY(runModalDialog<ImportDialoguePopup>(action, [&](ImportDialoguePopup *dialog) {
        shownLines = dialog->findChild<IntLineEdit *>("toLineField")->text();
        error = dialog->getMagPieFile()->getError();
      }));
      QVERIFY(!unblocker.released());
    }
    QCOMPARE(shownLines, QStringLiteral("0"));
    QCOMPARE(error, QStringLiteral("It is not a plain file."));
    // Unlike the screenplay import, this one shows no message box; the reason is found in the
    // dialog's file object alone.
    QVERIFY(m_messages.isEmpty());
  }
};

QTEST_MAIN(TestImports)
#include "tst_imports.moc"
