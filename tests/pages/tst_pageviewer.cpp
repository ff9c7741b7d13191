/*
 * Tests a PageViewer from the page geometry it takes from the printer to the frames dropped,
 * hovered and double-clicked on it. Each run gets a new viewer and a new undo stack, and the stack
 * is installed first and removed last. Geometry, zoom and snapping are called directly on a hidden
 * viewer, while the tests that send mouse or wheel events first show it and wait until it is
 * exposed. Drops go through dropPaletteCode and are judged by the layout's frames and mostly also
 * by the undo stack.
 */
#include "layoutdialogs.h"
#include "layoutitem.h"
#include "pageviewer.h"
#include "palettedrop.h"
#include "printlayout.h"
#include "tapp.h"
#include "textedit.h"
#include "toolcursor.h"
#include "windowprogram.h"

#include <QGraphicsTextItem>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QPageSize>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <memory>

// The page viewer: its page geometry, zoom limits, grid snapping, frames dropped from the palette and the cursors
// over the frames.
class TestPageViewer : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void a4OnTheScreen_data();
  void a4OnTheScreen();
  void printerSettingsFromAFile_data();
  void printerSettingsFromAFile();
  void zoomLimits_data();
  void zoomLimits();
  void wheelBeyondTheLimitChangesNothing();
  void snapToGrid_data();
  void snapToGrid();
  void snapLength_data();
  void snapLength();
  void dropMakesTheFrameOfItsCode_data();
  void dropMakesTheFrameOfItsCode();
  void secondPageNumberIsRefused();
  void undoingADropRemovesTheFrame();
  void droppedFrameSnapsToTheGrid();
  void hoverCursors_data();
  void hoverCursors();
  void doubleClickEditsTheFrameText_data();
  void doubleClickEditsTheFrameText();
  void doubleClickGivesAPictureFrameItsPicture();

private:
  // Declared before the viewer, so that even without cleanup the viewer would be destroyed first.
  std::unique_ptr<QUndoStack> m_stack;
  std::unique_ptr<PageViewer> m_viewer;
};

void TestPageViewer::initTestCase()
{
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("PageViewerTest"));
}

void TestPageViewer::init()
{
  m_stack = std::make_unique<QUndoStack>();
  // Installed before the viewer is built, so that no viewer exists without a stack behind it.
  TApp::instance()->setUndoStack(m_stack.get());
  m_viewer = std::make_unique<PageViewer>(nullptr);
  m_viewer->resize(800, 600);
}

void TestPageViewer::cleanup()
{
  // The viewer goes while its stack is still alive and installed; only then is the stack detached
  // and deleted.
  m_viewer.reset();
  TApp::instance()->setUndoStack(nullptr);
  m_stack.reset();
}

void TestPageViewer::a4OnTheScreen_data()
{
  QTest::addColumn<int>("resolution");
  // 0 leaves the printer at the resolution it already has.
  QTest::newRow("screen") << 0;
  QTest::newRow("300 dpi") << 300;
  QTest::newRow("1200 dpi") << 1200;
}

void TestPageViewer::a4OnTheScreen()
{
  QFETCH(int, resolution);
  QPrinter &printer = m_viewer->getPrinter();
  printer.setPageSize(QPageSize(QPageSize::A4));
  if (resolution)
    printer.setResolution(resolution);
  // The printer was changed from outside the viewer, so the layout's sizes have to be brought up
  // to date by hand.
  m_viewer->updatePageGeometry();
  // 96 logical dots an inch on the offscreen screen.
  const QSizeF paper = m_viewer->getLayout()->getPaperSize();
  // A4 is 210 x 297 mm, which at 96 dots an inch makes 210 / 25.4 * 96 = 793.7 by 1122.5. The
  // margin covers rounding, and the result must be the same for each printer resolution.
  QVERIFY2(std::abs(paper.width() - 794) < 1.5 && std::abs(paper.height() - 1123) < 1.5,
           qPrintable(QStringLiteral("%1 x %2").arg(paper.width()).arg(paper.height())));
  const QSizeF page = m_viewer->getLayout()->getPageSize();
  // The page is the part of the paper inside the margins, so it may equal the paper but not exceed
  // it.
  QVERIFY(page.width() > 0 && page.width() <= paper.width() && page.height() <= paper.height());
}

