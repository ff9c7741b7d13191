/*
 * Triggers the main window's actions on storyboards opened from files and checks the storyboard,
 * the shown frame, the undo stack and the files written. init() builds a new window for each test
 * but opens no file; tests that need a storyboard do so through openPanels() first. One hook set
 * for the whole run takes the message boxes, keeps their text in m_messages and answers 2.
 * Structural edits run through macros that compare the storyboard around undo and redo, or check
 * that nothing changed.
 */
#include "docknote.h"
#include "fullscreenviewframe.h"
#include "hvtextedit.h"
#include "hvtoolbox.h"
#include "modalanswer.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "actionlookup.h"
#include "panelviewswindow.h"
#include "scene.h"
#include "singleviewframe.h"
#include "storyboardsettingspopup.h"
#include "storyboardxmlreader.h"
#include "thumbnailsscene.h"
#include "thumbviewframe.h"
#include "tenv.h"
#include "timeline.h"
#include "undoroundtrip.h"

#include <QBuffer>
#include <QDir>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QUndoStack>
#include <QUrl>

// The main window's commands as the user reaches them through its actions, on a storyboard opened from a file:
// the structural edits, stepping, full screen, the note pad and the help addresses, and how a file that cannot
// be read is reported.
class TestWindowCommands : public QObject
{
  Q_OBJECT

public slots:
  // Receives the addresses the program hands to the system's browser.
  void openUrl(const QUrl &url) { m_opened << url; }

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void menuCommands_data();
  void menuCommands();
  void splitAtCaptionSelection();
  void removeCaptionKeepsTheLastColumn();
  void stepping_data();
  void stepping();
  void fullScreenReturnsToPreviousLayout_data();
  void fullScreenReturnsToPreviousLayout();
  void newAndLoadShowTheStoryboardInEveryLayout_data();
  void newAndLoadShowTheStoryboardInEveryLayout();
  void quitFromFullScreenStartsInAStoryboardLayout();
  void failedLoadNamesFileAndReason_data();
  void failedLoadNamesFileAndReason();
  void notesAreSavedAndReadBack();
  void helpAddressesAreFixed();

private:
  PanelViewsWindow &w() { return *m_window; }
  QUndoStack &stack() { return *w().window->getUndoStack(); }
  // Makes the given panels the selection and, separately, one panel the current one; -1 stands for
  // none.
  void select(const QList<int> &indices, int current);
  // New through its shortcut, the settings dialog accepted as it comes.
  bool newStoryBoard();
  // Shows a layout through its action; 6 stands for full screen over the columns layout.
  void showLayout(int layout);
  // Whether the frame shown now holds the current storyboard's current panel.
  bool showsStoryBoard() const;
  // One number per scene: {4, 6} opens two scenes, with panels 0 to 3 and 4 to 9.
  void openPanels(const QList<int> &panelsPerScene);

  QTemporaryDir m_root;
  std::unique_ptr<PanelViewsWindow> m_window;
  QList<QUrl> m_opened;
  QStringList m_messages;
};

void TestWindowCommands::initTestCase()
{
  QVERIFY(m_root.isValid());
  qputenv("TAVORINROOT", QFile::encodeName(m_root.filePath(QStringLiteral("stuff"))));
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_windowcommands"));
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_messages << request.text;
    // "No" to the save question, the only button of the rest.
    return 2;
  });
}

void TestWindowCommands::init()
{
  m_messages.clear();
  m_opened.clear();
  m_window = std::make_unique<PanelViewsWindow>();
}

void TestWindowCommands::cleanup()
{
  // The hook set by the load test reads the path through w(), so it goes before the window does.
  FileMenuCommands::setFileDialogHook({});
  m_window.reset();
}

void TestWindowCommands::select(const QList<int> &indices, int current)
{
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  // The old selection is emptied first because the loop adds to what is selected. The current
  // panel is set last and does not join the selection: a row may have panel 0 current and nothing
  // selected.
  selection->selectNone(false);
  for (int index : indices)
    selection->select(index, true);
  TApp::instance()->getPanelHandle()->setPanel(current >= 0 ? w().panel(current) : nullptr);
}

