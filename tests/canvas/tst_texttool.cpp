/*
 * Drives the text tool and its in-place editor with mouse and key events on a sketch area, then
 * checks the boxes, the editor window and the undo stack. The fixture sets the canvas up before
 * each test and takes it down after. The helpers build on one another: createBox clicks a box into
 * being with the editor open on it, type sends keys to that editor, and leaveEditor moves the
 * focus back to the canvas and waits for the editor to hide. With one environment variable set,
 * main plays a short program that reports through its exit status instead of running the tests.
 */
#include "endingprogram.h"
#include "sketchareafixture.h"

#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "textbox.h"
#include "textedit.h"
#include "texttool.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGraphicsTextItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QValidator>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>

namespace
{
// Set in the environment of the program run by editorsGoBeforeTheApplication: it then plays a program that ends
// with the text tool's editors still there, instead of running the tests.
const char *const endingProgram = "TAVORIN_TEXT_EDITORS_ENDING_PROGRAM";

// Raised by the destroyed signal of each editor and read by ~EditorsCounted. A plain int at
// namespace scope is still readable that late, when the objects of runEndingProgram are gone.
int editorsDeleted = 0;

// Destroyed by exit, after the application object: by then every editor the program made is deleted, or it
// ends with status 3.
struct EditorsCounted
{
  ~EditorsCounted()
  {
    // The 2 is the number of rounds in runEndingProgram's loop; the two must change together.
    if (editorsDeleted != 2) {
      std::fprintf(stderr, "%d of the text tool's 2 editors deleted before the application object went\n",
                   editorsDeleted);
      std::fflush(stderr);
      // exit is already running when this destructor is called, and calling it again would be
      // undefined. _Exit sets the status at once but need not flush the streams, hence the fflush
      // before it.
      std::_Exit(3);
    }
  }
};

// The program's tools with the text tool's editor replaced once, as opening a storyboard does, and the program
// ending without coming back to its event loop.
int runEndingProgram(int argc, char **argv)
{
  // Static, so that it goes when exit runs; app below is an ordinary local and goes as soon as
  // this function returns. As a local too, counted would only be right by its place before app,
  // and could not see what happens after the return.
  static EditorsCounted counted;
  QApplication app(argc, argv);
  TApp::setToolFactory(installTools);
  auto *tool = static_cast<TextTool *>(TApp::instance()->getToolHandle()->getTool("Text"));
  // Each round connects to the editor that resetEditor has just left in the tool. After the second
  // round one editor has been replaced and one is still current, and both have to be counted by
  // the time app is gone.
  for (int i = 0; i < 2; ++i) {
    tool->resetEditor();
    QObject::connect(tool->getEditor(), &QObject::destroyed, [] { ++editorsDeleted; });
  }
  // This status stands only if ~EditorsCounted, which runs after the return, finds both editors
  // deleted; otherwise it ends the process with 3.
  return 0;
}
} // namespace

// The text tool and its in-place editor on a 640 x 480 canvas shown at its natural size, driven as a user
// clicks, types, leaves the editor, moves boxes and reopens them.
class TestTextTool : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void clickCreatesBoxAndOpensEditor();
  void typingGrowsTheBoxAndLeavingCommitsOneStep();
  void clickWithABoxSelectedOnlyDeselects();
  void pressAndDragMovesTheBox();
  void doubleClickReopensTheEditor();
  void retypingABoxIsOneStepFromOpeningToLeaving();
  void editorFollowsTheZoomUnrotated();
  void wheelDoesNotZoomWhileEditing();
  void richTextSurvivesSaveAndReopen();
  void formatBarUnderTheEditorNearTheScreenTop();
  void sizeAndFamilyFields();
  void secondObjectDoesNotHearTheFirst();
  void pageObjectZeroIsABox();
  void editorsGoBeforeTheApplication();

