/*
 * Checks which picture file an icon uses for each mode and state. Small pictures of one flat
 * colour are written to a temporary folder, the icon folder is pointed there, and each test reads
 * the colour back from the middle of the icon, so the colour tells which file was used. The icon
 * folder is shared by the whole program, so it is set once before the tests and put back after
 * them.
 */
#include "hvicons.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// QVERIFY leaves only the function it stands in: a failed save marks the test as failed, but the
// caller goes on to the next picture.
void writePicture(const QString &path, const QColor &color)
{
  QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  QVERIFY(image.save(path));
}

QColor centreColour(const QIcon &icon, QIcon::Mode mode, QIcon::State state)
{
  return icon.pixmap(QSize(8, 8), mode, state).toImage().pixelColor(4, 4);
}
} // namespace

class TestIcons : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void onOffIcon();
  void clickOverIcon();
  void missingPicturesGiveNullIcons();
  void svgStandsInForMissingPng();
  void colorIconShowsColour();

private:
  QTemporaryDir m_dir;
};

void TestIcons::initTestCase()
{
  QVERIFY(m_dir.isValid());
  writePicture(m_dir.filePath("pencil_off.png"), Qt::red);
  writePicture(m_dir.filePath("pencil_on.png"), Qt::green);
  writePicture(m_dir.filePath("half_on.png"), Qt::blue);
  writePicture(m_dir.filePath("options.png"), Qt::red);
  writePicture(m_dir.filePath("options_over.png"), Qt::green);
  writePicture(m_dir.filePath("options_click.png"), Qt::blue);
  // Only an SVG exists under this name, so a request for the PNG has nothing else to find.
  QFile svg(m_dir.filePath("vector_off.svg"));
  QVERIFY(svg.open(QIODevice::WriteOnly));
  svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
            "<rect width='8' height='8' fill='#0000ff'/></svg>");
  svg.close();
  setIconFolder(m_dir.path());
}

void TestIcons::cleanupTestCase()
{
  setIconFolder(QStringLiteral(":/Resources/"));
}

void TestIcons::onOffIcon()
{
  // The folder was set without a trailing slash and comes back with one, ready for a file name to
  // be appended.
  QCOMPARE(iconFolder(), m_dir.path() + "/");
  const QIcon icon = createQIcon("pencil", ".png");
  QVERIFY(!icon.isNull());
  QCOMPARE(centreColour(icon, QIcon::Normal, QIcon::Off), QColor(Qt::red));
  QCOMPARE(centreColour(icon, QIcon::Normal, QIcon::On), QColor(Qt::green));
  // Only an "on" picture: it serves both states.
  const QIcon half = createQIcon("half", ".png");
  QCOMPARE(centreColour(half, QIcon::Normal, QIcon::Off), QColor(Qt::blue));
}

void TestIcons::clickOverIcon()
{
  // The three files map to icon modes: the plain name to Normal, "_over" to Selected and "_click"
  // to Active.
  const QIcon icon = createQIconClikOver("options", ".png");
  QVERIFY(!icon.isNull());
  QCOMPARE(centreColour(icon, QIcon::Normal, QIcon::Off), QColor(Qt::red));
  QCOMPARE(centreColour(icon, QIcon::Selected, QIcon::Off), QColor(Qt::green));
  QCOMPARE(centreColour(icon, QIcon::Active, QIcon::Off), QColor(Qt::blue));
}

void TestIcons::missingPicturesGiveNullIcons()
{
  QVERIFY(createQIcon("nothing", ".png").isNull());
  QVERIFY(createQIconClikOver("nothing", ".png").isNull());
  // An empty name with an empty extension must give a null icon too, as a missing file does.
  QVERIFY(createQIcon(QString(), QString()).isNull());
}

void TestIcons::svgStandsInForMissingPng()
{
  const QIcon icon = createQIcon("vector", ".png");
  QVERIFY(!icon.isNull());
  // Blue is the fill #0000ff of the SVG written in initTestCase.
  QCOMPARE(centreColour(icon, QIcon::Normal, QIcon::Off), QColor(Qt::blue));
}

void TestIcons::colorIconShowsColour()
{
  // Red and blue differ widely here (68 and 240), so swapped channels would show.
  const QPixmap swatch = createColorIcon(QColor(68, 64, 240));
  QVERIFY(!swatch.isNull());
  QCOMPARE(swatch.toImage().pixelColor(swatch.width() / 2, swatch.height() / 2), QColor(68, 64, 240));
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