bool TestWindowCommands::newStoryBoard()
{
  // Must exist before the action is triggered: the dialog runs inside trigger(), which returns
  // after OK was pressed.
  const ModalAnswer<StoryboardSettingsPopup> answer([](StoryboardSettingsPopup *dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
  });
  QAction *create = findAction(w().window.get(), tr("&New..."));
  if (!create)
    return false;
  create->trigger();
  QApplication::setActiveWindow(w().window.get());
  return answer.seen();
}

// Indexed by layout number, the one getCurrentLayout() returns, so the order matters. The texts
// keep their & because the actions are looked up by them. Full screen, 6, has no entry.
const char *const layoutActions[] = {"&Single Panel", "&Columns",          "&Rows",
                                     "&Thumbnails",   "&Timeline Preview", "&Timeline Sketch"};

void TestWindowCommands::showLayout(int layout)
{
  // Handled before the table is read, which ends at 5. Columns comes first so that full screen
  // covers a known layout.
  if (layout == 6) {
    TRIGGER_ACTION(w().window.get(), tr("&Columns"));
    TRIGGER_ACTION(w().window.get(), tr("&Full Screen"));
    return;
  }
  TRIGGER_ACTION(w().window.get(), tr(layoutActions[layout]));
}

// Each kind of frame is asked in its own way, since they hold the storyboard differently. Without
// a current panel or a storyboard the answer is no. The test of New and Load polls this with
// QTRY_VERIFY, which gives the frame time to catch up.
bool TestWindowCommands::showsStoryBoard() const
{
  Halvern::Panel *current = TApp::instance()->getPanelHandle()->getPanel();
  StoryBoard *board = m_window->storyBoard();
  if (!current || !board)
    return false;
  QWidget *frame = m_window->window->getCurrentViewFrame();
  if (auto *full = qobject_cast<FullScreenViewFrame *>(frame))
    return full->getSketchArea()->getSketch() == current->getSketch();
  if (qobject_cast<ThumbViewFrame *>(frame)) {
    ThumbnailsScene *scene = TApp::instance()->getThumbnailsScene();
    // The count alone could match a storyboard that was replaced, so the first item's panel is
    // compared too.
    return scene->getItemCount() == board->getPanelCount() && scene->getItem(0)->getPanel() == board->getPanel(0);
  }
  if (auto *view = qobject_cast<MainView *>(frame)) {
    if (PanelView *panelView = view->getCurrentPanelView())
      return panelView->getPanel() == current;
  }
  // The timeline layouts: the timeline holds one entry per panel.
  TimeLine *timeLine = m_window->window->getTimeLine();
  return timeLine && timeLine->getPanelCount() == board->getPanelCount();
}

void TestWindowCommands::openPanels(const QList<int> &panelsPerScene)
{
  QVERIFY(w().open(panelsPerScene));
}

