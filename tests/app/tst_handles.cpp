/*
 * Drives the application object and its handles for storyboard, panel, selection, tool and page,
 * and checks which signals come, in what order and how often. The tests share one TApp, whose
 * tools come from a factory set in initTestCase(). After each test, and after each data row,
 * cleanup() takes away the storyboard, panel, window, undo stack and log entries. The current tool
 * and the preferences carry over, so a test that depends on them sets them first. A storyboard
 * given to its handle belongs to it, which deletes it when another one or null takes its place.
 */
#include "fakemainwindow.h"
#include "layer.h"
#include "layerselection.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "ttool.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace
{
// One log shared by the fake tools and the toolSwitched listener, so their calls can be compared
// as a single sequence. It returns a reference, through which callers append to it and clear it.
QStringList &eventLog()
{
  static QStringList log;
  return log;
}

// Writes its activation and deactivation to eventLog() under the name given here, which is
// "PencilTool" where the registry key is "Pencil".
class FakeTool : public TTool
{
public:
  explicit FakeTool(const char *name) : m_name(name) {}
  QByteArray getName() const override { return m_name; }
  void activateTool() override { eventLog() << QStringLiteral("activate ") + QString::fromLatin1(m_name); }
  void deactivateTool() override { eventLog() << QStringLiteral("deactivate ") + QString::fromLatin1(m_name); }

private:
  QByteArray m_name;
};

// Counts the calls to confirmSelection() and otherwise logs like any FakeTool.
class FakeSelectionTool : public FakeTool
{
public:
  FakeSelectionTool() : FakeTool("SelectionTool") {}
  // Runs on through the whole test program, since nothing resets it: compare the values before and
  // after an action rather than the total.
  int confirmations = 0;

  void confirmSelection() override { ++confirmations; }
};

// Keeps QUndoCommand's own undo() and redo(), which do nothing without child commands, so pushing
// it moves the stack's index and changes no data.
class NoOpCommand : public QUndoCommand
{
public:
  NoOpCommand() : QUndoCommand(QStringLiteral("No-op")) {}
};

// A storyboard with one scene of one panel, installed as the current one.
Halvern::Scene *installStoryBoardWithPanel()
{
  auto *storyBoard = new StoryBoard;
  // From here the handle owns the storyboard, and the one it held before is deleted.
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
  auto *scene = new Halvern::Scene(true);
  storyBoard->addScene(scene);
  new Halvern::Panel(scene, true); // appends itself to the scene
  // The index is rebuilt last, once the scene has its panel, because the panel joined the scene
  // through its constructor and not through the storyboard.
  storyBoard->rebuildPanelIndex();
  return scene;
}
}

class TestHandles : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();

  void replacingStoryBoardClearsCurrentObjectsBeforeDeleting();
  void replacingWithSameOrNull();
  void undoStackIndexChangeMarksModified();
  void settersWithAndWithoutStoryBoard();
  void panelHandleAnnouncesOnlyChanges();
  void makingSelectionCurrentEmptiesPreviousSilently();
  void toolSwitchingOrder();
  void toolByUnknownName();
  void springLoadedTool_data();
  void springLoadedTool();
  void selectionToolConfirmsOnEverySwitch();
  void preferenceSettersAnnounceChangesOnly();
  void animationStripVisibility();
  void colorChangeIsUndoable();
  void loadImageFitsCanvas();
  void loadPsdImageReadsMergedPicture();
  void importImageAsPanelAddsScene();

private:
  // Set by the tool factory and handed to the tool handle; the pointer is kept only to read the
  // count.
  FakeSelectionTool *m_selectionTool = nullptr;
  // A member rather than a local, so it is still there when cleanup() takes it away from the app.
  FakeMainWindow m_mainWindow;
};

