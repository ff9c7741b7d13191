/*
 * Checks the text box object against its own QTextDocument. HTML goes in through setHtml, and the
 * tests then read the result back as plain text, as a rectangle that follows the document's size,
 * and as a list of fragment formats. The same format list also shows whether getHtml and clone
 * lose anything. The last tests place a box with translate, then probe hit-testing and count the
 * dark pixels it paints.
 */
#include "textbox.h"

#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace
{
const QString richText = QStringLiteral("<p>Plain <b>bold</b> <i>italic</i> "
                                        "<span style=\"color:#ff0000; font-size:12pt\">small red</span></p>"
                                        "<p>Second line</p>");

// The text of every fragment with the character formats that matter as they show (a size or weight left to
// the document's default font counts as that font's), so that two documents can be compared without relying on
// the HTML that a Qt version writes.
QStringList describeFormats(const QTextDocument *document)
{
  // With a 30-point default font, the bold word of richText gives the entry
  // "bold|700|upright|30|#000000".
  QStringList fragments;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      const QFont font = document->defaultFont();
      const double pointSize =
          format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : font.pointSizeF();
      const int weight = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() : font.weight();
      fragments << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(fragment.text())
                       .arg(weight)
                       .arg(format.fontItalic() ? QStringLiteral("italic") : QStringLiteral("upright"))
                       .arg(pointSize)
                       .arg(format.foreground().color().name());
    }
    // The marker closes each paragraph, so the same fragments split differently between paragraphs
    // give different lists.
    fragments << QStringLiteral("<block>");
  }
  return fragments;
}

// Gives the size of a document without text at 30 points, the font size a new box is expected to
// have. defaultFont returns a copy, so the changed font has to be set again to take effect.
QSizeF emptyDocumentSize()
{
  QTextDocument document;
  QFont font = document.defaultFont();
  font.setPointSize(30);
  document.setDefaultFont(font);
  return document.size();
}
}

class TestTextBox : public QObject
{
  Q_OBJECT

private slots:
  void newBoxIsEmpty();
  void htmlKeepsRichText();
  void cloneCopiesTextAndPosition();
  void geometry();
  void paintsAtItsCorner();
};

void TestTextBox::newBoxIsEmpty()
{
  Text text;
  QCOMPARE(text.getType(), int(TextType));
  QVERIFY(text.getDocument()->isEmpty());
  QCOMPARE(text.getDocument()->defaultFont().pointSize(), 30);
  QCOMPARE(text.getRect(), QRectF(QPointF(0, 0), emptyDocumentSize()));
}

void TestTextBox::htmlKeepsRichText()
{
  Text text;
  text.setHtml(richText);
  // toPlainText joins the two paragraphs with a newline and drops the markup.
  QCOMPARE(text.getDocument()->toPlainText(), QStringLiteral("Plain bold italic small red\nSecond line"));
  QCOMPARE(text.getRect().size(), text.getDocument()->size());
  QVERIFY(text.getRect().width() > emptyDocumentSize().width());
  QVERIFY(text.getRect().height() > emptyDocumentSize().height());

  const QStringList formats = describeFormats(text.getDocument());
  // The bold and italic words carry no size of their own and so count as 30 points, while the span
  // sets 12.
  QVERIFY(formats.contains(QStringLiteral("bold|700|upright|30|#000000")));
  QVERIFY(formats.contains(QStringLiteral("italic|400|italic|30|#000000")));
  QVERIFY(formats.contains(QStringLiteral("small red|400|upright|12|#ff0000")));

  // What getHtml gives back reads into the same text and formats.
  Text copy;
  copy.setHtml(text.getHtml());
  QCOMPARE(copy.getDocument()->toPlainText(), text.getDocument()->toPlainText());
  QCOMPARE(describeFormats(copy.getDocument()), formats);
}

void TestTextBox::cloneCopiesTextAndPosition()
{
  Text text;
  text.setHtml(richText);
  text.translate(QPointF(12.5, 30));
  // A box whose stored size is stale: the copy's size follows its document.
  text.setRect(QRectF(text.getRect().topLeft(), QSizeF(5, 5)));

  // The caller owns what clone returns. The cast pointer below only borrows it.
  std::unique_ptr<VectorObject> object(text.clone());
  auto *copy = dynamic_cast<Text *>(object.get());
  QVERIFY(copy);
  // Two boxes sharing one document would pass the text comparisons below, so the pointers are
  // compared first.
  QVERIFY(copy->getDocument() != text.getDocument());
  QCOMPARE(copy->getRect().topLeft(), QPointF(12.5, 30));
  QCOMPARE(copy->getRect().size(), text.getDocument()->size());
  QCOMPARE(copy->getDocument()->toPlainText(), text.getDocument()->toPlainText());
  QCOMPARE(describeFormats(copy->getDocument()), describeFormats(text.getDocument()));
}

void TestTextBox::geometry()
{
  Text text;
  text.setHtml(QStringLiteral("<p>Box</p>"));
  text.translate(QPointF(10, 20));
  const QRectF rect = text.getRect();
  QCOMPARE(text.boundingRect(), rect);
  QCOMPARE(text.outline().boundingRect(), rect);
  // The box starts at (10, 20), so this point lies 2 pixels inside the corner and the next one
  // just left of the edge.
  QVERIFY(text.contains(QPoint(12, 22)));
  QVERIFY(!text.contains(QPoint(9, 22)));
  // The cast drops the fraction of the bottom edge, and adding 2 still lands more than a pixel
  // below it: 60.7 would give 62.
  QVERIFY(!text.contains(QPoint(12, int(rect.bottom()) + 2)));
}

void TestTextBox::paintsAtItsCorner()
{
  Text text;
  text.setHtml(QStringLiteral("<p style=\"color:#000000\">WWWW</p>"));
  text.translate(QPointF(60, 10));
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  text.paint(&painter, true);
  // The painter has to end here, because it begins on the same image again for the handles.
  painter.end();

  const QRect rect = text.getRect().toRect();
  int inside = 0, outside = 0;
  // Only pixels darker than mid-grey count as ink, so faint antialiased edges are ignored. A
  // single dark pixel beyond the rounded rectangle fails the test.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128)
        ++(rect.contains(x, y) ? inside : outside);
  QVERIFY(inside > 50);
  QCOMPARE(outside, 0);

  // The handles outline the box in black.
  image.fill(Qt::white);
  painter.begin(&image);
  text.drawHandles(&painter, 1.0);
  painter.end();
  QCOMPARE(image.pixel(rect.left(), rect.center().y()), qRgb(0, 0, 0));
  QCOMPARE(image.pixel(rect.center().x(), rect.top()), qRgb(0, 0, 0));
}

// Fonts and text layout need a GUI application object, which this macro creates.
QTEST_MAIN(TestTextBox)
#include "tst_textbox.moc"
