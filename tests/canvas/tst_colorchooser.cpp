/*
 * Checks the swatch strip and the channel and colour editors by sending them widget events and
 * reading their signals with QSignalSpy. A subclass of the chooser answers the colour dialog at
 * once, so double clicks run without a modal window. A click goes from the mouse event through the
 * chooser to drawingColorChosen, and in one test on to the application, which records the undo
 * step. The widgets are built on the stack inside the tests, so the test that registers some with
 * the application singleton has to take them out again.
 */
#include "colorchooser.h"
#include "coloreditor.h"
#include "fakemainwindow.h"
#include "tapp.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QUndoStack>

namespace
{
// Answers the colour dialog with a fixed colour (invalid: cancelled) and counts how often it was asked.
class TestColorChooserWidget : public ColorChooser
{
public:
  // Invalid until a test sets it, so an untouched chooser behaves as if the dialog had been
  // cancelled.
  QColor answer;
  QColor askedWith;
  int asked = 0;

protected:
  // Overrides the chooser's virtual hook, so the double-click path runs as usual up to the dialog
  // and goes on straight away with the prepared answer.
  QColor askForColor(const QColor &initial) override
  {
    ++asked;
    askedWith = initial;
    return answer;
  }
};

// Mouse moves go straight to the widget, as tracking delivers them, without a window system in between.
void moveMouse(QWidget *widget, const QPoint &pos)
{
  QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers synchronously, so the tooltip can be read as soon as this returns.
  QCoreApplication::sendEvent(widget, &event);
}

// The colour is the signal's first argument. The index must be below spy.count(), so callers
// compare the count first.
QColor chosenColor(const QSignalSpy &spy, int i)
{
  return spy.at(i).at(0).value<QColor>();
}
} // namespace

class TestColorChooser : public QObject
{
  Q_OBJECT

private slots:
  void defaultsAndIndexRange();
  void paintsSwatchesAndFrame();
  void clickPicksSwatchAndHandsColour_data();
  void clickPicksSwatchAndHandsColour();
  void doubleClickHandsDialogColourWithoutChangingSwatch();
  void tooltipFollowsSwatch();
  void dialogColourBecomesUndoableStep();
  void channelEditReportsTypingAndDragging();
  void colorEditReportsChannelsButNotSetColor();
};

// The swatches are 19 pixels wide and start every 20 pixels from x = 5, so swatch 3 begins at 5 +
// 3 * 20 = 65. An index outside 0 to 3 reads as an invalid colour.
void TestColorChooser::defaultsAndIndexRange()
{
  ColorChooser chooser;
  QCOMPARE(chooser.size(), QSize(90, 30));
  QCOMPARE(chooser.getColor(0), QColor(Qt::black));
  QCOMPARE(chooser.getColor(1), QColor(Qt::red));
  QCOMPARE(chooser.getColor(2), QColor(68, 64, 240));
  QCOMPARE(chooser.getColor(3), QColor(36, 218, 0));
  QVERIFY(!chooser.getColor(-1).isValid());
  QVERIFY(!chooser.getColor(4).isValid());
  QCOMPARE(chooser.getCurrentIndex(), 0);
  QCOMPARE(chooser.swatchRect(3), QRect(65, 5, 19, 19));

  // Setters with an index just past either end must change nothing and emit nothing.
  QSignalSpy spy(&chooser, &ColorChooser::drawingColorChosen);
  chooser.setColor(4, Qt::yellow);
  chooser.setColor(-1, Qt::yellow);
  chooser.setCurrentIndex(4);
  chooser.setCurrentIndex(-1);
  QCOMPARE(spy.count(), 0);
  QCOMPARE(chooser.getCurrentIndex(), 0);

  // Recolouring swatch 2 while swatch 0 is current and then selecting it gives one signal in all,
  // carrying the new colour.
  chooser.setColor(2, Qt::yellow);
  QCOMPARE(chooser.getColor(2), QColor(Qt::yellow));
  chooser.setCurrentIndex(2);
  QCOMPARE(chooser.getCurrentColor(), QColor(Qt::yellow));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(chosenColor(spy, 0), QColor(Qt::yellow));
}

