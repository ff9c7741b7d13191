// window manager
#include "activewindow.h"
#include "endingprogram.h"
#include "filemenucommands.h"
#include "fileprogressdialog.h"
#include "layer.h"
#include "mainwindow.h"
#include "newstoryboard.h"
#include "panel.h"
#include "panelhandle.h"
#include "msgbox.h"
#include "program.h"
#include "rasterbrushtools.h"
#include "sketch.h"
#include "sketcharea.h"
#include "serverinput.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "sleepingtask.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "threadgate.h"
#include "tproperty.h"
#include "ttool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace
{
// Dark paint on the layer within two pixels of a sketch point.
bool inkNear(Layer *layer, const QPointF &sketchPoint)
{
  const QImage pixels = layer->getImage();
  const QPoint point = layer->getCurrentMatrix().inverted().map(sketchPoint).toPoint();
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const QPoint p = point + QPoint(dx, dy);
      if (!pixels.rect().contains(p))
        continue;
      const QRgb pixel = qUnpremultiply(pixels.pixel(p));
      if (qAlpha(pixel) > 127 && qGray(pixel) < 128)
        return true;
    }
  return false;
}

// Dark paint anywhere on the layer within two pixels of the line between two sketch points, apart from a fifth of
// it at each end.
bool inkAlong(Layer *layer, const QPointF &from, const QPointF &to)
{
  for (int i = 4; i <= 16; ++i)
    if (inkNear(layer, from + (to - from) * (i / 20.0)))
      return true;
  return false;
}

// Takes in, without handling any, every event the X server made for the program before now: a round trip on the
// program's own connection brings them to it, and Qt's reader thread, which moves them into the queue the GUI
// thread handles, then sleeps waiting for more. False when the reader was not seen so within 30 s.
bool takenInWithoutHandling()
{
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  const long reader = SleepingTask::named("QXcbEventQueue");
  if (!x11 || !reader)
    return false;
  xcb_connection_t *connection = x11->connection();
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return SleepingTask::untilSleepingIn(reader, {SYS_poll, SYS_ppoll});
}

// Set in the environment of the program run by closeDuringASaveEndsTheProgramOnceItIsDone: it then plays that
// program instead of running the tests.
const char *const closingProgram = "TAVORIN_STARTUP_CLOSING_PROGRAM";

// Says why the closing program did not end as it should, and hands back its exit status.
int closingFailed(int status, const char *why)
{
  std::fprintf(stderr, "%s\n", why);
  std::fflush(stderr);
  return status;
}

// The program brought up by its own start-up and run by its own event loop: its window closed by the window system
// (as the window manager's close button does) while a save of its storyboard runs, the save's progress showing and
// its final step slowed. The program ends once the save is done, the storyboard saved, and not before: 0, else the
// status of what went otherwise.
int runClosingProgram(int argc, char **argv)
{
  Program program(argc, argv);
  MainWindow &window = program.mainWindow();
  if (!QTest::qWaitForWindowExposed(&window, 30000) || !newStoryBoardInWindow(&window, QSize(320, 240)))
    return closingFailed(10, "no storyboard in an active window");
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("film.qsb"));
  FileMenuCommands::setFileDialogHook([file](bool, const QString &, const QString &, const QString &) { return file; });
  QStringList questions;
  setMsgBoxAnswerHook([&questions](const MsgBoxRequest &request) {
    questions << request.text;
    return int(request.buttons.size());
  });
  // The progress shows at the save's first step: modal, it blocks the window, whose close Qt then drops.
  FileProgressDialog::setClock([now = qint64(0)]() mutable { return now += 1000; });
  const QString journal = SideFolderJournal::journalPathFor(SideFolder(QFileInfo(file)).path());
  std::atomic<bool> held{false}, waits{false};
  ThreadGate goOn;
  SideFolderJournal::setStepHook([&](int) {
    if (QFileInfo::exists(journal) && !held.exchange(true)) {
      waits = true;
      goOn.tryAcquire(120000);
    }
    return true;
  });

  ServerInput input;
  if (!input.isValid())
    return closingFailed(11, "the X server has no test extension");
  bool asked = false, wentOn = false, visibleAsTheSaveWentOn = false;
  QElapsedTimer waited;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!waits || wentOn)
      return;
    if (!waited.isValid())
      waited.start();
    const QProgressDialog *progress = nullptr;
    for (QWidget *shown : QApplication::topLevelWidgets())
      if (auto *dialog = qobject_cast<QProgressDialog *>(shown); dialog && dialog->isVisible())
        progress = dialog;
    if (!asked && progress && progress->windowHandle() && progress->windowHandle()->isExposed()) {
      input.askToClose(xcb_window_t(window.winId()));
      input.flush();
      asked = true;
    }
    // The save goes on once the progress says the window will close, or after 30 s.
    const bool told = progress && progress->labelText().contains(QLatin1String("The window will close"));
    if (told || waited.elapsed() > 30000) {
      visibleAsTheSaveWentOn = told && window.isVisible();
      wentOn = true;
      goOn.release();
    }
  });
  driver.start();
  QTimer::singleShot(0, [&input] {
    input.controlKey('s');
    input.flush();
  });
  // A program that does not end fails, rather than hangs.
  QTimer::singleShot(45000, [] { QCoreApplication::exit(12); });
  const int status = program.run();
  SideFolderJournal::setStepHook(nullptr);
  if (status != 0)
    return closingFailed(status, "the program did not end once the save was done");
  if (!asked)
    return closingFailed(13, "the save's progress never showed");
  if (!visibleAsTheSaveWentOn)
    return closingFailed(14, "the progress did not say the window will close, or the window closed during the save");
  if (!QFileInfo::exists(file) || QFileInfo::exists(journal))
    return closingFailed(15, "the storyboard was not saved whole");
  if (!questions.isEmpty())
    return closingFailed(16, qPrintable(questions.join(QLatin1Char('\n'))));
  return 0;
}

