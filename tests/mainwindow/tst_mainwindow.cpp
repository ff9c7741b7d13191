/*
 * Runs a real MainWindow through its menus, tool bars, keys, settings and files, and checks the
 * results on the window and on the application object behind it. init() empties the settings and
 * builds a new window for each test, and cleanup() takes that window down again. The TApp object,
 * its tools, its preferences and the storyboard handle are shared and outlive the window, so
 * cleanup() also takes the storyboard and the current tool away. Tests that need a document put a
 * new StoryBoard into the handle first, and tests that press keys show and activate the window
 * first.
 */
#include "actionlookup.h"
#include "basictools.h"
#include "colorchooser.h"
#include "hvsliderlineedit.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "notesstore.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelviewswindow.h"
#include "scene.h"
#include "sketch.h"
#include "presetchooser.h"
#include "programfolders.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "toolhandle.h"
#include "tooloptions.h"
#include "tproperty.h"
#include "ttool.h"
#include "verticalviewframe.h"
#include "windowplacement.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>

#include <memory>

namespace
{
// A menu or tool bar as texts, "|" for a separator and "[widget]" for an embedded widget.
QStringList actionTexts(const QList<QAction *> &actions)
{
  QStringList texts;
  for (QAction *candidate : actions) {
    // The order of these checks matters: a separator usually has no text and would count as a
    // widget further down, and an entry that opens a submenu is listed by the title of that menu.
    // An action without text, such as an unused recent-file entry, also comes out as "[widget]".
    if (candidate->isSeparator())
      texts << QStringLiteral("|");
    else if (candidate->menu())
      texts << candidate->menu()->title();
    else if (candidate->text().isEmpty())
      texts << QStringLiteral("[widget]");
    else
      texts << candidate->text();
  }
  return texts;
}

// Gives the name the tool reports about itself, such as "PencilTool", which differs from the
// "Pencil" that toolProperty() looks it up by. With no current tool the result is an empty string,
// so a comparison fails instead of crashing.
QString currentToolName()
{
  TTool *tool = TApp::instance()->getToolHandle()->getCurrentTool();
  return tool ? QString::fromLatin1(tool->getName()) : QString();
}

// The index counts from 0, while ToolOptions counts its options from 1: index 0 is what
// getProperty1() shows and index 1 what getProperty2() shows. An unknown tool or one without
// properties gives null. The tools outlive the window, so the pointer stays good when a test
// rebuilds it.
TProperty *toolProperty(const char *registrationName, int index)
{
  TTool *tool = TApp::instance()->getToolHandle()->getTool(QLatin1String(registrationName));
  return tool && tool->propertyGroup() ? tool->propertyGroup()->getProperty(index) : nullptr;
}

StoryBoardHandle *storyBoardHandle()
{
  return TApp::instance()->getStoryBoardHandle();
}

// The complete set, compared as a whole after sorting: an action that is newly disabled at the
// start must be added here and one that is newly enabled must be removed. The order is free, but
// the ampersands and dots are part of the text.
const QStringList disabledAtStart = {"&Save",
                                     "Save &As...",
                                     "Print...",
                                     "Image As &Sketch...",
                                     "Image As &Layer...",
                                     "&Quicktime Animatic...",
                                     "&AVI Animatic...",
                                     "&Flash SWF Animatic...",
                                     "&Sketches...",
                                     "&Quarv Project...",
                                     "&CelAction2D...",
                                     "&Final Cut XML...",
                                     "&Undo",
                                     "&Redo",
                                     "&Cut",
                                     "&Copy",
                                     "&Paste",
                                     "&Delete",
                                     "Clear Sketch",
                                     "&Add Layer",
                                     "Clear Layer",
                                     "&Merge Layers",
                                     "Reverse Animation",
                                     "Reset Rotation",
                                     "Reset &Animation",
                                     "&Add Scene",
                                     "&Add Panel",
                                     "&Join Panels",
                                     "&Separate Panels",
                                     "&Split Panel",
                                     "&Merge Panels",
                                     "Set Captions &Style...",
                                     "&Storyboard Settings...",
                                     "&Camera Settings...",
                                     "Fit To Camera",
                                     "Fit To Canvas",
                                     "Reset Canvas Rotation",
                                     "&Full Screen",
                                     "&Notepad",
                                     "Page &Layout",
                                     "&Exposure Sheet Editor",
                                     "&Preview",
                                     // The Audio and Transition menus act on the timeline of a storyboard.
                                     "Import Clip...",
                                     "Add Track",
                                     "Remove Track",
                                     "Clear Track",
                                     "Move Track Up",
                                     "Move Track Down",
                                     "Split Clip",
                                     "Dissolve",
                                     "Wipe Left",
                                     "Wipe Right",
                                     "Fade In (Black)",
                                     "Fade In (White)",
                                     "Fade Out (Black)",
                                     "Fade Out (White)"};
}

// Qt Test runs the private slots in the order they are declared, initTestCase() once and init()
// and cleanup() around each test. A slot ending in _data fills the table for its namesake, which
// then runs once per row, each time with a new window.
class TestMainWindow : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void constructsWithoutStoryboard();
  void documentActionsFollowTheStoryboard();
  void pencilIsTheFirstTool();
  void menusInOrder();
  void toolBarsInOrder();
  void layoutSwitchHidesToolBarForTimelinePreview();
  void toolKeySwitchesToolAndOptions_data();
  void toolKeySwitchesToolAndOptions();
  void presetClickAndShortcutSetTheSize();
  void presetOutsideTheRangeOnlySetsOpacity();
  void colorShortcutSelectsSwatch();
  void chosenColorIsAnUndoableStep();
  void colorChoiceSwitchesBackToTheLastBrush();
  void hiddenSymbolsComeBackWithTheirTools();
  void recentFilesShowAtMostFive();
  void settingsSurviveClosingAndConstructing();
  void cancelledCloseKeepsWindowAndWritesNothing();
  void unusableStoredValuesKeepTheDefaults_data();
  void unusableStoredValuesKeepTheDefaults();
  void notesSurviveSavingAndOpening();
  void clearActionsClearTheCurrentPanel();
  void documentGoesWithTheWindow_data();
  void documentGoesWithTheWindow();