void TestColorChooser::paintsSwatchesAndFrame()
{
  ColorChooser chooser;
  chooser.setCurrentIndex(1);
  // grab() renders the widget into a pixmap without it ever being shown.
  const QImage image = chooser.grab().toImage();
  QCOMPARE(image.pixelColor(chooser.swatchRect(2).center()), QColor(68, 64, 240));
  QCOMPARE(image.pixelColor(chooser.swatchRect(0).topLeft()), QColor(Qt::black));
  QCOMPARE(image.pixelColor(chooser.swatchRect(0).topLeft() + QPoint(1, 1)), QColor(Qt::white));
  // The frame of the current swatch lies on its outer edge.
  QCOMPARE(image.pixelColor(chooser.swatchRect(1).left() + 8, 4), QColor(168, 180, 37));
  // Row 4 lies just above the swatches, whose top is 5. Swatch 0 is not current, so the frame
  // colour must be missing there.
  QVERIFY(image.pixelColor(chooser.swatchRect(0).left() + 8, 4) != QColor(168, 180, 37));
}

void TestColorChooser::clickPicksSwatchAndHandsColour_data()
{
  QTest::addColumn<QPoint>("pos");
  QTest::addColumn<int>("index");
  QTest::newRow("swatch 3") << QPoint(74, 14) << 3;
  QTest::newRow("swatch 2 corner") << QPoint(45, 5) << 2;
  // Swatch 0 ends at x = 23 and swatch 1 starts at 25, so 24 hits neither. The expected 1 is the
  // index selected before the click.
  QTest::newRow("between swatches 0 and 1") << QPoint(24, 14) << 1;
  QTest::newRow("below the swatches") << QPoint(14, 27) << 1;
}

void TestColorChooser::clickPicksSwatchAndHandsColour()
{
  QFETCH(QPoint, pos);
  QFETCH(int, index);
  ColorChooser chooser;
  // Selected before the spy exists, so that the signal from this call is not counted.
  chooser.setCurrentIndex(1);
  QSignalSpy spy(&chooser, &ColorChooser::drawingColorChosen);
  QTest::mouseClick(&chooser, Qt::LeftButton, Qt::NoModifier, pos);
  QCOMPARE(chooser.getCurrentIndex(), index);
  // A click that misses the swatches also emits once, with the colour of the swatch that stayed
  // current.
  QCOMPARE(spy.count(), 1);
  QCOMPARE(chosenColor(spy, 0), chooser.getColor(index));
}

void TestColorChooser::doubleClickHandsDialogColourWithoutChangingSwatch()
{
  TestColorChooserWidget chooser;
  chooser.answer = QColor(10, 20, 30);
  QSignalSpy spy(&chooser, &ColorChooser::drawingColorChosen);
  QTest::mouseDClick(&chooser, Qt::LeftButton, Qt::NoModifier, chooser.swatchRect(2).center());
  QCOMPARE(chooser.asked, 1);
  QCOMPARE(chooser.askedWith, QColor(68, 64, 240));
  QCOMPARE(chooser.getCurrentIndex(), 2);
  // A simulated double click also contains ordinary presses, which may hand over the swatch's own
  // colour first. Only the last signal has to carry the dialog's colour.
  QVERIFY(spy.count() >= 1);
  QCOMPARE(chosenColor(spy, spy.count() - 1), QColor(10, 20, 30));
  // The chooser emits the dialog's colour without storing it. The swatch changes only when a
  // listener sets it, as in dialogColourBecomesUndoableStep.
  QCOMPARE(chooser.getColor(2), QColor(68, 64, 240));

  // Cancelled: nothing further is handed over.
  chooser.answer = QColor();
  spy.clear();
  QTest::mouseDClick(&chooser, Qt::LeftButton, Qt::NoModifier, chooser.swatchRect(3).center());
  QCOMPARE(chooser.asked, 2);
  // The presses may still emit, but then only with swatch 3's own colour.
  for (int i = 0; i < spy.count(); ++i)
    QCOMPARE(chosenColor(spy, i), QColor(36, 218, 0));
}

void TestColorChooser::tooltipFollowsSwatch()
{
  ColorChooser chooser;
  moveMouse(&chooser, chooser.swatchRect(2).center());
  // The text counts from 1, so index 2 reads as Color 3.
  QCOMPARE(chooser.toolTip(), QStringLiteral("Color 3 (Ctrl+3)"));
  // This point lies outside the swatches, and the last tooltip stays.
  moveMouse(&chooser, QPoint(2, 2));
  QCOMPARE(chooser.toolTip(), QStringLiteral("Color 3 (Ctrl+3)"));
  moveMouse(&chooser, chooser.swatchRect(0).center());
  QCOMPARE(chooser.toolTip(), QStringLiteral("Color 1 (Ctrl+1)"));
}