void TestPageViewer::printerSettingsFromAFile_data()
{
  QTest::addColumn<int>("orientation");
  QTest::addColumn<int>("resolution");
  QTest::addColumn<int>("pageSize");
  QTest::addColumn<bool>("landscape");
  QTest::addColumn<int>("expectedSize");
  QTest::newRow("A3 landscape") << 1 << 150 << int(QPageSize::A3) << true << int(QPageSize::A3);
  QTest::newRow("no resolution") << 0 << 0 << int(QPageSize::A5) << false << int(QPageSize::A5);
  QTest::newRow("negative resolution") << 0 << -300 << int(QPageSize::A4) << false << int(QPageSize::A4);
  // Only 1 means landscape here; 0 and the unknown 7 both end as portrait.
  QTest::newRow("unknown orientation") << 7 << 96 << int(QPageSize::A4) << false << int(QPageSize::A4);
  // Unknown paper does not discard the rest of the settings: the orientation is still taken over.
  QTest::newRow("unknown paper") << 1 << 96 << 9999 << true << int(QPageSize::A4);
  QTest::newRow("negative paper") << 1 << 96 << -4 << true << int(QPageSize::A4);
}

void TestPageViewer::printerSettingsFromAFile()
{
  QFETCH(int, orientation);
  QFETCH(int, resolution);
  QFETCH(int, pageSize);
  QFETCH(bool, landscape);
  QFETCH(int, expectedSize);
  // A known start makes the refused values visible. As it is A4, the rows with unknown paper pass
  // whether the viewer keeps the present size or falls back to A4.
  m_viewer->getPrinter().setPageSize(QPageSize(QPageSize::A4));
  m_viewer->getPrinter().setPageOrientation(QPageLayout::Portrait);
  LayoutPrinterSettings settings;
  settings.orientation = orientation;
  settings.resolution = resolution;
  settings.pageSize = pageSize;
  m_viewer->setPrinterSettings(settings);
  const LayoutPrinterSettings taken = m_viewer->getPrinterSettings();
  QCOMPARE(taken.orientation, landscape ? 1 : 0);
  QCOMPARE(taken.pageSize, expectedSize);
  // Resolutions of 0 and -300 must not get through. The exact value is left open.
  QVERIFY(taken.resolution > 0);
  const QSizeF paper = m_viewer->getLayout()->getPaperSize();
  // A resolution of 0 used as a divisor would show up here as an infinite or undefined size.
  QVERIFY(std::isfinite(paper.width()) && std::isfinite(paper.height()) && paper.width() > 100);
  // updatePageGeometry is not called in this test, so setPrinterSettings has to refresh the
  // layout's paper size itself.
  QCOMPARE(paper.width() > paper.height(), landscape);
}

void TestPageViewer::zoomLimits_data()
{
  QTest::addColumn<double>("zoom");
  QTest::addColumn<double>("factor");
  QTest::addColumn<double>("expected");
  QTest::newRow("inside") << 1.0 << 2.0 << 2.0;
  // Both limits belong to the allowed range: 2.5 here and 0.2 further down are reached.
  QTest::newRow("up to 2.5") << 1.0 << 2.5 << 2.5;
  // A step beyond a limit is refused as a whole and not shortened to the limit, so the zoom stays
  // at 1.0.
  QTest::newRow("beyond 2.5") << 1.0 << 2.51 << 1.0;
  // exp(0.12) is about 1.1275, and 2.4 * 1.1275 = 2.706 lies above 2.5.
  QTest::newRow("a wheel notch from 2.4") << 2.4 << std::exp(0.12) << 2.4;
  QTest::newRow("down to 0.2") << 1.0 << 0.2 << 0.2;
  QTest::newRow("below 0.2") << 1.0 << 0.19 << 1.0;
  QTest::newRow("below 0.2 from 0.25") << 0.25 << 0.5 << 0.25;
  // Zero and negative factors give a product below 0.2 and are refused the same way, which keeps
  // the matrix invertible.
  QTest::newRow("factor 0") << 1.0 << 0.0 << 1.0;
  QTest::newRow("negative factor") << 1.0 << -2.0 << 1.0;
}

