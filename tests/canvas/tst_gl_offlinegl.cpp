/*
 * Clears areas of an offscreen GL surface to known colours and tests the pixels read back, first
 * on QtOfflineGL itself and then through TOfflineGL. A case makes the context current, clears,
 * reads and releases it. TOfflineGL reaches an implementation through a generator shared by the
 * whole process, as is the getter for the current context, so both are reset after each case. What
 * can be tested without a context is tested before the case fails or skips.
 */
#include "qtofflinegl.h"
#include "tofflinegl.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <memory>

namespace
{
const char *const noGL = "No OpenGL context can be made here (needs an X server with usable OpenGL, e.g. xvfb-run)";
} // namespace

// Run by ctest under xvfb-run (TAVORIN_REQUIRE_GL set), as CI runs it, a missing context is a fault: the read-back
// cases must run there. Started by hand without an X server they are skipped.
#define SKIP_WITHOUT_GL()                                                                                              \
  do {                                                                                                                 \
    if (qEnvironmentVariableIsSet("TAVORIN_REQUIRE_GL"))                                                               \
      QFAIL(noGL);                                                                                                     \
    QSKIP(noGL);                                                                                                       \
  } while (false)

namespace
{

// Fills one rectangle by a clear, which heeds the scissor box but not the viewport. The origin is
// GL's bottom left corner, and a context must be current because its functions are used unchecked.
// Channels are bytes: 10 becomes 10 / 255 and is stored as 10 again in an 8-bit buffer.
void clearArea(int x, int y, int width, int height, int r, int g, int b, int a)
{
  QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
  gl->glEnable(GL_SCISSOR_TEST);
  gl->glScissor(x, y, width, height);
  gl->glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  // The scissor test is context state and would clip later clears if left on.
  gl->glDisable(GL_SCISSOR_TEST);
}
} // namespace

class TestOfflineGL : public QObject
{
  Q_OBJECT

private slots:
  void cleanup();
  void withoutGeneratorThereIsNoContext();
  void readBackExchangesRedAndBlue();
  void readBackIsUpright();
  void refusesRasterOfOtherSize();
  void generatorAndContextGetter();
};

void TestOfflineGL::cleanup()
{
  TOfflineGL::defineImpGenerator({});
  tglSetCurrentContextGetter({});
}

void TestOfflineGL::withoutGeneratorThereIsNoContext()
{
  // With no generator set, the object has no implementation, yet its calls must still return
  // quietly.
  TOfflineGL offline(QSize(4, 4));
  QVERIFY(!offline.isValid());
  offline.makeCurrent();
  offline.doneCurrent();
  QVERIFY(offline.getRaster().isNull());
  QCOMPARE(tglGetCurrentContext(), nullptr);
}

void TestOfflineGL::readBackExchangesRedAndBlue()
{
  QtOfflineGL offline(2, 1);
  if (!offline.hasContext()) {
    // Without a context every operation is harmless.
    offline.makeCurrent();
    offline.doneCurrent();
    QImage raster(2, 1, QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!offline.readPixels(raster));
    // Either outcome returns from the case, so nothing below runs without a context.
    SKIP_WITHOUT_GL();
  }
  offline.makeCurrent();
  clearArea(0, 0, 1, 1, 10, 20, 30, 255);
  // Four different values show any exchange of channels, and no colour exceeds alpha, as a
  // premultiplied pixel requires.
  clearArea(1, 0, 1, 1, 1, 2, 3, 4);
  QImage raster(2, 1, QImage::Format_ARGB32_Premultiplied);
  raster.fill(Qt::transparent);
  QVERIFY(offline.readPixels(raster));
  offline.doneCurrent();
  const uchar *bytes = raster.constBits();
  const QList<int> read{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]};
  // On a little-endian machine this format lies in memory as blue, green, red, alpha, so RGBA 10,
  // 20, 30, 255 reads as 30, 20, 10, 255.
  QCOMPARE(read, (QList<int>{30, 20, 10, 255, 3, 2, 1, 4}));
}

void TestOfflineGL::readBackIsUpright()
{
  QtOfflineGL offline(4, 4);
  if (!offline.hasContext())
    SKIP_WITHOUT_GL();
  offline.makeCurrent();
  clearArea(0, 0, 4, 4, 0, 0, 255, 255);
  // GL's bottom two rows.
  clearArea(0, 0, 4, 2, 255, 0, 0, 255);
  QImage raster(4, 4, QImage::Format_ARGB32_Premultiplied);
  QVERIFY(offline.readPixels(raster));
  // GL counts rows from the bottom, QImage from the top: GL rows 0 and 1, cleared to red, must
  // arrive as image rows 3 and 2, leaving blue in 0 and 1.
  QCOMPARE(raster.pixelColor(1, 0), QColor(Qt::blue));
  QCOMPARE(raster.pixelColor(2, 1), QColor(Qt::blue));
  QCOMPARE(raster.pixelColor(1, 2), QColor(Qt::red));
  QCOMPARE(raster.pixelColor(3, 3), QColor(Qt::red));
}

void TestOfflineGL::refusesRasterOfOtherSize()
{
  QtOfflineGL offline(4, 4);
  if (!offline.hasContext())
    SKIP_WITHOUT_GL();
  QImage small(2, 2, QImage::Format_ARGB32_Premultiplied);
  QVERIFY(!offline.readPixels(small));
  // RGB32 also takes four bytes a pixel, so the format itself must be compared, not just the size
  // of the data.
  QImage otherFormat(4, 4, QImage::Format_RGB32);
  QVERIFY(!offline.readPixels(otherFormat));
}

void TestOfflineGL::generatorAndContextGetter()
{
  // The generator must be in place before the TOfflineGL below is made.
  TOfflineGL::defineImpGenerator(&QtOfflineGL::create);
  tglSetCurrentContextGetter(&QtOfflineGL::currentContext);
  TOfflineGL offline(QSize(3, 2));
  QVERIFY(offline.isValid());
  QCOMPARE(offline.width(), 3);
  QCOMPARE(offline.height(), 2);
  // Being valid means only that an implementation exists; it may still lack a context. The cast
  // holds because the generator set above makes a QtOfflineGL.
  if (!static_cast<QtOfflineGL *>(offline.getImp())->hasContext())
    SKIP_WITHOUT_GL();
  offline.makeCurrent();
  QVERIFY(tglGetCurrentContext() != nullptr);
  clearArea(0, 0, 3, 2, 0, 255, 0, 255);
  offline.doneCurrent();
  QCOMPARE(tglGetCurrentContext(), nullptr);
  // Read after the context was released, so getRaster must not count on the caller keeping it
  // current.
  const QImage raster = offline.getRaster();
  QCOMPARE(raster.size(), QSize(3, 2));
  QCOMPARE(raster.format(), QImage::Format_ARGB32_Premultiplied);
  QCOMPARE(raster.pixelColor(2, 1), QColor(Qt::green));
}

QTEST_MAIN(TestOfflineGL)
#include "tst_gl_offlinegl.moc"
