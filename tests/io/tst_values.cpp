/*
 * Checks the helpers that write and read storyboard values as XML elements. Write tests build a
 * document in memory, look for the exact text where it matters, then read it back with a stream
 * reader; others feed hand-written XML to the readers to fix what bad or missing input yields. The
 * tests share no state, but the order within each matters: a reader moves forward only, so every
 * value must be read and its element finished before the next sibling can be reached.
 */
#include "storyboardxmlvalues.h"

#include <QTest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

class TestValues : public QObject
{
  Q_OBJECT

private:
  // Writes one element with the given writer function inside a root and returns the document text.
  template <class Write>
  static QString writeInRoot(Write write)
  {
    QString text;
    // The writer appends straight to the string, and with no start-document call the text begins
    // at the root tag.
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(QStringLiteral("Root"));
    write(writer);
    writer.writeEndElement();
    return text;
  }

  // Positions a reader on the first child start tag of the root.
  static void toFirstChild(QXmlStreamReader &reader)
  {
    // The first call lands on the root, the second on its first child.
    reader.readNextStartElement();
    reader.readNextStartElement();
  }

private slots:
  void realsKeepSixDigits_data()
  {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Six significant digits are kept, not six decimals: 1234.5678 becomes 1234.57, and 1234567
    // needs an exponent.
    QTest::newRow("fraction") << 0.1 << "0.1";
    QTest::newRow("rounded") << 1234.5678 << "1234.57";
    QTest::newRow("exponent") << 1234567.0 << "1.23457e+06";
    QTest::newRow("small") << 0.000001 << "1e-06";
    QTest::newRow("integer") << 320.0 << "320";
    QTest::newRow("angle") << 0.785398163 << "0.785398";
  }
  void realsKeepSixDigits()
  {
    QFETCH(double, value);
    QFETCH(QString, text);
    const QString xml = writeInRoot([&](QXmlStreamWriter &w) { writeRealElement(w, QStringLiteral("v"), value); });
    QVERIFY(xml.contains(QStringLiteral("<v>%1</v>").arg(text)));
    QXmlStreamReader reader(xml);
    toFirstChild(reader);
    // Compared with the written text, not the original value, because the dropped digits cannot
    // come back: 0.785398163 returns as 0.785398.
    QCOMPARE(readRealText(reader), text.toDouble());
    QVERIFY(reader.isEndElement());
  }