// Sets the factory before asking for the app, then checks that the app holds the three tools it
// adds. The factory captures this to fill m_selectionTool, which
// selectionToolConfirmsOnEverySwitch() needs.
void TestHandles::initTestCase()
{
  TApp::setToolFactory([this](const AppHandles &handles) {
    ToolHandle &handle = handles.tool;
    handle.addTool(QStringLiteral("Pencil"), new FakeTool("PencilTool"));
    handle.addTool(QStringLiteral("Eraser"), new FakeTool("EraserTool"));
    m_selectionTool = new FakeSelectionTool;
    handle.addTool(QStringLiteral("Selection"), m_selectionTool);
  });
  TApp *app = TApp::instance();
  QCOMPARE(TApp::instance(), app);
  QCOMPARE(app->getToolHandle()->getTools().size(), 3);
  // QCOMPARE wants the same type on both sides, hence the cast to the base class.
  QCOMPARE(ModelContext::instance(), static_cast<ModelContext *>(app));
}

// QTest calls this after the test function has returned, so undo stacks that were locals of the
// test are already gone; the app must not carry such a pointer into the next test.
void TestHandles::cleanup()
{
  TApp *app = TApp::instance();
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
  app->getPanelHandle()->setPanel(nullptr);
  app->setMainWindow(nullptr);
  app->setUndoStack(nullptr);
  eventLog().clear();
}

// Replacing a storyboard first lets go of the panel and the selection, then announces the
// deletion, deletes, and only then announces the new one. Each listener notes its signal with the
// state of the old scene, so the expected list fixes both the order and the moment of deletion:
// three entries say alive, the last two deleted.
void TestHandles::replacingStoryBoardClearsCurrentObjectsBeforeDeleting()
{
  TApp *app = TApp::instance();
  StoryBoardHandle *handle = app->getStoryBoardHandle();
  Halvern::Scene *scene = installStoryBoardWithPanel();
  // Our own reference keeps the scene readable after its storyboard is gone; the count tells whether it is.
  scene->addRef();
  // The panel, the panel selection and the layer selection's sketch are all filled first, so that
  // there is something for the replacement to clear.
  app->getPanelHandle()->setPanel(scene->getPanel(0));
  app->getPanelSelection()->makeCurrent();
  app->getPanelSelection()->select(0, true);
  app->getLayerSelection()->setSketch(scene->getPanel(0)->getSketch());
  QVERIFY(app->getLayerSelection()->getSketch());

  // Two references mean the storyboard still holds the scene beside ours; once the storyboard is
  // deleted the count is 1.
  auto state = [&] { return QString(scene->getRefCount() == 2 ? "alive" : "deleted"); };
  QStringList seen;
  // The listeners capture locals by reference while the handles outlive this function, so the
  // connections are collected here and cut at the end.
  QList<QMetaObject::Connection> connections;
  connections << connect(handle, &StoryBoardHandle::storyBoardHasToDelete, this,
                         [&] { seen << "storyBoardHasToDelete " + state(); });
  connections << connect(app->getPanelHandle(), &PanelHandle::panelSwitched, this, [&] {
    seen << "panelSwitched " + state() + (app->getPanelHandle()->getPanel() ? " panel" : " none");
  });
  connections << connect(app->getSelectionHandle(), &SelectionHandle::selectionChanged, this,
                         [&] { seen << "selectionChanged " + state(); });
  connections << connect(handle, &StoryBoardHandle::storyBoardSwitched, this,
                         [&] { seen << "storyBoardSwitched " + state(); });
  connections << connect(handle, &StoryBoardHandle::cameraSizeChanged, this,
                         [&] { seen << "cameraSizeChanged " + state() + (handle->isModified() ? " modified" : ""); });
  QSignalSpy changed(handle, &StoryBoardHandle::storyBoardChanged);

  auto *next = new StoryBoard;
  handle->setStoryBoard(next);

  const QStringList expected = {"panelSwitched alive none", "selectionChanged alive", "storyBoardHasToDelete alive",
                                "storyBoardSwitched deleted", "cameraSizeChanged deleted modified"};
  QCOMPARE(seen, expected);
  QCOMPARE(handle->getStoryBoard(), next);
  // The last log entry shows the handle as modified during cameraSizeChanged, so the flag is
  // cleared after that signal: a newly installed storyboard starts out unmodified.
  QVERIFY(!handle->isModified());
  QCOMPARE(changed.count(), 0);
  QVERIFY(app->getPanelSelection()->isEmpty());
  QVERIFY(!app->getLayerSelection()->getSketch());
  // Only our own reference is left, and the release() below gives it back.
  QCOMPARE(scene->getRefCount(), 1);
  scene->release();
  for (const auto &connection : connections)
    disconnect(connection);
}