// An empty undoText marks a command that must change nothing. In expected, numbers are the panels
// as first opened, + is a new panel and | separates scenes; selectedAfter counts positions after
// the command.
void TestWindowCommands::menuCommands_data()
{
  QTest::addColumn<QList<int>>("scenes");
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<int>("current");
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("undoText");
  QTest::addColumn<QString>("expected");
  // The panels selected after the command: a new panel is the selection.
  QTest::addColumn<QList<int>>("selectedAfter");

  using L = QList<int>;
  // Panel 0 is in the first scene, so the new scene follows panels 0 and 1 and its panel takes
  // position 2.
  QTest::newRow("add scene after the current panel's scene") << L{2, 2} << L{} << 0 << "&Add Scene"
                                                             << "Add Scene"
                                                             << "0,1|+|2,3" << L{2};
  // With no current panel the new scene goes behind the last one, and its panel takes position 4.
  QTest::newRow("add scene without current panel at the end") << L{2, 2} << L{} << -1 << "&Add Scene"
                                                              << "Add Scene"
                                                              << "0,1|2,3|+" << L{4};
  QTest::newRow("add panel after the current one") << L{2, 2} << L{} << 2 << "&Add Panel"
                                                   << "Add Panel"
                                                   << "0,1|2,+,3" << L{3};
  // Panels 1 and 3 come together in a scene of their own at positions 1 and 2; panel 2, which
  // stood between them, follows in a third scene.
  QTest::newRow("join keeps the joined panels selected") << L{4} << L{1, 3} << 1 << "&Join Panels"
                                                         << "Join Panels"
                                                         << "0|1,3|2" << L{1, 2};
  // Selected and unselected runs alternate: 0, then 1 and 2, then 3, then 4. That makes four
  // scenes with the panel order unchanged.
  QTest::newRow("separate makes each run a scene") << L{5} << L{1, 2, 4} << 1 << "&Separate Panels"
                                                   << "Separate Panels"
                                                   << "0|1,2|3|4" << L{1, 2, 4};
  QTest::newRow("dissolve on the first panel does nothing")
      << L{3} << L{0} << 0 << "Dissolve" << QString() << "0,1,2" << L{0};
  QTest::newRow("join without a selection does nothing")
      << L{3} << L{} << 0 << "&Join Panels" << QString() << "0,1,2" << L{};
  QTest::newRow("merge needs two selected panels")
      << L{3} << L{1} << 1 << "&Merge Panels" << QString() << "0,1,2" << L{1};
}

void TestWindowCommands::menuCommands()
{
  QFETCH(QList<int>, scenes);
  QFETCH(QList<int>, selected);
  QFETCH(int, current);
  QFETCH(QString, action);
  QFETCH(QString, undoText);
  QFETCH(QString, expected);
  QFETCH(QList<int>, selectedAfter);
  openPanels(scenes);
  // The Transition menu's entries act in the timeline layouts, which show the transitions.
  if (action == QLatin1String("Dissolve"))
    TRIGGER_ACTION(w().window.get(), QStringLiteral("&Timeline Sketch"));
  // Comes after the change of layout, so that nothing the change does to the selection or the
  // current panel counts.
  select(selected, current);
  FIND_ACTION(command, w().window.get(), action);
  // trigger() on a disabled action does nothing, so without this check the rows that expect no
  // change could pass for the wrong reason.
  QVERIFY(command->isEnabled());
  // The selection is checked right after the command; the round trip checks the storyboard after each redo.
  const auto run = [&] {
    command->trigger();
    const IndexSelection::IndexSet indices = TApp::instance()->getPanelSelection()->getIndices();
    QCOMPARE(QList<int>(indices.begin(), indices.end()), selectedAfter);
  };
  if (undoText.isEmpty()) {
    VERIFY_NO_CHANGE(stack(), *w().storyBoard(), run);
    QCOMPARE(w().signature(), expected);
  } else {
    VERIFY_ROUND_TRIP(stack(), *w().storyBoard(), undoText, run, [&] { QCOMPARE(w().signature(), expected); });
  }
}

