/*
 * Takes application settings through a save and a load with TApp and checks what comes back:
 * preferences, tool properties, colours, brush presets and window geometries. The round trips set
 * values, save them, put different ones in memory and load, so a match has to come from the store.
 * The tests share one TApp, undo stack and fake main window, and only the store is cleared between
 * them, so values in memory carry over from test to test. The check of the defaults therefore has
 * to stay ahead of the tests that change preferences; Qt Test runs the slots in the order they are
 * declared.
 */
#include "basictools.h"
#include "fakemainwindow.h"
#include "storyboard.h"
#include "tapp.h"
#include "tenv.h"
#include "toolhandle.h"
#include "tproperty.h"
#include "ttool.h"
#include "windowplacement.h"

#include <QDir>
#include <QScreen>
#include <QWidget>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace
{
// Gives null for an unknown tool and for a tool without a property group. The index is the
// position in the group, in the order toolsAreRegisteredByName checks: 1 on "Pencil" is
// "Hardness:".
TProperty *toolProperty(const char *registrationName, int index)
{
  TTool *tool = TApp::instance()->getToolHandle()->getTool(QLatin1String(registrationName));
  return tool && tool->propertyGroup() ? tool->propertyGroup()->getProperty(index) : nullptr;
}

// The cast gives null when the property is missing or holds another type. The tests use the result
// without a check, so name and index must fit a numeric property.
TDoubleProperty *rangeProperty(const char *registrationName, int index)
{
  return dynamic_cast<TDoubleProperty *>(toolProperty(registrationName, index));
}

// The same lookup for text properties, such as the two camera labels.
TStringProperty *textProperty(const char *registrationName, int index)
{
  return dynamic_cast<TStringProperty *>(toolProperty(registrationName, index));
}
}

class TestSettings : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void toolsAreRegisteredByName_data();
  void toolsAreRegisteredByName();
  void firstRunKeepsDefaults();
  void preferencesRoundTrip();
  void toolSettingsRoundTrip();
  void missingExportFolderKeepsDefault();
  void colorsAndPresetsRoundTrip();
  void windowGeometries();

private:
  // The root folder of the application during the test; the default folders are expected below it.
  // It is deleted with the test object.
  QTemporaryDir m_stuff;
  // Handed to TApp, so the tests can see here which undo limit a load applies.
  QUndoStack m_stack;
  // Stands in for the real window: its swatches, presets and widget are what TApp saves and loads.
  FakeMainWindow m_mainWindow;
};

// The order matters. A QSettings built without arguments takes its place from the organization and
// application names, so they are set before one is used; names of its own keep the test's store
// apart from other programs' settings. The root variable and the tool factory are set before the
// first call of TApp::instance(), so that they are there when it starts.
void TestSettings::initTestCase()
{
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setOrganizationName(QStringLiteral("Halvern"));
  QCoreApplication::setApplicationName(QStringLiteral("TavorinSettingsTest"));
  QVERIFY(m_stuff.isValid());
  TEnv::setRootVarName(QStringLiteral("TAVORINROOT"));
  qputenv("TAVORINROOT", QFile::encodeName(m_stuff.path()));
  TApp::setToolFactory(installTools);
  TApp *app = TApp::instance();
  app->setUndoStack(&m_stack);
  app->setMainWindow(&m_mainWindow);
}

// Qt Test calls this before each test function and each data row. The store starts empty, but TApp
// keeps the values it has in memory.
void TestSettings::init()
{
  QSettings().clear();
}