// Setting what is already there, null or the same storyboard, does nothing and leaves the modified
// flag alone. The counts build up through the test, so each check includes the earlier steps.
void TestHandles::replacingWithSameOrNull()
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  QSignalSpy hasToDelete(handle, &StoryBoardHandle::storyBoardHasToDelete);
  QSignalSpy switched(handle, &StoryBoardHandle::storyBoardSwitched);
  QSignalSpy camera(handle, &StoryBoardHandle::cameraSizeChanged);

  handle->setModified(true);
  handle->setStoryBoard(nullptr);
  QCOMPARE(hasToDelete.count(), 0);
  QVERIFY(handle->isModified());

  auto *storyBoard = new StoryBoard;
  handle->setStoryBoard(storyBoard);
  // The deletion signal comes even though no storyboard was held before this one.
  QCOMPARE(hasToDelete.count(), 1);
  QCOMPARE(switched.count(), 1);
  QCOMPARE(camera.count(), 1);
  handle->setModified(true);
  handle->setStoryBoard(storyBoard);
  QCOMPARE(hasToDelete.count(), 1);
  QVERIFY(handle->isModified());

  // Going to null announces the deletion (1 becomes 2) but neither a switch nor a camera size,
  // which both stay at 1, and it clears the modified flag.
  handle->setStoryBoard(nullptr);
  QCOMPARE(hasToDelete.count(), 2);
  QCOMPARE(switched.count(), 1);
  QCOMPARE(camera.count(), 1);
  QVERIFY(!handle->isModified());
  QVERIFY(!handle->getStoryBoard());
}

// Any move of the undo index counts as a change: push takes it from 0 to 1 and undo back to 0.
// Undoing to the start therefore marks the storyboard modified again.
void TestHandles::undoStackIndexChangeMarksModified()
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  handle->setStoryBoard(new StoryBoard);
  QVERIFY(!handle->isModified());
  QUndoStack stack;
  connect(&stack, &QUndoStack::indexChanged, handle, &StoryBoardHandle::notifyStoryBoardChanged);
  QSignalSpy changed(handle, &StoryBoardHandle::storyBoardChanged);

  stack.push(new NoOpCommand);
  QVERIFY(handle->isModified());
  QCOMPARE(changed.count(), 1);
  // Cleared in between, so that the next check shows the effect of the undo and not what the push
  // left behind.
  handle->setModified(false);
  stack.undo();
  QVERIFY(handle->isModified());
  QCOMPARE(changed.count(), 2);
}

// Without a storyboard the setters change and announce nothing, and the getters give fallback
// values. With one, setting the camera size announces it even when the size is the same.
void TestHandles::settersWithAndWithoutStoryBoard()
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  QSignalSpy camera(handle, &StoryBoardHandle::cameraSizeChanged);
  QSignalSpy fps(handle, &StoryBoardHandle::FPSChanged);

  handle->setCameraSize(QSize(800, 600));
  handle->setFPS(25);
  QCOMPARE(camera.count(), 0);
  QCOMPARE(fps.count(), 0);
  QVERIFY(!handle->isModified());
  QCOMPARE(handle->getCameraAspectRatio(), 1.33333);
  QCOMPARE(handle->getCameraSize(), QSize(-1, -1));
  QCOMPARE(handle->getCanvasSize(), QSize(-1, -1));
  QCOMPARE(handle->getPanelCount(), 0);

  handle->setStoryBoard(new StoryBoard);
  // Installing the storyboard announced a camera size of its own; dropping it makes the next count
  // that of the setter alone.
  camera.clear();
  const QSize size = handle->getCameraSize();
  handle->setCameraSize(size);
  QCOMPARE(camera.count(), 1);
  QVERIFY(handle->isModified());

  handle->setModified(false);
  // The default camera size is no part of the storyboard's state here: it neither marks it
  // modified nor adds a camera signal.
  handle->setDefaultCameraSize(0.5);
  QCOMPARE(handle->getDefaultCameraSize(), 0.5);
  QVERIFY(!handle->isModified());
  QCOMPARE(camera.count(), 1);

  handle->setFPS(25);
  QCOMPARE(fps.count(), 1);
  QCOMPARE(handle->getStoryBoard()->getFps(), 25);

  // A camera without height cannot divide: the ratio falls back as without a storyboard.
  handle->setCameraSize(QSize(800, 600));
  // 800 / 600 is 1.333333..., which QCOMPARE tells apart from the rounded fallback 1.33333, so
  // this proves that the ratio was computed and the check below that it was not.
  QCOMPARE(handle->getCameraAspectRatio(), 800.0 / 600.0);
  handle->setCameraSize(QSize(800, 0));
  QCOMPARE(handle->getCameraAspectRatio(), 1.33333);
}