private:
  // The cast is unchecked: the tool registered under "Text" has to be a TextTool.
  TextTool *tool() const { return static_cast<TextTool *>(TApp::instance()->getToolHandle()->getTool("Text")); }
  // Gives null when the object at the index is of another type, so a test can verify the result
  // before using it.
  Text *textAt(int index) const { return dynamic_cast<Text *>(f.sketch->getObject(index)); }
  // Clicks on empty canvas and returns the new box with the editor open on it.
  Text *createBox(const QPointF &at);
  void type(const QString &text);
  void leaveEditor();
  void doubleClick(const QPointF &position);
  QAction *editorAction(const QString &text) const;

  SketchAreaFixture f;
};

void TestTextTool::initTestCase()
{
  f.setUpApp();
}

void TestTextTool::init()
{
  f.setUpCanvas();
  SketchAreaFixture::setTool("Text");
  f.enter();
}

void TestTextTool::cleanup()
{
  // The tool is changed while the canvas still stands, so the text tool is left before the fixture
  // takes away what it works on.
  SketchAreaFixture::setTool("Pencil");
  f.tearDown();
}

Text *TestTextTool::createBox(const QPointF &at)
{
  // A new box goes to the end of the sketch, so the count before the click is the index of the box
  // that the click makes.
  const int index = f.sketch->getObjectCount();
  // A path of one point is a plain click, a press and release with no movement.
  f.drag({at});
  Text *text = textAt(index);
  // The editor opened on the box takes the keys typed next.
  if (text && tool()->getEditor() && !QTest::qWaitForWindowActive(tool()->getEditor()))
    return nullptr;
  // Null either when the click made no box or when the editor's window did not become active, so
  // callers verify one pointer for both.
  return text;
}

void TestTextTool::type(const QString &text)
{
  QTest::keyClicks(tool()->getEditor(), text);
}

void TestTextTool::leaveEditor()
{
  f.area->activateWindow();
  f.area->setFocus();
  // Focus changes arrive as events, so the check is repeated while events are handled. If it times
  // out, the macro returns from this helper only: the failure is recorded, but the calling test
  // goes on.
  QTRY_VERIFY(!tool()->getEditor()->isVisible());
}

void TestTextTool::doubleClick(const QPointF &position)
{
  // The sequence Qt delivers for a real double click: the second press arrives as
  // MouseButtonDblClick in place of a MouseButtonPress. On a release the button is named as the
  // cause but is no longer among those held.
  f.mouse(QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, position, Qt::LeftButton, Qt::NoButton);
  f.mouse(QEvent::MouseButtonDblClick, position, Qt::LeftButton, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, position, Qt::LeftButton, Qt::NoButton);
}

// Searches all descendants of the editor for an exact label, and gives null when none has it, so
// the result needs a check before it is triggered.
QAction *TestTextTool::editorAction(const QString &text) const
{
  for (QAction *action : tool()->getEditor()->findChildren<QAction *>())
    if (action->text() == text)
      return action;
  return nullptr;
}

void TestTextTool::clickCreatesBoxAndOpensEditor()
{
  const int index = f.sketch->getObjectCount();
  Text *text = createBox(QPointF(100, 150));
  QVERIFY(text);
  // The box is recorded as a step by the click itself, before anything is typed.
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Type"));
  QCOMPARE(text->boundingRect().topLeft(), QPointF(100, 150));
  TextEdit *editor = tool()->getEditor();
  QVERIFY(editor->isVisible());
  QCOMPARE(editor->getEditedText(), text);
  // The same document, not a copy: what is typed in the editor is in the box at once, with nothing
  // to carry over on leaving.
  QCOMPARE(editor->getTextItem()->document(), text->getDocument());
  // The editor lies over the box, at the canvas's zoom.
  QCOMPARE(editor->pos(), f.area->mapToGlobal(QPoint(100, 150)));
  QCOMPARE(editor->transform().m11(), 1.0);
  QCOMPARE(tool()->selection().getFirstIndex(), index);
  QVERIFY(!editor->getFormatBar()->isVisible());
}

