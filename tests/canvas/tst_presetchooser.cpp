/*
 * Checks a chooser that keeps four presets for each of four drawing tools and hands the chosen one
 * to a receiver. A preset travels as a QPoint with the size in x and the opacity in y. The tests
 * change it through direct calls, slider setters and mouse events, then compare its stored
 * presets, its selection, the values received and the painted cells. Two indices matter
 * throughout: the selection remembered for a named tool and the current index of the tool being
 * shown.
 */
#include "presetchooser.h"

#include <QMouseEvent>
#include <QTest>

namespace
{
// Records what the chooser hands to the tool options.
class ValuesRecorder : public PresetValuesReceiver
{
public:
  // One entry for each call, in order, so the tests can tell how often values were applied as well
  // as which.
  QList<QPoint> received;
  void setValues(int size, int opacity) override { received.append(QPoint(size, opacity)); }
};

// Renders the widget and samples two pixels inside the cell's top left corner, to read the cell's
// background rather than the dot in its middle.
QColor cellCorner(PresetChooser &chooser, int index)
{
  return chooser.grab().toImage().pixelColor(chooser.cellRect(index).topLeft() + QPoint(2, 2));
}
} // namespace

class TestPresetChooser : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void defaultPresets_data();
  void defaultPresets();
  void otherNamesAndIndicesAreIgnored();
  void selectAppliesAndIsRememberedPerTool();
  void clickSelectsCellOfShownTool();
  void slidersRewriteSelectedPreset();
  void tooltipFollowsCell();
  void paintsEachToolsCells();

private:
  ValuesRecorder *m_recorder = nullptr;
  PresetChooser *m_chooser = nullptr;
};

// A new chooser for every test and data row keeps edited presets and selections from leaking into
// the next. It has no parent, so cleanup() must delete it.
void TestPresetChooser::init()
{
  m_recorder = new ValuesRecorder;
  m_chooser = new PresetChooser(nullptr, m_recorder);
}

void TestPresetChooser::cleanup()
{
  // The chooser was given a pointer to the recorder, so it is deleted first.
  delete m_chooser;
  delete m_recorder;
}

void TestPresetChooser::defaultPresets_data()
{
  QTest::addColumn<QString>("tool");
  QTest::addColumn<QList<QPoint>>("presets");
  QTest::newRow("paint brush") << "PaintBrushTool" << QList<QPoint>{{10, 100}, {15, 100}, {20, 100}, {30, 100}};
  QTest::newRow("airbrush") << "AirBrushTool" << QList<QPoint>{{30, 30}, {40, 30}, {50, 30}, {60, 30}};
  QTest::newRow("eraser") << "EraserTool" << QList<QPoint>{{10, 100}, {20, 100}, {30, 100}, {40, 100}};
  QTest::newRow("pencil") << "PencilTool" << QList<QPoint>{{1, 11}, {2, 11}, {3, 11}, {4, 11}};
}

void TestPresetChooser::defaultPresets()
{
  QFETCH(QString, tool);
  QFETCH(QList<QPoint>, presets);
  for (int i = 0; i < 4; ++i)
    QCOMPARE(m_chooser->getPreset(tool, i), presets.at(i));
  // Before anything is selected, a tool reports its first preset.
  QCOMPARE(m_chooser->getSelectedPreset(tool), 0);
}

// Tool names must match in full: "PaintBrush" without its ending finds nothing. Valid indices are
// 0 to 3, and a failed lookup gives QPoint(0, 0), which no default preset equals.
void TestPresetChooser::otherNamesAndIndicesAreIgnored()
{
  QCOMPARE(m_chooser->getPreset(QStringLiteral("ArrowTool"), 0), QPoint(0, 0));
  QCOMPARE(m_chooser->getPreset(QStringLiteral("PaintBrush"), 1), QPoint(0, 0));
  QCOMPARE(m_chooser->getPreset(QStringLiteral("PencilTool"), 4), QPoint(0, 0));
  QCOMPARE(m_chooser->getPreset(QStringLiteral("PencilTool"), -1), QPoint(0, 0));
  m_chooser->setPreset(QStringLiteral("ArrowTool"), 0, QPoint(5, 5));
  QCOMPARE(m_chooser->getPreset(QStringLiteral("ArrowTool"), 0), QPoint(0, 0));
  m_chooser->setPreset(QStringLiteral("PencilTool"), 7, QPoint(5, 5));
  // An unknown tool reports 0, the same as a known tool with its first preset selected, so this
  // value alone does not tell them apart.
  QCOMPARE(m_chooser->getSelectedPreset(QStringLiteral("ArrowTool")), 0);

  // A damaged stored index or an unknown tool selects nothing and applies nothing.
  m_chooser->selectPreset(QStringLiteral("PencilTool"), 5);
  m_chooser->selectPreset(QStringLiteral("PencilTool"), -1);
  m_chooser->selectPreset(QStringLiteral("ArrowTool"), 2);
  QCOMPARE(m_chooser->getSelectedPreset(QStringLiteral("PencilTool")), 0);
  QCOMPARE(m_chooser->getCurrentIndex(), 0);
  QVERIFY(m_recorder->received.isEmpty());
}