private:
  void showAndActivate();
  void pressKey(const QKeySequence &key);

  // Declared before the window, so it is destroyed after it; the folder is deleted from disk with
  // this object.
  QTemporaryDir m_root;
  // Owned here. A test may reset it to see what closing leaves behind, and cleanup() copes with a
  // window that is already gone.
  std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
  // Qt needs these calls when resources are linked in from a static library, where nothing else
  // registers them. They must run before the first window looks for its icons.
  Q_INIT_RESOURCE(icons);
  Q_INIT_RESOURCE(images);
  // A failure in initTestCase() makes Qt Test skip all the tests, so none of them runs without its
  // temporary folder.
  QVERIFY(m_root.isValid());
  // Comes before the call to TApp::instance(), so that the folders are already redirected when the
  // application object is first asked for here.
  useTemporaryProgramFolders(m_root);
  TApp::instance();
}

void TestMainWindow::init()
{
  // Must come before the window is built, because the constructor reads the stored preferences,
  // presets and colours. Clearing afterwards would leave the values of an earlier test in place.
  QSettings().clear();
  m_window.reset(new MainWindow);
}

void TestMainWindow::cleanup()
{
  // Goes first because a test that failed half way may leave a hook that refers to its own local
  // variables, and closing down the window must not call that.
  setMsgBoxAnswerHook(MsgBoxAnswerHook());
  m_window.reset();
  storyBoardHandle()->setStoryBoard(nullptr);
  // Each window selects the pencil as it is built; that must be a switch for the next window too.
  TApp::instance()->getToolHandle()->setTool(static_cast<TTool *>(nullptr));
  // Comes last, so that anything written while the window was going away is wiped too.
  QSettings().clear();
}