void TestTextTool::typingGrowsTheBoxAndLeavingCommitsOneStep()
{
  const int index = f.sketch->getObjectCount();
  Text *text = createBox(QPointF(100, 150));
  QVERIFY(text);
  const QRectF before = text->boundingRect();
  const QSize editorBefore = tool()->getEditor()->size();
  type(QStringLiteral("Storyboard"));
  QCOMPARE(text->getDocument()->toPlainText(), QStringLiteral("Storyboard"));
  // Ten letters have to add more than 50 units. The bound is loose because the width of the
  // letters depends on the font.
  QVERIFY(text->boundingRect().width() > before.width() + 50);
  // The box grows to the right and down; its top left corner stays where the click put it.
  QCOMPARE(text->boundingRect().topLeft(), before.topLeft());
  QVERIFY(tool()->getEditor()->width() > editorBefore.width() + 50);

  leaveEditor();
  // Still the one step from the click: the typing that follows a box's creation is part of it, so
  // a single undo takes away the box with its text.
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Type"));
  f.undoStack.undo();
  QCOMPARE(f.sketch->getObjectCount(), index);
  f.undoStack.redo();
  // Redo brings back the very same object, not a new one with equal content, so the box must stay
  // alive while it is undone.
  QCOMPARE(textAt(index), text);
  QCOMPARE(text->getDocument()->toPlainText(), QStringLiteral("Storyboard"));
}

void TestTextTool::clickWithABoxSelectedOnlyDeselects()
{
  QVERIFY(createBox(QPointF(100, 150)));
  leaveEditor();
  const int count = f.sketch->getObjectCount();
  // The box is still selected after its editor has closed, so this click is used up by clearing
  // the selection. Only the next click on empty canvas makes a box.
  f.drag({QPointF(400, 400)});
  QCOMPARE(f.sketch->getObjectCount(), count);
  QVERIFY(tool()->selection().isEmpty());
  QVERIFY(!tool()->getEditor()->isVisible());
  QVERIFY(createBox(QPointF(400, 400)));
  QCOMPARE(f.sketch->getObjectCount(), count + 1);
}

