/*
 * Checks how a time field turns a frame count into text and typed text back into frames, in
 * formats 0 to 3: hours, minutes, seconds and plain frames. Two tests are table driven: QtTest
 * calls the slot ending in _data() first, then the slot of the same name once for each row. The
 * widget tests put text in the field, emit editingFinished by hand and look at the frames, the
 * text and timeChanged. The last test sends counts through TimeCode::toText() and back through
 * TimeWidget::fromText().
 */
#include "timecodeformat.h"
#include "timewidget.h"

#include <QSignalSpy>
#include <QTest>

class TestTimeWidget : public QObject
{
  Q_OBJECT

private slots:
  void showsFramesInEachFormat_data();
  void showsFramesInEachFormat();
  void readsTypedText_data();
  void readsTypedText();
  void typedValueChangesFramesAndSignalsOnce();
  void unchangedOrInvalidTextRestoresWithoutSignal();
  void programmaticChangesDoNotSignal();
  void ignoresBadFormatAndFrameRate();
  void fieldTextReadsBackInEveryFormat();
};

void TestTimeWidget::showsFramesInEachFormat_data()
{
  // Each row below must stream its values in the order and with the types of these columns, and
  // QFETCH asks for them by the same names.
  QTest::addColumn<int>("frames");
  QTest::addColumn<int>("format");
  QTest::addColumn<int>("fps");
  QTest::addColumn<QString>("text");
  // 3661 seconds are 1 h 1 min 1 s, so 87869 frames at 24 per second leave 5 over. The leading
  // hours field is not padded, unlike the rest.
  QTest::newRow("hours format") << 24 * 3661 + 5 << 0 << 24 << "1:01:01:05";
  QTest::newRow("hours format, zero") << 0 << 0 << 24 << "0:00:00:00";
  QTest::newRow("hours beyond nine stay whole") << 25 * 3600 * 10 << 0 << 25 << "10:00:00:00";
  QTest::newRow("minutes format") << 12 * 125 + 3 << 1 << 12 << "02:05:03";
  // 86400 frames are one hour; with no hours field the minutes run on to 60 instead of wrapping to
  // 0.
  QTest::newRow("minutes format keeps counting past the hour") << 24 * 3600 << 1 << 24 << "60:00:00";
  QTest::newRow("seconds format") << 24 * 2 + 7 << 2 << 24 << "02:07";
  QTest::newRow("seconds format past a minute") << 24 * 75 << 2 << 24 << "75:00";
  QTest::newRow("frames format") << 1234 << 3 << 24 << "1234";
  QTest::newRow("frame rate 30") << 31 << 2 << 30 << "01:01";
}

void TestTimeWidget::showsFramesInEachFormat()
{
  QFETCH(int, frames);
  QFETCH(int, format);
  QFETCH(int, fps);
  QFETCH(QString, text);
  TimeWidget widget(nullptr, true, 12, 60);
  widget.setFPS(fps);
  widget.setTimeCode(format);
  // The count is set last, so its text is made with the row's rate and format in place.
  widget.setTime(frames);
  QCOMPARE(widget.text(), text);
  QCOMPARE(widget.frames, frames);
}

void TestTimeWidget::readsTypedText_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("fps");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<int>("frames");
  // The parser is given no format: fields are read from the right as frames, seconds, minutes and
  // hours, so a lone number is a frame count.
  QTest::newRow("plain frames") << "48" << 24 << true << 48;
  QTest::newRow("seconds and frames") << "1:00" << 24 << true << 24;
  QTest::newRow("frames above the rate add up") << "0:30" << 24 << true << 30;
  QTest::newRow("all four fields") << "1:01:01:05" << 24 << true << 24 * 3661 + 5;
  // 2 seconds at 12 frames plus 3 give 27.
  QTest::newRow("spaces around fields") << " 2 : 03 " << 12 << true << 27;
  // For the invalid rows the last value is only a filler, since the test compares frames when
  // valid is true.
  QTest::newRow("empty") << "" << 24 << false << 0;
  QTest::newRow("empty field") << "1::2" << 24 << false << 0;
  QTest::newRow("five fields") << "1:1:1:1:1" << 24 << false << 0;
  QTest::newRow("letters") << "abc" << 24 << false << 0;
  QTest::newRow("negative") << "-5" << 24 << false << 0;
  QTest::newRow("far too large") << "99999999999" << 24 << false << 0;
  // Each field fits an int, but 999999 hours at 24 frames per second are 86399913600 frames, so
  // the product has to be checked too.
  QTest::newRow("hours overflowing") << "999999:00:00:00" << 24 << false << 0;
}

