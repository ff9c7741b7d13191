/*
 * Checks the property classes a settings list is built from: numeric ranges, strings, choices and
 * the group that lists them, and last the arithmetic of a thick point. Each test builds its own
 * objects on the stack, so the tests share no state and can run in any order. Values are set and
 * read back, mostly at or past the edge of what the property accepts, to pin what is stored then.
 */
#include "tproperty.h"

#include <QTest>

#include <cmath>
#include <memory>

class TestProperty : public QObject
{
  Q_OBJECT

private slots:
  void rangeClamps_data()
  {
    QTest::addColumn<double>("input");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<double>("stored");
    QTest::newRow("inside") << 50.0 << true << 50.0;
    QTest::newRow("minimum") << 4.0 << true << 4.0;
    QTest::newRow("maximum") << 100.0 << true << 100.0;
    QTest::newRow("below") << 1.0 << true << 4.0;
    QTest::newRow("above") << 250.0 << true << 100.0;
    QTest::newRow("above, open maximum") << 250.0 << false << 250.0;
    QTest::newRow("below, open maximum") << -3.0 << false << 4.0;
    // Comparisons with NaN are false, so it is neither below 4 nor above 100; the property must
    // still end up inside its range, at the minimum.
    QTest::newRow("not a number") << std::nan("") << true << 4.0;
  }

  void rangeClamps()
  {
    QFETCH(double, input);
    QFETCH(bool, limited);
    QFETCH(double, stored);
    TRangeProperty<double> size("Size:", 4, 100, 24, limited);
    size.setValue(input, true);
    QCOMPARE(size.getValue(), stored);
    // The range reads 4 to 100 even with an open maximum, where 250 is stored: a value may then
    // lie above getMaxValue().
    QCOMPARE(size.getRange(), std::make_pair(4.0, 100.0));
  }

  void rangeConstruction()
  {
    TRangeProperty<double> hardness("Hardness:", 1, 20, 5, true);
    QCOMPARE(hardness.getName(), std::string("Hardness:"));
    QCOMPARE(hardness.getQStringName(), QStringLiteral("Hardness:"));
    QCOMPARE(hardness.getMinValue(), 1.0);
    QCOMPARE(hardness.getMaxValue(), 20.0);
    QCOMPARE(hardness.getValue(), 5.0);
    // The starting value is clamped as well: 300 becomes 100, and the count's 0 below becomes 1.
    TRangeProperty<double> outOfRange("Opacity:", 0, 100, 300, true);
    QCOMPARE(outOfRange.getValue(), 100.0);
    TIntProperty count("Count:", 1, 10, 0);
    QCOMPARE(count.getValue(), 1);
    QCOMPARE(count.getValueAsString(), std::string("1"));
    hardness.setQStringName(QStringLiteral("Härte:"));
    QCOMPARE(hardness.getQStringName(), QStringLiteral("Härte:"));
    QCOMPARE(hardness.getName(), std::string("Hardness:"));
  }

  void stringProperty()
  {
    TStringProperty label("Start Label:", L"A");
    QCOMPARE(label.getValue(), std::wstring(L"A"));
    label.setValue(L"Anfang \u00e4");
    QCOMPARE(label.getValue(), std::wstring(L"Anfang \u00e4"));
    // fromStdString decodes UTF-8, so the value as a string must be UTF-8 for the umlaut to
    // survive.
    QCOMPARE(QString::fromStdString(label.getValueAsString()), QStringLiteral("Anfang ä"));
    std::unique_ptr<TProperty> copy(label.clone());
    label.setValue(L"B");
    QCOMPARE(static_cast<TStringProperty *>(copy.get())->getValue(), std::wstring(L"Anfang \u00e4"));
  }

  void enumProperty()
  {
    TEnumProperty codec("Codec:");
    QCOMPARE(codec.getIndex(), -1);
    QVERIFY(codec.getValue().empty());
    codec.addValue(L"Motion JPEG");
    codec.addValue(L"PNG");
    codec.addValue(L"FFV1");
    QCOMPARE(codec.getIndex(), 0);
    QVERIFY(codec.setValue(L"FFV1"));
    QCOMPARE(codec.getIndex(), 2);
    // A refused value or index returns false and leaves the choice as it was.
    QVERIFY(!codec.setValue(L"H.264"));
    QCOMPARE(codec.getValue(), std::wstring(L"FFV1"));
    QVERIFY(codec.setIndex(1));
    QCOMPARE(codec.getValue(), std::wstring(L"PNG"));
    QVERIFY(!codec.setIndex(3));
    QVERIFY(!codec.setIndex(-1));
    QCOMPARE(codec.getIndex(), 1);
    QCOMPARE(int(codec.getRange().size()), 3);
    QVERIFY(codec.isValue(L"PNG"));

    TEnumProperty preset("Mode:", {L"a", L"b"}, L"b");
    QCOMPARE(preset.getIndex(), 1);
    // An unknown starting value falls back to the first choice.
    TEnumProperty unknown("Mode:", {L"a", L"b"}, L"z");
    QCOMPARE(unknown.getIndex(), 0);
  }

  void groupKeepsDisplayOrder()
  {
    // Declared before the group, the bound properties are destroyed after it.
    TRangeProperty<double> size("Size:", 1, 4, 1);
    TRangeProperty<double> hardness("Hardness:", 1, 20, 5);
    TPropertyGroup group;
    QCOMPARE(group.getPropertyCount(), 0);
    QVERIFY(group.getProperty(0) == nullptr);
    group.bind(size);
    group.bind(hardness);
    group.add(new TEnumProperty("Codec:", {L"PNG"}, L"PNG"));
    QCOMPARE(group.getPropertyCount(), 3);
    QVERIFY(group.getProperty(0) == &size);
    QVERIFY(group.getProperty(1) == &hardness);
    QVERIFY(dynamic_cast<TEnumProperty *>(group.getProperty(2)));
    QVERIFY(group.getProperty(3) == nullptr);
    QVERIFY(group.getProperty(-1) == nullptr);
    QVERIFY(group.getProperty("Hardness:") == &hardness);
    QVERIFY(group.getProperty("Opacity:") == nullptr);
    auto *range = dynamic_cast<TRangeProperty<double> *>(group.getProperty(0));
    QVERIFY(range);
    // Setting through the group's pointer reaches the bound object itself, where 9 is clamped to
    // 4.
    range->setValue(9, false);
    QCOMPARE(size.getValue(), 4.0);
  }

  void thickPoint()
  {
    const TThickPoint a(1, 2, 255);
    const TThickPoint b(3, 6, 55);
    // The thicknesses add up to 310 before halving gives 155, so a sum must not be cut at 255, nor
    // a difference at 0.
    QCOMPARE(0.5 * (a + b), TThickPoint(2, 4, 155));
    QCOMPARE(b - a, TThickPoint(2, 4, -200));
  }
};

QTEST_GUILESS_MAIN(TestProperty)
#include "tst_property.moc"