// The start of the selection is where the panel is split: the new panel takes the selected word
// and what follows it, the old one keeps the text before.
void TestWindowCommands::splitAtCaptionSelection()
{
  openPanels({2});
  QVERIFY(w().waitForSketches());
  PanelView *view = w().frame()->getCurrentPanelView();
  QVERIFY(view);
  auto *editor = qobject_cast<HvTextEdit *>(view->getCaptionBox()->getItemWidget(0));
  QVERIFY(editor);
  FIND_ACTION(split, w().window.get(), tr("&Split Panel"));
  // Without a text selection in a caption nothing happens.
  VERIFY_NO_CHANGE(stack(), *w().storyBoard(), [&] { split->trigger(); });

  const QString text = editor->toPlainText();
  const int cut = text.indexOf(QStringLiteral("caption"));
  // Rules out both a missing word (-1) and a cut at the very start, which would leave the first
  // panel no text to keep.
  QVERIFY(cut > 0);
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(cut);
  cursor.setPosition(cut + 7, QTextCursor::KeepAnchor);
  editor->setTextCursor(cursor);
  VERIFY_ROUND_TRIP(
      stack(), *w().storyBoard(), QStringLiteral("Split Panel"), [&] { split->trigger(); },
      [&] {
        QCOMPARE(w().signature(), QStringLiteral("0,+,1"));
        QTextDocument first;
        first.setHtml(w().panel(0)->getCaption(0)->text);
        QTextDocument second;
        second.setHtml(w().panel(1)->getCaption(0)->text);
        QCOMPARE(first.toPlainText(), text.left(cut));
        QCOMPARE(second.toPlainText(), text.mid(cut));
      });
}

void TestWindowCommands::removeCaptionKeepsTheLastColumn()
{
  openPanels({2});
  StoryBoard *board = w().storyBoard();
  FIND_ACTION(remove, w().window.get(), tr("&Remove Caption"));
  // Each round must take off one column; if the command did nothing, the comparison would end the
  // test rather than let the loop run on.
  while (board->getCaptionTitleCount() > 1) {
    const int count = board->getCaptionTitleCount();
    w().window->setCurrentCaptionIndex(0);
    QCOMPARE(w().window->getCaptionContextMenu()->actions().contains(remove), true);
    remove->trigger();
    QCOMPARE(board->getCaptionTitleCount(), count - 1);
  }
  // The only column stays, with every panel's caption in it.
  w().handle()->setModified(false);
  w().window->setCurrentCaptionIndex(0);
  VERIFY_NO_CHANGE(stack(), *board, [&] { remove->trigger(); });
  QCOMPARE(board->getCaptionTitleCount(), 1);
  QVERIFY(w().panel(1)->getCaption(0));
  // The flag was cleared after the earlier removals, so a set one would come from the refused
  // command.
  QVERIFY(!w().handle()->isModified());
}

// The storyboard has ten panels, 0 to 9, and a page in the columns layout is three panels. From 6
// the next page starts at 9; from 7 it would start at 10, so the view stays; from 2 going back
// would give -1, so it stops at 0. The rows layout steps by one.
void TestWindowCommands::stepping_data()
{
  QTest::addColumn<QString>("layout");
  QTest::addColumn<int>("from");
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("to");

  QTest::newRow("columns: next page") << "&Columns" << 6 << "One Page Forward" << 9;
  QTest::newRow("columns: no page beyond the last") << "&Columns" << 7 << "One Page Forward" << 7;
  QTest::newRow("columns: previous page to the first") << "&Columns" << 2 << "One Page Back" << 0;
  QTest::newRow("columns: previous page") << "&Columns" << 5 << "One Page Back" << 2;
  QTest::newRow("rows: next panel") << "&Rows" << 4 << "One Panel Forward" << 5;
  QTest::newRow("rows: none after the last") << "&Rows" << 9 << "One Panel Forward" << 9;
  QTest::newRow("rows: previous panel") << "&Rows" << 4 << "One Panel Back" << 3;
  QTest::newRow("rows: none before the first") << "&Rows" << 0 << "One Panel Back" << 0;
}

void TestWindowCommands::stepping()
{
  QFETCH(QString, layout);
  QFETCH(int, from);
  QFETCH(QString, action);
  QFETCH(int, to);
  openPanels({4, 6});
  TRIGGER_ACTION(w().window.get(), layout);
  PanelStripFrame *frame = w().frame();
  QVERIFY(frame);
  frame->setFirstPanelIndex(from, true);
  // Taken after the strip was moved to its start, so the last check shows that stepping leaves the
  // current panel alone.
  Halvern::Panel *current = TApp::instance()->getPanelHandle()->getPanel();
  TRIGGER_ACTION(w().window.get(), action);
  QCOMPARE(frame->getFirstPanelIndex(), to);
  QCOMPARE(frame->getScrollBar()->value(), to);
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), current);
}

