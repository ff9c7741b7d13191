/*
 * Checks drawAnimaticInfo() by painting on a transparent image and looking at which pixels are no
 * longer transparent. Each test fills a Labels, passes it to draw() and examines the result with
 * paintedSpan() or rowsPainted(), so positions are tested without stored reference pictures.
 */
#include "animaticinfo.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace
{
const QSize frameSize(400, 300);

// The flags start off, so a test turns on just the labels it examines.
struct Labels
{
  short position = 0;
  QString panelNumber = QStringLiteral("12");
  QString episodeCode = QStringLiteral("EP7");
  bool timeCode = false;
  bool panel = false;
  bool episode = false;
  bool scene = false;
};

QImage draw(const Labels &labels, bool *ended = nullptr)
{
  QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QFont font = painter.font();
  // A pixel size keeps the layout independent of the screen's resolution. The last test derives
  // its 14 pixel font from this 20.
  font.setPixelSize(20);
  painter.setFont(font);
  drawAnimaticInfo(&painter, frameSize, labels.position, QStringLiteral("0:00:01:00"), labels.panelNumber,
                   labels.episodeCode, QStringLiteral("0:00:00:12"), labels.timeCode, labels.panel, labels.episode,
                   labels.scene);
  // Read before the local painter is destroyed, since its destructor would end it in any case.
  if (ended)
    *ended = !painter.isActive();
  return image;
}

// The painted columns of one row, as the leftmost and rightmost x; -1, -1 for none.
QPair<int, int> paintedSpan(const QImage &image, int y)
{
  // Gaps are not reported: columns 5, 6 and 9 give 5, 9.
  int left = -1, right = -1;
  for (int x = 0; x < image.width(); ++x)
    if (qAlpha(image.pixel(x, y)) != 0) {
      if (left < 0)
        left = x;
      right = x;
    }
  return {left, right};
}

// The bottom row is excluded, so the ranges 0 to 150 and 150 to 300 share no row.
bool rowsPainted(const QImage &image, int top, int bottom)
{
  for (int y = top; y < bottom; ++y)
    if (paintedSpan(image, y).first >= 0)
      return true;
  return false;
}
} // namespace

// The information labels of an animatic frame: which are drawn, in which band, and where.
class TestAnimaticInfo : public QObject
{
  Q_OBJECT

private slots:
  void nothingEnabledDrawsNothingButEndsThePainter();
  void band_data();
  void band();
  void emptyEpisodeCodeHasNoBox();
  void hiddenPanelNumberStillPlacesTheEpisodeCode();
};

void TestAnimaticInfo::nothingEnabledDrawsNothingButEndsThePainter()
{
  bool ended = false;
  const QImage image = draw(Labels(), &ended);
  QVERIFY(ended);
  QVERIFY(!rowsPainted(image, 0, frameSize.height()));
}

void TestAnimaticInfo::band_data()
{
  QTest::addColumn<int>("position");
  QTest::addColumn<bool>("top");
  QTest::newRow("0 is the bottom") << 0 << false;
  QTest::newRow("1 is the top") << 1 << true;
  QTest::newRow("any other value is the top") << 7 << true;
}

void TestAnimaticInfo::band()
{
  QFETCH(int, position);
  QFETCH(bool, top);
  Labels labels;
  labels.position = short(position);
  labels.timeCode = labels.panel = labels.episode = labels.scene = true;
  const QImage image = draw(labels);
  const int half = frameSize.height() / 2;
  // Comparing both halves also shows that the other band stays empty.
  QCOMPARE(rowsPainted(image, 0, half), top);
  QCOMPARE(rowsPainted(image, half, frameSize.height()), !top);
  // The time code's box is centred; the scene time code starts near the left edge, the panel number ends near
  // the right one.
  const int row = top ? 12 : frameSize.height() - 12;
  // The span gives only the outermost columns, here within 1 to 39 and 361 to 399, so the centred
  // box needs its own check at x 200.
  const QPair<int, int> span = paintedSpan(image, row);
  QVERIFY(span.first > 0 && span.first < 40);
  QVERIFY(span.second > frameSize.width() - 40 && span.second < frameSize.width());
  QVERIFY(qAlpha(image.pixel(frameSize.width() / 2, row)) > 0);
}

void TestAnimaticInfo::emptyEpisodeCodeHasNoBox()
{
  Labels labels;
  labels.episode = true;
  labels.episodeCode.clear();
  QVERIFY(!rowsPainted(draw(labels), 0, frameSize.height()));
  // Only the text changes, which shows that the empty code, and not some other setting, kept the
  // first picture blank.
  labels.episodeCode = QStringLiteral("EP7");
  QVERIFY(rowsPainted(draw(labels), 0, frameSize.height()));
}

void TestAnimaticInfo::hiddenPanelNumberStillPlacesTheEpisodeCode()
{
  // The panel flag stays off, yet a longer number must push the episode code to the left by the
  // extra text width. If the two numbers measured 8 and 56 pixels, the code would start 48 pixels
  // further left.
  Labels shortNumber;
  shortNumber.episode = true;
  shortNumber.panelNumber = QStringLiteral("1");
  Labels longNumber = shortNumber;
  longNumber.panelNumber = QStringLiteral("1111111");
  const int row = frameSize.height() - 6;
  const int shortLeft = paintedSpan(draw(shortNumber), row).first;
  const int longLeft = paintedSpan(draw(longNumber), row).first;
  // A value of -1 would mean that nothing was painted in the row.
  QVERIFY(shortLeft > 0);
  // Small labels take 70 % of the large font.
  QFont small;
  small.setPixelSize(14);
  const QFontMetrics metrics(small);
  QCOMPARE(shortLeft - longLeft,
           metrics.horizontalAdvance(longNumber.panelNumber) - metrics.horizontalAdvance(shortNumber.panelNumber));
}

QTEST_MAIN(TestAnimaticInfo)
#include "tst_animaticinfo.moc"