// Setting the panel that is already current is silent, for a panel as for null: four calls give
// two signals.
void TestHandles::panelHandleAnnouncesOnlyChanges()
{
  PanelHandle *handle = TApp::instance()->getPanelHandle();
  Halvern::Scene *scene = installStoryBoardWithPanel();
  QSignalSpy switched(handle, &PanelHandle::panelSwitched);
  handle->setPanel(scene->getPanel(0));
  handle->setPanel(scene->getPanel(0));
  QCOMPARE(switched.count(), 1);
  handle->setPanel(nullptr);
  handle->setPanel(nullptr);
  QCOMPARE(switched.count(), 2);
}

// The selection that loses its place is emptied, but only selectionSwitched tells of it; a
// listener that waits for selectionChanged hears nothing.
void TestHandles::makingSelectionCurrentEmptiesPreviousSilently()
{
  TApp *app = TApp::instance();
  SelectionHandle *handle = app->getSelectionHandle();
  PanelSelection *panels = app->getPanelSelection();
  LayerSelection *layers = app->getLayerSelection();
  panels->makeCurrent();
  panels->select(1, true);
  panels->select(3, true);

  QSignalSpy switched(handle, &SelectionHandle::selectionSwitched);
  QSignalSpy changed(handle, &SelectionHandle::selectionChanged);
  layers->makeCurrent();
  QCOMPARE(switched.count(), 1);
  QCOMPARE(changed.count(), 0);
  QVERIFY(panels->isEmpty());
  QCOMPARE(handle->getSelection(), static_cast<Selection *>(layers));

  // Making the current selection current again does nothing, and makeNotCurrent() leaves the
  // handle pointing at it without a signal.
  layers->makeCurrent();
  layers->makeNotCurrent();
  QCOMPARE(switched.count(), 1);
  QCOMPARE(handle->getSelection(), static_cast<Selection *>(layers));
}

// The old tool is deactivated before the new one is activated, and listeners hear of the switch
// last, when the new tool is already active.
void TestHandles::toolSwitchingOrder()
{
  ToolHandle *handle = TApp::instance()->getToolHandle();
  connect(handle, &ToolHandle::toolSwitched, this, [] { eventLog() << QStringLiteral("toolSwitched"); });
  handle->setTool(QStringLiteral("Pencil"));
  // Drops what the switch to Pencil logged, which depends on the tool an earlier test left
  // current.
  eventLog().clear();

  handle->setTool(QStringLiteral("Eraser"));
  QCOMPARE(eventLog(), QStringList({"deactivate PencilTool", "activate EraserTool", "toolSwitched"}));
  eventLog().clear();
  // The tool that is already current is neither deactivated nor activated again.
  handle->setTool(handle->getTool(QStringLiteral("Eraser")));
  QVERIFY(eventLog().isEmpty());
  // The cast picks the overload that takes a tool rather than a name. With null the old tool is
  // deactivated, but toolSwitched is not sent.
  handle->setTool(static_cast<TTool *>(nullptr));
  QCOMPARE(eventLog(), QStringList({"deactivate EraserTool"}));
  QVERIFY(!handle->getCurrentTool());
  // A lambda cannot be named as the slot, so null cuts every connection of this signal to the test
  // object; otherwise later tests would go on logging.
  disconnect(handle, &ToolHandle::toolSwitched, this, nullptr);
}

