/*
 * Checks the conversions between numbers, strings, wide strings and paths by comparing results
 * with fixed values and by converting there and back. The number tests are table-driven: a slot
 * ending in _data fills rows, and Qt Test runs the slot of the same name once per row. Malformed
 * number text is expected to give a value, not an error: the leading number if there is one, else
 * 0.
 */
#include "tconvert.h"
#include "tfilepath.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

class TestConvert : public QObject
{
  Q_OBJECT

private slots:
  void integers_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("negative") << "-17" << -17;
    QTest::newRow("plus") << "+8" << 8;
    QTest::newRow("blanks") << "  \t12" << 12;
    QTest::newRow("trailing text") << "16x9" << 16;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "abc" << 0;
    // 99999999999 does not fit in an int; the result is 0, not the nearest limit.
    QTest::newRow("overflow") << "99999999999" << 0;
    QTest::newRow("max") << "2147483647" << std::numeric_limits<int>::max();
  }

  void integers()
  {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(toInt(text.toStdString()), value);
  }

  void intToStringRoundTrip()
  {
    // The minimum has no positive counterpart: reading 2147483648 first and negating it afterwards
    // would overflow an int.
    for (int v : {0, 1, -1, 123456, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
      QCOMPARE(toInt(toString(v)), v);
    QCOMPARE(toString(-25), std::string("-25"));
  }

  void doubles_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "1.85" << 1.85;
    QTest::newRow("integer") << "3" << 3.0;
    QTest::newRow("negative") << "-0.25" << -0.25;
    QTest::newRow("leading blanks and plus") << " +2.5" << 2.5;
    QTest::newRow("trailing text") << "1.5/2" << 1.5;
    QTest::newRow("comma is no separator") << "1,5" << 1.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("garbage") << "x1" << 0.0;
  }

  void doubles()
  {
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(toDouble(text.toStdString()), value);
  }

  void doubleToStringIsPlainAndRoundTrips_data()
  {
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("tenth") << 0.1;
    QTest::newRow("third") << 1.0 / 3.0;
    QTest::newRow("negative") << -2.75;
    QTest::newRow("large") << 1.5e20;
    QTest::newRow("tiny") << 3.0e-9;
    QTest::newRow("fps") << 23.976;
    QTest::newRow("max") << std::numeric_limits<double>::max();
    // Without an exponent this value needs more than 300 zeros after the point, so it tests the
    // length of the text as well.
    QTest::newRow("min normal") << std::numeric_limits<double>::min();
  }

  void doubleToStringIsPlainAndRoundTrips()
  {
    QFETCH(double, value);
    const std::string text = toString(value);
    QVERIFY2(text.find_first_of("eE") == std::string::npos, text.c_str());
    // QCOMPARE allows doubles a relative difference of about 1e-12, so this does not demand
    // equality to the last bit.
    QCOMPARE(toDouble(text), value);
  }

  void doubleWithPrecision()
  {
    QCOMPARE(toString(1.85), std::string("1.85"));
    QCOMPARE(toString(2.0), std::string("2"));
    // The second argument counts digits after the point and keeps trailing zeros, which the
    // one-argument form drops.
    QCOMPARE(toString(1.23456, 2), std::string("1.23"));
    QCOMPARE(toString(2.0, 3), std::string("2.000"));
  }

  // A locale with a decimal comma must not change what is written or read.
  void independentOfLocale()
  {
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that old points to.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
      QSKIP("no German locale installed");
    const std::string text = toString(1.5);
    const double back = toDouble(std::string("2.25"));
    // Restored before the comparisons, since a failing QCOMPARE returns at once and would leave
    // the German locale to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    QCOMPARE(text, std::string("1.5"));
    QCOMPARE(back, 2.25);
  }

  void wideStrings()
  {
    const std::wstring wide = L"Caf\u00e9 \u30c6";
    QCOMPARE(toWideString(toString(wide)), wide);
    QCOMPARE(toWideString(toQString(wide)), wide);
    QCOMPARE(toWideString(-3), std::wstring(L"-3"));
    QCOMPARE(toString(TFilePath("/a/b.png")), std::string("/a/b.png"));
  }
};

QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