// Each row pairs the name a tool is registered under with the name it reports and its property
// names in order. The last two also form the settings keys, as in "Tools/PencilTool/Size:", so a
// renamed tool or property no longer finds its stored value.
void TestSettings::toolsAreRegisteredByName_data()
{
  QTest::addColumn<QString>("registration");
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QStringList>("properties");
  const QStringList none;
  QTest::newRow("Pencil") << "Pencil" << QByteArray("PencilTool") << QStringList({"Size:", "Hardness:"});
  QTest::newRow("PaintBrush") << "PaintBrush" << QByteArray("PaintBrushTool") << QStringList({"Size:", "Opacity:"});
  QTest::newRow("AirBrush") << "AirBrush" << QByteArray("AirBrushTool") << QStringList({"Size:", "Opacity:"});
  QTest::newRow("Arrow") << "Arrow" << QByteArray("ArrowTool") << QStringList({"Border:", "Text:"});
  QTest::newRow("Text") << "Text" << QByteArray("TextTool") << none;
  QTest::newRow("Eraser") << "Eraser" << QByteArray("EraserTool") << QStringList({"Size:", "Opacity:"});
  QTest::newRow("Camera") << "Camera" << QByteArray("CameraTool") << QStringList({"Start Label:", "End Label:"});
  QTest::newRow("Zoom") << "Zoom" << QByteArray("ZoomTool") << none;
  QTest::newRow("Pan") << "Pan" << QByteArray("PanTool") << none;
  QTest::newRow("Rotate") << "Rotate" << QByteArray("RotateTool") << none;
  QTest::newRow("Pick") << "Pick" << QByteArray("PickTool") << none;
  QTest::newRow("Thumbnail") << "Thumbnail" << QByteArray("ThumbnailTool") << none;
  QTest::newRow("Selection") << "Selection" << QByteArray("SelectionTool") << none;
  QTest::newRow("Edit") << "Edit" << QByteArray("EditTool") << none;
}

void TestSettings::toolsAreRegisteredByName()
{
  QFETCH(QString, registration);
  QFETCH(QByteArray, name);
  QFETCH(QStringList, properties);
  ToolHandle *handle = TApp::instance()->getToolHandle();
  // One for each row of the table, so a new tool needs a row as well as a higher number here.
  QCOMPARE(handle->getTools().size(), 14);
  TTool *tool = handle->getTool(registration);
  QVERIFY(tool);
  QCOMPARE(tool->getName(), name);
  QStringList names;
  // A tool without a group leaves the list empty, which is what the rows with none expect.
  if (TPropertyGroup *group = tool->propertyGroup())
    for (int i = 0; i < group->getPropertyCount(); ++i)
      names << QString::fromStdString(group->getProperty(i)->getName());
  QCOMPARE(names, properties);
}

// Loads from an empty store, so the values TApp started with must remain. The undo levels read 25
// although the stack itself has no limit yet: only a stored value reaches the stack.
void TestSettings::firstRunKeepsDefaults()
{
  TApp *app = TApp::instance();
  app->loadSettings();
  QCOMPARE(app->getTimeCodeFormat(), 2);
  QCOMPARE(app->getSceneNumbering(), 0);
  QCOMPARE(app->getPreferences().defaultPanelDuration, 5);
  QCOMPARE(app->getPreferences().fps, 12);
  QCOMPARE(app->getPreferences().canvasSize, QSize(640, 480));
  QCOMPARE(app->getPreferences().cameraSize, QSize(640, 480));
  QCOMPARE(app->getUndoLevels(), 25);
  // Without a stored value the stack keeps Qt's default of no limit.
  QCOMPARE(m_stack.undoLimit(), 0);
  // Both paths lie under the temporary folder, which shows that the root variable set in
  // initTestCase is the one in use.
  QCOMPARE(app->getLastImageExportFolder(), QDir(m_stuff.path()).filePath(QStringLiteral("outputs")));
  QCOMPARE(app->getStoryBoardPath(), QDir(m_stuff.path()).filePath(QStringLiteral("stories")));
  QCOMPARE(app->getCameraStartLabel(), QStringLiteral("A"));
  QCOMPARE(app->getCameraEndLabel(), QStringLiteral("B"));

  StoryBoard storyBoard;
  QCOMPARE(storyBoard.getFps(), 12);
  QCOMPARE(storyBoard.getCanvasSize(), QSize(640, 480));
}

