/*
 * Checks how the options bar carries values between properties, the current tool and its own
 * widgets, and how two time displays follow the storyboard. Where a test needs them, properties,
 * tool and bar are declared in that order, so they go in reverse and the bar leaves first. A
 * recording tool set as the current one keeps the names it is told, and the tests compare that
 * list. The handles in TApp are shared between the tests, so cleanup() empties them after each
 * one.
 */
#include "hvsliderlineedit.h"
#include "layer.h"
#include "layerselection.h"
#include "paintwarnings.h"
#include "panel.h"
#include "panelhandle.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "tooloptions.h"
#include "tproperty.h"
#include "ttool.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace
{
// A tool with two given properties that records what the options bar tells it.
class RecordingTool : public TTool
{
public:
  RecordingTool(TProperty *first, TProperty *second)
  {
    if (first)
      m_group.bind(*first);
    if (second)
      m_group.bind(*second);
  }
  // A test's tool lives on its stack: the application lets go of it before it goes.
  ~RecordingTool() override
  {
    // The tool is withdrawn only while it is still the current one, so a tool set in the meantime
    // stays. The property group is still alive here, as members go after the destructor's body.
    ToolHandle *handle = TApp::instance()->getToolHandle();
    if (handle->getCurrentTool() == this)
      handle->setTool(static_cast<TTool *>(nullptr));
  }

  QByteArray getName() const override { return "RecordingTool"; }
  TPropertyGroup *propertyGroup() override { return &m_group; }
  int toolKind() const override { return ToolKind::Item; }
  bool propertyEdited(const QString &propertyName) override
  {
    edited << propertyName;
    return true;
  }

  QStringList edited;

private:
  TPropertyGroup m_group;
};

// A storyboard of one scene whose panels last the given frames, installed as the current one.
StoryBoard *installStoryBoard(const QList<int> &durations)
{
  auto *storyBoard = new StoryBoard;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
  auto *scene = new Halvern::Scene;
  for (int frames : durations)
    scene->addNewPanel()->setDuration(frames);
  storyBoard->addScene(scene);
  storyBoard->rebuildPanelIndex();
  return storyBoard;
}
}

class TestToolOptions : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void rangeAndTextRows();
  void sliderValueOutsideTheRangeIsIgnored();
  void textInRowOneReachesTheTool();
  void movementAndSelectionModesTellTheTool();
  void layerSelectionShowsTheEditedPlacement();
  void totalTimeUsesFormatZero();
  void currentTimeEndsWithTheCurrentPanel();

private:
  QTemporaryDir m_root;
};

void TestToolOptions::initTestCase()
{
  PaintWarnings::failOnThem();
  QStandardPaths::setTestModeEnabled(true);
  QVERIFY(m_root.isValid());
  qputenv("TAVORINROOT", QFile::encodeName(m_root.path()));
}