void TestColorChooser::dialogColourBecomesUndoableStep()
{
  TestColorChooserWidget chooser;
  FakeMainWindow window;
  // The application gets the chooser through this window, which is how a colour set there can come
  // back to a swatch.
  window.colorChooser = &chooser;
  QUndoStack stack;
  TApp *app = TApp::instance();
  app->setMainWindow(&window);
  app->setUndoStack(&stack);
  // What the main window's drawing-colour setter does with a handed colour.
  connect(&chooser, &ColorChooser::drawingColorChosen, app,
          [app](const QColor &color) { app->setCurrentColor(color); });

  // A single click changes the current colour but is no edit, so the stack stays empty.
  QTest::mouseClick(&chooser, Qt::LeftButton, Qt::NoModifier, chooser.swatchRect(1).center());
  QCOMPARE(stack.count(), 0);
  QCOMPARE(app->getCurrentColor(), QColor(Qt::red));

  chooser.answer = QColor(1, 2, 3);
  QTest::mouseDClick(&chooser, Qt::LeftButton, Qt::NoModifier, chooser.swatchRect(1).center());
  QCOMPARE(stack.count(), 1);
  QCOMPARE(stack.text(0), QStringLiteral("Set Color"));
  QCOMPARE(chooser.getColor(1), QColor(1, 2, 3));
  QCOMPARE(app->getCurrentColor(), QColor(1, 2, 3));

  // Choosing the swatch's own colour again records nothing.
  QTest::mouseDClick(&chooser, Qt::LeftButton, Qt::NoModifier, chooser.swatchRect(1).center());
  QCOMPARE(stack.count(), 1);

  // One undo has to restore the swatch and the application's current colour together.
  stack.undo();
  QCOMPARE(chooser.getColor(1), QColor(Qt::red));
  QCOMPARE(app->getCurrentColor(), QColor(Qt::red));
  stack.redo();
  QCOMPARE(chooser.getColor(1), QColor(1, 2, 3));

  // The stack and the window are locals, while the application outlives this test and must not
  // keep pointers to them.
  app->setUndoStack(nullptr);
  app->setMainWindow(nullptr);
}

void TestColorChooser::channelEditReportsTypingAndDragging()
{
  ChannelEdit edit(nullptr, QStringLiteral("R:"), 100);
  QSignalSpy spy(&edit, &ChannelEdit::valueChanged);
  edit.lineEdit()->setText(QStringLiteral("200"));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), 200);
  // The second argument is true during a drag and false for a finished value; typing counts as
  // finished.
  QCOMPARE(spy.at(0).at(1).toBool(), false);
  QCOMPARE(edit.slider()->value(), 200);

  // The slider's own position typed again is not reported.
  edit.lineEdit()->setText(QStringLiteral("0200"));
  // The text did change, but it parses to 200, where the slider already stands.
  QCOMPARE(spy.count(), 1);

  spy.clear();
  // Two slider steps and the release give three signals: 120 and 121 flagged as dragging, then 121
  // again as the final value.
  edit.slider()->setValue(120);
  edit.slider()->setValue(121);
  emit edit.slider()->sliderReleased();
  QCOMPARE(spy.count(), 3);
  QCOMPARE(spy.at(0).at(1).toBool(), true);
  QCOMPARE(spy.at(1).at(1).toBool(), true);
  QCOMPARE(spy.at(2).at(0).toInt(), 121);
  QCOMPARE(spy.at(2).at(1).toBool(), false);
  QCOMPARE(edit.getValue(), 121);

  spy.clear();
  edit.setValue(7);
  QCOMPARE(edit.slider()->value(), 7);
  QCOMPARE(edit.lineEdit()->text(), QStringLiteral("7"));
}

void TestColorChooser::colorEditReportsChannelsButNotSetColor()
{
  ColorEdit edit(nullptr, QColor(10, 20, 30), 40);
  QSignalSpy spy(&edit, &ColorEdit::colorChanged);
  edit.setColor(QColor(40, 50, 60));
  QCOMPARE(spy.count(), 0);
  QCOMPARE(edit.channel(1)->getValue(), 50);

  // Channel 2 is blue. The other two keep what setColor gave them, so (40, 50, 60) becomes (40,
  // 50, 90).
  edit.channel(2)->lineEdit()->setText(QStringLiteral("90"));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).value<QColor>(), QColor(40, 50, 90));
  QCOMPARE(spy.at(0).at(1).toBool(), false);

  // The end of a drag that changed nothing is still reported, the drag steps are not.
  spy.clear();
  // Red is already 40 from setColor, so neither call changes the colour and only the flag differs.
  edit.onRedChannelChanged(40, true);
  QCOMPARE(spy.count(), 0);
  edit.onRedChannelChanged(40, false);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(1).toBool(), false);
}

// The widgets need the QApplication that QTEST_MAIN creates. The moc include follows because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestColorChooser)
#include "tst_colorchooser.moc"