void TestPresetChooser::selectAppliesAndIsRememberedPerTool()
{
  // The values differ from the default (20, 100), which shows that selecting applies the stored
  // preset. The single entry received also shows that setPreset() by itself applies nothing.
  m_chooser->setPreset(QStringLiteral("PaintBrushTool"), 2, QPoint(25, 60));
  m_chooser->selectPreset(QStringLiteral("PaintBrushTool"), 2);
  QCOMPARE(m_recorder->received, QList<QPoint>{QPoint(25, 60)});
  QCOMPARE(m_chooser->getSelectedPreset(QStringLiteral("PaintBrushTool")), 2);
  m_chooser->selectPreset(QStringLiteral("PencilTool"), 3);
  QCOMPARE(m_recorder->received.last(), QPoint(4, 11));

  // Switching tools brings back each one's own index: 3 for the pencil, 2 for the brush, and 0 for
  // the eraser, which was never selected.
  m_chooser->setTool(QStringLiteral("PencilTool"));
  QCOMPARE(m_chooser->getCurrentIndex(), 3);
  m_chooser->setTool(QStringLiteral("PaintBrushTool"));
  QCOMPARE(m_chooser->getCurrentIndex(), 2);
  m_chooser->setTool(QStringLiteral("EraserTool"));
  QCOMPARE(m_chooser->getCurrentIndex(), 0);
  // Another tool's name keeps the shown selection.
  m_chooser->setTool(QStringLiteral("PaintBrushTool"));
  m_chooser->setTool(QStringLiteral("ZoomTool"));
  QCOMPARE(m_chooser->getCurrentIndex(), 2);
}

void TestPresetChooser::clickSelectsCellOfShownTool()
{
  m_chooser->setTool(QStringLiteral("AirBrushTool"));
  QTest::mouseClick(m_chooser, Qt::LeftButton, Qt::NoModifier, m_chooser->cellRect(3).center());
  QCOMPARE(m_chooser->getCurrentIndex(), 3);
  QCOMPARE(m_chooser->getSelectedPreset(QStringLiteral("AirBrushTool")), 3);
  QCOMPARE(m_recorder->received, QList<QPoint>{QPoint(60, 30)});

  // A click beside every cell re-applies the selected preset.
  QTest::mouseClick(m_chooser, Qt::LeftButton, Qt::NoModifier, QPoint(100, 28));
  QCOMPARE(m_chooser->getCurrentIndex(), 3);
  // One call came from the click on the cell and one from the click beside it.
  QCOMPARE(m_recorder->received.size(), 2);
  // The clicks changed the shown tool only; the brush keeps its first preset.
  QCOMPARE(m_chooser->getSelectedPreset(QStringLiteral("PaintBrushTool")), 0);
}

// Each setter replaces one half of the selected preset: (20, 100) becomes (33, 100) and then (33,
// 44), while the preset beside it stays as it was.
void TestPresetChooser::slidersRewriteSelectedPreset()
{
  m_chooser->setTool(QStringLiteral("EraserTool"));
  m_chooser->selectPreset(QStringLiteral("EraserTool"), 1);
  m_chooser->setSelectedPresetSize(33);
  m_chooser->setSelectedPresetOpacity(44);
  QCOMPARE(m_chooser->getPreset(QStringLiteral("EraserTool"), 1), QPoint(33, 44));
  QCOMPARE(m_chooser->getPreset(QStringLiteral("EraserTool"), 0), QPoint(10, 100));

  // With a tool that has no presets, the slider must not write to the eraser's preset shown
  // before; otherwise it would now read (1, 44).
  m_chooser->setTool(QStringLiteral("SelectionTool"));
  m_chooser->setSelectedPresetSize(1);
  QCOMPARE(m_chooser->getPreset(QStringLiteral("EraserTool"), 1), QPoint(33, 44));
}

void TestPresetChooser::tooltipFollowsCell()
{
  // Sent straight to the widget with no button held, so the test does not depend on a real
  // pointer. The tooltip counts from one, so index 1 reads as preset 2.
  QMouseEvent move(QEvent::MouseMove, m_chooser->cellRect(1).center(), m_chooser->cellRect(1).center(), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(m_chooser, &move);
  QCOMPARE(m_chooser->toolTip(), QStringLiteral("Preset 2 (Ctrl+6)"));
}

void TestPresetChooser::paintsEachToolsCells()
{
  m_chooser->setTool(QStringLiteral("EraserTool"));
  // The eraser's cells have a black background and the brush's a white one, so the same cell
  // changes colour with the tool.
  QCOMPARE(cellCorner(*m_chooser, 2), QColor(Qt::black));
  m_chooser->setTool(QStringLiteral("PaintBrushTool"));
  QCOMPARE(cellCorner(*m_chooser, 2), QColor(Qt::white));

  // A size above 20 is drawn as a 20-pixel dot, which reaches close to the cell's left edge.
  const QImage image = m_chooser->grab().toImage();
  const QRect cell = m_chooser->cellRect(3);
  // The brush's last preset has size 30. A lightness limit is used instead of exact black, which
  // leaves room for a softened edge on the dot.
  QVERIFY(image.pixelColor(cell.left() + 3, cell.center().y()).lightness() < 60);
  const QRect small = m_chooser->cellRect(0);
  // Size 10 leaves the area near the cell's edge white.
  QCOMPARE(image.pixelColor(small.left() + 3, small.center().y()), QColor(Qt::white));
}

QTEST_MAIN(TestPresetChooser)
#include "tst_presetchooser.moc"