// An unknown name is stored as the tool name while the tool in use stays Pencil, so getToolName()
// and getCurrentTool() can disagree.
void TestHandles::toolByUnknownName()
{
  ToolHandle *handle = TApp::instance()->getToolHandle();
  handle->setTool(QStringLiteral("Pencil"));
  // Plain auto makes a copy, so the comparison at the end would notice an empty entry added under
  // "Brush" by the lookup.
  const auto registry = handle->getTools();
  handle->setTool(QStringLiteral("Brush"));
  QCOMPARE(handle->getToolName(), QStringLiteral("Brush"));
  QCOMPARE(handle->getCurrentTool()->getName(), QByteArray("PencilTool"));
  QVERIFY(!handle->getTool(QStringLiteral("Brush")));
  QCOMPARE(handle->getTools(), registry);
}

// The limit lies between the first two rows: a hold of exactly 500 ms still keeps the new tool,
// and 501 ms brings the old one back.
void TestHandles::springLoadedTool_data()
{
  QTest::addColumn<qint64>("held");
  QTest::addColumn<QByteArray>("toolAfterRelease");
  QTest::newRow("held 501 ms returns") << qint64(501) << QByteArray("PencilTool");
  QTest::newRow("held 500 ms stays") << qint64(500) << QByteArray("EraserTool");
  QTest::newRow("tapped stays") << qint64(40) << QByteArray("EraserTool");
}

// storeTool() has to come before the switch, as it remembers Pencil. With held at 501 the clock
// goes from 1000 to 1501 before restoreTool(), which then returns to Pencil.
void TestHandles::springLoadedTool()
{
  QFETCH(qint64, held);
  QFETCH(QByteArray, toolAfterRelease);
  ToolHandle *handle = TApp::instance()->getToolHandle();
  qint64 now = 1000;
  // A clock moved by hand makes the held time exact without waiting. It reads a local, so it is
  // taken away again before the function returns.
  handle->setClock([&now] { return now; });
  handle->setTool(QStringLiteral("Pencil"));

  handle->storeTool();
  handle->setTool(QStringLiteral("Eraser"));
  now += held;
  handle->restoreTool();
  QCOMPARE(handle->getCurrentTool()->getName(), toolAfterRelease);
  handle->setClock(nullptr);
}

// The selection tool must confirm whenever the panel, tool, selection or page changes, even though
// Pencil or Eraser is the current tool throughout.
void TestHandles::selectionToolConfirmsOnEverySwitch()
{
  TApp *app = TApp::instance();
  QVERIFY(m_selectionTool);
  installStoryBoardWithPanel();
  app->getToolHandle()->setTool(QStringLiteral("Pencil"));
  app->getPanelSelection()->makeCurrent();
  XSheetPage *noPage = nullptr;
  // Returns how many confirmations the action itself caused, since the counter keeps its value
  // between actions and tests.
  auto confirmationsOf = [this](const std::function<void()> &action) {
    const int before = m_selectionTool->confirmations;
    action();
    return m_selectionTool->confirmations - before;
  };

  QCOMPARE(confirmationsOf([app] { app->getPanelHandle()->setPanel(app->getStoryBoardHandle()->getPanel(0)); }), 1);
  QCOMPARE(confirmationsOf([app] { app->getToolHandle()->setTool(QStringLiteral("Eraser")); }), 1);
  QCOMPARE(confirmationsOf([app] { app->getLayerSelection()->makeCurrent(); }), 1);
  // No page is set yet, so null replaces null and nothing is confirmed. Below, setting a page
  // gives 1, the same page again 0, and null after it 1.
  QCOMPARE(confirmationsOf([app, noPage] { app->getXSheetPageHandle()->setPage(noPage); }), 0);
  const TSmartPointerT<XSheetPage> held(new XSheetPage(nullptr));
  XSheetPage *page = held.getPointer();
  QCOMPARE(confirmationsOf([app, page] { app->getXSheetPageHandle()->setPage(page); }), 1);
  QCOMPARE(confirmationsOf([app, page] { app->getXSheetPageHandle()->setPage(page); }), 0);
  QCOMPARE(confirmationsOf([app, noPage] { app->getXSheetPageHandle()->setPage(noPage); }), 1);
  app->getXSheetPageHandle()->setPage(page);
  // Unlike setPage() with null, clearPage() drops the page without a confirmation.
  QCOMPARE(confirmationsOf([app] { app->getXSheetPageHandle()->clearPage(); }), 0);
  QVERIFY(!app->getXSheetPageHandle()->getPage());
  QCOMPARE(confirmationsOf([app] { app->getPanelSelection()->makeCurrent(); }), 1);
}