void TestWindowCommands::fullScreenReturnsToPreviousLayout_data()
{
  QTest::addColumn<int>("layout");
  QTest::addColumn<bool>("toolBarShown");
  QTest::newRow("single panel") << 0 << true;
  QTest::newRow("columns") << 1 << true;
  QTest::newRow("rows") << 2 << true;
  QTest::newRow("thumbnails") << 3 << true;
  // This layout has the main tool bar hidden. Full screen shows it, so leaving full screen must
  // hide it again.
  QTest::newRow("timeline preview") << 4 << false;
  QTest::newRow("timeline sketch") << 5 << true;
}

void TestWindowCommands::fullScreenReturnsToPreviousLayout()
{
  QFETCH(int, layout);
  QFETCH(bool, toolBarShown);
  openPanels({3});
  MainWindow *window = w().window.get();
  // Maximized beforehand, so that coming back as a window of normal size would be caught.
  window->showMaximized();
  showLayout(layout);
  // The pointer is kept because the same widget must come back, not a new one of the same kind.
  QWidget *before = window->getCurrentViewFrame();
  FIND_ACTION(fullScreen, window, tr("&Full Screen"));
  FIND_ACTION(addPanel, window, tr("&Add Panel"));
  FIND_ACTION(layoutEntry, window, tr(layoutActions[layout]));
  fullScreen->trigger();
  QVERIFY(qobject_cast<FullScreenViewFrame *>(window->getCurrentViewFrame()));
  QVERIFY(window->getMainToolBar()->isVisibleTo(window));
  // Editing and layout commands are off in full screen and must be on again after the second
  // trigger.
  QVERIFY(!addPanel->isEnabled());
  QVERIFY(!layoutEntry->isEnabled());
  fullScreen->trigger();
  QCOMPARE(window->getCurrentViewFrame(), before);
  QCOMPARE(window->getCurrentLayout(), layout);
  QCOMPARE(window->getMainToolBar()->isVisibleTo(window), toolBarShown);
  QVERIFY(window->isMaximized());
  QVERIFY(addPanel->isEnabled());
  QVERIFY(layoutEntry->isEnabled());
}

void TestWindowCommands::newAndLoadShowTheStoryboardInEveryLayout_data()
{
  QTest::addColumn<int>("layout");
  QTest::newRow("single panel") << 0;
  QTest::newRow("columns") << 1;
  QTest::newRow("rows") << 2;
  QTest::newRow("thumbnails") << 3;
  QTest::newRow("timeline preview") << 4;
  QTest::newRow("full screen") << 6;
}

// Starts with 2 + 3 = 5 panels, so the single panel after New and the five after Load tell which
// storyboard is there. The shown frame must be the same widget throughout.
void TestWindowCommands::newAndLoadShowTheStoryboardInEveryLayout()
{
  QFETCH(int, layout);
  openPanels({2, 3});
  showLayout(layout);
  QWidget *frame = w().window->getCurrentViewFrame();

  FIND_ACTION(create, w().window.get(), tr("&New..."));
  FIND_ACTION(load, w().window.get(), tr("&Load..."));
  FIND_ACTION(addPanel, w().window.get(), tr("&Add Panel"));
  QVERIFY(create->isEnabled());
  QVERIFY(newStoryBoard());
  QCOMPARE(w().storyBoard()->getPanelCount(), 1);
  QCOMPARE(w().window->getCurrentViewFrame(), frame);
  // Polls, because the frame may take in the new storyboard in a later event.
  QTRY_VERIFY(showsStoryBoard());

  // Load through its action and the file dialog.
  FileMenuCommands::setFileDialogHook([this](bool, const QString &, const QString &, const QString &) { return w().path; });
  QVERIFY(load->isEnabled());
  load->trigger();
  QApplication::setActiveWindow(w().window.get());
  QCOMPARE(w().storyBoard()->getPanelCount(), 5);
  QCOMPARE(w().window->getCurrentViewFrame(), frame);
  QTRY_VERIFY(showsStoryBoard());
  // Full screen still keeps the other layouts' commands off after the storyboard was replaced.
  QCOMPARE(addPanel->isEnabled(), layout != 6);
}