// The screen point over a sketch point of the canvas.
QPoint onScreen(const SketchArea *area, const QPointF &sketchPoint)
{
  return area->mapToGlobal(area->getViewMatrix().map(sketchPoint).toPoint());
}
} // namespace

// The program brought up by its own start-up, as main() brings it up, on an X server with a window manager: the
// window system's plugin is loaded while the application object is built, and what the start-up sets must hold
// in the running program. Pointer input comes from the X server.
class TestX11Startup : public QObject
{
  Q_OBJECT

public:
  explicit TestX11Startup(Program &program) : m_program(program) {}

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  void startUpKeepsEveryPointerMove();
  void quickStrokeFromTheServerKeepsItsCorner_data();
  void quickStrokeFromTheServerKeepsItsCorner();
  void saveInMidStrokeFromTheServerKeepsTheWholeStroke();
  void boxOpenedWhileTheSaveWaitsTakesItsInput_data();
  void boxOpenedWhileTheSaveWaitsTakesItsInput();
  void minimizedWhileTheSaveWaitsSavesTheStrokeToItsLastPoint();
  void closeDuringASaveEndsTheProgramOnceItIsDone();

private:
  // The canvas shown for the current panel.
  SketchArea *shownCanvas() const;
  // Makes a tool current at a size and strength.
  static TTool *takeTool(const QString &name, double size, double strength);
  // Presses on the shown canvas at from with the paint brush, drags to to and presses Ctrl+S with the button still
  // held, the save going to file; whenAsked runs from a timer once the program has read the key, also where the
  // program handles it in a loop of its own. False when something of it could not be done.
  bool beginStrokeAndSave(ServerInput &input, const QPointF &from, const QPointF &to, const QString &file,
                          const std::function<void()> &whenAsked);

  Program &m_program;
  // The undo step each test starts from, which it leaves the document at.
  int m_steps = 0;
};

void TestX11Startup::initTestCase()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  MainWindow &window = m_program.mainWindow();
  QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
  // The splash screen goes once the main window shows: it must not stand over the canvas.
  QTRY_VERIFY_WITH_TIMEOUT(
      [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
          if (qobject_cast<QSplashScreen *>(widget) && widget->isVisible())
            return false;
        return true;
      }(),
      30000);
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window, 30000));
  QVERIFY(newStoryBoardInWindow(&window, QSize(640, 480)));
}

void TestX11Startup::cleanupTestCase()
{
  if (StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle())
    handle->setModified(false);
}

void TestX11Startup::init()
{
  m_steps = m_program.mainWindow().getUndoStack()->index();
}

void TestX11Startup::cleanup()
{
  FileMenuCommands::setFileDialogHook(FileMenuCommands::FileDialogHook());
  m_program.mainWindow().getUndoStack()->setIndex(m_steps);
}

SketchArea *TestX11Startup::shownCanvas() const
{
  const Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  if (!panel)
    return nullptr;
  for (SketchArea *area : m_program.mainWindow().findChildren<SketchArea *>())
    if (area->isVisible() && area->getSketch() == panel->getSketch())
      return area;
  return nullptr;
}