// Writing back the current value is silent. The single signals after setting 0 and 3 also show
// that the preferences held other values before.
void TestHandles::preferenceSettersAnnounceChangesOnly()
{
  TApp *app = TApp::instance();
  StoryBoardHandle *handle = app->getStoryBoardHandle();
  QSignalSpy timeCode(handle, &StoryBoardHandle::timeCodeChanged);
  QSignalSpy numbering(handle, &StoryBoardHandle::sceneNumberingChanged);

  app->setTimeCodeFormat(app->getTimeCodeFormat());
  app->setSceneNumbering(app->getSceneNumbering());
  QCOMPARE(timeCode.count(), 0);
  QCOMPARE(numbering.count(), 0);

  app->setTimeCodeFormat(0);
  app->setSceneNumbering(3);
  QCOMPARE(timeCode.count(), 1);
  QCOMPARE(numbering.count(), 1);
  // cleanup() does not touch the preferences, so the test leaves 2 and 0 in place for those that
  // follow.
  app->setTimeCodeFormat(2);
  app->setSceneNumbering(0);
}

// Showing strip 3 leaves 0 to 2 hidden, and asking for 7 or -1, which were never set, answers
// hidden. The flags live in the app, so they are cleared at both ends of the test.
void TestHandles::animationStripVisibility()
{
  TApp *app = TApp::instance();
  app->clearAnimationStripVisibility();
  app->setAnimationStripVisible(3, true);
  QCOMPARE(app->isAnimationStripVisible(0), false);
  QCOMPARE(app->isAnimationStripVisible(1), false);
  QCOMPARE(app->isAnimationStripVisible(2), false);
  QCOMPARE(app->isAnimationStripVisible(3), true);
  QCOMPARE(app->isAnimationStripVisible(7), false);
  QCOMPARE(app->isAnimationStripVisible(-1), false);
  app->setAnimationStripVisible(1, true);
  app->setAnimationStripVisible(3, false);
  QCOMPARE(app->isAnimationStripVisible(1), true);
  QCOMPARE(app->isAnimationStripVisible(3), false);
  // A negative index is accepted by the setter without making another strip visible.
  app->setAnimationStripVisible(-2, true);
  QCOMPARE(app->isAnimationStripVisible(4), false);
  app->clearAnimationStripVisibility();
}