void TestSettings::preferencesRoundTrip()
{
  TApp *app = TApp::instance();
  app->setTimeCodeFormat(0);
  app->setSceneNumbering(2);
  app->setUndoLevels(40);
  app->getPreferences().defaultPanelDuration = 8;
  app->getPreferences().animaticLabelPosition = -3;
  app->getPreferences().tabletPressure = false;
  app->getPreferences().exportSceneNumbering = true;
  app->getPreferences().audioLinked = true;
  app->getPreferences().canvasSize = QSize(800, 600);
  app->getPreferences().cameraSize = QSize(1920, 1080);
  app->getPreferences().cameraVerticalFit = false;
  app->getPreferences().defaultCameraSize = 0.75;
  app->getPreferences().fps = 25;
  app->getPreferences().importImagesPath = QStringLiteral("/nowhere/images");
  app->getPreferences().cameraBColor = Qt::green;
  app->getPreferences().markerInterval = 6;
  app->saveSettings();

  // QSettings objects with the same names share their data within a process, so this one sees the
  // save at once. Comparing as text works whether the platform's store keeps numbers or strings.
  QSettings settings;
  QCOMPARE(settings.value(QStringLiteral("Preferences/DefaultPanelDuration")).toString(), QStringLiteral("8"));
  QCOMPARE(settings.value(QStringLiteral("Preferences/TimeCode")).toString(), QStringLiteral("0"));
  QCOMPARE(settings.value(QStringLiteral("Preferences/AnimaticLabelPosition")).toString(), QStringLiteral("-3"));

  // From here each saved value is replaced by a different one; without this the checks after the
  // load would pass even if nothing were read.
  app->setTimeCodeFormat(2);
  app->setSceneNumbering(0);
  app->getPreferences().defaultPanelDuration = 5;
  app->getPreferences().animaticLabelPosition = 0;
  app->getPreferences().tabletPressure = true;
  app->getPreferences().exportSceneNumbering = false;
  app->getPreferences().audioLinked = false;
  app->getPreferences().canvasSize = QSize(640, 480);
  app->getPreferences().cameraSize = QSize(640, 480);
  app->getPreferences().cameraVerticalFit = true;
  app->getPreferences().defaultCameraSize = 1.0;
  app->getPreferences().fps = 12;
  app->getPreferences().importImagesPath.clear();
  app->getPreferences().cameraBColor = Qt::red;
  app->getPreferences().markerInterval = 10;
  // Back to no limit, so that the 40 expected below shows the load passing the undo levels on to
  // the stack.
  m_stack.setUndoLimit(0);

  app->loadSettings();
  QCOMPARE(app->getTimeCodeFormat(), 0);
  QCOMPARE(app->getSceneNumbering(), 2);
  QCOMPARE(app->getUndoLevels(), 40);
  QCOMPARE(m_stack.undoLimit(), 40);
  QCOMPARE(app->getPreferences().defaultPanelDuration, 8);
  // QCOMPARE needs the same type on both sides, hence the cast. The negative number shows that the
  // sign survives the store.
  QCOMPARE(app->getPreferences().animaticLabelPosition, qint16(-3));
  QCOMPARE(app->getPreferences().tabletPressure, false);
  QCOMPARE(app->getPreferences().exportSceneNumbering, true);
  QCOMPARE(app->getPreferences().audioLinked, true);
  QCOMPARE(app->getPreferences().canvasSize, QSize(800, 600));
  QCOMPARE(app->getPreferences().cameraSize, QSize(1920, 1080));
  QCOMPARE(app->getPreferences().cameraVerticalFit, false);
  QCOMPARE(app->getPreferences().defaultCameraSize, 0.75);
  QCOMPARE(app->getPreferences().fps, 25);
  // The import path comes back as stored though nothing here creates that folder, unlike the image
  // export folder in missingExportFolderKeepsDefault.
  QCOMPARE(app->getImportImagesPath(), QStringLiteral("/nowhere/images"));
  QCOMPARE(app->getPreferences().cameraBColor, QColor(Qt::green));
  QCOMPARE(app->getPreferences().markerInterval, 6);

  // New storyboards take the loaded preferences.
  StoryBoard storyBoard;
  QCOMPARE(storyBoard.getFps(), 25);
  QCOMPARE(storyBoard.getCanvasSize(), QSize(800, 600));
  QCOMPARE(storyBoard.isVerticalFit(), false);
}

