/*
 * Drives the exposure-sheet window through its fields, keys and made-up mouse, pen and drop
 * events, then reads the outcome back from the window, its viewer, the storyboard and the undo
 * stacks. A test first builds an XSheetFixture and installs scenes given as panel durations; tests
 * that draw or drop also show the window, which makes its tool and undo stack the current ones.
 * The application object is shared between tests, so the fixture's destructor has to detach
 * everything before the next test starts. Files go into one temporary folder kept for the whole
 * run, under a different name in each test.
 */
#include "intlineedit.h"
#include "pixmapselection.h"
#include "psdcraft.h"
#include "scene.h"
#include "selectiontool.h"
#include "sketch.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "thumbnailspopup.h"
#include "toolhandle.h"
#include "ttool.h"
#include "xsheetfixture.h"
#include "xsheetpage.h"
#include "xsheetthumb.h"

#include <QAction>
#include <cmath>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace
{
// The text is compared whole, shortcut included, as in "Thumbnails (L)". The first match among all
// nested children is returned, or null when there is none.
QAction *actionOf(QWidget *window, const QString &text)
{
  for (QAction *action : window->findChildren<QAction *>())
    if (action->text() == text)
      return action;
  return nullptr;
}

// Types a number into a line edit and ends the editing as Return does.
void typeInto(QLineEdit *edit, int number)
{
  edit->setText(QString::number(number));
  // Setting the text by code never emits editingFinished, so it is sent by hand. It also bypasses
  // any validator, which lets numbers out of range reach the window's own check.
  emit edit->editingFinished();
}

// The name is the one the tool itself reports, such as "EraserTool", while setTool() takes
// "Eraser". It is empty when no tool is current.
QString toolName()
{
  TTool *tool = TApp::instance()->getToolHandle()->getCurrentTool();
  return tool ? QString::fromLatin1(tool->getName()) : QString();
}

// Only entries of type XSheetThumbType count, so the result can be lower than the sheet's
// getThumbCount().
int thumbCount(const XSheetPage *page)
{
  int count = 0;
  for (int i = 0; i < page->getThumbCount(); ++i)
    count += page->getThumb(i)->getType() == XSheetThumbType ? 1 : 0;
  return count;
}

// A left-button stroke on the viewer between two widget points.
void stroke(QWidget *viewport, const QPoint &from, const QPoint &to)
{
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
  // Multiplying before dividing keeps rounding from adding up, and the tenth move lands exactly on
  // the end point. From (60, 300) to (200, 340) each move is 14 by 4 pixels.
  for (int i = 1; i <= 10; ++i)
    QTest::mouseMove(viewport, from + (to - from) * i / 10);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
}

bool drop(QWidget *viewport, const QString &path, const QPoint &at)
{
  // The events keep only a pointer to the data, so it has to outlive both sends.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  // The drop goes to the widget that took the drag when it entered.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  if (!enter.isAccepted())
    return false;
  QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
  // Drag and drop events start out ignored, so true means that the enter and then the drop were
  // each accepted by a handler.
  return event.isAccepted();
}

// A tablet event of the pen's tip or eraser end on the viewer.
void tablet(QWidget *viewport, QPointingDevice *pen, QEvent::Type type, const QPoint &at)
{
  // The device passed in tells the tip from the eraser, not the event type. The pen is upright at
  // half pressure, and a release carries no button, neither as the changed one nor as held.
  QTabletEvent event(type, pen, QPointF(at), QPointF(viewport->mapToGlobal(at)), 0.5, 0, 0, 0, 0, 0,
                     Qt::NoModifier, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton,
                     type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
  QApplication::sendEvent(viewport, &event);
}
} // namespace

// QTest runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies rows, and the test of the same name runs once for each row.
class TestSheetWindow : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

private slots:
  // When this check fails QTest runs none of the tests, so they can write to the folder without
  // checking it again.
  void initTestCase() { QVERIFY(m_dir.isValid()); }

  // Scenes of 250 and 80 frames are four pages; stepping pages crosses into scene 2 and stops at the last page;
  // numbers outside the counts typed into the fields change nothing.
  void navigation()
  {
    XSheetFixture fixture;
    fixture.install({{100, 150}, {80}});
    fixture.window->show();
    auto *page = fixture.window->findChild<QLineEdit *>(QStringLiteral("pageLineEdit"));
    auto *scene = fixture.window->findChild<QLineEdit *>(QStringLiteral("sceneLineEdit"));
    // The page count spans the whole storyboard: 3 pages of scene 1 and 1 of scene 2.
    QCOMPARE(fixture.window->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("4"));
    QCOMPARE(fixture.window->findChild<QLabel *>(QStringLiteral("sceneCountLabel"))->text(), QStringLiteral("2"));
    // The field counts from 1 over the storyboard and getPageIndex() from 0, so page 3 is index 2.
    // The viewer's page number counts within the scene.
    typeInto(page, 3);
    QCOMPARE(fixture.window->getPageIndex(), 2);
    QCOMPARE(scene->text(), QStringLiteral("1"));
    QCOMPARE(fixture.viewer()->getPageNumber(), 3);
    fixture.window->onNextPageTriggered();
    QCOMPARE(page->text(), QStringLiteral("4"));
    QCOMPARE(scene->text(), QStringLiteral("2"));
    QCOMPARE(fixture.viewer()->getSceneText(), QStringLiteral("2"));
    // Page 4 is the last, so another step must leave the index at 3.
    fixture.window->onNextPageTriggered();
    QCOMPARE(fixture.window->getPageIndex(), 3);
    // 0 and 5 lie just outside the valid 1 to 4.
    for (int outside : {0, 5, -1}) {
      typeInto(page, outside);
      QCOMPARE(fixture.window->getPageIndex(), 3);
    }
    for (int outside : {0, 3}) {
      typeInto(scene, outside);
      QCOMPARE(fixture.window->getSceneIndex(), 1);
    }
    fixture.window->onNextSceneTriggered();
    QCOMPARE(fixture.window->getSceneIndex(), 1);
    // Going back a scene lands on its first page, index 0, not on page 3 from which scene 2 was
    // entered.
    fixture.window->onPreviousSceneTriggered();
    QCOMPARE(fixture.window->getSceneIndex(), 0);
    QCOMPARE(fixture.window->getPageIndex(), 0);
    QCOMPARE(fixture.viewer()->getPageNumber(), 1);
    fixture.window->onPreviousSceneTriggered();
    QCOMPARE(fixture.window->getSceneIndex(), 0);
    // Down steps one page, from index 0 to 1 within scene 1; Right then steps a whole scene.
    QTest::keyClick(fixture.viewer(), Qt::Key_Down);
    QCOMPARE(fixture.window->getPageIndex(), 1);
    QTest::keyClick(fixture.viewer(), Qt::Key_Right);
    QCOMPARE(fixture.window->getSceneIndex(), 1);
  }

  // A pencil stroke goes on the window's own stack, marks the storyboard modified and is undone there; closing
  // gives the main window its tool, colour and undo stack back.
  void strokeAndClose()
  {
    XSheetFixture fixture;
    fixture.install({{120}});
    ToolHandle *tools = TApp::instance()->getToolHandle();
    // The main window's tool is chosen before show(), because the window has to remember it at
    // that point to give it back on closing.
    tools->setTool(QStringLiteral("Arrow"));
    // The spy is attached before the window is shown, so a signal sent too early would also break
    // the count of one below.
    QSignalSpy colors(fixture.window.get(), &XSheetWindow::drawingColorGivenBack);
    fixture.window->show();
    QCOMPARE(toolName(), QStringLiteral("PencilTool"));
    QCOMPARE(TApp::instance()->getUndoStack(), fixture.window->getUndoStack());
    Sketch *sketch = fixture.viewer()->getSketch();
    QVERIFY(sketch);
    const QImage before = sketch->getCurrentLayerImageCopy();
    // The main stack is compared with its own earlier count, which need not be zero.
    const int mainSteps = fixture.mainStack.count();
    // The flag is cleared just before the stroke, so only the stroke can set it.
    TApp::instance()->getStoryBoardHandle()->setModified(false);
    stroke(fixture.viewer()->viewport(), QPoint(60, 300), QPoint(200, 340));
    QCOMPARE(fixture.window->getUndoStack()->count(), 1);
    QCOMPARE(fixture.mainStack.count(), mainSteps);
    QVERIFY(sketch->getCurrentLayerImageCopy() != before);
    QVERIFY(TApp::instance()->getStoryBoardHandle()->isModified());
    fixture.window->getUndoStack()->undo();
    // The images are compared pixel by pixel: undo must restore the layer exactly, not merely drop
    // the step.
    QCOMPARE(sketch->getCurrentLayerImageCopy(), before);

    // The eraser is picked while the window is open. Closing must bring back the main window's
    // arrow, yet the next show() must return to the eraser.
    tools->setTool(QStringLiteral("Eraser"));
    fixture.window->close();
    QCOMPARE(toolName(), QStringLiteral("ArrowTool"));
    QCOMPARE(TApp::instance()->getUndoStack(), &fixture.mainStack);
    QCOMPARE(colors.size(), 1);
    QCOMPARE(colors.first().first().value<QColor>(), fixture.mainWindow.swatches.getCurrentColor());
    fixture.window->show();
    QCOMPARE(toolName(), QStringLiteral("EraserTool"));
  }

  // A new storyboard empties the window's stack, whose steps belong to the old one, and is not marked modified.
  void resetClearsStack()
  {
    XSheetFixture fixture;
    fixture.install({{120}});
    fixture.window->show();
    stroke(fixture.viewer()->viewport(), QPoint(60, 300), QPoint(200, 340));
    QCOMPARE(fixture.window->getUndoStack()->count(), 1);
    fixture.window->reset();
    QCOMPARE(fixture.window->getUndoStack()->count(), 0);
    // The reset also drops the viewer's sketch, not just the undo steps.
    QVERIFY(!fixture.viewer()->getSketch());
    TApp::instance()->getStoryBoardHandle()->setModified(false);
    fixture.install({{50}});
    QVERIFY(!TApp::instance()->getStoryBoardHandle()->isModified());
  }

  // Generate Thumbnails puts one thumbnail on each panel start that has room, removes a hand-placed one, marks
  // the storyboard modified, and is one step that undo takes back whole.
  void generateThumbnails()
  {
    XSheetFixture fixture;
    // The first scene has 120 frames on one sheet, with panels starting after 0, 30 and 70 frames,
    // hence three thumbnails; the second scene has one.
    StoryBoard &board = fixture.install({{30, 40, 50}, {20}});
    fixture.window->show();
    XSheetPage *page = board.getScene(0)->getXSheetPage(0);
    auto *byHand = new XSheetThumb(page);
    page->insertThumb(0, byHand);
    auto *dialog = fixture.window->findChild<ThumbnailsPopup *>();
    QVERIFY(dialog);
    dialog->resetFields();
    // 10 is the lower end of the size range, and Generate must store it in the preferences, as
    // checked below.
    dialog->findChild<QSlider *>(QStringLiteral("sizeSlider"))->setValue(10);
    TApp::instance()->getStoryBoardHandle()->setModified(false);
    dialog->findChild<QPushButton *>(QStringLiteral("generateButton"))->click();
    QCOMPARE(thumbCount(page), 3);
    // Pointers are compared, so a new thumbnail at the same place does not pass for the
    // hand-placed one.
    for (int i = 0; i < page->getThumbCount(); ++i)
      QVERIFY(page->getThumb(i) != byHand);
    QCOMPARE(thumbCount(board.getScene(1)->getXSheetPage(0)), 1);
    QCOMPARE(TApp::instance()->getPreferences().thumbnailSize, 10);
    QVERIFY(TApp::instance()->getStoryBoardHandle()->isModified());
    // Both scenes are changed by the same single step, so one undo has to clear the second scene
    // as well.
    QCOMPARE(fixture.window->getUndoStack()->count(), 1);
    fixture.window->getUndoStack()->undo();
    QCOMPARE(page->getThumbCount(), 1);
    // The very same object comes back, so the undo step has to keep a removed thumbnail alive
    // instead of deleting it.
    QCOMPARE(page->getThumb(0), byHand);
    QCOMPARE(thumbCount(board.getScene(1)->getXSheetPage(0)), 0);
    fixture.window->getUndoStack()->redo();
    QCOMPARE(thumbCount(page), 3);
  }

  void sizeField_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("size");
    // Numbers out of range move to the nearest bound, 4 to 10 and 250 to 100, unlike the window's
    // page field, which ignores them.
    QTest::newRow("below 10") << "4" << 10;
    QTest::newRow("above 100") << "250" << 100;
    QTest::newRow("within") << "35" << 35;
  }

  // The size field takes numbers from 10 to 100 and the slider follows it.
  void sizeField()
  {
    QFETCH(QString, typed);
    QFETCH(int, size);
    XSheetFixture fixture;
    fixture.install({{30}});
    auto *dialog = fixture.window->findChild<ThumbnailsPopup *>();
    dialog->resetFields();
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("sizeField"));
    field->setText(typed);
    // Setting the text does not end the editing, so the slot is called directly.
    dialog->onSizeChanged();
    QCOMPARE(field->text(), QString::number(size));
    QCOMPARE(dialog->findChild<QSlider *>(QStringLiteral("sizeSlider"))->value(), size);
  }

  void scenesTreated_data()
  {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("thumbs");
    // The list has one number per sheet in storyboard order: two for scene 1, then one each for
    // scenes 2 and 3. The range 1 to 1 must be ignored here.
    QTest::newRow("all") << "All Scenes" << "1" << "1" << QList<int>{1, 1, 1, 1};
    // A To of 9 ends at the last scene, so scenes 2 and 3 are treated.
    QTest::newRow("range past the count") << "From Scene:" << "2" << "9" << QList<int>{0, 0, 1, 1};
    // An empty From begins at scene 1.
    QTest::newRow("empty from") << "From Scene:" << "" << "1" << QList<int>{1, 1, 0, 0};
    // A reversed range is not swapped; it treats no scene.
    QTest::newRow("to before from") << "From Scene:" << "2" << "1" << QList<int>{0, 0, 0, 0};
    QTest::newRow("current scene, every page") << "Current Scene" << "1" << "1" << QList<int>{1, 1, 0, 0};
  }

  // The thumbnails of each sheet of the scenes treated, for scenes of 2, 1 and 1 sheets.
  void scenesTreated()
  {
    QFETCH(QString, button);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, thumbs);
    XSheetFixture fixture;
    StoryBoard &board = fixture.install({{100, 50}, {20}, {40}});
    fixture.window->show();
    // This moves to the second sheet of scene 1, so the "Current Scene" row proves that the sheet
    // not shown is treated too.
    fixture.window->onNextPageTriggered();
    auto *dialog = fixture.window->findChild<ThumbnailsPopup *>();
    dialog->resetFields();
    for (QRadioButton *radio : dialog->findChildren<QRadioButton *>())
      if (radio->text() == button)
        radio->click();
    // The fields are filled in every row; the radio button decides whether they matter.
    dialog->findChild<QLineEdit *>(QStringLiteral("fromField"))->setText(from);
    dialog->findChild<QLineEdit *>(QStringLiteral("toField"))->setText(to);
    dialog->findChild<QPushButton *>(QStringLiteral("generateButton"))->click();
    QList<int> counts;
    for (int s = 0; s < board.getSceneCount(); ++s)
      for (int k = 0; k < board.getScene(s)->getXSheetPageCount(); ++k)
        counts << thumbCount(board.getScene(s)->getXSheetPage(k));
    QCOMPARE(counts, thumbs);
  }

  // The thumbnail tool is the window's "Thumbnails (L)" tool.
  void thumbnailsAction()
  {
    XSheetFixture fixture;
    fixture.install({{30}});
    fixture.window->show();
    QAction *action = actionOf(fixture.window.get(), QStringLiteral("Thumbnails (L)"));
    QVERIFY(action);
    // Triggering the action must change the application's current tool, and the action's check
    // mark must follow.
    action->trigger();
    QCOMPARE(toolName(), QStringLiteral("ThumbnailTool"));
    QVERIFY(action->isChecked());
  }

  // A thumbnail drawn with the window's thumbnail tool is in the storyboard saved and read back.
  void thumbnailSurvivesSaveAndReopen()
  {
    XSheetFixture fixture;
    StoryBoard &board = fixture.install({{30, 40}});
    fixture.window->show();
    actionOf(fixture.window.get(), QStringLiteral("Thumbnails (L)"))->trigger();
    stroke(fixture.viewer()->viewport(), QPoint(116, 343), QPoint(216, 443));
    XSheetPage *page = board.getScene(0)->getXSheetPage(0);
    QCOMPARE(thumbCount(page), 1);
    // The rectangle is taken from the sheet, not worked out from the stroke, so only the round
    // trip is tested. It is copied before the old storyboard is replaced.
    const QRect placed = static_cast<XSheetThumb *>(page->getThumb(0))->getRect();
    QVERIFY(TApp::instance()->getStoryBoardHandle()->isModified());

    const QString path = m_dir.filePath(QStringLiteral("thumbs.qsb"));
    StoryboardXmlWriter writer(&board, QFileInfo(path));
    QVERIFY2(writer.saveToFile(true), qPrintable(writer.errorString()));
    // The window and the page handle let go of the old sheets before another storyboard is set,
    // the same order as in the fixture's destructor.
    fixture.window->close();
    fixture.window->reset();
    TApp::instance()->getXSheetPageHandle()->clearPage();
    auto *reopened = new StoryBoard;
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(reopened);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    StoryboardXmlReader reader(reopened, QFileInfo(path));
    QVERIFY2(reader.readStoryboard(&file), qPrintable(reader.errorString()));
    XSheetPage *read = reopened->getScene(0)->getXSheetPage(0);
    QVERIFY(read);
    QCOMPARE(thumbCount(read), 1);
    QCOMPARE(static_cast<XSheetThumb *>(read->getThumb(0))->getRect(), placed);
  }

  // The pen's eraser end switches to the eraser for as long as it is used; the tip switches back. With the
  // eraser current already nothing switches.
  void tabletEraser()
  {
    XSheetFixture fixture;
    fixture.install({{120}});
    fixture.window->show();
    // The two devices share an id and capabilities and differ in pointer type, which is what the
    // switch depends on.
    QPointingDevice tip(QStringLiteral("pen"), 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    QPointingDevice eraser(QStringLiteral("pen eraser"), 1, QInputDevice::DeviceType::Stylus,
                           QPointingDevice::PointerType::Eraser,
                           QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    QWidget *viewport = fixture.viewer()->viewport();
    QCOMPARE(toolName(), QStringLiteral("PencilTool"));
    tablet(viewport, &eraser, QEvent::TabletPress, QPoint(100, 300));
    QCOMPARE(toolName(), QStringLiteral("EraserTool"));
    // Lifting the eraser end does not switch back; the next press of the tip does.
    tablet(viewport, &eraser, QEvent::TabletRelease, QPoint(100, 300));
    QCOMPARE(toolName(), QStringLiteral("EraserTool"));
    tablet(viewport, &tip, QEvent::TabletPress, QPoint(100, 300));
    QCOMPARE(toolName(), QStringLiteral("PencilTool"));
    tablet(viewport, &tip, QEvent::TabletRelease, QPoint(100, 300));

    // Here the eraser was chosen as a tool, so the tip has no earlier tool to return to.
    TApp::instance()->getToolHandle()->setTool(QStringLiteral("Eraser"));
    tablet(viewport, &eraser, QEvent::TabletPress, QPoint(100, 300));
    tablet(viewport, &tip, QEvent::TabletPress, QPoint(100, 300));
    QCOMPARE(toolName(), QStringLiteral("EraserTool"));
  }

  // The zoom stays between 0.2 and 2.5: a step that would leave the range is refused whole.
  void zoomLimits()
  {
    XSheetFixture fixture;
    fixture.install({{120}});
    XSheetViewer *viewer = fixture.viewer();
    QCOMPARE(viewer->winToWorld(QPoint(0, 0)), QPointF(0, 0));
    // The sheet's corner lies left of and above the page drawing, hence the negative coordinates.
    QCOMPARE(viewer->mapToSketch(QPoint(0, 0)), QPointF(-16.32, -243));
    // Factors multiply the current zoom, which starts at 1.
    viewer->zoomAt(QPoint(0, 0), 2.45);
    QCOMPARE(viewer->getZoomFactor(), 2.45);
    // The factor is about 1.127, which would give about 2.76. That is above 2.5, so the zoom stays
    // at 2.45 instead of stopping at the limit.
    viewer->zoomAt(QPoint(10, 10), std::exp(120 * 0.001));
    QCOMPARE(viewer->getZoomFactor(), 2.45);
    viewer->zoomAt(QPoint(10, 10), 0.1);
    QCOMPARE(viewer->getZoomFactor(), 0.245);
    // 0.245 * 0.5 is 0.1225, below 0.2, so this step is refused too.
    viewer->zoomAt(QPoint(10, 10), 0.5);
    QCOMPARE(viewer->getZoomFactor(), 0.245);
    // A pan moves the sheet by sheet units, whatever the zoom.
    const QPointF before = viewer->winToWorld(QPoint(0, 0));
    // At zoom 0.245 a pan in widget pixels would move about 41 units; exactly 10 are expected.
    viewer->panBy(QPoint(10, 0));
    QCOMPARE(viewer->winToWorld(QPoint(0, 0)), before - QPointF(10, 0));
  }

  void droppedPicture_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("floating");
    // The ratio is kept: 365 / 800 is 0.45625, and 600 times that is 273.75, rounded to 274.
    // Smaller pictures are not enlarged.
    QTest::newRow("large png") << "large.png" << QSize(800, 600) << QSize(365, 274);
    QTest::newRow("small png") << "small.png" << QSize(200, 100) << QSize(200, 100);
    QTest::newRow("layered psd") << "layers.psd" << QSize(60, 40) << QSize(60, 40);
  }

  // A picture dropped on the page drawing floats there as a selection, scaled down to the drawing when larger.
  void droppedPicture()
  {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QSize, floating);
    XSheetFixture fixture;
    fixture.install({{120}});
    fixture.window->show();
    const QString path = m_dir.filePath(name);
    if (name.endsWith(QLatin1String(".psd"))) {
      // The front layer is only 20 by 20, so a floating size of 60 by 40 shows that the whole
      // document was taken.
      const QVector<PsdCraft::CraftedLayer> layers = {{QStringLiteral("back"), QRect(QPoint(0, 0), size)},
                                                     {QStringLiteral("front"), QRect(10, 10, 20, 20)}};
      QVERIFY(PsdCraft::writeFile(path, PsdCraft::craftDocument(size, layers, true)));
    } else {
      QImage picture(size, QImage::Format_ARGB32);
      picture.fill(Qt::red);
      QVERIFY(picture.save(path));
    }
    QVERIFY(drop(fixture.viewer()->viewport(), path, QPoint(116, 343)));
    // The drop itself must switch to the selection tool; the cast below relies on this check.
    QCOMPARE(toolName(), QStringLiteral("SelectionTool"));
    auto *tool = static_cast<SelectionTool *>(TApp::instance()->getToolHandle()->getCurrentTool());
    QCOMPARE(tool->getSelection()->getFloatingPixmap().size(), floating);
    QCOMPARE(fixture.window->getUndoStack()->count(), 1);
    QVERIFY(fixture.messages.isEmpty());
  }

  void unreadableDrop_data()
  {
    QTest::addColumn<QString>("name");
    // The reasons carry no full stop, since the expected message adds the one that ends it.
    QTest::addColumn<QString>("reason"); // %1: the file
    QTest::newRow("png") << "broken.png"
                         << "Unsupported image format";
    QTest::newRow("psd") << "broken.psd"
                         << "%1 is not a Photoshop document";
  }

  // A dropped picture that cannot be read is named in a message with its reason, ended once, and changes nothing.
  void unreadableDrop()
  {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    XSheetFixture fixture;
    fixture.install({{120}});
    fixture.window->show();
    const QString path = m_dir.filePath(name);
    // The file exists and has a picture suffix, but its bytes are plain text, so reading fails on
    // the content.
    QVERIFY(PsdCraft::writeFile(path, QByteArray("not a picture at all")));
    QVERIFY(!drop(fixture.viewer()->viewport(), path, QPoint(116, 343)));
    QCOMPARE(toolName(), QStringLiteral("PencilTool"));
    QCOMPARE(fixture.window->getUndoStack()->count(), 0);
    // The reason's own %1 is filled first, with the path as given, while the message shows native
    // separators. Comparing the whole list also rules out a second message.
    QCOMPARE(fixture.messages,
             QStringList{QStringLiteral("Cannot read file %1:\n%2.")
                             .arg(QDir::toNativeSeparators(path), QString(reason).replace("%1", path))});
  }

  // A drop on the header, outside the page drawing, is not taken.
  void dropOutsideDrawing()
  {
    XSheetFixture fixture;
    fixture.install({{120}});
    fixture.window->show();
    const QString path = m_dir.filePath(QStringLiteral("outside.png"));
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // The picture is a valid one, so only the place of the drop can cause the refusal.
    QVERIFY(picture.save(path));
    QVERIFY(!drop(fixture.viewer()->viewport(), path, QPoint(116, 100)));
    QCOMPARE(fixture.window->getUndoStack()->count(), 0);
  }
};

// This supplies main() with a QApplication. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestSheetWindow)
#include "tst_sheetwindow.moc"