// A new colour becomes one undo step that sets both the swatch and the drawing colour, and undoing
// it brings both back. Entry 2 of the swatch colours is the one that follows.
void TestHandles::colorChangeIsUndoable()
{
  TApp *app = TApp::instance();
  QUndoStack mainStack;
  QUndoStack xsheetStack;
  app->setMainWindow(&m_mainWindow);
  app->setUndoStack(&mainStack);

  // A click on the current swatch hands over its own colour: no step, only the drawing colour.
  app->setCurrentColor(Qt::red);
  QCOMPARE(mainStack.count(), 0);
  QCOMPARE(app->getCurrentColor(), QColor(Qt::red));

  app->setCurrentColor(Qt::green);
  QCOMPARE(mainStack.count(), 1);
  QCOMPARE(mainStack.text(0), QStringLiteral("Set Color"));
  QCOMPARE(m_mainWindow.swatches.colors[2], QColor(Qt::green));
  QCOMPARE(app->getCurrentColor(), QColor(Qt::green));
  mainStack.undo();
  QCOMPARE(m_mainWindow.swatches.colors[2], QColor(Qt::red));
  QCOMPARE(app->getCurrentColor(), QColor(Qt::red));

  // While the exposure-sheet window is shown its own stack takes the step and its chooser the colour.
  app->setUndoStack(&xsheetStack);
  app->setXSheetColor(Qt::yellow);
  QCOMPARE(xsheetStack.count(), 1);
  // Still 1 although the step was undone: undo moves the stack's index and keeps the command. The
  // yellow step went to the other stack.
  QCOMPARE(mainStack.count(), 1);
  QCOMPARE(m_mainWindow.xsheetSwatches.colors[2], QColor(Qt::yellow));
  QCOMPARE(m_mainWindow.swatches.colors[2], QColor(Qt::red));
  // The two windows have separate swatches but share one drawing colour, so this is yellow while
  // the main swatch stays red.
  QCOMPARE(app->getCurrentColor(), QColor(Qt::yellow));
}

// Pictures are scaled down to fit the canvas with their proportions kept, and never up. On 640 x
// 480 the wide one is halved for its width (1280 to 640) and the tall one for its height (960 to
// 480), while 320 x 240 stays as it is.
void TestHandles::loadImageFitsCanvas()
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  auto write = [&dir](const QString &name, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
  };
  const QString wide = write(QStringLiteral("wide.png"), 1280, 480);
  const QString tall = write(QStringLiteral("tall.png"), 300, 960);
  const QString small = write(QStringLiteral("small.png"), 320, 240);
  // A good file gives a null image as long as no storyboard supplies a canvas.
  QVERIFY(handle->loadImage(wide).isNull());

  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(640, 480));
  handle->setStoryBoard(storyBoard);
  QCOMPARE(handle->loadImage(wide).size(), QSize(640, 240));
  QCOMPARE(handle->loadImage(tall).size(), QSize(150, 480));
  const QImage kept = handle->loadImage(small);
  QCOMPARE(kept.size(), QSize(320, 240));
  QCOMPARE(kept.format(), QImage::Format_ARGB32_Premultiplied);

  // Starts with the PNG signature but holds no picture after it, so it gets past a look at the
  // first bytes and has to fail in decoding.
  QFile broken(dir.filePath(QStringLiteral("broken.png")));
  QVERIFY(broken.open(QIODevice::WriteOnly));
  broken.write("\x89PNG\r\n\x1a\n not really");
  broken.close();
  QVERIFY(handle->loadImage(broken.fileName()).isNull());
  QVERIFY(handle->loadImage(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

// The merged picture of the PSD must match a flat PNG of the same image, pixel by pixel.
void TestHandles::loadPsdImageReadsMergedPicture()
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  const QString psd = QStringLiteral(TAVORIN_TEST_DATA "/psd/rgb_rle.psd");
  QVERIFY(handle->loadPsdImage(psd).isNull());

  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(640, 480));
  handle->setStoryBoard(storyBoard);
  const QImage merged = handle->loadPsdImage(psd);
  const QImage flat(QStringLiteral(TAVORIN_TEST_DATA "/psd/rgb_flat.png"));
  // If the reference failed to load, its size would be empty and the loop below would compare
  // nothing.
  QVERIFY(!flat.isNull());
  QCOMPARE(merged.size(), flat.size());
  QCOMPARE(merged.format(), QImage::Format_ARGB32_Premultiplied);
  // QColor::rgb() reports full opacity whatever the pixel has, so this compares the colours and
  // not the alpha.
  for (int y = 0; y < flat.height(); ++y)
    for (int x = 0; x < flat.width(); ++x)
      QCOMPARE(merged.pixelColor(x, y).rgb(), flat.pixelColor(x, y).rgb());

  QTemporaryDir dir;
  QFile junk(dir.filePath(QStringLiteral("junk.psd")));
  QVERIFY(junk.open(QIODevice::WriteOnly));
  junk.write("8BPS not a document");
  junk.close();
  QVERIFY(handle->loadPsdImage(junk.fileName()).isNull());
  QVERIFY(handle->loadPsdImage(dir.filePath(QStringLiteral("missing.psd"))).isNull());
}