TTool *TestX11Startup::takeTool(const QString &name, double size, double strength)
{
  ToolHandle *tools = TApp::instance()->getToolHandle();
  tools->setTool(name);
  TTool *tool = tools->getCurrentTool();
  if (!tool || !tool->propertyGroup())
    return nullptr;
  for (int i = 0; i < 2; ++i) {
    TProperty *property = tool->propertyGroup()->getProperty(i);
    static_cast<TDoubleProperty *>(property)->setValue(i == 0 ? size : strength);
    tool->propertyEdited(QString::fromStdString(property->getName()));
  }
  return tool;
}

void TestX11Startup::startUpKeepsEveryPointerMove()
{
  QVERIFY(!QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
  QVERIFY(!QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
}

void TestX11Startup::quickStrokeFromTheServerKeepsItsCorner_data()
{
  QTest::addColumn<QString>("tool");
  QTest::addColumn<double>("size");
  QTest::addColumn<double>("strength");
  QTest::newRow("paint brush") << QStringLiteral("PaintBrush") << 24.0 << 100.0;
  QTest::newRow("pencil") << QStringLiteral("Pencil") << 4.0 << 20.0;
}

// A quick stroke made by the server: a press, then a move down, a move up and the release while the program is
// busy, which Qt reads in one go. The stroke is a V whose corner is on the layer, not a straight line from the
// press to the release.
void TestX11Startup::quickStrokeFromTheServerKeepsItsCorner()
{
  QFETCH(QString, tool);
  QFETCH(double, size);
  QFETCH(double, strength);
  ServerInput input;
  QVERIFY2(input.isValid(), "the X server has no test extension");
  SketchArea *area = shownCanvas();
  QVERIFY(area);
  TTool *brush = takeTool(tool, size, strength);
  QVERIFY(brush);
  Sketch *sketch = area->getSketch();
  Layer *layer = sketch->getCurrentLayer();
  QVERIFY(layer);

  const QPointF from(120, 120), corner(320, 400), to(520, 120);
  input.moveTo(onScreen(area, from));
  input.sync();
  QTRY_VERIFY(area->underMouse());
  // The press reaches the program once the window manager has let it through.
  input.press();
  input.sync();
  QTRY_VERIFY(brush->strokeUnderWay());
  // The GUI thread handles nothing while the server makes the rest of the stroke and Qt's reader takes it in.
  input.moveTo(onScreen(area, corner));
  input.moveTo(onScreen(area, to));
  input.release();
  input.sync();
  QVERIFY2(takenInWithoutHandling(), "Qt's reader of the X connection was not seen taking the stroke in");
  QTRY_COMPARE(m_program.mainWindow().getUndoStack()->index(), m_steps + 1);

  // The curve round the corner passes halfway between the corner and the middle of the midpoints around it.
  const QPointF tip = (from + corner * 6 + to) / 8;
  QVERIFY2(inkNear(layer, tip), "the stroke lost its corner");
  QVERIFY(!inkNear(layer, (from + to) / 2));
  QVERIFY(inkNear(layer, from));
  QVERIFY(inkNear(layer, to));
}

// Ctrl+S from the keyboard with the button still held, the stroke going on after it: the save waits for the release
// and the file gets the whole stroke, as one step.
void TestX11Startup::saveInMidStrokeFromTheServerKeepsTheWholeStroke()
{
  ServerInput input;
  QVERIFY2(input.isValid(), "the X server has no test extension");
  SketchArea *area = shownCanvas();
  QVERIFY(area);
  TTool *brush = takeTool(QStringLiteral("PaintBrush"), 24, 100);
  QVERIFY(brush);
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("film.qsb"));
  FileMenuCommands::setFileDialogHook([file](bool, const QString &, const QString &, const QString &) { return file; });
  const QPointF from(120, 120), corner(320, 400), to(520, 120);
  input.moveTo(onScreen(area, from));
  input.sync();
  QTRY_VERIFY(area->underMouse());
  input.press();
  input.moveTo(onScreen(area, corner));
  input.sync();
  QTRY_VERIFY(brush->strokeUnderWay());
  QTRY_COMPARE(int(static_cast<RasterBrushTool *>(brush)->getSamples().size()), 3);

  // The save begins with the key press and waits; the rest of the stroke is read meanwhile.
  QVERIFY2(input.controlKey('s'), "the keyboard has no Control or S key");
  input.moveTo(onScreen(area, to));
  input.release();
  input.sync();
  QTRY_VERIFY(QFileInfo::exists(file));
  MainWindow &window = m_program.mainWindow();
  QCOMPARE(window.getUndoStack()->index(), m_steps + 1);
  QVERIFY(!TApp::instance()->getStoryBoardHandle()->isModified());

  QVERIFY(window.files().loadFile(file));
  const Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  QVERIFY(panel);
  Layer *layer = panel->getSketch()->getCurrentLayer();
  QVERIFY(layer);
  for (const QPointF &point : {from, corner * 0.5 + to * 0.5, to})
    QVERIFY2(inkNear(layer, point), qPrintable(QStringLiteral("nothing at %1, %2").arg(point.x()).arg(point.y())));
}

bool TestX11Startup::beginStrokeAndSave(ServerInput &input, const QPointF &from, const QPointF &to, const QString &file,
                                        const std::function<void()> &whenAsked)
{
  // A storyboard opened by the test before shows once the window has handled its signals.
  // The window active, no dialog of an earlier test over it: a window that stops being active ends the stroke.
  MainWindow &window = m_program.mainWindow();
  if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }))
    return false;
  if (!ActiveWindow::waitFor(&window) || !QTest::qWaitFor([this] { return shownCanvas() != nullptr; }))
    return false;
  SketchArea *area = shownCanvas();
  TTool *brush = takeTool(QStringLiteral("PaintBrush"), 24, 100);
  if (!brush)
    return false;
  // The document goes to file, whether it was saved before or not.
  window.files().setCurrentFile(file);
  input.moveTo(onScreen(area, from));
  input.sync();
  if (!QTest::qWaitFor([area] { return area->underMouse(); }))
    return false;
  input.press();
  input.moveTo(onScreen(area, to));
  input.sync();
  if (!QTest::qWaitFor([brush] {
        return brush->strokeUnderWay() && static_cast<RasterBrushTool *>(brush)->getSamples().size() == 3;
      }))
    return false;
  const SeenInput keys;
  bool asked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (asked || !keys.sawKey(Qt::Key_S))
      return;
    asked = true;
    whenAsked();
  });
  watch.start(10);
  if (!input.controlKey('s'))
    return false;
  input.sync();
  return QTest::qWaitFor([&asked] { return asked; });
}