// Qt Test runs this after each test, also when a check failed and the test returned early. The
// current panel is part of the storyboard, so it is let go before the storyboard is.
void TestToolOptions::cleanup()
{
  TApp::instance()->getToolHandle()->setTool(static_cast<TTool *>(nullptr));
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

void TestToolOptions::rangeAndTextRows()
{
  TDoubleProperty size("Size:", 2, 40, 12);
  TStringProperty label("Text:", L"OUT");
  ToolOptions options;
  options.setProperty1(&size, {});
  options.setProperty2(&label, {});
  QCOMPARE(options.slider(1)->minimum(), 2);
  QCOMPARE(options.slider(1)->maximum(), 40);
  QCOMPARE(options.slider(1)->value(), 12);
  // The bar is not shown in this test, so isVisible() would be false for its children;
  // isVisibleTo() tells whether they would appear along with the bar.
  QVERIFY(options.slider(1)->isVisibleTo(&options));
  QVERIFY(!options.lineEdit(1)->isVisibleTo(&options));
  QCOMPARE(options.lineEdit(2)->text(), QStringLiteral("OUT"));
  QVERIFY(options.lineEdit(2)->isVisibleTo(&options));
  QVERIFY(!options.slider(2)->isVisibleTo(&options));
  QCOMPARE(options.caption(2)->text(), QStringLiteral("Text:"));

  options.setProperty2(nullptr);
  QVERIFY(!options.getProperty2());
  QVERIFY(!options.caption(2)->isVisibleTo(&options));
  QVERIFY(!options.lineEdit(2)->isVisibleTo(&options));
}

void TestToolOptions::sliderValueOutsideTheRangeIsIgnored()
{
  TDoubleProperty size("Size:", 4, 100, 24);
  TDoubleProperty opacity("Opacity:", 0, 100, 100);
  RecordingTool tool(&size, &opacity);
  TApp::instance()->getToolHandle()->setTool(&tool);
  ToolOptions options;
  options.setProperty1(&size, {});
  options.setProperty2(&opacity, {});

  options.slider(1)->slider()->setValue(50);
  QCOMPARE(size.getValue(), 50.0);
  QCOMPARE(tool.edited, QStringList(QStringLiteral("Size:")));

  // The slider's own range is wider than the property's here, as with a stale setting.
  options.slider(1)->setRange(0, 200);
  // 150 fits the slider's widened range but exceeds the property's maximum of 100: the property
  // keeps 50 and the tool gets no second call.
  options.slider(1)->slider()->setValue(150);
  QCOMPARE(size.getValue(), 50.0);
  QCOMPARE(tool.edited.size(), 1);
}

void TestToolOptions::textInRowOneReachesTheTool()
{
  TStringProperty start("Start Label:", L"A");
  RecordingTool tool(&start, nullptr);
  TApp::instance()->getToolHandle()->setTool(&tool);
  ToolOptions options;
  options.setProperty1(&start, {});
  options.setProperty2(nullptr);
  // The character lands after the existing text, so "A" becomes "A1". The check below compares
  // just the last name told, which leaves open how many calls the typing causes.
  QTest::keyClicks(options.lineEdit(1), QStringLiteral("1"));
  QCOMPARE(start.getValue(), std::wstring(L"A1"));
  QCOMPARE(tool.edited.last(), QStringLiteral("Start Label:"));
}

void TestToolOptions::movementAndSelectionModesTellTheTool()
{
  RecordingTool tool(nullptr, nullptr);
  TApp::instance()->getToolHandle()->setTool(&tool);
  ToolOptions options;
  // Start is checked from the outset, so end is triggered first; triggering start is then a real
  // change too.
  QVERIFY(options.startPositionAction()->isChecked());
  options.endPositionAction()->trigger();
  options.startPositionAction()->trigger();
  // The modes sit in the tool bar as rectangular, freehand, polyline, so triggering 1, 2 and 0
  // gives the order in the expected list.
  const QList<QAction *> modes = options.selectionModeToolBar()->actions();
  modes.at(1)->trigger();
  modes.at(2)->trigger();
  modes.at(0)->trigger();
  QCOMPARE(tool.edited, QStringList({"end", "start", "freehand", "polyline", "rectangular"}));

  // Checking a position from the window tells the tool nothing.
  options.checkEndPosition();
  QVERIFY(options.endPositionAction()->isChecked());
  QCOMPARE(tool.edited.size(), 5);
}

void TestToolOptions::layerSelectionShowsTheEditedPlacement()
{
  ToolOptions options;
  StoryBoard *storyBoard = installStoryBoard({4});
  Halvern::Panel *panel = storyBoard->getPanel(0);
  TApp::instance()->getPanelHandle()->setPanel(panel);
  Sketch *sketch = panel->getSketch();
  Layer *layer = sketch->getCurrentLayer();
  QVERIFY(layer);

  // Position 1 is the end placement and 0 the start; the bar takes up either one on
  // selectionChanged.
  layer->currentMatrixPos = 1;
  LayerSelection *selection = TApp::instance()->getLayerSelection();
  selection->select(sketch->getCurrentLayerIndex(), sketch, true);
  selection->makeCurrent();
  emit TApp::instance()->getSelectionHandle()->selectionChanged();
  QVERIFY(options.endPositionAction()->isChecked());

  layer->currentMatrixPos = 0;
  emit TApp::instance()->getSelectionHandle()->selectionChanged();
  QVERIFY(options.startPositionAction()->isChecked());

  // An emptied selection leaves the actions as they are.
  layer->currentMatrixPos = 1;
  // The layer now says end while the bar shows start, so a bar that still read the layer would
  // fail the check below.
  selection->selectNone(true);
  QVERIFY(options.startPositionAction()->isChecked());
}

void TestToolOptions::totalTimeUsesFormatZero()
{
  TotalTime total;
  QCOMPARE(total.text(), QString());
  StoryBoard *storyBoard = installStoryBoard({10, 14});
  storyBoard->setFps(12);
  // The program's format is set to 2, yet the total is still expected as hours, minutes, seconds
  // and frames: 10 + 14 = 24 frames at 12 per second are two seconds with no frames left over.
  TApp::instance()->setTimeCodeFormat(2);
  TApp::instance()->getStoryBoardHandle()->notifyStoryBoardChanged();
  QCOMPARE(total.getFrames(), 24);
  QCOMPARE(total.text(), QStringLiteral("0:00:02:00"));
}

void TestToolOptions::currentTimeEndsWithTheCurrentPanel()
{
  StoryBoard *storyBoard = installStoryBoard({5, 7, 9});
  storyBoard->setFps(12);
  CurrentTime current;
  TApp::instance()->getPanelHandle()->setPanel(storyBoard->getPanel(0));
  // The time includes the current panel itself: 5 frames on panel 0, then 5 + 7 = 12 on panel 1,
  // which is one second at 12 frames per second.
  QCOMPARE(current.getFrames(), 5);
  TApp::instance()->getPanelHandle()->setPanel(storyBoard->getPanel(1));
  QCOMPARE(current.getFrames(), 12);
  QCOMPARE(current.text(), QStringLiteral("0:00:01:00"));
}

QTEST_MAIN(TestToolOptions)
#include "tst_tooloptions.moc"