void TestWindowCommands::quitFromFullScreenStartsInAStoryboardLayout()
{
  openPanels({2});
  showLayout(3);
  TRIGGER_ACTION(w().window.get(), tr("&Full Screen"));
  // isFullScreen() is not virtual in QWidget, so the cast picks QWidget's own, the state of the
  // window itself.
  QVERIFY(static_cast<QWidget *>(w().window.get())->isFullScreen());
  QVERIFY(w().window->close());
  m_window.reset();
  {
    // What was stored is the window of the layout under full screen.
    QMainWindow plain;
    // Saved geometry also carries the window state, so a plain window that is not shown can read
    // it back.
    plain.restoreGeometry(QSettings().value(QStringLiteral("Preferences/MainWindowGeometry")).toByteArray());
    QVERIFY(!(plain.windowState() & Qt::WindowFullScreen));
  }

  // The next start: the stored geometry is restored as main() does.
  m_window = std::make_unique<PanelViewsWindow>(false);
  TApp::instance()->restoreMainWindowGeometry();
  w().window->show();
  QVERIFY(!static_cast<QWidget *>(w().window.get())->isFullScreen());
  QVERIFY(!qobject_cast<FullScreenViewFrame *>(w().window->getCurrentViewFrame()));
  openPanels({2});
  QVERIFY(showsStoryBoard());

  // A store written full screen by an older run comes back as a normal window too.
  w().window->showFullScreen();
  TApp::instance()->saveSettings();
  // Assigning from make_unique() would build the new window before the old one went, so the old
  // one is let go first.
  m_window.reset();
  m_window = std::make_unique<PanelViewsWindow>(false);
  TApp::instance()->restoreMainWindowGeometry();
  QVERIFY(!static_cast<QWidget *>(w().window.get())->isFullScreen());
}

void TestWindowCommands::failedLoadNamesFileAndReason_data()
{
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("reason");

  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  QTest::newRow("a picture renamed") << png << "not a storyboard file";
  QTest::newRow("an empty file") << QByteArray() << "not a storyboard file";
  QTest::newRow("another XML document") << QByteArray("<Layout version=\"1.0\"/>") << "not a storyboard file";
  QTest::newRow("a later version") << QByteArray("<Storyboard version=\"9.0\"/>")
                                   << "The file has the version \"9.0\", which this program cannot read";
  QTest::newRow("a broken document") << QByteArray("<Storyboard version=\"3.4\">\n<Captions>\n</Storyboard>")
                                     << "the file is damaged at line 3 (Opening and ending tag mismatch)";
}

void TestWindowCommands::failedLoadNamesFileAndReason()
{
  QFETCH(QByteArray, content);
  QFETCH(QString, reason);
  openPanels({2});
  const QString path = w().folder.filePath(QStringLiteral("picture.qsb"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
  file.close();
  m_messages.clear();
  QVERIFY(!w().window->files().loadFile(path));
  // arg() with two texts fills both places in one go, so a percent sign in the path is left alone.
  QCOMPARE(m_messages,
           QStringList{QStringLiteral("Cannot read file %1:\n%2.").arg(QDir::toNativeSeparators(path), reason)});

  // A blank storyboard to work on at once, with nothing to save or undo.
  QCOMPARE(w().storyBoard()->getPanelCount(), 1);
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), w().panel(0));
  QVERIFY(showsStoryBoard());
  QVERIFY(!w().handle()->isModified());
  QCOMPARE(stack().count(), 0);
  QVERIFY(w().window->files().getCurrentFile().isEmpty());
  // The blank storyboard must take commands at once: its one panel becomes two.
  TRIGGER_ACTION(w().window.get(), tr("&Add Panel"));
  QCOMPARE(w().storyBoard()->getPanelCount(), 2);
}