// The picture becomes a new scene of one panel through a single undo step, placed first or after
// the current panel's scene.
void TestHandles::importImageAsPanelAddsScene()
{
  TApp *app = TApp::instance();
  StoryBoardHandle *handle = app->getStoryBoardHandle();
  QUndoStack stack;
  app->setUndoStack(&stack);
  QTemporaryDir dir;
  QImage small(32, 16, QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::red);
  const QString picture = dir.filePath(QStringLiteral("small.png"));
  QVERIFY(small.save(picture));

  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(64, 48));
  handle->setStoryBoard(storyBoard);
  // Two scenes, with two panels and one, so that a position counted in panels cannot pass for one
  // counted in scenes.
  for (int panels : {2, 1}) {
    auto *scene = new Halvern::Scene(true);
    storyBoard->addScene(scene);
    for (int i = 0; i < panels; ++i)
      scene->addNewPanel();
  }
  storyBoard->rebuildPanelIndex();

  // Without a current panel the picture's scene goes first.
  handle->importImageAsPanel(picture);
  QCOMPARE(stack.count(), 1);
  QCOMPARE(stack.undoText(), QStringLiteral("Add Scene"));
  Halvern::Scene *first = storyBoard->getScene(0);
  QCOMPARE(first->getPanelCount(), 1);
  QCOMPARE(app->getPanelHandle()->getPanel(), first->getPanel(0));

  // With a current panel it goes after that panel's scene.
  app->getPanelHandle()->setPanel(storyBoard->getScene(1)->getPanel(1));
  // The current panel is the second one of scene 1, so the new scene lands at 2, ahead of the
  // one-panel scene, and the count goes from 3 to 4.
  handle->importImageAsPanel(picture);
  Halvern::Scene *added = storyBoard->getScene(2);
  QCOMPARE(storyBoard->getSceneCount(), 4);
  QCOMPARE(added->getPanelCount(), 1);
  Layer *background = added->getPanel(0)->getSketch()->getLayer(0);
  QCOMPARE(int(background->imageState), int(ImageModified));
  // Takes a pixel inside the picture, one outside it and the width as text, so the same list can
  // be compared again after undo and redo.
  auto pixelsOf = [](Layer *layer) {
    const QImage image = layer->getImage();
    return QStringList{image.pixelColor(32, 24).name(), image.pixelColor(0, 0).name(), QString::number(image.width())};
  };
  // Centred on white: the picture covers (16, 16) .. (47, 31).
  const QStringList painted = pixelsOf(background);
  QCOMPARE(painted, QStringList({QStringLiteral("#ff0000"), QStringLiteral("#ffffff"), QStringLiteral("64")}));

  stack.undo();
  QCOMPARE(storyBoard->getSceneCount(), 3);
  // Redo brings back the very same scene object with its pixels, not a fresh import.
  stack.redo();
  QCOMPARE(storyBoard->getScene(2), added);
  QCOMPARE(pixelsOf(storyBoard->getScene(2)->getPanel(0)->getSketch()->getLayer(0)), painted);

  // A file that cannot be read adds no step: the count stays at the two imports above.
  handle->importImageAsPanel(dir.filePath(QStringLiteral("missing.png")));
  QCOMPARE(stack.count(), 2);
  // The storyboard is dropped while the stack still exists, and the commands go after it; by the
  // time cleanup() runs, this local stack is gone.
  handle->setStoryBoard(nullptr);
  stack.clear();
}

// QTest runs the slots in the order they are declared. The class stands in a .cpp file, so its moc
// file is included here, after the declaration.
QTEST_MAIN(TestHandles)
#include "tst_handles.moc"