void TestX11Startup::boxOpenedWhileTheSaveWaitsTakesItsInput_data()
{
  QTest::addColumn<bool>("byKey");
  QTest::newRow("Return") << true;
  QTest::newRow("a click on its second button") << false;
}

// A message box opening while a save waits for the stroke's release (the update notice's answer, which comes
// whenever the network replies) gets the keys and clicks the user gives it, from the X server; the stroke ends
// where it was when the box took the window's place, and the save takes it. The save, let go on by the stroke's
// end, runs while the box shows and refuses what is given meanwhile, the box's input too: the input is given once
// the save is over.
void TestX11Startup::boxOpenedWhileTheSaveWaitsTakesItsInput()
{
  QFETCH(bool, byKey);
  ServerInput input;
  QVERIFY2(input.isValid(), "the X server has no test extension");
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("film.qsb"));
  const QPointF from(120, 120), corner(320, 400);

  // What the timers below reach lives as long as this function.
  QObject scope;
  int answer = -1;
  bool boxShown = false;
  bool inputSent = false;
  bool savedBeforeTheBox = false;
  // The box's own loop runs while it shows: the input is made from a timer, once the box is active. Where the input
  // never reaches the box, the box is closed and the button released after 30 s, so that the test fails rather than
  // hangs.
  QElapsedTimer shown;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
      return;
    if (!boxShown) {
      boxShown = true;
      shown.start();
    }
    if (!inputSent && box->isActiveWindow() && QFileInfo::exists(file) &&
        !TApp::instance()->getStoryBoardHandle()->isModified()) {
      inputSent = true;
      if (byKey) {
        input.key(0xff0d); // Return
      } else {
        // The button held for the stroke comes up first: its release goes to the window of its press.
        input.release();
        for (QAbstractButton *button : box->buttons())
          if (button->text() == QLatin1String("Later")) {
            input.moveTo(button->mapToGlobal(button->rect().center()));
            input.press();
            input.release();
          }
      }
      input.flush();
    }
    if (shown.elapsed() > 30000) {
      // Hidden, not closed: a close could be held back as the input is.
      box->hide();
      input.release();
      input.flush();
    }
  });
  driver.start();
  QVERIFY(beginStrokeAndSave(input, from, corner, file, [&] {
    savedBeforeTheBox = QFileInfo::exists(file);
    QTimer::singleShot(0, &scope, [&] {
      answer = MsgBox(INFORMATION, QStringLiteral("An update is available."),
                      {QStringLiteral("Visit"), QStringLiteral("Later")}, 0);
    });
  }));
  QVERIFY2(!savedBeforeTheBox, "saved before the stroke ended");
  QTRY_VERIFY_WITH_TIMEOUT(answer >= 0, 60000);
  driver.stop();
  QVERIFY2(inputSent, "the box was never active");
  QCOMPARE(answer, byKey ? 1 : 2);
  // The stroke ended when the box came; the button's release, once the program has handled it, has drawn nothing
  // more.
  QTRY_VERIFY(QFileInfo::exists(file));
  input.release();
  input.sync();
  QVERIFY(takenInWithoutHandling());
  QGuiApplication::sync();
  MainWindow &window = m_program.mainWindow();
  QCOMPARE(window.getUndoStack()->index(), m_steps + 1);
  QVERIFY(!TApp::instance()->getStoryBoardHandle()->isModified());
  QVERIFY(window.files().loadFile(file));
  Layer *layer = TApp::instance()->getPanelHandle()->getPanel()->getSketch()->getCurrentLayer();
  QVERIFY(inkNear(layer, from));
  QVERIFY(inkNear(layer, corner));
}