void TestPageViewer::zoomLimits()
{
  QFETCH(double, zoom);
  QFETCH(double, factor);
  QFETCH(double, expected);
  m_viewer->setViewMatrix(QTransform::fromScale(zoom, zoom));
  m_viewer->zoomAt(QPoint(100, 50), factor);
  QCOMPARE(m_viewer->getViewMatrix().m11(), expected);
  QCOMPARE(m_viewer->getViewMatrix().m22(), expected);
  // A refused step leaves the matrix as it was, so there is no shift to check.
  if (expected != zoom) {
    // The viewport point stays on the same page point.
    const QPointF before = QTransform::fromScale(zoom, zoom).inverted().map(QPointF(100, 50));
    // For factor 2 from zoom 1, page point (100, 50) would scale to (200, 100), so the matrix must
    // also shift by (-100, -50) to keep it under the mouse.
    const QPointF after = m_viewer->getViewMatrix().inverted().map(QPointF(100, 50));
    QVERIFY(std::abs(before.x() - after.x()) < 1e-9 && std::abs(before.y() - after.y()) < 1e-9);
  }
}

void TestPageViewer::wheelBeyondTheLimitChangesNothing()
{
  m_viewer->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get(), 30000));
  // Close enough to the limit that one notch up overshoots while one notch down is allowed.
  m_viewer->setViewMatrix(QTransform::fromScale(2.4, 2.4));
  QWheelEvent wheel(QPointF(50, 50), m_viewer->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers at once, so the matrix can be read on the next line without running the
  // event loop.
  QCoreApplication::sendEvent(m_viewer->viewport(), &wheel);
  QCOMPARE(m_viewer->getViewMatrix().m11(), 2.4);
  QWheelEvent back(QPointF(50, 50), m_viewer->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(m_viewer->viewport(), &back);
  // One notch of 120 changes the zoom by exp(0.12) in either direction; downwards that is 2.4 /
  // 1.1275, about 2.13.
  QVERIFY(std::abs(m_viewer->getViewMatrix().m11() - 2.4 / std::exp(0.12)) < 1e-9);
}

void TestPageViewer::snapToGrid_data()
{
  QTest::addColumn<QPoint>("point");
  QTest::addColumn<bool>("force");
  QTest::addColumn<QPoint>("expected");
  // The axes are snapped separately and only to the line at or below. 108 is 8 past 100 and snaps;
  // 47 is 47 past 0 and stays, although the line at 50 is only 3 away.
  QTest::newRow("near below") << QPoint(108, 47) << false << QPoint(100, 47);
  // Forcing removes the distance limit but not the direction: 47 goes to 0, not to 50.
  QTest::newRow("near below forced") << QPoint(108, 47) << true << QPoint(100, 0);
  QTest::newRow("far") << QPoint(149, 149) << false << QPoint(149, 149);
  QTest::newRow("far forced") << QPoint(149, 149) << true << QPoint(100, 100);
  // A distance of exactly 10 still snaps, on both axes.
  QTest::newRow("10 beyond") << QPoint(60, 110) << false << QPoint(50, 100);
}

void TestPageViewer::snapToGrid()
{
  QFETCH(QPoint, point);
  QFETCH(bool, force);
  QFETCH(QPoint, expected);
  m_viewer->setGridStep(50);
  // The point is changed in place, so the fetched variable itself is compared afterwards.
  m_viewer->snapToGrid(point, force);
  QCOMPARE(point, expected);
}

void TestPageViewer::snapLength_data()
{
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("expected");
  // A length is not allowed to fall to 0: anything under one step becomes a full step.
  QTest::newRow("under a step") << 30 << 50;
  // Otherwise it is rounded down and not to the nearest step, or 149 would become 150.
  QTest::newRow("under two steps") << 149 << 100;
  QTest::newRow("two steps") << 100 << 100;
}

void TestPageViewer::snapLength()
{
  QFETCH(int, length);
  QFETCH(int, expected);
  m_viewer->setGridStep(50);
  QCOMPARE(m_viewer->snapLength(length), expected);
}

void TestPageViewer::dropMakesTheFrameOfItsCode_data()
{
  QTest::addColumn<QString>("code");
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("stringType");
  // A stringType of -1 means that the column is not checked for this row.
  QTest::newRow("sketch") << "SK" << 0 << -1;
  QTest::newRow("sketch note") << "SN" << -9 << -1;
  // A caption frame has its column number as its type, while the other kinds use 0 or a negative
  // number.
  QTest::newRow("caption 3") << "N3" << 3 << -1;
  QTest::newRow("caption 12") << "N12" << 12 << -1;
  QTest::newRow("page") << "PG" << -5 << -1;
  // The six codes from here share type -7 and differ only in their string type, so both columns
  // are needed to tell them apart.
  QTest::newRow("partial duration") << "PT" << -7 << 3;
  QTest::newRow("total duration") << "TOT" << -7 << 4;
  QTest::newRow("production") << "PR" << -7 << 0;
  QTest::newRow("title") << "TT" << -7 << 1;
  QTest::newRow("episode") << "EP" << -7 << 2;
  QTest::newRow("episode code") << "EPC" << -7 << 5;
  QTest::newRow("text") << "Text" << -6 << -1;
  QTest::newRow("panel number") << "PN" << -4 << -1;
  QTest::newRow("note 1") << "BarNote1" << -3 << -1;
  QTest::newRow("note 2") << "BarNote2" << -2 << -1;
  QTest::newRow("duration") << "TC" << -1 << -1;
  QTest::newRow("image") << "Image" << -8 << -1;
  // -100 is no frame type but marks the rows in which the drop must create nothing.
  QTest::newRow("unknown") << "XY" << -100 << -1;
  QTest::newRow("caption 0") << "N0" << -100 << -1;
  QTest::newRow("caption without number") << "N" << -100 << -1;
}

void TestPageViewer::dropMakesTheFrameOfItsCode()
{
  QFETCH(QString, code);
  QFETCH(int, type);
  QFETCH(int, stringType);
  dropPaletteCode(*m_viewer, code, QPoint(120, 80));
  PrintLayout *layout = m_viewer->getLayout();
  // A refused drop must leave neither a frame nor an empty undo step behind.
  if (type == -100) {
    QCOMPARE(layout->getItemCount(), 0);
    QCOMPARE(m_stack->count(), 0);
    return;
  }
  QCOMPARE(layout->getItemCount(), 1);
  const LayoutItem *item = layout->getItem(0);
  QCOMPARE(item->type, type);
  // Holds without snapping and with the page unscaled, where the drop point is the frame's centre
  // as it stands.
  QCOMPARE(item->center, QPointF(120, 80));
  if (stringType >= 0)
    QCOMPARE(dynamic_cast<const StoryBoardItem *>(item)->getStringType(), stringType);
  // For captions the type and the number are kept separately and must agree.
  if (type >= 1)
    QCOMPARE(dynamic_cast<const NoteItem *>(item)->getNumber(), type);
  QCOMPARE(m_stack->count(), 1);
  QVERIFY(layout->isModified());
}

void TestPageViewer::secondPageNumberIsRefused()
{
  QVERIFY(dropPaletteCode(*m_viewer, QStringLiteral("PG"), QPoint(50, 50)));
  QCOMPARE(m_viewer->getLayout()->getItemCount(), 1);
  // One page number per layout: the second drop reports failure, adds no frame and records no undo
  // step, even though it lands elsewhere.
  QVERIFY(!dropPaletteCode(*m_viewer, QStringLiteral("PG"), QPoint(300, 300)));
  QCOMPARE(m_viewer->getLayout()->getItemCount(), 1);
  QCOMPARE(m_stack->count(), 1);
  // Other frames still come.
  QVERIFY(dropPaletteCode(*m_viewer, QStringLiteral("Text"), QPoint(300, 300)));
  QCOMPARE(m_viewer->getLayout()->getItemCount(), 2);
}

void TestPageViewer::undoingADropRemovesTheFrame()
{
  dropPaletteCode(*m_viewer, QStringLiteral("SK"), QPoint(100, 100));
  dropPaletteCode(*m_viewer, QStringLiteral("Text"), QPoint(300, 100));
  PrintLayout *layout = m_viewer->getLayout();
  LayoutItem *sketch = layout->getItem(0);
  m_stack->undo();
  QCOMPARE(layout->getItemCount(), 1);
  // Compares the pointer and not just the type: undo must take away the later frame and leave the
  // first object in place.
  QCOMPARE(layout->getItem(0), sketch);
  m_stack->redo();
  QCOMPARE(layout->getItemCount(), 2);
  // Redo puts the text frame back behind the sketch, at its old index.
  QCOMPARE(layout->getItem(1)->type, int(TextItemType));
}

void TestPageViewer::droppedFrameSnapsToTheGrid()
{
  m_viewer->setGridStep(50);
  m_viewer->setSnapToGrid(true);
  // Snapping works twice. 133 goes to 100 and 171 to 150; a frame of 100 x 50 centred there has
  // its corner at (50, 125), and 125 then goes down to 100. The centre thus ends at (100, 125),
  // not on the drop point.
  dropPaletteCode(*m_viewer, QStringLiteral("Text"), QPoint(133, 171));
  const LayoutItem *item = m_viewer->getLayout()->getItem(0);
  // The drop point goes to (100, 150); the frame keeps 100 x 50 and its corner goes to the grid line at or below.
  QCOMPARE(item->boundingRect(), QRectF(50, 100, 100, 50));
}

void TestPageViewer::hoverCursors_data()
{
  QTest::addColumn<bool>("selected");
  QTest::addColumn<QPoint>("point");
  QTest::addColumn<int>("cursor");
  // A caption frame of 200 x 100 centred on (300, 200): from (200, 150) to (400, 250).
  QTest::newRow("body unselected") << false << QPoint(300, 200) << int(ToolCursorId::Select);
  // The same point gives another cursor once the frame is selected, because only then would a drag
  // there move it as part of the selection.
  QTest::newRow("body selected") << true << QPoint(300, 200) << int(ToolCursorId::Move);
  QTest::newRow("top side") << true << QPoint(300, 151) << int(ToolCursorId::ScaleVertical);
  QTest::newRow("left side") << true << QPoint(201, 200) << int(ToolCursorId::ScaleHorizontal);
  QTest::newRow("bottom-left") << true << QPoint(202, 248) << int(ToolCursorId::Scale);
  // This corner has a cursor of its own, unlike the bottom-left one, although both points lie 2
  // units inside their corners.
  QTest::newRow("bottom-right") << true << QPoint(398, 248) << int(ToolCursorId::RotateScale);
  QTest::newRow("paper") << true << QPoint(600, 500) << int(ToolCursorId::Select);
}

void TestPageViewer::hoverCursors()
{
  QFETCH(bool, selected);
  QFETCH(QPoint, point);
  QFETCH(int, cursor);
  m_viewer->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get(), 30000));
  auto *note = new NoteItem;
  note->setNumber(1);
  note->center = QPointF(300, 200);
  m_viewer->getLayout()->addItem(note);
  if (selected) {
    m_viewer->getSelection()->select(0, m_viewer->getLayout(), true);
    // The side handles are where the selection was last drawn.
    m_viewer->viewport()->repaint();
  }
  // Parks the mouse away from the frame first, so that the next move really arrives at the tested
  // point from elsewhere.
  QTest::mouseMove(m_viewer->viewport(), QPoint(700, 590));
  QTest::mouseMove(m_viewer->viewport(), point);
  QCOMPARE(m_viewer->getCursorId(), cursor);
}