void TestSettings::toolSettingsRoundTrip()
{
  rangeProperty("Pencil", 0)->setValue(3);
  rangeProperty("Pencil", 1)->setValue(12);
  rangeProperty("Eraser", 1)->setValue(40);
  textProperty("Arrow", 1)->setValue(L"Exit");
  textProperty("Camera", 0)->setValue(L"In");
  textProperty("Camera", 1)->setValue(L"Out");
  TApp::instance()->saveSettings();

  QSettings settings;
  // The start label was changed to "In" but must leave no key, while the end label beside it is
  // stored.
  QVERIFY(!settings.contains(QStringLiteral("Tools/CameraTool/Start Label:")));
  QCOMPARE(settings.value(QStringLiteral("Tools/CameraTool/End Label:")).toString(), QStringLiteral("Out"));
  settings.beginGroup(QStringLiteral("Tools"));
  // A tool without properties must not leave an empty group behind.
  QVERIFY(!settings.childGroups().contains(QStringLiteral("TextTool")));
  settings.endGroup();

  rangeProperty("Pencil", 0)->setValue(1);
  rangeProperty("Pencil", 1)->setValue(5);
  rangeProperty("Eraser", 1)->setValue(100);
  textProperty("Arrow", 1)->setValue(L"");
  textProperty("Camera", 0)->setValue(L"A");
  textProperty("Camera", 1)->setValue(L"B");

  TApp::instance()->loadSettings();
  QCOMPARE(rangeProperty("Pencil", 0)->getValue(), 3.0);
  QCOMPARE(rangeProperty("Pencil", 1)->getValue(), 12.0);
  QCOMPARE(rangeProperty("Eraser", 1)->getValue(), 40.0);
  QCOMPARE(textProperty("Arrow", 1)->getValue(), std::wstring(L"Exit"));
  // With no stored start label the load leaves the "A" set just before, while the end label goes
  // from "B" back to "Out".
  QCOMPARE(TApp::instance()->getCameraStartLabel(), QStringLiteral("A"));
  QCOMPARE(TApp::instance()->getCameraEndLabel(), QStringLiteral("Out"));
  textProperty("Camera", 1)->setValue(L"B");

  // A stored value outside a property's range is clamped, never fatal.
  QSettings().setValue(QStringLiteral("Tools/PencilTool/Size:"), 99.0);
  TApp::instance()->loadSettings();
  // The upper end of the pencil's size range is 4, so the stored 99 becomes 4.
  QCOMPARE(rangeProperty("Pencil", 0)->getValue(), 4.0);
}

// The image folder exists when it is saved and is gone when it is loaded, so the fallback in
// memory must stay. The movie folder is the counterpart: its stored path exists and must replace
// the same fallback.
void TestSettings::missingExportFolderKeepsDefault()
{
  TApp *app = TApp::instance();
  const QString fallback = app->getDefaultOutputsFolder();
  QTemporaryDir chosen;
  QVERIFY(chosen.isValid());
  app->getPreferences().lastImageExportFolder = chosen.path();
  app->getPreferences().lastMovieExportFolder = chosen.path();
  app->saveSettings();
  QVERIFY(chosen.remove());
  app->getPreferences().lastImageExportFolder = fallback;

  QDir(m_stuff.path()).mkpath(QStringLiteral("movies"));
  app->getPreferences().lastMovieExportFolder = fallback;
  // Written straight to the store, over the path of the removed folder that saveSettings left
  // there.
  QSettings().setValue(QStringLiteral("Preferences/lastMovieExportFolder"),
                       QDir(m_stuff.path()).filePath(QStringLiteral("movies")));

  app->loadSettings();
  QCOMPARE(app->getLastImageExportFolder(), fallback);
  QCOMPARE(app->getLastMovieExportFolder(), QDir(m_stuff.path()).filePath(QStringLiteral("movies")));
  app->getPreferences().lastMovieExportFolder = fallback;
}

