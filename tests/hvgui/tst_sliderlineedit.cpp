/*
 * Checks that the slider, the text field and the value of the combined widget stay in step
 * whichever of them changes. Changes made in code through setValue, setRange or setValueNames are
 * expected to be silent or are not counted, while a moved slider or a finished edit signals once
 * if the value really changed. Values outside the range are brought to its nearest end.
 */
#include "hvsliderlineedit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace
{
// Twenty names for the range 1 to 20: value 1 shows "9H", 11 shows "HB" and 13 shows "2B".
QStringList hardnessNames()
{
  return {"9H", "8H", "7H", "6H", "5H", "4H", "3H", "2H", "H",  "F",
          "HB", "B",  "2B", "3B", "4B", "5B", "6B", "7B", "8B", "9B"};
}

// QLineEdit::setText() does not emit editingFinished, so it is emitted by hand, as Enter or
// leaving the field would do.
void typeText(HvSliderLineEdit &widget, const QString &text)
{
  widget.lineEdit()->setText(text);
  emit widget.lineEdit()->editingFinished();
}
} // namespace

class TestSliderLineEdit : public QObject
{
  Q_OBJECT

private slots:
  void setValueClampsAndDoesNotSignal();
  void sliderMoveUpdatesFieldAndSignals();
  void typedNumberClampsMovesSliderAndSignals_data();
  void typedNumberClampsMovesSliderAndSignals();
  void valueNamesShowAndParse();
  void rangeChangeClampsCurrentValue();
};

void TestSliderLineEdit::setValueClampsAndDoesNotSignal()
{
  HvSliderLineEdit widget;
  // Watching starts before the range is set, so the final count of 0 covers setRange as well as
  // both setValue calls.
  QSignalSpy spy(&widget, &HvSliderLineEdit::valueChanged);
  widget.setRange(2, 100);
  widget.setValue(50);
  QCOMPARE(widget.value(), 50);
  QCOMPARE(widget.slider()->value(), 50);
  QCOMPARE(widget.lineEdit()->text(), QStringLiteral("50"));
  widget.setValue(500);
  QCOMPARE(widget.value(), 100);
  QCOMPARE(widget.lineEdit()->text(), QStringLiteral("100"));
  QCOMPARE(spy.count(), 0);
}

void TestSliderLineEdit::sliderMoveUpdatesFieldAndSignals()
{
  HvSliderLineEdit widget;
  widget.setRange(1, 30);
  widget.setValue(10);
  QSignalSpy spy(&widget, &HvSliderLineEdit::valueChanged);
  // Setting the inner slider directly stands for the user dragging it, and unlike the widget's own
  // setValue it must signal.
  widget.slider()->setValue(12);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), 12);
  QCOMPARE(widget.lineEdit()->text(), QStringLiteral("12"));
  QCOMPARE(widget.value(), 12);
}

void TestSliderLineEdit::typedNumberClampsMovesSliderAndSignals_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("signalCount");
  QTest::newRow("inside the range") << "25" << 25 << 1;
  QTest::newRow("above the range") << "999" << 100 << 1;
  QTest::newRow("below the range") << "-4" << 2 << 1;
  // Decimals are cut, not rounded: 7.8 gives 7.
  QTest::newRow("decimal") << "7.8" << 7 << 1;
  QTest::newRow("same value") << "50" << 50 << 0;
  // Text that is no number leaves the value at 50 and sends no signal.
  QTest::newRow("not a number") << "abc" << 50 << 0;
}

void TestSliderLineEdit::typedNumberClampsMovesSliderAndSignals()
{
  QFETCH(QString, text);
  QFETCH(int, value);
  QFETCH(int, signalCount);
  HvSliderLineEdit widget;
  widget.setRange(2, 100);
  widget.setValue(50);
  QSignalSpy spy(&widget, &HvSliderLineEdit::valueChanged);
  typeText(widget, text);
  QCOMPARE(widget.value(), value);
  QCOMPARE(widget.slider()->value(), value);
  // The field is rewritten after the edit: "999" becomes "100" and "abc" goes back to "50".
  QCOMPARE(widget.lineEdit()->text(), QString::number(value));
  QCOMPARE(spy.count(), signalCount);
}

void TestSliderLineEdit::valueNamesShowAndParse()
{
  HvSliderLineEdit widget;
  widget.setRange(1, 20);
  widget.setValueNames(hardnessNames());
  widget.setValue(11);
  QCOMPARE(widget.lineEdit()->text(), QStringLiteral("HB"));
  QSignalSpy spy(&widget, &HvSliderLineEdit::valueChanged);
  // Names are matched without regard to case, and the field then shows the listed spelling.
  typeText(widget, QStringLiteral("2b"));
  QCOMPARE(widget.value(), 13);
  QCOMPARE(widget.lineEdit()->text(), QStringLiteral("2B"));
  // A plain number is still accepted while names are set, and its name is shown in its place.
  typeText(widget, QStringLiteral("1"));
  QCOMPARE(widget.lineEdit()->text(), QStringLiteral("9H"));
  // Two edits, two changes: from 11 to 13, then from 13 to 1.
  QCOMPARE(spy.count(), 2);
  // Taking the names away refreshes the field at once, with the value unchanged.
  widget.setValueNames({});
  QCOMPARE(widget.lineEdit()->text(), QStringLiteral("1"));
}

void TestSliderLineEdit::rangeChangeClampsCurrentValue()
{
  HvSliderLineEdit widget;
  widget.setRange(1, 100);
  widget.setValue(80);
  QSignalSpy spy(&widget, &HvSliderLineEdit::valueChanged);
  // Bounds given in reverse are swapped to 1 and 20, and the value 80 drops to 20 without a
  // signal.
  widget.setRange(20, 1);
  QCOMPARE(widget.minimum(), 1);
  QCOMPARE(widget.maximum(), 20);
  QCOMPARE(widget.value(), 20);
  QCOMPARE(widget.slider()->value(), 20);
  QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(TestSliderLineEdit)
#include "tst_sliderlineedit.moc"