void TestPageViewer::doubleClickEditsTheFrameText_data()
{
  // "edited" tells whether the editor opens at all, "editable" whether text can be typed into it.
  // The second means nothing while the first is false.
  QTest::addColumn<QString>("code");
  QTest::addColumn<bool>("edited");
  QTest::addColumn<bool>("editable");
  QTest::newRow("text") << "Text" << true << true;
  // Frames like this one, the production and the panel number open read-only.
  QTest::newRow("page number") << "PG" << true << false;
  QTest::newRow("production") << "PR" << true << false;
  QTest::newRow("panel number") << "PN" << true << false;
  QTest::newRow("sketch") << "SK" << false << false;
  QTest::newRow("caption") << "N1" << false << false;
}

void TestPageViewer::doubleClickEditsTheFrameText()
{
  QFETCH(QString, code);
  QFETCH(bool, edited);
  QFETCH(bool, editable);
  m_viewer->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get(), 30000));
  LayoutItem *item = makeLayoutItem(code);
  item->center = QPointF(300, 200);
  m_viewer->getLayout()->addItem(item);
  m_viewer->setViewMatrix(QTransform(1.5, 0, 0, 1.5, 10, 10));
  // The matrix maps the frame's centre (300, 200) to 1.5 * 300 + 10 = 460 and 1.5 * 200 + 10 =
  // 310. A viewer that forgot to map the click back would miss the frame's centre.
  QTest::mouseDClick(m_viewer->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(460, 310));
  TextEdit *editor = m_viewer->getTextEditor();
  // The viewer hands out its editor even when nothing is being edited, so visibility is what
  // counts.
  QCOMPARE(editor->isVisible(), edited);
  if (!edited)
    return;
  // The editor edits the frame's own document, at the page's zoom.
  QCOMPARE(editor->getTextItem()->document(), item->getTextDocument());
  QCOMPARE(editor->transform().m11(), 1.5);
  const bool canType = editor->getTextItem()->textInteractionFlags() & Qt::TextEditable;
  QCOMPARE(canType, editable);
  // Read-only text must still be selectable with the mouse.
  QVERIFY(editor->getTextItem()->textInteractionFlags() & Qt::TextSelectableByMouse);
  editor->hide();
}

