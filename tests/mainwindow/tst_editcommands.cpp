/*
 * Drives the real main window through tests of copy, paste, saving and mouse drags, and checks the
 * results in layer pixels, placements and the names of undo steps. Every test gets a fresh window,
 * temporary folder and one-scene storyboard, and hooks answer the message boxes and file dialogs
 * so that no test waits for a user. Floating selections come either from a helper that sets them
 * up through the selection tool's object or from synthetic mouse events sent to the visible
 * canvas. The save tests load the written file again, so their pixel checks read what reached the
 * disk.
 */
#include "actionlookup.h"
#include "basictools.h"
#include "windowprogram.h"
#include "layer.h"
#include "layerselection.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "paintwarnings.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "selectiontool.h"
#include "sketcharea.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

// The Edit menu and the raster selection in the real main window: the menu acts on the current selection, and a
// floating selection is part of what a save writes and of what the save question asks about.
class TestEditCommands : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void floatingSelectionIsConfirmedBeforeSave();
  void floatingSelectionIsConfirmedBeforeTheSaveQuestion();
  void editMenuCopiesAndPastesTheCurrentSelection();
  void selectionToolDragInTheWindowIsSavedConfirmed();
  void editToolDragInTheWindowIsOneStep();

private:
  StoryBoardHandle *handle() const { return TApp::instance()->getStoryBoardHandle(); }
  // Looked up through the handle on each call, so after loadFile() it gives the loaded
  // storyboard's layer. A pointer kept from before the load would still mean the old one.
  Layer *background() const { return handle()->getStoryBoard()->getPanel(0)->getSketch()->getLayer(0); }
  // A red square at (10, 10) on the background, lifted and moved 30 units right, not yet confirmed.
  void floatRedSquare();
  // The canvas the window shows the current panel in.
  SketchArea *shownCanvas() const;
  // A press at a sketch point of the canvas, a move to another and the release there.
  static void dragOnCanvas(SketchArea *area, const QPointF &from, const QPointF &to);

  // The window and the folder are created in init() and deleted in cleanup(), so neither outlives
  // a single test.
  MainWindow *m_window = nullptr;
  QTemporaryDir *m_folder = nullptr;
  QStringList m_questions;
  // What the message box hook returns. A test sets it before the action that asks.
  int m_answer = 0;
};

void TestEditCommands::initTestCase()
{
  PaintWarnings::failOnThem();
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_editcommands"));
  // The hook records each question's text, which lets a test count the questions as well as steer
  // the answer.
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return m_answer;
  });
}

void TestEditCommands::init()
{
  // Cleared before the window is constructed, so that settings stored by an earlier test cannot
  // shape this one.
  QSettings().clear();
  m_questions.clear();
  m_folder = new QTemporaryDir;
  m_window = new MainWindow;
  m_window->show();
  QApplication::setActiveWindow(m_window);
  // The key clicks of the Edit menu test rely on shortcuts, which Qt matches only in an active
  // window.
  QVERIFY(QTest::qWaitForWindowActive(m_window));
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(80, 60));
  handle()->setStoryBoard(storyBoard);
  // Gives the empty storyboard its first panel. The helpers read panel 0 and its layer 0 without
  // checking, so they depend on this step.
  addScene(*TApp::instance()->getPanelSelection(), 0);
  QVERIFY(TApp::instance()->getPanelHandle()->getPanel());
}

void TestEditCommands::cleanup()
{
  // The window goes while its storyboard is still installed, and the folder goes last, after the
  // dialog hook that may hold a path inside it.
  handle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  handle()->setStoryBoard(nullptr);
  FileMenuCommands::setFileDialogHook(FileMenuCommands::FileDialogHook());
  delete m_folder;
}