void TestSettings::colorsAndPresetsRoundTrip()
{
  TApp *app = TApp::instance();
  m_mainWindow.swatches.colors[3] = QColor(10, 20, 30);
  m_mainWindow.presets.setPreset(QStringLiteral("PencilTool"), 2, QPoint(3, 14));
  m_mainWindow.presets.selectPreset(QStringLiteral("EraserTool"), 3);
  app->saveSettings();

  QSettings settings;
  // The key drops "Tool" from the tool's name and counts presets from 1, so index 2 of
  // "PencilTool" is "Pencil/Preset3". The selected index below is stored unshifted: 3 stays 3.
  QCOMPARE(settings.value(QStringLiteral("Presets/Pencil/Preset3")).toPoint(), QPoint(3, 14));
  QCOMPARE(settings.value(QStringLiteral("Presets/Eraser/SelectedIndex")).toInt(), 3);

  m_mainWindow.swatches.colors[3] = Qt::blue;
  m_mainWindow.presets.presets.clear();
  m_mainWindow.presets.selected.clear();
  app->loadSettings();
  QCOMPARE(m_mainWindow.swatches.colors[3], QColor(10, 20, 30));
  QCOMPARE(m_mainWindow.presets.getPreset(QStringLiteral("PencilTool"), 2), QPoint(3, 14));
  QCOMPARE(m_mainWindow.presets.getSelectedPreset(QStringLiteral("EraserTool")), 3);
}

void TestSettings::windowGeometries()
{
  TApp *app = TApp::instance();
  QWidget mainWindow;
  mainWindow.resize(300, 200);
  m_mainWindow.widget = &mainWindow;

  // A first run centres the window with its frame on the screen's available area and keeps the window's size.
  app->restoreMainWindowGeometry();
  const QRect area = mainWindow.screen()->availableGeometry();
  // geometry() leaves out the window frame, so its margins are added before comparing with the
  // screen area.
  const QRect frame = mainWindow.geometry().marginsAdded(WindowPlacement::frameMargins(&mainWindow));
  QVERIFY(area.contains(frame));
  // QRect::center() rounds to whole pixels, so odd and even sizes can differ by one; x and y
  // together may be off by 1.
  QVERIFY((frame.center() - area.center()).manhattanLength() <= 1);
  QCOMPARE(mainWindow.size(), QSize(300, 200));

  mainWindow.setGeometry(40, 50, 320, 240);
  app->saveSettings();
  mainWindow.setGeometry(0, 0, 100, 100);
  app->restoreMainWindowGeometry();
  QCOMPARE(mainWindow.size(), QSize(320, 240));

  QWidget layoutWindow;
  layoutWindow.resize(410, 310);
  app->savePrintPreviewGeometry(nullptr);
  // A null window must write nothing, not even an empty value.
  QVERIFY(!QSettings().contains(QStringLiteral("Preferences/PrintPreviewGeometry")));
  app->savePrintPreviewGeometry(&layoutWindow);
  layoutWindow.resize(100, 100);
  app->restorePrintPreviewGeometry(&layoutWindow);
  QCOMPARE(layoutWindow.size(), QSize(410, 310));

  // The window is local to this function while the fake main window lives on, so its pointer is
  // cleared.
  m_mainWindow.widget = nullptr;
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
