/*
 * Works the arrow, text and camera tools through simulated mouse and key input on one canvas, then
 * judges the result by the undo stack, the sketch's objects and the colours of a picture of the
 * window. The fixture owns the application set-up and the canvas, and they stand for the whole
 * run. Each step builds on the one before, so the order of the tools decides the undo count and
 * the object indices tested at the end.
 */
#include "sketchareafixture.h"

#include "arrow.h"
#include "camera.h"
#include "textbox.h"
#include "textedit.h"
#include "texttool.h"

#include <QScreen>
#include <QTextDocument>

// A panel drawn on with the item tools in a real window: an arrow, a camera with both keys and a text box. The
// window's picture is written into the build folder (itemtools.png) for a look.
class TestGlItemTools : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void panelWithArrowCameraAndText();

private:
  SketchAreaFixture f;
};

void TestGlItemTools::initTestCase()
{
  f.setUpApp();
  f.setUpCanvas();
}

void TestGlItemTools::cleanupTestCase()
{
  SketchAreaFixture::setTool("Pencil");
  f.tearDown();
}

void TestGlItemTools::panelWithArrowCameraAndText()
{
  Camera *camera = f.sketch->getCamera();
  camera->setStartScale(0.5);
  camera->setStartPos(QPointF(200, 180));

  TTool *arrowTool = SketchAreaFixture::setTool("Arrow");
  // The cast is unchecked: property 1 of the arrow tool must stay its string property.
  auto *label = static_cast<TStringProperty *>(arrowTool->propertyGroup()->getProperty(1));
  label->setValue(L"PAN");
  f.enter();
  f.drag({QPointF(80, 400), QPointF(250, 330), QPointF(420, 380)});
  label->setValue(L"");

  SketchAreaFixture::setTool("Text");
  f.enter();
  f.drag({QPointF(360, 40)});
  auto *editor = static_cast<TextTool *>(TApp::instance()->getToolHandle()->getCurrentTool())->getEditor();
  // The editor has to be active first, so that activating the canvas below really takes the focus
  // from it.
  QVERIFY(QTest::qWaitForWindowActive(editor));
  QTest::keyClicks(editor, QStringLiteral("Shot 1"));
  f.area->activateWindow();
  f.area->setFocus();
  QTRY_VERIFY(!editor->isVisible());

  SketchAreaFixture::setTool("Camera");
  f.enter();
  f.drag({QPointF(380, 220), QPointF(470, 260), QPointF(560, 300)});
  QVERIFY(camera->endPlaced);
  f.drag({QPointF(335, 234), QPointF(335, 200), QPointF(335, 160)}); // bends the path
  // Four drags leave four entries in all; typing the text and setting the camera's start directly
  // add none beyond them.
  QCOMPARE(f.undoStack.count(), 4);

  f.area->repaint();
  QApplication::processEvents();
  QImage picture;
  if (QScreen *screen = f.area->screen())
    picture = screen->grabWindow(f.area->winId()).toImage();
  // A screen grab can come back null or in another pixel size; the widget then renders itself
  // instead.
  if (picture.isNull() || picture.size() != f.area->size())
    picture = f.area->grab().toImage();
  QVERIFY(!picture.isNull());
  const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/itemtools.png");
  QVERIFY(picture.save(path));
  qInfo("picture written to %s", qPrintable(path));

  // The arrow's yellow body, the camera's red frames and the black text are in the picture.
  auto *arrow = dynamic_cast<Arrow *>(f.sketch->getObject(1));
  auto *text = dynamic_cast<Text *>(f.sketch->getObject(2));
  // The casts give null for an object of another type, so both are tested before use.
  QVERIFY(arrow);
  QVERIFY(text);
  QCOMPARE(text->getDocument()->toPlainText(), QStringLiteral("Shot 1"));
  int yellow = 0;
  int red = 0;
  int dark = 0;
  const QRect textRect = text->boundingRect().toRect() & picture.rect();
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // The limits on green part this yellow from a pure one: (255, 210, 0) counts, (255, 255, 0)
      // does not.
      if (c.red() > 230 && c.green() > 190 && c.green() < 240 && c.blue() < 40)
        ++yellow;
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
        ++red;
      // Dark pixels count only inside the text's box, so black drawn elsewhere cannot pass for
      // text.
      if (textRect.contains(x, y) && c.lightness() < 80)
        ++dark;
    }
  QVERIFY(yellow > 500);
  QVERIFY(red > 400);
  QVERIFY(dark > 20);
}

QTEST_MAIN(TestGlItemTools)
#include "tst_gl_itemtools.moc"
