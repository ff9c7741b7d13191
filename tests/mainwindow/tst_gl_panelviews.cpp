#include "hvtextedit.h"
#include "hvtoolbox.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "actionlookup.h"
#include "panelviewswindow.h"
#include "settledcanvas.h"

#include <QScreen>
#include <QTextCursor>

// The columns and rows views of a 7-panel storyboard with captions, on a real window under Xvfb: a bold caption
// typed, a panel made current and another selected. Each layout's picture is written into the build folder
// (panelviews_columns.png, panelviews_rows.png) for a look.
class TestPanelViewsPicture : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void columnsAndRows();

private:
  // The window as the screen shows it; checks that the three views carry their panels' pictures.
  void writePicture(PanelViewsWindow &f, const QString &name);
};

void TestPanelViewsPicture::initTestCase()
{
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_gl_panelviews"));
}

void TestPanelViewsPicture::writePicture(PanelViewsWindow &f, const QString &name)
{
  QVERIFY(f.waitForSketches());
  QList<SketchArea *> canvases;
  for (int k = 0; k < 3; ++k)
    canvases << f.view(k)->getCanvas();
  // As the screen shows the views once their canvases have what their paints asked for.
  const QImage picture = SettledCanvas::grab(*f.window, canvases);
  QVERIFY(!picture.isNull());
  for (int k = 0; k < 3; ++k) {
    SketchArea *canvas = f.view(k)->getCanvas();
    const QPoint middle = canvas->mapTo(f.window.get(), canvas->rect().center() + QPoint(canvas->width() / 8, 0));
    const QColor expected = PanelStoryBoard::backgroundColor(f.view(k)->getPanel()->getGlobalIndex());
    const QColor shown = picture.pixelColor(middle);
    QVERIFY2(qAbs(shown.hue() - expected.hue()) < 8, qPrintable(name + QString::number(k)));
  }
  QVERIFY(picture.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/panelviews_%1.png").arg(name)));
}

void TestPanelViewsPicture::columnsAndRows()
{
  PanelViewsWindow f;
  QVERIFY(f.open({4, 3}, QSize(640, 360)));
  TApp::instance()->getPanelHandle()->setPanel(f.panel(2));
  auto *editor = qobject_cast<HvTextEdit *>(f.view(0)->getCaptionBox()->getItemWidget(0));
  QTextCursor cursor(editor->document());
  cursor.movePosition(QTextCursor::End);
  editor->setTextCursor(cursor);
  editor->boldAction->setChecked(true);
  editor->setTextBold();
  editor->insertPlainText(QStringLiteral(" Wide shot."));
  TApp::instance()->getPanelHandle()->setPanel(f.panel(3));
  TApp::instance()->getPanelSelection()->makeCurrent();
  TApp::instance()->getPanelSelection()->select(4, true);
  writePicture(f, QStringLiteral("columns"));
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Rows"));
  writePicture(f, QStringLiteral("rows"));
}

QTEST_MAIN(TestPanelViewsPicture)
#include "tst_gl_panelviews.moc"