void TestTimeWidget::readsTypedText()
{
  QFETCH(QString, text);
  QFETCH(int, fps);
  QFETCH(bool, valid);
  QFETCH(int, frames);
  // No row expects -1, so a parser that reports success without writing the result is caught.
  int result = -1;
  QCOMPARE(TimeWidget::fromText(text, fps, result), valid);
  if (valid)
    QCOMPARE(result, frames);
}

void TestTimeWidget::typedValueChangesFramesAndSignalsOnce()
{
  TimeWidget widget(nullptr, true, 18, 100);
  widget.setFPS(24);
  widget.setTimeCode(2);
  widget.setTime(10);
  QSignalSpy spy(&widget, &TimeWidget::timeChanged);
  // At 24 frames per second this is 48 frames, a change from 10. The field then rewrites the text
  // in its own padded form.
  widget.setText(QStringLiteral("2:00"));
  emit widget.editingFinished();
  QCOMPARE(spy.count(), 1);
  QCOMPARE(widget.frames, 48);
  QCOMPARE(widget.text(), QStringLiteral("02:00"));
}

void TestTimeWidget::unchangedOrInvalidTextRestoresWithoutSignal()
{
  TimeWidget widget;
  widget.setFPS(24);
  widget.setTimeCode(3);
  widget.setTime(30);
  QSignalSpy spy(&widget, &TimeWidget::timeChanged);
  // This reads as 24 + 6 = 30 frames, the count already held, so the text returns to the plain
  // frame format without a signal.
  widget.setText(QStringLiteral("1:06"));
  emit widget.editingFinished();
  QCOMPARE(widget.text(), QStringLiteral("30"));
  widget.setText(QStringLiteral("::"));
  emit widget.editingFinished();
  QCOMPARE(widget.text(), QStringLiteral("30"));
  QCOMPARE(widget.frames, 30);
  QCOMPARE(spy.count(), 0);
}

void TestTimeWidget::programmaticChangesDoNotSignal()
{
  TimeWidget widget;
  QSignalSpy spy(&widget, &TimeWidget::timeChanged);
  widget.setTime(100);
  widget.setFPS(25);
  widget.setTimeCode(1);
  // The 100 frames stay the same when the rate changes: at 25 per second they are 4 seconds.
  QCOMPARE(widget.text(), QStringLiteral("00:04:00"));
  // A negative count is held as 0.
  widget.setTime(-3);
  QCOMPARE(widget.frames, 0);
  QCOMPARE(spy.count(), 0);
}

void TestTimeWidget::ignoresBadFormatAndFrameRate()
{
  TimeWidget widget;
  widget.setFPS(24);
  widget.setTimeCode(2);
  widget.setTime(25);
  // 4 and -1 lie just outside the formats, and a rate of 0 would leave nothing to divide by. Each
  // call must leave the earlier setting, under which 25 frames read 01:01.
  widget.setTimeCode(4);
  widget.setTimeCode(-1);
  widget.setFPS(0);
  QCOMPARE(widget.timeCode(), 2);
  QCOMPARE(widget.fps(), 24);
  QCOMPARE(widget.text(), QStringLiteral("01:01"));
}

// What a field shows must read back to the same count, also where a label would wrap (ten hours and more).
void TestTimeWidget::fieldTextReadsBackInEveryFormat()
{
  // At 24 frames per second these lie on both sides of a second (23, 24) and of a minute (1439,
  // 1440), then just past ten hours. The last, at a rate of 1, is 27777:46:39:00 in the hours
  // format.
  const int counts[] = {0, 1, 23, 24, 1439, 1440, 24 * 3600 * 10 + 7, 99999999};
  for (int format = TimeCodeHoursMinutesSecondsFrames; format <= TimeCodeFrameCount; ++format) {
    for (int fps : {1, 24, 30}) {
      for (int count : counts) {
        const QString text = TimeCode::toText(count, fps, format, TimeCode::Field);
        int read = -1;
        QVERIFY2(TimeWidget::fromText(text, fps, read), qPrintable(text));
        QCOMPARE(read, count);
      }
    }
  }
}

QTEST_MAIN(TestTimeWidget)
#include "tst_timewidget.moc"