// Shortcuts fire only in an active window, so tests that press keys call this first. A failed
// QVERIFY here returns from this helper only: the calling test is marked as failed but still runs
// on.
void TestMainWindow::showAndActivate()
{
  m_window->show();
  m_window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// Sends the key to the window itself, not to the widget with the focus. Only the first chord of
// the sequence is used: "CTRL+6" becomes the key 6 with the Control modifier, and a second chord
// would be dropped.
void TestMainWindow::pressKey(const QKeySequence &key)
{
  const QKeyCombination combination = key[0];
  QTest::keyClick(m_window.get(), combination.key(), combination.keyboardModifiers());
}

void TestMainWindow::constructsWithoutStoryboard()
{
  TApp *app = TApp::instance();
  QVERIFY(!storyBoardHandle()->getStoryBoard());
  QVERIFY(!storyBoardHandle()->isModified());
  // The window has to register itself with the application while it is being built, and building
  // it must not leave a step on the undo stack.
  QCOMPARE(app->getMainWindow(), static_cast<MainWindowInterface *>(m_window.get()));
  QCOMPARE(app->getUndoStack(), m_window->getUndoStack());
  QCOMPARE(m_window->getUndoStack()->count(), 0);
  QVERIFY(m_window->getTimeLine());
  QVERIFY(m_window->getTimeLineHeader());
  QCOMPARE(m_window->getCurrentLayout(), int(MainWindow::ColumnsLayout));
  QVERIFY(qobject_cast<VerticalViewFrame *>(m_window->getCurrentViewFrame()));
  QCOMPARE(m_window->windowTitle(), QStringLiteral("Tavorin 3.4.2"));
  QCOMPARE(m_window->minimumSize(), QSize(1024, 560));
  QCOMPARE(app->getCurrentColor(), m_window->colorChooserWidget()->getCurrentColor());

  // A first run, with no stored geometry, puts the window's frame on the screen's available area; on a screen
  // smaller than the window's minimum size, its top left corner with the title bar.
  app->restoreMainWindowGeometry();
  const QRect area = m_window->screen()->availableGeometry();
  // geometry() leaves out the title bar and borders, so the margins are added to get the rectangle
  // that really covers the screen.
  const QRect frame = m_window->geometry().marginsAdded(WindowPlacement::frameMargins(m_window.get()));
  QVERIFY(area.contains(frame.topLeft()));
  // On an area 800 wide the minimum width of 1024 cannot fit, so only the corner check above
  // counts. On a screen with room for the frame, all of it must lie inside.
  QVERIFY(area.contains(frame) || frame.width() > area.width() || frame.height() > area.height());
}

void TestMainWindow::documentActionsFollowTheStoryboard()
{
  // The window's own actions: its children and those of its action groups. Qt reports a hidden action (an unused
  // recent-file entry) as disabled, so those are left out.
  QStringList disabled;
  // findChildren() searches all levels and also returns actions that belong to embedded widgets,
  // so the loop keeps just those owned by the window or by one of its action groups.
  const QList<QAction *> actions = m_window->findChildren<QAction *>();
  for (QAction *candidate : actions) {
    QObject *owner = candidate->parent();
    const bool ownAction =
        owner == m_window.get() || (qobject_cast<QActionGroup *>(owner) && owner->parent() == m_window.get());
    if (ownAction && candidate->isVisible() && !candidate->isEnabled())
      disabled << candidate->text();
  }
  disabled.sort();
  // Both lists are sorted, because the order in which the children are found says nothing about
  // the menus.
  QStringList expected = disabledAtStart;
  expected.sort();
  QCOMPARE(disabled, expected);
  // Spot checks of actions that work without a document. Passing the text to QVERIFY2 names the
  // action in the failure message, which the loop would otherwise hide.
  for (const char *text : {"&New...", "&Load...", "&Final Draft Script...", "&Quit", "&Preferences...",
                           "Hide Overlaying Symbols", "Tavorin User &Guide", "Color Preset 1", "Preset 4",
                           "One Page Back", "Add &Text Caption"}) {
    FIND_ACTION(entry, m_window.get(), QLatin1String(text));
    QVERIFY2(entry->isEnabled(), text);
  }

  // Nothing waits between this call and the checks, so the actions must be updated directly by the
  // change of storyboard.
  storyBoardHandle()->setStoryBoard(new StoryBoard);
  for (const char *text : {"&Save", "&Add Scene", "&Full Screen", "Page &Layout", "&Quarv Project..."}) {
    FIND_ACTION(entry, m_window.get(), QLatin1String(text));
    QVERIFY2(entry->isEnabled(), text);
  }
  // These three follow the tool, not the storyboard; the pencil is current.
  FIND_ACTION(resetRotation, m_window.get(), QStringLiteral("Reset Rotation"));
  FIND_ACTION(resetAnimation, m_window.get(), QStringLiteral("Reset &Animation"));
  QVERIFY(!resetRotation->isEnabled());
  QVERIFY(!resetAnimation->isEnabled());
}

void TestMainWindow::pencilIsTheFirstTool()
{
  QCOMPARE(currentToolName(), QStringLiteral("PencilTool"));
  FIND_ACTION(pencil, m_window.get(), QStringLiteral("Pencil (P)"));
  FIND_ACTION(columns, m_window.get(), QStringLiteral("&Columns"));
  FIND_ACTION(paintbrush, m_window.get(), QStringLiteral("Paintbrush (B)"));
  QVERIFY(pencil->isChecked());
  QVERIFY(columns->isChecked());
  QVERIFY(!paintbrush->isChecked());

  ToolOptions *options = m_window->getToolOptions();
  // Compares pointers, not values: the options must edit the tool's own property objects, or a
  // change made in the tool bar would never reach the tool.
  QCOMPARE(options->getProperty1(), toolProperty("Pencil", 0));
  QCOMPARE(options->getProperty2(), toolProperty("Pencil", 1));
  QCOMPARE(options->caption(2)->text(), QStringLiteral("Hardness:"));
  // Hardness 5 is the fifth name of the pencil's scale.
  QCOMPARE(options->slider(2)->lineEdit()->text(), QStringLiteral("5H"));
  // isVisibleTo() tells whether the widget would be visible if the options were, so it works here
  // although the window is never shown.
  QVERIFY(options->presetToolBar()->isVisibleTo(options));
  QCOMPARE(options->getPresetChooser()->getTool(), QStringLiteral("PencilTool"));
  QCOMPARE(m_window->getLastBrushTool()->getName(), QByteArray("PencilTool"));

  // Triggering the checked tool again keeps it.
  pencil->trigger();
  QVERIFY(pencil->isChecked());
  QCOMPARE(currentToolName(), QStringLiteral("PencilTool"));
}

void TestMainWindow::menusInOrder()
{
  QMenuBar *bar = m_window->menuBar();
  QCOMPARE(actionTexts(bar->actions()),
           QStringList({"&File", "&Edit", "&Storyboard", "&View", "&Audio", "&Transition", "&Window", "&Help"}));
  // One list per menu, in the order of the bar above. Submenus appear by their title only and are
  // opened further down.
  const QList<QStringList> expected = {
      {"&New...", "&Load...", "&Save", "Save &As...", "&Open Recent", "|", "&Import", "&Export", "|", "Print...", "|",
       "&Quit"},
      {"&Undo", "&Redo", "|", "&Cut", "&Copy", "&Paste", "&Delete", "|", "Clear Sketch", "&Add Layer", "Clear Layer",
       "&Merge Layers", "|", "Reverse Animation", "Reset Rotation", "Reset &Animation", "|", "&Preferences..."},
      {"&Add Scene", "&Add Panel", "&Join Panels", "&Separate Panels", "&Split Panel", "&Merge Panels", "|",
       "Set Captions &Style...", "|", "&Storyboard Settings...", "&Camera Settings..."},
      {"Fit To Camera", "Fit To Canvas", "Reset Canvas Rotation", "|", "Hide Overlaying Symbols", "|", "&Single Panel",
       "&Columns", "&Rows", "&Thumbnails", "&Timeline Preview", "&Timeline Sketch", "|", "&Full Screen"},
      {"Import Clip...", "|", "Add Track", "Remove Track", "Clear Track", "|", "Move Track Up", "Move Track Down", "|",
       "Split Clip"},
      {"Dissolve", "Wipe Left", "Wipe Right", "|", "Fade In (Black)", "Fade In (White)", "Fade Out (Black)",
       "Fade Out (White)"},
      {"&Notepad", "Page &Layout", "&Exposure Sheet Editor", "&Preview"},
      {"Tavorin &Online", "Tavorin User &Guide", "&About"}};
  // The comparison of the bar has already ended the test if a menu is missing, so the index stays
  // within the bar's actions.
  for (int i = 0; i < expected.size(); ++i)
    QCOMPARE(actionTexts(bar->actions().at(i)->menu()->actions()), expected.at(i));

  // The positions count separators too: New 0, Load 1, Save 2, Save As 3, Open Recent 4, separator
  // 5, Import 6, Export 7.
  QMenu *fileMenu = bar->actions().at(0)->menu();
  QCOMPARE(actionTexts(fileMenu->actions().at(6)->menu()->actions()),
           QStringList({"Image As &Sketch...", "Image As &Layer...", "&Final Draft Script..."}));
  QCOMPARE(actionTexts(fileMenu->actions().at(7)->menu()->actions()),
           QStringList({"&Quicktime Animatic...", "&AVI Animatic...", "&Flash SWF Animatic...", "&Sketches...",
                        "&Quarv Project...", "&CelAction2D...", "&Final Cut XML..."}));
  // The five recent-file entries exist even when the list is empty; they are hidden until a file
  // needs them.
  QCOMPARE(fileMenu->actions().at(4)->menu()->actions().size(), 5);
}

void TestMainWindow::toolBarsInOrder()
{
  QToolBar *mainBar = m_window->getMainToolBar();
  QCOMPARE(mainBar->objectName(), QStringLiteral("mainToolBar"));
  QVERIFY(!mainBar->isMovable());
  QCOMPARE(mainBar->actions().size(), 4);
  QList<QWidget *> widgets;
  // Everything in the main bar is an embedded widget, so the actions themselves have no useful
  // texts and the widgets have to be fetched through them.
  for (QAction *candidate : mainBar->actions())
    widgets << mainBar->widgetForAction(candidate);
  auto *toolsBar = qobject_cast<QToolBar *>(widgets.at(0));
  QVERIFY(toolsBar);
  QCOMPARE(toolsBar->objectName(), QStringLiteral("toolToolBar"));
  QCOMPARE(widgets.at(1), static_cast<QWidget *>(m_window->getToolOptions()));
  // An expanding spacer that takes up the free width and so pushes the panel bar to the far end.
  QCOMPARE(widgets.at(2)->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
  auto *panelBar = qobject_cast<QToolBar *>(widgets.at(3));
  QVERIFY(panelBar);
  QCOMPARE(panelBar->objectName(), QStringLiteral("panelToolBar"));

  QCOMPARE(actionTexts(toolsBar->actions()),
           QStringList({"[widget]", "|", "Paintbrush (B)", "Airbrush (A)", "Pencil (P)", "Eraser (E)", "Picker (K)",
                        "Selection (S)", "|", "Arrow (W)", "Type (T)", "|", "Camera (C)", "Edit (D)", "|", "Hand (H)",
                        "Zoom (Z)", "Rotate (R)", "|"}));
  // Identifies the "[widget]" at the head of the list, which the texts alone cannot do.
  QCOMPARE(toolsBar->widgetForAction(toolsBar->actions().at(0)),
           static_cast<QWidget *>(m_window->colorChooserWidget()));
  QCOMPARE(actionTexts(panelBar->actions()),
           QStringList({"|", "&Add Scene", "&Add Panel", "&Join Panels", "&Separate Panels"}));
}

void TestMainWindow::layoutSwitchHidesToolBarForTimelinePreview()
{
  showAndActivate();
  TRIGGER_ACTION(m_window.get(), QStringLiteral("&Timeline Preview"));
  QCOMPARE(m_window->getCurrentLayout(), int(MainWindow::TimelineLayout));
  QVERIFY(m_window->getMainToolBar()->isHidden());
  FIND_ACTION(thumbnails, m_window.get(), QStringLiteral("&Thumbnails"));
  // Leaving the preview for another layout must bring the tool bar back, not just change the view.
  thumbnails->trigger();
  QCOMPARE(m_window->getCurrentLayout(), int(MainWindow::ThumbnailsLayout));
  QVERIFY(!m_window->getMainToolBar()->isHidden());
  QVERIFY(thumbnails->isChecked());
}

// An empty caption means that the option is not shown at all. The flags tell which extra tool bars
// go with the tool, and animationActions stands for both Reverse Animation and Reset Animation.
void TestMainWindow::toolKeySwitchesToolAndOptions_data()
{
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("toolName");
  QTest::addColumn<QString>("actionText");
  QTest::addColumn<QString>("caption1");
  QTest::addColumn<QString>("caption2");
  QTest::addColumn<bool>("presets");
  QTest::addColumn<bool>("movement");
  QTest::addColumn<bool>("selectionModes");
  QTest::addColumn<bool>("animationActions");

  QTest::newRow("paint brush") << "B"
                               << "PaintBrushTool"
                               << "Paintbrush (B)"
                               << "Size:"
                               << "Opacity:" << true << false << false << false;
  QTest::newRow("eraser") << "E"
                          << "EraserTool"
                          << "Eraser (E)"
                          << "Size:"
                          << "Opacity:" << true << false << false << false;
  QTest::newRow("arrow") << "W"
                         << "ArrowTool"
                         << "Arrow (W)"
                         << "Border:"
                         << "Text:" << false << false << false << false;
  QTest::newRow("camera") << "C"
                          << "CameraTool"
                          << "Camera (C)"
                          << "Start Label:"
                          << "End Label:" << false << false << false << true;
  // The edit tool shares the animation actions with the camera tool, but shows the movement tool
  // bar in place of captions.
  QTest::newRow("edit") << "D"
                        << "EditTool"
                        << "Edit (D)"
                        << ""
                        << "" << false << true << false << true;
  QTest::newRow("selection") << "S"
                             << "SelectionTool"
                             << "Selection (S)"
                             << ""
                             << "" << false << false << true << false;
  // The plainest row: no options, no extra tool bars and no animation actions, so whatever the
  // pencil showed must be gone.
  QTest::newRow("hand") << "H"
                        << "PanTool"
                        << "Hand (H)"
                        << ""
                        << "" << false << false << false << false;
}

void TestMainWindow::toolKeySwitchesToolAndOptions()
{
  QFETCH(QString, key);
  QFETCH(QString, toolName);
  QFETCH(QString, actionText);
  QFETCH(QString, caption1);
  QFETCH(QString, caption2);
  QFETCH(bool, presets);
  QFETCH(bool, movement);
  QFETCH(bool, selectionModes);
  QFETCH(bool, animationActions);

  showAndActivate();
  // The pencil is current in a new window, so every row is a real switch. For "E" the eraser
  // becomes current, its action is checked and the pencil's action is unchecked.
  pressKey(QKeySequence(key));
  QCOMPARE(currentToolName(), toolName);
  FIND_ACTION(tool, m_window.get(), actionText);
  FIND_ACTION(pencil, m_window.get(), QStringLiteral("Pencil (P)"));
  QVERIFY(tool->isChecked());
  QVERIFY(!pencil->isChecked());

  ToolOptions *options = m_window->getToolOptions();
  QCOMPARE(options->caption(1)->isVisibleTo(options), !caption1.isEmpty());
  QCOMPARE(options->caption(2)->isVisibleTo(options), !caption2.isEmpty());
  // The text is compared only for a caption that is shown; a hidden one is free to keep the text
  // of an earlier tool.
  if (!caption1.isEmpty())
    QCOMPARE(options->caption(1)->text(), caption1);
  if (!caption2.isEmpty())
    QCOMPARE(options->caption(2)->text(), caption2);
  // A range shows a slider, a text a line edit.
  if (auto *text = dynamic_cast<TStringProperty *>(options->getProperty2())) {
    // Arrow and camera end up here, as their second option is a text, while the brush and the
    // eraser take the other branch with a slider for the opacity. A tool without a second property
    // passes through neither.
    QVERIFY(options->lineEdit(2)->isVisibleTo(options));
    QVERIFY(!options->slider(2)->isVisibleTo(options));
    QCOMPARE(options->lineEdit(2)->text(), QString::fromStdWString(text->getValue()));
  } else if (options->getProperty2()) {
    QVERIFY(options->slider(2)->isVisibleTo(options));
    QVERIFY(!options->lineEdit(2)->isVisibleTo(options));
  }
  QCOMPARE(options->presetToolBar()->isVisibleTo(options), presets);
  if (presets)
    QCOMPARE(options->getPresetChooser()->getTool(), toolName);
  QCOMPARE(options->movementToolBar()->isVisibleTo(options), movement);
  QCOMPARE(options->selectionModeToolBar()->isVisibleTo(options), selectionModes);
  FIND_ACTION(reverseAnimation, m_window.get(), QStringLiteral("Reverse Animation"));
  FIND_ACTION(resetAnimation, m_window.get(), QStringLiteral("Reset &Animation"));
  // One expected value serves both actions, since they are enabled and disabled together for the
  // tools in the table.
  QCOMPARE(reverseAnimation->isEnabled(), animationActions);
  QCOMPARE(resetAnimation->isEnabled(), animationActions);
}

void TestMainWindow::presetClickAndShortcutSetTheSize()
{
  showAndActivate();
  pressKey(QKeySequence(QStringLiteral("B")));
  // The cast gives null if the first property is not a number, and the check that follows ends the
  // test before it is used.
  auto *size = dynamic_cast<TDoubleProperty *>(toolProperty("PaintBrush", 0));
  QVERIFY(size);
  ToolOptions *options = m_window->getToolOptions();
  PresetChooser *chooser = options->getPresetChooser();

  // Cells count from 0, so this is the third preset. Clicking it must set the tool's size, the
  // slider and the selection in one go.
  QTest::mouseClick(chooser, Qt::LeftButton, Qt::NoModifier, chooser->cellRect(2).center());
  QCOMPARE(size->getValue(), 20.0);
  QCOMPARE(options->slider(1)->value(), 20);
  QCOMPARE(chooser->getSelectedPreset(QStringLiteral("PaintBrushTool")), 2);

  pressKey(QKeySequence(QStringLiteral("CTRL+6")));
  // The digit of the key is five above the index: CTRL+6 selects preset 1, whose size is 15. The
  // lower digits belong to the colours, as CTRL+3 does in colorShortcutSelectsSwatch().
  QCOMPARE(size->getValue(), 15.0);
  QCOMPARE(chooser->getSelectedPreset(QStringLiteral("PaintBrushTool")), 1);

  // Moving the slider rewrites the selected preset.
  options->slider(1)->slider()->setValue(42);
  QCOMPARE(size->getValue(), 42.0);
  // A preset is a QPoint with the size in x and the opacity in y, so only x follows the size
  // slider.
  QCOMPARE(chooser->getPreset(QStringLiteral("PaintBrushTool"), 1).x(), 42);

  // With a tool other than a brush the preset keys do nothing.
  pressKey(QKeySequence(QStringLiteral("H")));
  pressKey(QKeySequence(QStringLiteral("CTRL+5")));
  // CTRL+5 would select preset 0 and load its size. Both the 42 and the selection of preset 1 have
  // to stay, which shows that the key did not reach the brush behind the hand tool.
  QCOMPARE(size->getValue(), 42.0);
  QCOMPARE(chooser->getSelectedPreset(QStringLiteral("PaintBrushTool")), 1);
}

void TestMainWindow::presetOutsideTheRangeOnlySetsOpacity()
{
  auto *size = dynamic_cast<TDoubleProperty *>(toolProperty("Eraser", 0));
  auto *opacity = dynamic_cast<TDoubleProperty *>(toolProperty("Eraser", 1));
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Eraser (E)"));
  // Set after the switch to the eraser and before the preset is chosen, so that a size the preset
  // wrongly applied would replace the 30.
  size->setValue(30);
  PresetChooser *chooser = m_window->getToolOptions()->getPresetChooser();
  // The size 500 is beyond the range of the property while the opacity 40 is within it. Each half
  // is judged by itself: the size stays at 30 and the opacity still becomes 40.
  chooser->setPreset(QStringLiteral("EraserTool"), 3, QPoint(500, 40));
  m_window->getToolOptions()->selectPreset(QStringLiteral("EraserTool"), 3);
  QCOMPARE(size->getValue(), 30.0);
  QCOMPARE(opacity->getValue(), 40.0);
}

void TestMainWindow::colorShortcutSelectsSwatch()
{
  // Needed because the window takes no colours while there is no storyboard.
  storyBoardHandle()->setStoryBoard(new StoryBoard);
  showAndActivate();
  ColorChooser *chooser = m_window->colorChooserWidget();
  pressKey(QKeySequence(QStringLiteral("CTRL+3")));
  // Keys count from 1 and swatches from 0, so CTRL+3 gives index 2.
  QCOMPARE(chooser->getCurrentIndex(), 2);
  QCOMPARE(TApp::instance()->getCurrentColor(), chooser->getColor(2));
  // Picking a swatch as it is records nothing.
  QCOMPARE(m_window->getUndoStack()->count(), 0);
}

void TestMainWindow::chosenColorIsAnUndoableStep()
{
  // The test emits the chooser's signal itself, which Qt allows because signals are public, and so
  // goes straight to the window's handling of a chosen colour.
  ColorChooser *chooser = m_window->colorChooserWidget();
  const QColor before = chooser->getColor(0);
  const QColor chosen(10, 20, 30);

  // Without a storyboard the window takes no colour.
  emit chooser->drawingColorChosen(chosen);
  QCOMPARE(m_window->getUndoStack()->count(), 0);
  QCOMPARE(chooser->getColor(0), before);

  storyBoardHandle()->setStoryBoard(new StoryBoard);
  emit chooser->drawingColorChosen(chosen);
  QUndoStack *stack = m_window->getUndoStack();
  // QUndoStack carries out a command as it is pushed, so the swatch and the current colour have
  // already changed when the step shows up on the stack.
  QCOMPARE(stack->count(), 1);
  QCOMPARE(stack->text(0), QStringLiteral("Set Color"));
  QCOMPARE(chooser->getColor(0), chosen);
  QCOMPARE(TApp::instance()->getCurrentColor(), chosen);
  QVERIFY(storyBoardHandle()->isModified());

  stack->undo();
  // Undo must put back both places that hold the colour, the swatch and the application's current
  // colour, or the next stroke would not match the swatch.
  QCOMPARE(chooser->getColor(0), before);
  QCOMPARE(TApp::instance()->getCurrentColor(), before);
  stack->redo();
  QCOMPARE(chooser->getColor(0), chosen);
}

void TestMainWindow::colorChoiceSwitchesBackToTheLastBrush()
{
  storyBoardHandle()->setStoryBoard(new StoryBoard);
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Airbrush (A)"));
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Arrow (W)"));
  QCOMPARE(currentToolName(), QStringLiteral("ArrowTool"));
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Color Preset 2"));
  // The airbrush was the last brush before the arrow, and the arrow does not replace it in that
  // role. Choosing colour 2, which is swatch 1, therefore leads from the arrow back to the
  // airbrush.
  QCOMPARE(currentToolName(), QStringLiteral("AirBrushTool"));
  QCOMPARE(m_window->colorChooserWidget()->getCurrentIndex(), 1);

  // The eraser is no way back.
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Eraser (E)"));
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Zoom (Z)"));
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Color Preset 1"));
  // The airbrush was in use earlier in this test, yet the colour does not lead back to it: the
  // eraser came after it, and with the eraser as the last one the zoom tool stays current.
  QCOMPARE(currentToolName(), QStringLiteral("ZoomTool"));
}

void TestMainWindow::hiddenSymbolsComeBackWithTheirTools()
{
  // The action is looked up once and kept, because its text changes with the state and a second
  // search for the old text would no longer find it.
  FIND_ACTION(hide, m_window.get(), QStringLiteral("Hide Overlaying Symbols"));
  hide->trigger();
  QVERIFY(m_window->areVectorObjectsHidden());
  // The state is mirrored in the preferences, from where it is saved and later restored with a new
  // window.
  QVERIFY(TApp::instance()->getPreferences().hideVectorObject);
  QCOMPARE(hide->text(), QStringLiteral("Show Overlaying Symbols"));

  // The eraser leaves the symbols hidden. The camera brings them back, and the text of the action
  // has to follow although nobody triggered it.
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Eraser (E)"));
  QVERIFY(m_window->areVectorObjectsHidden());
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Camera (C)"));
  QVERIFY(!m_window->areVectorObjectsHidden());
  QCOMPARE(hide->text(), QStringLiteral("Hide Overlaying Symbols"));
}

void TestMainWindow::recentFilesShowAtMostFive()
{
  // Six files for five entries, so the last one must be left out. The files need not exist, since
  // only the list of paths is shown.
  QStringList files;
  for (int i = 1; i <= 6; ++i)
    files << QStringLiteral("/stories/story%1.qsb").arg(i);
  QSettings().setValue(QStringLiteral("recentFileList"), files);
  // The list was written to the settings behind the window's back, so the entries change only when
  // asked to.
  m_window->files().updateRecentFileActions();
  QMenu *recentMenu = m_window->menuBar()->actions().at(0)->menu()->actions().at(4)->menu();
  const QList<QAction *> entries = recentMenu->actions();
  for (int i = 0; i < 5; ++i) {
    QVERIFY(entries.at(i)->isVisible());
    // arg() replaces both markers with the same number: entry 0 reads "&1 story1.qsb" and carries
    // the full path in its data, which is what opening it needs.
    QCOMPARE(entries.at(i)->text(), QStringLiteral("&%1 story%1.qsb").arg(i + 1));
    QCOMPARE(entries.at(i)->data().toString(), files.at(i));
  }

  QSettings().setValue(QStringLiteral("recentFileList"), files.mid(0, 2));
  m_window->files().updateRecentFileActions();
  // The entries are reused, not rebuilt, so the pointers fetched above still hold. With two files
  // left, entry 1 stays and entry 2, filled a moment ago, must be hidden again.
  QVERIFY(entries.at(1)->isVisible());
  QVERIFY(!entries.at(2)->isVisible());
}

void TestMainWindow::settingsSurviveClosingAndConstructing()
{
  TApp *app = TApp::instance();
  auto *pencilSize = dynamic_cast<TDoubleProperty *>(toolProperty("Pencil", 0));
  auto *endLabel = dynamic_cast<TStringProperty *>(toolProperty("Camera", 1));
  QVERIFY(pencilSize && endLabel);

  showAndActivate();
  m_window->setGeometry(QRect(40, 50, 1100, 700));
  // Read back instead of reusing the rectangle above, because the window system may not grant
  // exactly what was asked for.
  const QRect geometry = m_window->geometry();
  app->getPreferences().defaultPanelDuration = 8;
  app->setTimeCodeFormat(1);
  app->getPreferences().fps = 24;
  pencilSize->setValue(3);
  endLabel->setValue(L"Z");
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Eraser (E)"));
  m_window->getToolOptions()->getPresetChooser()->setPreset(QStringLiteral("EraserTool"), 1, QPoint(33, 44));
  m_window->getToolOptions()->selectPreset(QStringLiteral("EraserTool"), 1);
  m_window->colorChooserWidget()->setColor(3, QColor(1, 2, 3));
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Hide Overlaying Symbols"));
  // Closing is what writes the settings. There is no storyboard and so nothing to ask about.
  QVERIFY(m_window->close());

  QCOMPARE(QSettings().value(QStringLiteral("Preferences/DefaultPanelDuration")).toString(), QStringLiteral("8"));

  // Forget everything in memory, so that only the store can bring it back.
  m_window.reset();
  TApp::instance()->getToolHandle()->setTool(static_cast<TTool *>(nullptr));
  // Each value here differs from the one saved above, for example 8 against 5 panels' duration and
  // 24 against 12 frames per second. A value that was not read back would show at once.
  app->getPreferences().defaultPanelDuration = 5;
  app->setTimeCodeFormat(2);
  app->getPreferences().fps = 12;
  app->getPreferences().hideVectorObject = false;
  pencilSize->setValue(1);
  endLabel->setValue(L"B");

  m_window.reset(new MainWindow);
  // The constructor restores preferences and tools but not the position, so the geometry needs
  // this separate call once the window exists.
  app->restoreMainWindowGeometry();
  QCOMPARE(app->getPreferences().defaultPanelDuration, 8);
  QCOMPARE(app->getTimeCodeFormat(), 1);
  QCOMPARE(app->getPreferences().fps, 24);
  QCOMPARE(pencilSize->getValue(), 3.0);
  QCOMPARE(endLabel->getValue(), std::wstring(L"Z"));
  PresetChooser *chooser = m_window->getToolOptions()->getPresetChooser();
  QCOMPARE(chooser->getPreset(QStringLiteral("EraserTool"), 1), QPoint(33, 44));
  QCOMPARE(chooser->getSelectedPreset(QStringLiteral("EraserTool")), 1);
  QCOMPARE(m_window->colorChooserWidget()->getColor(3), QColor(1, 2, 3));
  QVERIFY(m_window->areVectorObjectsHidden());
  // The search by the new text also proves that the restored state has reached the action, not
  // just the preference.
  FIND_ACTION(show, m_window.get(), QStringLiteral("Show Overlaying Symbols"));
  QVERIFY(show->isEnabled());
  // The stored geometry comes back, its frame put on this screen as a plain window of that size is put.
  QMainWindow stored;
  // The plain window gets the same minimum size and geometry and is put through the same
  // placement. Comparing with the stored rectangle directly would fail on a small screen, where
  // the frame has to be moved.
  stored.setMinimumSize(m_window->minimumSize());
  stored.setGeometry(geometry);
  WindowPlacement::keepFrameOnScreen(&stored);
  QCOMPARE(m_window->geometry(), stored.geometry());
  // The layout is not stored: every start shows the columns.
  QCOMPARE(m_window->getCurrentLayout(), int(MainWindow::ColumnsLayout));
}

void TestMainWindow::cancelledCloseKeepsWindowAndWritesNothing()
{
  showAndActivate();
  storyBoardHandle()->setStoryBoard(new StoryBoard);
  // A modified storyboard makes closing ask; without this mark the hook would not be called and
  // the window would simply close.
  storyBoardHandle()->setModified(true);
  QStringList asked;
  // Stands in for the message box and gives the number of the button: 3 cancels here and 2 means
  // No further down. It holds a reference to the local list, so it must not outlive this test.
  setMsgBoxAnswerHook([&asked](const MsgBoxRequest &request) {
    asked << request.text;
    return 3;
  });
  QVERIFY(!m_window->close());
  QVERIFY(m_window->isVisible());
  // Comparing the whole list also checks that the question was asked exactly once.
  QCOMPARE(asked, QStringList(QStringLiteral("You modified the current storyboard.\nDo you want to save changes?")));
  // init() emptied the store, so a single key would mean that something was written before the
  // answer was known.
  QVERIFY(QSettings().allKeys().isEmpty());

  // No leaves the storyboard unsaved but still writes the preferences.
  setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
  // The store was empty until now, so the key checked next can only come from this second close.
  QVERIFY(m_window->close());
  QVERIFY(QSettings().contains(QStringLiteral("Preferences/TimeCode")));
}

// The preference fields that a damaged store could otherwise set to values the program cannot use.
QVariant preferenceField(const QString &key)
{
  const TApp *app = TApp::instance();
  // Built anew from the live preferences on each call, so two calls around a restart can be
  // compared. The keys are the names used in the settings after "Preferences/". An unknown key
  // gives an invalid QVariant, which the test checks for.
  const QHash<QString, QVariant> fields = {{"FPS", app->getPreferences().fps},
                                           {"DefaultPanelDuration", app->getPreferences().defaultPanelDuration},
                                           {"MarkerInterval", app->getPreferences().markerInterval},
                                           {"ThumbnailSize", app->getPreferences().thumbnailSize},
                                           {"PanelsPerRow", app->getPreferences().panelsPerRow},
                                           {"CanvasSize", app->getPreferences().canvasSize},
                                           {"CameraSize", app->getPreferences().cameraSize},
                                           {"lastImageExportFolder", app->getPreferences().lastImageExportFolder}};
  return fields.value(key);
}

void TestMainWindow::unusableStoredValuesKeepTheDefaults_data()
{
  QTest::addColumn<QString>("key");
  QTest::addColumn<QVariant>("stored");
  // Some rows store text and others a number or a size, since a value has to be rejected in
  // whichever form it is found.
  QTest::newRow("zero frame rate") << "FPS" << QVariant(QStringLiteral("0"));
  QTest::newRow("frame rate not a number") << "FPS" << QVariant(QStringLiteral("twelve"));
  QTest::newRow("negative panel duration") << "DefaultPanelDuration" << QVariant(QStringLiteral("-3"));
  QTest::newRow("zero marker interval") << "MarkerInterval" << QVariant(0);
  QTest::newRow("thumbnail beyond the page") << "ThumbnailSize" << QVariant(500);
  QTest::newRow("no panels per row") << "PanelsPerRow" << QVariant(0);
  // A width of 0 still counts as valid for QSize, which is invalid only with a negative side. The
  // row therefore needs a check for emptiness, while the camera row below is caught by validity
  // alone.
  QTest::newRow("empty canvas") << "CanvasSize" << QVariant(QSize(0, 480));
  // This is 10,000,000,000 pixels, more than a 32-bit int can count, so multiplying the sides as
  // plain ints would overflow.
  QTest::newRow("canvas too large to allocate") << "CanvasSize" << QVariant(QSize(100000, 100000));
  QTest::newRow("invalid camera") << "CameraSize" << QVariant(QSize(-1, -1));
  // filePath() only joins the names, so the folder is never created and the stored path leads
  // nowhere.
  QTest::newRow("export folder gone") << "lastImageExportFolder" << QVariant(m_root.filePath(QStringLiteral("gone")));
}

void TestMainWindow::unusableStoredValuesKeepTheDefaults()
{
  QFETCH(QString, key);
  QFETCH(QVariant, stored);
  // The first window must be gone before the bad value is stored, so that nothing it writes can
  // replace that value before the next window reads it.
  m_window.reset();
  // Taken from the running application instead of being spelled out, so the table needs no copy of
  // the defaults. For "FPS" with "0" stored, the rate held now must still be there after the
  // restart.
  const QVariant before = preferenceField(key);
  QVERIFY(before.isValid());
  QSettings().setValue(QStringLiteral("Preferences/") + key, stored);
  m_window.reset(new MainWindow);
  QCOMPARE(preferenceField(key), before);
}

void TestMainWindow::notesSurviveSavingAndOpening()
{
  // The file code reaches the notes only through the window.
  QCOMPARE(NotesStore::instance(), static_cast<NotesStore *>(m_window.get()));
  const QString path = m_root.filePath(QStringLiteral("notes.qsb"));
  // init() leaves no storyboard, so the notes need a new one to be saved with.
  m_window->files().resetStoryBoard();
  m_window->setNotesHtml(QStringLiteral("<p>Shoot at dawn</p>"));
  QVERIFY(m_window->files().saveFile(path));
  // Emptied between saving and loading, so that only the file can bring the text back.
  m_window->setNotesHtml(QString());
  QVERIFY(m_window->files().loadFile(path));
  // Looks for the words only, since the markup around them may change on its way through the
  // editor and the file.
  QVERIFY(m_window->getNotesHtml().contains(QStringLiteral("Shoot at dawn")));
  m_window.reset();
  // A window that goes away must also withdraw itself as the notes store, or later file code would
  // use a dangling pointer.
  QCOMPARE(NotesStore::instance(), nullptr);
}

void TestMainWindow::documentGoesWithTheWindow_data()
{
  // The layouts are passed as int because that is what getCurrentLayout() returns.
  QTest::addColumn<int>("layout");
  QTest::newRow("columns") << int(MainWindow::ColumnsLayout);
  QTest::newRow("thumbnails") << int(MainWindow::ThumbnailsLayout);
  QTest::newRow("timeline") << int(MainWindow::TimelineDrawLayout);
}

// The document a window opened goes with the window, in each layout, its views and their background work (pictures
// read, thumbnails drawn) still under way and an undo step holding a part of it.
void TestMainWindow::documentGoesWithTheWindow()
{
  QFETCH(int, layout);
  // The helper brings a window of its own, and two windows at once would share the same
  // application object and handles.
  m_window.reset();
  PanelViewsWindow shown;
  QVERIFY(shown.open({3, 2}, QSize(640, 480), 1));
  // Columns need no branch, being the layout every window starts with.
  if (layout == MainWindow::ThumbnailsLayout)
    shown.window->setThumbnailsLayout();
  else if (layout == MainWindow::TimelineDrawLayout)
    shown.window->setTimelineDrawLayout();
  QCOMPARE(shown.window->getCurrentLayout(), layout);
  // Leaves a step on the undo stack that refers to the new scene, so that the stack and the
  // storyboard have to be taken down in an order that suits both.
  QVERIFY(addScene(*TApp::instance()->getPanelSelection(), 1));
  QVERIFY(shown.window->getUndoStack()->count() > 0);
  // Created after the document is open, so that signals from opening it are not counted.
  QSignalSpy going(storyBoardHandle(), &StoryBoardHandle::storyBoardHasToDelete);
  // A modified storyboard makes a closing window ask about saving, and this test has no hook to
  // answer.
  shown.handle()->setModified(false);

  shown.window.reset();
  // Exactly one: none would mean that the views were not told to let go of the document, and two
  // that it was taken down twice.
  QCOMPARE(going.count(), 1);
  QCOMPARE(storyBoardHandle()->getStoryBoard(), nullptr);
}

// Supplies main() with a QApplication, which widgets need. It requires only the class declaration,
// so test bodies may follow it.
QTEST_MAIN(TestMainWindow)
void TestMainWindow::clearActionsClearTheCurrentPanel()
{
  storyBoardHandle()->setStoryBoard(new StoryBoard);
  // The new scene brings at least one panel, which the actions below work on.
  Halvern::Scene *scene = addScene(*TApp::instance()->getPanelSelection(), 0);
  QVERIFY(scene);
  Halvern::Panel *panel = scene->getPanel(0);
  QVERIFY(panel);
  QUndoStack *stack = m_window->getUndoStack();

  // Without a current panel the actions do nothing.
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  // Adding the scene may already have put a step on the stack, so the test counts from here and
  // not from zero.
  const int before = stack->count();
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Clear Layer"));
  QCOMPARE(stack->count(), before);

  TApp::instance()->getPanelHandle()->setPanel(panel);
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Clear Layer"));
  QCOMPARE(stack->count(), before + 1);
  // undoText() names the step that undo would take back next, so it identifies the newest one.
  QCOMPARE(stack->undoText(), QStringLiteral("Clear Layer"));
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Clear Sketch"));
  QCOMPARE(stack->undoText(), QStringLiteral("Clear Sketch"));

  // Clear Sketch Note needs a panel that has one.
  QVERIFY(!panel->hasSketchNote());
  TRIGGER_ACTION(m_window.get(), QStringLiteral("&Clear Sketch Note"));
  // The newest step is still the one from before, so the action on a panel without a note has
  // recorded nothing.
  QCOMPARE(stack->undoText(), QStringLiteral("Clear Sketch"));
}

#include "tst_mainwindow.moc"