void TestEditCommands::floatRedSquare()
{
  QImage pixels = background()->getImage();
  // The painter is a temporary that ends with this statement, so painting is finished before the
  // image is handed over. It paints on a separate copy, hence the setRaster() call that follows.
  QPainter(&pixels).fillRect(QRect(10, 10, 8, 8), Qt::red);
  background()->setRaster(pixels);
  auto *tool = dynamic_cast<SelectionTool *>(TApp::instance()->getToolHandle()->getTool(QStringLiteral("Selection")));
  QVERIFY(tool);
  PixmapSelection *selection = tool->getSelection();
  selection->makeCurrent();
  QPainterPath square;
  square.addRect(QRectF(10, 10, 8, 8));
  selection->addPath(square);
  selection->makeFloating();
  // The square covers 10 to 17 in both directions, so its pixel (12, 12) lands on (42, 12), the
  // point the tests look at.
  selection->setTransform(QTransform::fromTranslate(30, 0));
  QVERIFY(selection->isFloating());
  // Lifting already leaves white behind on the layer, before anything is confirmed.
  QCOMPARE(background()->getImage().pixelColor(12, 12), QColor(Qt::white));
}

void TestEditCommands::floatingSelectionIsConfirmedBeforeSave()
{
  floatRedSquare();
  const QString file = m_folder->filePath(QStringLiteral("film.qsb"));
  FileMenuCommands::setFileDialogHook([file](bool, const QString &, const QString &, const QString &) { return file; });
  QVERIFY(m_window->files().saveAs());
  QVERIFY(!handle()->isModified());

  // Loading replaces the storyboard in memory, so the pixels below come from the file.
  QVERIFY(m_window->files().loadFile(file));
  const QImage saved = background()->getImage();
  QCOMPARE(saved.pixelColor(42, 12), QColor(Qt::red));
  QCOMPARE(saved.pixelColor(12, 12), QColor(Qt::white));
}

void TestEditCommands::floatingSelectionIsConfirmedBeforeTheSaveQuestion()
{
  floatRedSquare();
  m_answer = 3;
  // The answer 3 makes the call return false, yet the confirmed transform stays as the top undo
  // step and the moved pixels remain in the layer.
  QVERIFY(!m_window->files().askToSaveChanges());
  QCOMPARE(m_questions.size(), 1);
  QCOMPARE(m_window->getUndoStack()->undoText(), QStringLiteral("Confirm Transform"));
  QCOMPARE(background()->getImage().pixelColor(42, 12), QColor(Qt::red));
}