void TestPageViewer::doubleClickGivesAPictureFrameItsPicture()
{
  m_viewer->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get(), 30000));
  QTemporaryDir folder;
  QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::red);
  const QString path = folder.filePath(QStringLiteral("red.png"));
  QVERIFY(picture.save(path));
  QString offered;
  // Replaces the file dialog, which would otherwise wait for a user. The function refers to local
  // variables of this test, so it must be removed before they go out of scope.
  LayoutDialogs::setFileDialogHook([&](bool save, const QString &, const QString &, const QString &filter) {
    offered = filter;
    // Only an open request gets the picture; a save request is answered as if cancelled.
    return save ? QString() : path;
  });
  auto *item = new ImageItem;
  item->center = QPointF(300, 200);
  m_viewer->getLayout()->addItem(item);
  QTest::mouseDClick(m_viewer->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  // Removed before the checks, since a failing QCOMPARE returns at once and would leave the hook
  // with dangling references.
  LayoutDialogs::setFileDialogHook({});
  QCOMPARE(offered, QStringLiteral("Images (*.png *.jpg *.bmp *.gif *.tif *.tiff)"));
  QCOMPARE(item->getPixmap().size(), QSize(64, 48));
  // The frame takes the picture's size around its unchanged centre: 300 - 64 / 2 = 268 and 200 -
  // 48 / 2 = 176.
  QCOMPARE(item->boundingRect(), QRectF(268, 176, 64, 48));
}

QTEST_MAIN(TestPageViewer)
#include "tst_pageviewer.moc"