  void textValues_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<double>("real");
    // In each row the flag is true exactly when the integer is nonzero, so text that fails as an
    // integer is also false.
    QTest::newRow("number") << "12" << 12 << true << 12.0;
    QTest::newRow("negative") << "-3" << -3 << true << -3.0;
    QTest::newRow("two is true") << "2" << 2 << true << 2.0;
    QTest::newRow("zero") << "0" << 0 << false << 0.0;
    QTest::newRow("garbage") << "abc" << 0 << false << 0.0;
    QTest::newRow("empty") << "" << 0 << false << 0.0;
    // QString's own conversion accepts "nan" and "inf" as doubles; the reader is expected to give
    // 0 instead.
    QTest::newRow("not a number") << "nan" << 0 << false << 0.0;
    QTest::newRow("infinite") << "inf" << 0 << false << 0.0;
    // Too large for a 32-bit int, so integer and flag fall to 0 and false, while a double still
    // holds it.
    QTest::newRow("overflow") << "99999999999" << 0 << false << 99999999999.0;
  }
  void textValues()
  {
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(bool, flag);
    QFETCH(double, real);
    // A single arg() call fills all three %1 places.
    const QString xml = QStringLiteral("<R><a>%1</a><b>%1</b><c>%1</c></R>").arg(text);
    QXmlStreamReader reader(xml);
    toFirstChild(reader);
    QCOMPARE(readIntText(reader), integer);
    // Reaches the sibling only if the previous read stopped on its own end tag; from a start tag
    // this would stop at that end tag.
    reader.readNextStartElement();
    QCOMPARE(readRealText(reader), real);
    reader.readNextStartElement();
    QCOMPARE(readFlagText(reader), flag);
  }

  void attributeElementsRoundTrip()
  {
    const QTransform matrix(0.5, -0.25, 0.25, 0.5, 12.5, -7);
    const QString xml = writeInRoot([&](QXmlStreamWriter &w) {
      writePointElement(w, QStringLiteral("P"), QPointF(1.5, -2));
      writeRectElement(w, QRectF(10, 20, 30, 40));
      writeSizeElement(w, QStringLiteral("S"), 1920, 1080);
      writeColorElement(w, QStringLiteral("C"), QColor(255, 215, 0, 100));
      writeMatrixElement(w, QStringLiteral("M"), matrix);
    });
    QVERIFY(xml.contains(QStringLiteral("<Rect X=\"10\" Y=\"20\" W=\"30\" H=\"40\"/>")));
    QVERIFY(xml.contains(QStringLiteral("<P X=\"1.5\" Y=\"-2\"/>")));
    QXmlStreamReader reader(xml);
    toFirstChild(reader);
    QCOMPARE(readPointAttributes(reader), QPointF(1.5, -2));
    // Reading attributes leaves the reader on the start tag, so the element must be finished
    // before moving on.
    finishAttributeElement(reader);
    reader.readNextStartElement();
    QCOMPARE(reader.name().toString(), QStringLiteral("Rect"));
    QCOMPARE(readRectAttributes(reader), QRectF(10, 20, 30, 40));
    finishAttributeElement(reader);
    reader.readNextStartElement();
    QCOMPARE(readSizeAttributes(reader), QSize(1920, 1080));
    finishAttributeElement(reader);
    reader.readNextStartElement();
    const QColor color = readColorAttributes(reader);
    // The alpha of 100 given to the writer does not survive: the colour reads back opaque.
    QCOMPARE(color, QColor(255, 215, 0));
    QCOMPARE(color.alpha(), 255);
    finishAttributeElement(reader);
    reader.readNextStartElement();
    QCOMPARE(readMatrixAttributes(reader), matrix);
    finishAttributeElement(reader);
    QVERIFY(!reader.hasError());
  }

  void missingAttributesReadAsZero()
  {
    // Out-of-range channels clamp, 300 to 255 and -4 to 0; the absent B and the unparsable Y give
    // 0.
    QXmlStreamReader reader(QStringLiteral("<R><M/><P x=\"3\" Y=\"oops\"/><C R=\"300\" G=\"-4\"/></R>"));
    toFirstChild(reader);
    // An empty matrix element gives zeros, not the identity.
    QCOMPARE(readMatrixAttributes(reader), QTransform(0, 0, 0, 0, 0, 0));
    finishAttributeElement(reader);
    reader.readNextStartElement();
    // Names match case-sensitively: "x" is not "X".
    QCOMPARE(readPointAttributes(reader), QPointF(0, 0));
    finishAttributeElement(reader);
    reader.readNextStartElement();
    QCOMPARE(readColorAttributes(reader), QColor(255, 0, 0));
  }

  void unknownElementsAreSkippedWhole()
  {
    const QString xml =
        QStringLiteral("<R><a>1</a><odd k=\"v\"><a>99</a><deeper><a>98</a></deeper>text</odd><!-- c --><b>2</b></R>");
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    QList<int> values;
    // Returning true means the callback has consumed the element; false leaves the skipping to
    // readChildElements. The 99 and 98 nested in the refused element must therefore never reach
    // the list.
    readChildElements(reader, [&](QStringView name) {
      if (name == QLatin1String("a") || name == QLatin1String("b")) {
        values << readIntText(reader);
        return true;
      }
      return false;
    });
    QCOMPARE(values, (QList<int>{1, 2}));
    QVERIFY(reader.isEndElement());
    QCOMPARE(reader.name().toString(), QStringLiteral("R"));
  }

  void deepNestingDoesNotRecurse()
  {
    // Deep enough that a skip using one call per level would risk exhausting the stack.
    const int depth = 200000;
    QString xml = QStringLiteral("<R>");
    xml += QStringLiteral("<x>").repeated(depth) + QStringLiteral("</x>").repeated(depth);
    xml += QStringLiteral("<a>5</a></R>");
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    int value = 0;
    readChildElements(reader, [&](QStringView name) {
      if (name != QLatin1String("a"))
        return false;
      value = readIntText(reader);
      return true;
    });
    QCOMPARE(value, 5);
  }

  void brokenStreamEndsEveryLoop()
  {
    // The closing tag of odd arrives while x is open, which is a parse error. The callback sees a
    // and odd, but not x, which lies inside a refused element: hence 2.
    QXmlStreamReader reader(QStringLiteral("<R><a>1</a><odd><x></odd>"));
    reader.readNextStartElement();
    int count = 0;
    readChildElements(reader, [&](QStringView) {
      ++count;
      return false;
    });
    QVERIFY(reader.hasError());
    QCOMPARE(count, 2);
  }
};

QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