void TestEditCommands::editMenuCopiesAndPastesTheCurrentSelection()
{
  Sketch *sketch = handle()->getStoryBoard()->getPanel(0)->getSketch();
  LayerSelection *layers = TApp::instance()->getLayerSelection();
  layers->makeCurrent();
  layers->select(0, sketch, true);
  // Copying pushes a step of its own too, so the undo text shows that the shortcut reached the
  // layer selection.
  QTest::keyClick(m_window, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(m_window->getUndoStack()->undoText(), QStringLiteral("Copy Layers"));
  QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(m_window->getUndoStack()->undoText(), QStringLiteral("Paste Layer"));
  QCOMPARE(sketch->getLayerCount(), 2);

  // While another window's undo stack is current, the menu leaves the main window's selections alone.
  FIND_ACTION(paste, m_window, QStringLiteral("&Paste"));
  QUndoStack other;
  TApp::instance()->setUndoStack(&other);
  paste->trigger();
  // Put back before the second paste, which must work again, and before the local stack is
  // destroyed at the end of the test.
  TApp::instance()->setUndoStack(m_window->getUndoStack());
  QCOMPARE(sketch->getLayerCount(), 2);
  QCOMPARE(other.count(), 0);
  paste->trigger();
  QCOMPARE(sketch->getLayerCount(), 3);
}

SketchArea *TestEditCommands::shownCanvas() const
{
  // The window can hold several canvases, so both visibility and the first panel's sketch decide.
  // The result is null if none fits, which callers check.
  for (SketchArea *area : m_window->findChildren<SketchArea *>())
    if (area->isVisible() && area->getSketch() == handle()->getStoryBoard()->getPanel(0)->getSketch())
      return area;
  return nullptr;
}

void TestEditCommands::dragOnCanvas(SketchArea *area, const QPointF &from, const QPointF &to)
{
  // Both ends are mapped before the first event, so a view change during the drag would not shift
  // the target.
  const QPointF a = area->getViewMatrix().map(from);
  const QPointF b = area->getViewMatrix().map(to);
  auto send = [area](QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, area->mapToGlobal(at), button, buttons, Qt::NoModifier);
    // sendEvent() delivers at once, so the drag's effects are in place when this function returns.
    QApplication::sendEvent(area, &event);
  };
  send(QEvent::MouseMove, a, Qt::NoButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
}

void TestEditCommands::selectionToolDragInTheWindowIsSavedConfirmed()
{
  QImage pixels = background()->getImage();
  QPainter(&pixels).fillRect(QRect(10, 10, 8, 8), Qt::red);
  background()->setRaster(pixels);
  TRIGGER_ACTION(m_window, QStringLiteral("Selection (S)"));
  SketchArea *area = shownCanvas();
  QVERIFY(area);
  // Points in the middle of pixels: the outline from (2, 2) to (37, 37) around the square, then a move of 30 to
  // the right, pressed away from the handles.
  dragOnCanvas(area, QPointF(2.5, 2.5), QPointF(37.5, 37.5));
  dragOnCanvas(area, QPointF(12.5, 12.5), QPointF(42.5, 12.5));
  auto *tool = dynamic_cast<SelectionTool *>(TApp::instance()->getToolHandle()->getTool(QStringLiteral("Selection")));
  // Releasing the mouse records the move but leaves the selection floating; saveAs() below is what
  // confirms and empties it.
  QVERIFY(tool->getSelection()->isFloating());
  QCOMPARE(m_window->getUndoStack()->undoText(), QStringLiteral("Transform"));

  const QString file = m_folder->filePath(QStringLiteral("moved.qsb"));
  FileMenuCommands::setFileDialogHook([file](bool, const QString &, const QString &, const QString &) { return file; });
  QVERIFY(m_window->files().saveAs());
  QVERIFY(tool->getSelection()->isEmpty());
  QVERIFY(m_window->files().loadFile(file));
  const QImage saved = background()->getImage();
  QCOMPARE(saved.pixelColor(42, 12), QColor(Qt::red));
  QCOMPARE(saved.pixelColor(12, 12), QColor(Qt::white));
}

void TestEditCommands::editToolDragInTheWindowIsOneStep()
{
  Sketch *sketch = handle()->getStoryBoard()->getPanel(0)->getSketch();
  QImage pixels(80, 60, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it is cleared before the square is painted.
  pixels.fill(Qt::transparent);
  QPainter(&pixels).fillRect(QRect(20, 20, 20, 20), Qt::blue);
  auto *layer = new Layer(pixels, Placement(), false);
  sketch->addLayer(layer);
  sketch->setCurrentLayerIndex(1);
  TRIGGER_ACTION(m_window, QStringLiteral("Edit (D)"));
  SketchArea *area = shownCanvas();
  QVERIFY(area);
  const Placement before = layer->startPlacement;
  const int steps = m_window->getUndoStack()->count();
  // Starts inside the blue square, which spans 20 to 39, and moves 10 right and 5 down, the
  // offsets checked below within half a unit.
  dragOnCanvas(area, QPointF(30.5, 30.5), QPointF(40.5, 35.5));
  QCOMPARE(m_window->getUndoStack()->count(), steps + 1);
  QCOMPARE(m_window->getUndoStack()->undoText(), QStringLiteral("Edit Layer"));
  // A still layer moves as a whole: both placements, by the move the pointer made on the screen.
  QVERIFY(qAbs(layer->startPlacement.posX - before.posX - 10) < 0.5);
  QVERIFY(qAbs(layer->endPlacement.posY - before.posY - 5) < 0.5);
  QCOMPARE(layer->endPlacement.posX, layer->startPlacement.posX);
  QVERIFY(handle()->isModified());
  // A single undo must bring the placement back, which shows that the whole drag, moves included,
  // is one command.
  m_window->getUndoStack()->undo();
  QCOMPARE(layer->startPlacement.posX, before.posX);
  QCOMPARE(layer->endPlacement.posY, before.posY);
}

// Runs initTestCase() once and init() and cleanup() around each test. The moc include after it is
// needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