// The window minimized while a save waits for the stroke's release: the X server ends the press's grab and the
// release goes elsewhere. The stroke ends where the pointer last was and the save goes on at once; a click on the
// canvas later is a stroke of its own, not the end of the saved one.
void TestX11Startup::minimizedWhileTheSaveWaitsSavesTheStrokeToItsLastPoint()
{
  ServerInput input;
  QVERIFY2(input.isValid(), "the X server has no test extension");
  MainWindow &window = m_program.mainWindow();
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("film.qsb"));
  // The later click lies away from the strokes of the tests before, which the document may hold.
  const QPointF from(120, 120), corner(320, 400), later(560, 440);
  // Where the save keeps waiting, a click after 30 s ends the wait, so that the test fails rather than hangs.
  bool clicked = false;
  bool savedBeforeMinimizing = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (QFileInfo::exists(file))
      return;
    clicked = true;
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.activateWindow();
    static_cast<void>(QTest::qWaitForWindowExposed(&window, 30000));
    input.moveTo(onScreen(shownCanvas(), later));
    input.press();
    input.release();
    input.flush();
  });
  QVERIFY(beginStrokeAndSave(input, from, corner, file, [&] {
    savedBeforeMinimizing = QFileInfo::exists(file);
    watchdog.start(30000);
    window.showMinimized();
  }));
  QVERIFY2(!savedBeforeMinimizing, "saved before the stroke ended");
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), 60000);
  QVERIFY2(!clicked, "the save waited for a click");
  input.release();
  input.sync();

  // Back on screen, a click where the pointer was not during the stroke: a dot of its own.
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
  QVERIFY(ActiveWindow::waitFor(&window));
  SketchArea *area = shownCanvas();
  QVERIFY(area);
  QTRY_VERIFY_WITH_TIMEOUT(QApplication::widgetAt(onScreen(area, later)) == area, 30000);
  input.moveTo(onScreen(area, later));
  input.sync();
  QTRY_VERIFY(area->underMouse());
  input.press();
  input.release();
  input.sync();
  QTRY_COMPARE(window.getUndoStack()->index(), m_steps + 2);
  Layer *drawn = area->getSketch()->getCurrentLayer();
  QVERIFY2(!inkAlong(drawn, corner, later), "the stroke runs on to the later click");

  QVERIFY(window.files().loadFile(file));
  Layer *layer = TApp::instance()->getPanelHandle()->getPanel()->getSketch()->getCurrentLayer();
  QVERIFY(inkNear(layer, from));
  QVERIFY(inkNear(layer, corner));
  QVERIFY2(!inkAlong(layer, corner, later), "the saved stroke runs on to the later click");
  QVERIFY(!inkNear(layer, later));
}

// The window closed by the window manager's close while a save runs, in a program of its own brought up and run as
// main() does: the program ends once the save is done, and not before.
void TestX11Startup::closeDuringASaveEndsTheProgramOnceItIsDone()
{
  QCOMPARE(endingProgramStatus(closingProgram, QStringLiteral("x11_startup")), 0);
}

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsSet(closingProgram))
    return runClosingProgram(argc, argv);
  Program program(argc, argv);
  TestX11Startup test(program);
  return QTest::qExec(&test, argc, argv);
}

#include "tst_x11_startup.moc"