void TestTextTool::pressAndDragMovesTheBox()
{
  Text *text = createBox(QPointF(100, 150));
  type(QStringLiteral("Move"));
  leaveEditor();
  // Drops the creation step so that the counts below start from zero; the box stays in the sketch.
  f.undoStack.clear();
  const QPointF inside = text->boundingRect().center();
  f.drag({inside});
  // A click without movement selects the box and records nothing.
  QCOMPARE(f.undoStack.count(), 0);
  f.drag({inside, inside + QPointF(10, 5), inside + QPointF(30, 20)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Move Text Box"));
  // The box moves by the distance from the press to the last point, whatever lies between: (100 +
  // 30, 150 + 20) = (130, 170).
  QCOMPARE(text->boundingRect().topLeft(), QPointF(130, 170));
  f.undoStack.undo();
  QCOMPARE(text->boundingRect().topLeft(), QPointF(100, 150));
}

void TestTextTool::doubleClickReopensTheEditor()
{
  Text *text = createBox(QPointF(100, 150));
  type(QStringLiteral("Again"));
  leaveEditor();
  // Outside the selected box's rectangle a double click does nothing.
  f.drag({text->boundingRect().center()});
  doubleClick(QPointF(500, 400));
  QVERIFY(!tool()->getEditor()->isVisible());
  doubleClick(text->boundingRect().center());
  QTRY_VERIFY(tool()->getEditor()->isVisible());
  QCOMPARE(tool()->getEditor()->getEditedText(), text);
  // Reopening selects the whole text, so the first key typed replaces it. The retyping test below
  // relies on this.
  QCOMPARE(tool()->getEditor()->getTextItem()->textCursor().selectedText(), QStringLiteral("Again"));
}

void TestTextTool::retypingABoxIsOneStepFromOpeningToLeaving()
{
  Text *text = createBox(QPointF(100, 150));
  type(QStringLiteral("Again"));
  leaveEditor();
  QCOMPARE(f.undoStack.count(), 1);
  // Taken once and used for every later double click. It stays inside the box because the top left
  // corner is fixed and the later texts are wider than this one.
  const QPointF inside = text->boundingRect().center();
  f.drag({inside});

  // Opened and left without typing: nothing to record.
  doubleClick(inside);
  QTRY_VERIFY(tool()->getEditor()->isVisible());
  leaveEditor();
  QCOMPARE(f.undoStack.count(), 1);

  // Typed in twice, in one opening: one step.
  doubleClick(inside);
  QTRY_VERIFY(tool()->getEditor()->isVisible());
  // The first key replaces the selected "Again", and the second call goes on at the cursor, which
  // gives "Other words".
  type(QStringLiteral("Other"));
  type(QStringLiteral(" words"));
  // Nothing is recorded while the editor is open; the step appears only on leaving.
  QCOMPARE(f.undoStack.count(), 1);
  leaveEditor();
  QCOMPARE(f.undoStack.count(), 2);
  QCOMPARE(f.undoStack.text(1), QStringLiteral("Edit Text Box"));
  QCOMPARE(text->getDocument()->toPlainText(), QStringLiteral("Other words"));
  const QSizeF grown = text->boundingRect().size();
  f.undoStack.undo();
  QCOMPARE(text->getDocument()->toPlainText(), QStringLiteral("Again"));
  QVERIFY(text->boundingRect().width() < grown.width());
  // Besides checking redo, this puts the stack back at its end. A push onto an undone step would
  // discard that step, and the count of 3 below would not be reached.
  f.undoStack.redo();
  QCOMPARE(text->getDocument()->toPlainText(), QStringLiteral("Other words"));
  QCOMPARE(text->boundingRect().size(), grown);

  // A save while the editor is still open records the typing first, as leaving does.
  doubleClick(inside);
  QTRY_VERIFY(tool()->getEditor()->isVisible());
  type(QStringLiteral("Saved"));
  tool()->finishPendingStroke();
  // Checked without waiting: finishPendingStroke has to close the editor before it returns, unlike
  // leaving by a focus change.
  QVERIFY(!tool()->getEditor()->isVisible());
  QCOMPARE(f.undoStack.count(), 3);
  QCOMPARE(f.undoStack.text(2), QStringLiteral("Edit Text Box"));
  f.undoStack.undo();
  QCOMPARE(text->getDocument()->toPlainText(), QStringLiteral("Other words"));
}

void TestTextTool::editorFollowsTheZoomUnrotated()
{
  Text *text = createBox(QPointF(100, 150));
  type(QStringLiteral("Zoom"));
  leaveEditor();
  f.area->zoom(QPointF(0, 0), 2.0);
  f.area->rotate(QPointF(320, 240), 30);
  const QPointF inside = text->boundingRect().center();
  // The fixture's mouse takes positions on the widget, so a point of the sketch has to go through
  // the view matrix first.
  const QPointF widgetPoint = f.area->getViewMatrix().map(inside);
  f.drag({widgetPoint});
  doubleClick(widgetPoint);
  TextEdit *editor = tool()->getEditor();
  QTRY_VERIFY(editor->isVisible());
  const QTransform matrix = f.area->getViewMatrix();
  // Only m11 of the view matrix reaches the editor, on both axes. The terms m12 and m21, which
  // carry rotation, are left out, so the window stays upright over a turned canvas.
  QCOMPARE(editor->transform(), QTransform::fromScale(matrix.m11(), matrix.m11()));
  // The position does use the whole matrix: the editor's corner sits where the box's top left
  // corner appears after zoom and rotation, rounded to a pixel.
  QCOMPARE(editor->pos(), f.area->mapToGlobal(matrix.map(text->boundingRect().topLeft()).toPoint()));
  // Typing grows the editor by the document's size times the zoom.
  QVERIFY(QTest::qWaitForWindowActive(editor));
  // End drops the selection made by reopening; without it the typing would replace "Zoom" instead
  // of adding to it.
  QTest::keyClick(editor, Qt::Key_End);
  type(QStringLiteral(" more"));
  const QSizeF document = text->getDocument()->size();
  // The conversion to int cuts the fraction off, and the expected size is cut in the same way
  // because rounding could differ by a pixel.
  QCOMPARE(editor->size(), QSize(int(document.width() * matrix.m11()), int(document.height() * matrix.m11())));
  // The box keeps its size in sketch units, so the zoom must not enter here.
  QCOMPARE(text->boundingRect().size(), document);
}

void TestTextTool::wheelDoesNotZoomWhileEditing()
{
  QVERIFY(createBox(QPointF(100, 150)));
  const double zoom = f.area->getZoomFactor();
  // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user.
  QWheelEvent wheel(QPointF(300, 300), f.area->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.area.get(), &wheel);
  QCOMPARE(f.area->getZoomFactor(), zoom);
  leaveEditor();
  // The same event again as a cross-check: it has to zoom now, which shows that the open editor,
  // not the event, kept the zoom unchanged before.
  QApplication::sendEvent(f.area.get(), &wheel);
  QVERIFY(f.area->getZoomFactor() > zoom);
}

void TestTextTool::richTextSurvivesSaveAndReopen()
{
  const int index = f.sketch->getObjectCount();
  Text *text = createBox(QPointF(100, 150));
  type(QStringLiteral("Bold words"));
  tool()->getEditor()->selectAllText(false);
  QAction *bold = editorAction(QStringLiteral("Bold"));
  QVERIFY(bold);
  bold->trigger();
  leaveEditor();
  QTextCursor check(text->getDocument());
  // charFormat describes the character before the cursor, so position 2 reads the second letter.
  // Checking here, before the save, tells a format that was never applied from one lost in the
  // file.
  check.setPosition(2);
  QCOMPARE(check.charFormat().fontWeight(), int(QFont::Bold));

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("rich.qsb"));
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  StoryboardXmlWriter writer(storyBoard, QFileInfo(path));
  QVERIFY2(writer.saveToFile(false), qPrintable(writer.errorString()));

  // The area and the panel handle let go of the old storyboard's sketch and panel before the
  // storyboard handle changes over, so neither is left pointing into the one replaced.
  f.area->setSketch(nullptr);
  auto *reopened = new StoryBoard;
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(reopened);
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
  StoryboardXmlReader reader(reopened, QFileInfo(path));
  QVERIFY2(reader.readStoryboard(&file), qPrintable(reader.errorString()));
  Halvern::Panel *panel = reopened->getPanel(0);
  QVERIFY(panel);
  // The same index is used as before the save, so the file also has to keep the order of the
  // objects.
  auto *loaded = dynamic_cast<Text *>(panel->getSketch()->getObject(index));
  QVERIFY(loaded);
  QCOMPARE(loaded->getDocument()->toPlainText(), QStringLiteral("Bold words"));
  QTextCursor cursor(loaded->getDocument());
  cursor.setPosition(2);
  QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
  QCOMPARE(loaded->boundingRect().topLeft(), QPointF(100, 150));
}

void TestTextTool::formatBarUnderTheEditorNearTheScreenTop()
{
  TextEdit editor(nullptr, false);
  editor.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  editor.resize(120, 40);
  const QRect screen = editor.screen()->geometry();
  editor.move(screen.topLeft() + QPoint(50, 200));
  editor.show();
  editor.showToolBar();
  // With 200 pixels free above the editor the bar goes over it, its top 65 pixels above the
  // editor's.
  QCOMPARE(editor.getFormatBar()->pos(), editor.mapToGlobal(QPoint(0, 0)) - QPoint(0, 65));
  editor.move(screen.topLeft() + QPoint(50, 10));
  editor.showToolBar();
  // Now only 10 pixels are free, and 10 - 65 would put the bar 55 pixels above the screen's top,
  // so it goes directly under the editor instead.
  QCOMPARE(editor.getFormatBar()->pos(), editor.mapToGlobal(QPoint(0, editor.height())));
  editor.hide();
  QVERIFY(!editor.getFormatBar()->isVisible());
}

void TestTextTool::sizeAndFamilyFields()
{
  TextEdit editor(nullptr, false);
  int position = 0;
  QString text = QStringLiteral("1001");
  // Accepted sizes are whole numbers up to 1000. The refusals are tested as "not Acceptable"
  // because a validator may answer Intermediate as well as Invalid for text that could still be
  // completed.
  QVERIFY(editor.getSizeCombo()->validator()->validate(text, position) != QValidator::Acceptable);
  text = QStringLiteral("0");
  QVERIFY(editor.getSizeCombo()->validator()->validate(text, position) != QValidator::Acceptable);
  text = QStringLiteral("12.5");
  QVERIFY(editor.getSizeCombo()->validator()->validate(text, position) != QValidator::Acceptable);
  text = QStringLiteral("1000");
  QCOMPARE(editor.getSizeCombo()->validator()->validate(text, position), QValidator::Acceptable);
  QVERIFY(!editor.getFontCombo()->isEditable());
  // Without alignment the second bar holds colour, bold, italic and underline only.
  int shown = 0;
  for (QToolBar *bar : editor.getFormatBar()->findChildren<QToolBar *>())
    for (QAction *action : bar->actions())
      if (!action->isSeparator() && action->text().startsWith(QLatin1String("Align")))
        ++shown;
  QCOMPARE(shown, 0);
}

void TestTextTool::secondObjectDoesNotHearTheFirst()
{
  // Declared before the editor and so destroyed after it: the editor never outlives a text it was
  // given.
  Text first;
  Text second;
  TextEdit editor(nullptr, false);
  editor.setTextObject(&first);
  editor.setTextObject(&second);
  const QSize size = editor.size();
  first.getDocument()->setPlainText(QStringLiteral("a much longer line of text"));
  // Moving to the second text has to cut the tie to the first one's document, or this change would
  // resize an editor that no longer shows it.
  QCOMPARE(editor.size(), size);
  second.getDocument()->setPlainText(QStringLiteral("a much longer line of text"));
  // The cross-check: the same text in the current document does resize the editor, so the equality
  // above is not that of an editor that ignores its document.
  QVERIFY(editor.size() != size);
}

void TestTextTool::pageObjectZeroIsABox()
{
  // On an exposure-sheet page object 0 is no camera: a box there is selected and moved like any other.
  const TSmartPointerT<Sketch> page(new Sketch);
  auto *text = new Text;
  text->setHtml(QStringLiteral("<p>Sheet</p>"));
  text->translate(QPointF(100, 100));
  page->appendObject(text);
  f.area->setSketch(page.getPointer());
  f.enter();
  const QPointF inside = text->boundingRect().center();
  f.drag({inside, inside + QPointF(20, 10)});
  QCOMPARE(tool()->selection().getFirstIndex(), 0);
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Move Text Box"));
  QCOMPARE(text->boundingRect().topLeft(), QPointF(120, 110));
  // The recorded move and the selection both refer to the page, which may go when this function
  // ends. They are dropped first, and then the fixture's own sketch is put back for cleanup.
  f.undoStack.clear();
  tool()->selectObject(-1);
  f.area->setSketch(f.sketch);
}

// The editors are windows that no widget owns: those the program still has when it ends are deleted before the
// application object goes, not left to the process's end.
void TestTextTool::editorsGoBeforeTheApplication()
{
  // This needs a process of its own, since what happens after the application object has gone
  // shows only in the exit status: 3 when an editor was left, 0 when both were deleted in time.
  QCOMPARE(endingProgramStatus(endingProgram, QStringLiteral("texttool")), 0);
}

int main(int argc, char **argv)
{
  // Decided before the application object below is made, because runEndingProgram makes its own
  // and a process can hold only one at a time.
  if (qEnvironmentVariableIsSet(endingProgram))
    return runEndingProgram(argc, argv);
  QApplication app(argc, argv);
  // Fixes the resolution at 96 dpi, so a font size in points gives the same pixel size whatever
  // the screen reports.
  app.setAttribute(Qt::AA_Use96Dpi, true);
  TestTextTool test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_texttool.moc"