void TestWindowCommands::notesAreSavedAndReadBack()
{
  openPanels({1});
  const QString saved = w().folder.filePath(QStringLiteral("notes.qsb"));
  // Gives the text of the first element inside Notes. Each way to fail has a word of its own, so
  // an empty result means that the notes are there and empty.
  const auto notesInFile = [&saved] {
    QFile file(saved);
    if (!file.open(QIODevice::ReadOnly))
      return QStringLiteral("unreadable");
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("Notes"))
        return xml.readNextStartElement() ? xml.readElementText() : QStringLiteral("no text");
    }
    return QStringLiteral("missing");
  };

  // Never opened, then opened but untouched: the hint is no content, the notes are empty.
  QVERIFY(w().window->files().saveFile(saved));
  QCOMPARE(notesInFile(), QString());
  TRIGGER_ACTION(w().window.get(), tr("&Notepad"));
  DockNote *pad = w().window->getDockNote();
  QVERIFY(pad && pad->isVisible());
  QCOMPARE(pad->getEditor()->toPlainText(), QString());
  QVERIFY(!pad->getEditor()->placeholderText().isEmpty());
  QVERIFY(w().window->files().saveFile(saved));
  QCOMPARE(notesInFile(), QString());

  // Typed notes go into the file and come back into the pad.
  QTest::keyClicks(pad->getEditor(), QStringLiteral("Shot list"));
  QVERIFY(w().window->files().saveFile(saved));
  // The file may hold markup around the text, so just its presence is checked; the pad is compared
  // exactly further down.
  QVERIFY(notesInFile().contains(QStringLiteral("Shot list")));
  // New empties the pad, so the text found there after loading has come from the file.
  QVERIFY(newStoryBoard());
  QCOMPARE(pad->getEditor()->toPlainText(), QString());
  QVERIFY(w().window->files().loadFile(saved));
  QCOMPARE(pad->getEditor()->toPlainText(), QStringLiteral("Shot list"));
}

// Translates every text of the main window into another web address.
class HostileTranslator : public QTranslator
{
public:
  // A QTranslator without a loaded file calls itself empty, and installTranslator() returns false
  // for such a one.
  bool isEmpty() const override { return false; }
  // Context and source text are ignored, so an address that went through tr() would come out as
  // this one.
  QString translate(const char *, const char *, const char *, int) const override
  {
    return QStringLiteral("http://elsewhere.example/");
  }
};

void TestWindowCommands::helpAddressesAreFixed()
{
  QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
  // The translator's address is an http one, so it would be recorded here rather than reach a
  // browser.
  QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
  QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
  HostileTranslator translator;
  QCoreApplication::installTranslator(&translator);
  w().window->windows().openOnline();
  QCoreApplication::removeTranslator(&translator);

  // The user guide, installed in the stuff folder under a name with a space, opens as a local file.
  const TFilePath guide = TEnv::getStuffDir() + "User Guide" + "Tavorin_userguide.pdf";
  QVERIFY(QDir().mkpath(QFileInfo(guide.getQString()).absolutePath()));
  QFile file(guide.getQString());
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  w().window->windows().openUserGuide();
  // Done before the comparisons, which return at once when they fail and would leave the handlers
  // set.
  for (const QString &scheme : {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file")})
    QDesktopServices::unsetUrlHandler(scheme);

  QCOMPARE(m_opened.size(), 2);
  QCOMPARE(m_opened[0], QUrl(QStringLiteral("https://www.halvern.com/tavorin")));
  QCOMPARE(m_opened[1], QUrl::fromLocalFile(guide.getQString()));
  QVERIFY(m_messages.isEmpty());
}

QTEST_MAIN(TestWindowCommands)
#include "tst_windowcommands.moc"
