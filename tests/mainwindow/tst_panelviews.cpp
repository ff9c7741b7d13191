/*
 * Drives the columns and rows frames with synthetic clicks, keys and menu picks, then checks the
 * storyboard, the views, the modified flag and the undo stack against each other. Each test starts
 * from a freshly opened storyboard whose panels 0 to 3 form the first scene and 4 to 6 the second;
 * the index numbers in the tests rest on that. Pop-up menus are answered by a timer armed before
 * the click that opens them, and message boxes by a hook that takes its answers from a queue. Some
 * edits must add one undo step, while others must only set the modified flag.
 */
#include "horizontalviewframe.h"
#include "hvlineedit.h"
#include "hvtabbar.h"
#include "hvtextedit.h"
#include "hvtoolbox.h"
#include "fullscreenviewframe.h"
#include "layer.h"
#include "panelhandle.h"
#include "panelinfobar.h"
#include "panelselection.h"
#include "actionlookup.h"
#include "panelviewswindow.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "timewidget.h"
#include "toolhandle.h"
#include "ttool.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUndoStack>

namespace
{
// Carries the colour to answerColor(), which takes no context of its own. Set it before the colour
// action is triggered.
QColor answeredColor;

QColor answerColor(const QColor &)
{
  return answeredColor;
}

// A free spot of a panel view, on its outline and outside its children.
QPoint outlineSpot(const PanelView *)
{
  return QPoint(6, 6);
}

// Captions are stored as HTML, so comparing through a document keeps the checks independent of the
// markup around the text.
QString plainText(const QString &html)
{
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

// The character format in the middle of a stored caption.
QTextCharFormat storedFormat(const QString &html, int position)
{
  QTextDocument document;
  document.setHtml(html);
  QTextCursor cursor(&document);
  // A cursor without a selection reports the format of the character before it, hence the extra
  // step: for position 2 the cursor stands at 3 and describes the character with index 2.
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}
} // namespace

// The columns and rows frames driven as a user drives them: clicks, keys and typing on the views of a 7-panel
// storyboard (scenes of four and three panels) opened from a file.
class TestPanelViews : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void columnsShowThreePanelsAndFollowCurrent();
  void steppingActionsMoveByPanelAndPage();
  void arrowKeysStepByLayout();
  void clickSelectsAndCtrlClickToggles();
  void outlineTellsSceneAndCurrent();
  void typingCaptionStoresTextAndMarksModified();
  void formatBarReachesStoredText();
  void renamingCaptionIsOneStepSeenEverywhere();
  void typedDurationIsOneStep();
  void splitPanelAtTheSelectedCaptionText();
  void openingCaptionOpensItInEveryView();
  void drawingOnColumnCanvasShowsInFullScreen();
  void directEditsMarkModifiedAndCloseAsks_data();
  void directEditsMarkModifiedAndCloseAsks();
  void captionInsertedBeforeLastAppearsAtItsPlace_data();
  void captionInsertedBeforeLastAppearsAtItsPlace();
  void viewsForgetPanelsDeletedWhileHidden();
  void toolsForgetDeletedSketchNoteCanvas();

private:
  void answerMenu(const QString &text);
  HvTextEdit *captionEditor(int view, int column) const;

  std::unique_ptr<PanelViewsWindow> m_fixture;
  QStringList m_questions;
  // Answers for the coming message boxes, taken from the front; once it is empty, a question gets
  // 0.
  QList<int> m_answers;
};

void TestPanelViews::initTestCase()
{
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_panelviews"));
  // Installed once for all tests, so what it records and answers has to be emptied in init().
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return m_answers.isEmpty() ? 0 : m_answers.takeFirst();
  });
}

void TestPanelViews::init()
{
  m_questions.clear();
  m_answers.clear();
  m_fixture = std::make_unique<PanelViewsWindow>();
  QVERIFY(m_fixture->open({4, 3}));
  // Later checks read layer images and their load state, which have to be there before a test
  // begins.
  QVERIFY(m_fixture->waitForSketches());
}

void TestPanelViews::cleanup()
{
  // The hook is static and would outlive the window. Taking it out here covers a test that
  // returned early on a failed check as well.
  HvTextEdit::setColorDialogHook(nullptr);
  m_fixture.reset();
}

HvTextEdit *TestPanelViews::captionEditor(int view, int column) const
{
  // Null when the item holds something other than a text editor, such as the canvas of a sketch
  // note.
  return qobject_cast<HvTextEdit *>(m_fixture->view(view)->getCaptionBox()->getItemWidget(column));
}

// Picks an entry of the next pop-up menu.
void TestPanelViews::answerMenu(const QString &text)
{
  // Call this before the click that opens the menu. The click returns only after the menu has
  // closed, so the zero timer is what gets in while the menu is up.
  QTimer::singleShot(0, this, [text] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
      return;
    // The text must match exactly, including the & of the shortcut letter.
    for (QAction *entry : menu->actions())
      if (entry->text() == text) {
        menu->setActiveAction(entry);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
    // Without a matching entry the menu is closed, so the test goes on to fail at its own checks
    // instead of hanging in the open menu.
    menu->close();
  });
}

void TestPanelViews::columnsShowThreePanelsAndFollowCurrent()
{
  PanelViewsWindow &f = *m_fixture;
  QCOMPARE(f.window->getCurrentLayout(), int(MainWindow::ColumnsLayout));
  // The range ends at the last panel's index, not at the last full page: with seven panels that is
  // 6, not 4.
  QCOMPARE(f.frame()->getScrollBar()->maximum(), 6);
  for (int k = 0; k < 3; ++k) {
    QCOMPARE(f.view(k)->getPanel(), f.panel(k));
    QCOMPARE(f.view(k)->getCanvas()->getSketch(), f.panel(k)->getSketch());
    QCOMPARE(f.view(k)->getBar()->numberLabel->text(), f.handle()->getPanelNumberString(f.panel(k)));
    QCOMPARE(plainText(captionEditor(k, 1)->toHtml()), PanelStoryBoard::captionText(k, 1));
  }

  // The current panel becomes the last view when it lies beyond them, the first when it lies before.
  PanelHandle *panels = TApp::instance()->getPanelHandle();
  // Each pair is the panel made current and the first index expected then, starting from views on
  // 0 to 2. Panel 6 lies beyond them, so the first becomes 6 - 2 = 4; panel 3 lies before 4 and
  // becomes the first; panel 4 is already within 3 to 5, so nothing scrolls; panel 0 scrolls back
  // to the start. The order matters, as each step builds on the one before.
  const QList<QPair<int, int>> steps = {{6, 4}, {3, 3}, {4, 3}, {0, 0}};
  for (const auto &step : steps) {
    panels->setPanel(f.panel(step.first));
    QCOMPARE(f.frame()->getFirstPanelIndex(), step.second);
    QCOMPARE(f.frame()->getScrollBar()->value(), step.second);
    QCOMPARE(f.view(0)->getPanel(), f.panel(step.second));
    QCOMPARE(f.frame()->getCurrentPanelView()->getPanel(), f.panel(step.first));
  }

  // The last panel can be scrolled into the first view, leaving the others empty.
  f.frame()->getScrollBar()->setValue(6);
  QCOMPARE(f.view(0)->getPanel(), f.panel(6));
  QVERIFY(!f.view(1)->isShown() && !f.view(2)->isShown());
  QVERIFY(!f.view(1)->getCanvas()->isVisible());
}

void TestPanelViews::steppingActionsMoveByPanelAndPage()
{
  PanelViewsWindow &f = *m_fixture;
  // Each row starts where the previous one ended. A page is three panels: 0, 3, 6, and a further
  // page stays at 6, since 9 is past the end. One panel back gives 5, a page back 2, and the next
  // page back would be -1 and stops at 0, as does the single step after it.
  const QList<QPair<QString, int>> steps = {{"One Page Forward", 3}, {"One Page Forward", 6}, {"One Page Forward", 6},
                                            {"One Panel Back", 5},   {"One Page Back", 2},    {"One Page Back", 0},
                                            {"One Panel Back", 0},   {"One Panel Forward", 1}};
  for (const auto &step : steps) {
    TRIGGER_ACTION(f.window.get(), step.first);
    QCOMPARE(f.frame()->getFirstPanelIndex(), step.second);
    QCOMPARE(f.view(0)->getPanel(), f.panel(step.second));
  }
}

void TestPanelViews::arrowKeysStepByLayout()
{
  PanelViewsWindow &f = *m_fixture;
  PanelHandle *panels = TApp::instance()->getPanelHandle();
  panels->setPanel(f.panel(0));
  // In columns only Left and Right step. Left at the first panel stays there instead of wrapping
  // round, and Down leaves the current panel alone.
  QTest::keyClick(f.frame(), Qt::Key_Left);
  QCOMPARE(panels->getPanel(), f.panel(0));
  QTest::keyClick(f.frame(), Qt::Key_Right);
  QCOMPARE(panels->getPanel(), f.panel(1));
  QTest::keyClick(f.frame(), Qt::Key_Down);
  QCOMPARE(panels->getPanel(), f.panel(1));

  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Rows"));
  QCOMPARE(f.window->getCurrentLayout(), int(MainWindow::RowsLayout));
  // Rows swap the axes: Right now does nothing, while Down and Up step.
  QTest::keyClick(f.frame(), Qt::Key_Right);
  QCOMPARE(panels->getPanel(), f.panel(1));
  QTest::keyClick(f.frame(), Qt::Key_Down);
  QCOMPARE(panels->getPanel(), f.panel(2));
  QTest::keyClick(f.frame(), Qt::Key_Up);
  QCOMPARE(panels->getPanel(), f.panel(1));
  panels->setPanel(f.panel(6));
  QTest::keyClick(f.frame(), Qt::Key_Down);
  QCOMPARE(panels->getPanel(), f.panel(6));
  // Down on the last panel changes nothing, and the views stay on 4 to 6, with the current panel
  // in the last one.
  QCOMPARE(f.frame()->getFirstPanelIndex(), 4);
}

void TestPanelViews::clickSelectsAndCtrlClickToggles()
{
  PanelViewsWindow &f = *m_fixture;
  PanelHandle *panels = TApp::instance()->getPanelHandle();
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  QTest::mouseClick(f.view(1), Qt::LeftButton, Qt::NoModifier, outlineSpot(f.view(1)));
  QCOMPARE(panels->getPanel(), f.panel(1));
  QVERIFY(selection->isCurrent());
  QCOMPARE(selection->getIndices(), (IndexSelection::IndexSet{1}));

  // A Ctrl click changes only the selection. The current panel stays 1, even when the next click
  // takes panel 1 itself out of the selection.
  QTest::mouseClick(f.view(2), Qt::LeftButton, Qt::ControlModifier, outlineSpot(f.view(2)));
  QCOMPARE(selection->getIndices(), (IndexSelection::IndexSet{1, 2}));
  QCOMPARE(panels->getPanel(), f.panel(1));
  QTest::mouseClick(f.view(1), Qt::LeftButton, Qt::ControlModifier, outlineSpot(f.view(1)));
  QCOMPARE(selection->getIndices(), (IndexSelection::IndexSet{2}));
  QCOMPARE(panels->getPanel(), f.panel(1));

  // Shift extends from the largest selected index, also backwards; a double click adds the whole scene.
  QTest::mouseClick(f.view(0), Qt::LeftButton, Qt::ShiftModifier, outlineSpot(f.view(0)));
  // The selection was {2}, so a Shift click on 0 fills the range from 0 to 2.
  QCOMPARE(selection->getIndices(), (IndexSelection::IndexSet{0, 1, 2}));
  // The plain click first brings the selection back to {2}; otherwise 0 and 1 would already be in
  // it before the double click. Panel 3 joins although no view shows it, because the scene counts
  // and not what is visible.
  QTest::mouseClick(f.view(2), Qt::LeftButton, Qt::NoModifier, outlineSpot(f.view(2)));
  QTest::mouseDClick(f.view(2), Qt::LeftButton, Qt::NoModifier, outlineSpot(f.view(2)));
  QCOMPARE(selection->getIndices(), (IndexSelection::IndexSet{0, 1, 2, 3}));

  // Focus entering a caption editor of another panel makes that panel current.
  captionEditor(0, 0)->setFocus(Qt::MouseFocusReason);
  // Polled, because the focus change need not have been handled when setFocus() returns.
  QTRY_COMPARE(panels->getPanel(), f.panel(0));
}

void TestPanelViews::outlineTellsSceneAndCurrent()
{
  PanelViewsWindow &f = *m_fixture;
  // Panel 1 is made current and selected while panel 2 is neither, so that the same spot can be
  // compared in both views.
  TApp::instance()->getPanelHandle()->setPanel(f.panel(1));
  TApp::instance()->getPanelSelection()->makeCurrent();
  TApp::instance()->getPanelSelection()->select(1, true);
  // Panel 0 opens its scene (cut corners on the left only); panel 1 lies in the middle and runs to both edges.
  const QPolygonF first = f.view(0)->getOutline();
  const QPolygonF middle = f.view(1)->getOutline();
  const int w = f.view(1)->width();
  // The cut corner moves the start of the top edge in to x = 23, while its right end reaches the
  // last pixel column. For the middle panel, points 0 and 3 lie on the two side edges at the same
  // height.
  QCOMPARE(first.at(1), QPointF(23, 3));
  QCOMPARE(first.at(2), QPointF(f.view(0)->width() - 1, 3));
  QCOMPARE(middle.at(0), QPointF(0, 26));
  QCOMPARE(middle.at(3), QPointF(w - 1, 26));
  const QImage picture = f.view(1)->grab().toImage();
  // Row 12 lies inside the outline, whose top edge runs at y = 3; the last check samples that edge
  // itself.
  QCOMPARE(picture.pixelColor(w / 2 + 20, 12), QColor(168, 180, 37));
  QCOMPARE(f.view(2)->grab().toImage().pixelColor(f.view(2)->width() / 2 + 20, 12), QColor(180, 180, 180));
  // The selected panel's white frame runs along its outline.
  QCOMPARE(picture.pixelColor(w / 2 + 20, 3), QColor(Qt::white));
}

void TestPanelViews::typingCaptionStoresTextAndMarksModified()
{
  PanelViewsWindow &f = *m_fixture;
  // Cleared first, so that only the typing below can set it again.
  f.handle()->setModified(false);
  QUndoStack *stack = f.window->getUndoStack();
  const int steps = stack->count();
  HvTextEdit *editor = captionEditor(1, 0);
  editor->setFocus(Qt::MouseFocusReason);
  editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor, QStringLiteral(" typed"));
  QCOMPARE(plainText(f.panel(1)->getCaption(0)->text), PanelStoryBoard::captionText(1, 0) + " typed");
  QVERIFY(f.handle()->isModified());
  // Typing marks the storyboard as modified without adding a step to the window's undo stack.
  QCOMPARE(stack->count(), steps);
  // The refresh the edit causes neither moves the cursor nor loses the next keys.
  f.window->updateCurrentView();
  // The cursor is deliberately not moved again: the character lands at the end only if the refresh
  // left the cursor where it was.
  QTest::keyClicks(editor, QStringLiteral("!"));
  QCOMPARE(plainText(f.panel(1)->getCaption(0)->text), PanelStoryBoard::captionText(1, 0) + " typed!");
}

void TestPanelViews::formatBarReachesStoredText()
{
  PanelViewsWindow &f = *m_fixture;
  HvTextEdit *editor = captionEditor(0, 2);
  editor->setFocus(Qt::MouseFocusReason);
  QTextCursor cursor(editor->document());
  cursor.setPosition(0);
  // Selects characters 0 to 4. The checks further down probe index 2 inside that range and index 8
  // outside it.
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  editor->setTextCursor(cursor);
  f.handle()->setModified(false);

  editor->boldAction->trigger();
  editor->italicAction->trigger();
  answeredColor = QColor(20, 120, 220);
  HvTextEdit::setColorDialogHook(answerColor);
  editor->colorAction->trigger();
  // Sent by hand because the combo box emits this signal only when a user picks an entry, not when
  // code changes its text.
  emit editor->sizeCombo->textActivated(QStringLiteral("24"));

  const QString stored = f.panel(0)->getCaption(2)->text;
  QCOMPARE(plainText(stored), PanelStoryBoard::captionText(0, 2));
  const QTextCharFormat inside = storedFormat(stored, 2);
  QCOMPARE(inside.fontWeight(), int(QFont::Bold));
  QVERIFY(inside.fontItalic());
  QCOMPARE(inside.foreground().color(), QColor(20, 120, 220));
  QCOMPARE(inside.fontPointSize(), 24.0);
  // The character past the selection must have kept its format, which shows that the bar acts on
  // the selection and not on the whole caption.
  const QTextCharFormat outside = storedFormat(stored, 8);
  QVERIFY(outside.fontWeight() != int(QFont::Bold) && !outside.fontItalic());
  QVERIFY(f.handle()->isModified());

  // The stored text survives a save and a reopen.
  QVERIFY(f.window->files().saveFile(f.path));
  QVERIFY(f.window->files().loadFile(f.path));
  // The panel is looked up again here, so the format is read from the loaded storyboard and not
  // from an object held since before the load.
  QCOMPARE(storedFormat(f.panel(0)->getCaption(2)->text, 2).foreground().color(), QColor(20, 120, 220));
}

void TestPanelViews::renamingCaptionIsOneStepSeenEverywhere()
{
  PanelViewsWindow &f = *m_fixture;
  QUndoStack *stack = f.window->getUndoStack();
  const int steps = stack->count();
  HvToolBox *box = f.view(2)->getCaptionBox();
  HvToolBoxTab *tab = box->getTab(1);
  // The spot decides what a double click does: on the label it opens the rename editor, elsewhere
  // on the strip it opens the item.
  QTest::mouseDClick(tab, Qt::LeftButton, Qt::NoModifier, tab->labelRect.center());
  QLineEdit *editor = box->getRenameEditor();
  QVERIFY(editor->isVisible());
  // Selects the old title, so the typed one replaces it instead of being added to it.
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("Sound"));
  QTest::keyClick(editor, Qt::Key_Return);
  QVERIFY(!editor->isVisible());

  QCOMPARE(f.storyBoard()->getCaptionTitle(1), QStringLiteral("Sound"));
  // The title belongs to the storyboard's caption column, not to one panel, so all three boxes
  // have to follow the edit made in the third.
  for (int k = 0; k < 3; ++k)
    QCOMPARE(f.view(k)->getCaptionBox()->getTab(1)->title, QStringLiteral("Sound"));
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Rows"));
  for (int k = 0; k < 3; ++k)
    QCOMPARE(f.view(k)->getCaptionBox()->getTab(1)->title, QStringLiteral("Sound"));

  // The rename is one undoable step.
  QCOMPARE(stack->count(), steps + 1);
  QCOMPARE(stack->undoText(), QStringLiteral("Rename Caption"));
}

void TestPanelViews::typedDurationIsOneStep()
{
  PanelViewsWindow &f = *m_fixture;
  QUndoStack *stack = f.window->getUndoStack();
  const int steps = stack->count();
  const int before = f.panel(1)->getDuration();
  TimeWidget *field = f.view(1)->getBar()->timeWidget;
  field->setFocus();
  field->selectAll();
  // The plain frame count is read as frames whatever the format the field shows.
  QTest::keyClicks(field, QString::number(before + 7));
  // Return commits the typed value; the step is counted only after it.
  QTest::keyClick(field, Qt::Key_Return);

  QCOMPARE(f.panel(1)->getDuration(), before + 7);
  QCOMPARE(stack->count(), steps + 1);
  QCOMPARE(stack->undoText(), QStringLiteral("Set Panel Time"));
  stack->undo();
  QCOMPARE(f.panel(1)->getDuration(), before);
  // Undo has to reach the field too, and nothing here refreshes the view by hand.
  QCOMPARE(field->frames, before);
}

void TestPanelViews::splitPanelAtTheSelectedCaptionText()
{
  PanelViewsWindow &f = *m_fixture;
  TApp::instance()->getPanelHandle()->setPanel(f.panel(1));
  QUndoStack *stack = f.window->getUndoStack();
  const int panels = f.storyBoard()->getPanelCount();
  const int steps = stack->count();

  // Without a selection in a caption nothing happens.
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Split Panel"));
  QCOMPARE(f.storyBoard()->getPanelCount(), panels);
  QCOMPARE(stack->count(), steps);

  HvTextEdit *editor = captionEditor(1, 0);
  // In "Rosa runs" the word "runs" takes up positions 5 to 9, which is the range selected below.
  editor->setPlainText(QStringLiteral("Rosa runs"));
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(5);
  cursor.setPosition(9, QTextCursor::KeepAnchor);
  editor->setTextCursor(cursor);
  // Counted again after the text was replaced, so that the comparison measures the split alone.
  const int textSteps = stack->count();
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Split Panel"));

  QCOMPARE(f.storyBoard()->getPanelCount(), panels + 1);
  QCOMPARE(stack->count(), textSteps + 1);
  QCOMPARE(stack->undoText(), QStringLiteral("Split Panel"));
  // A single undo has to take the new panel away again.
  stack->undo();
  QCOMPARE(f.storyBoard()->getPanelCount(), panels);
}

void TestPanelViews::openingCaptionOpensItInEveryView()
{
  PanelViewsWindow &f = *m_fixture;
  HvToolBox *box = f.view(0)->getCaptionBox();
  // A double click on a strip opens that item alone, in all three views.
  HvToolBoxTab *tab = box->getTab(2);
  QTest::mouseDClick(tab, Qt::LeftButton, Qt::NoModifier, QPoint(tab->width() / 2 + 30, 10));
  // Which items are open is shared by the views, so all three boxes are checked after a click in
  // the first.
  for (int k = 0; k < 3; ++k) {
    HvToolBox *other = f.view(k)->getCaptionBox();
    QVERIFY(!other->isItemExpanded(0) && !other->isItemExpanded(1) && other->isItemExpanded(2));
  }
  // The only open caption does not close; another one opens beside it.
  QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, QPoint(10, 8));
  QVERIFY(box->isItemExpanded(2));
  QTest::mouseClick(box->getTab(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 8));
  QVERIFY(f.view(2)->getCaptionBox()->isItemExpanded(0));
}

void TestPanelViews::drawingOnColumnCanvasShowsInFullScreen()
{
  PanelViewsWindow &f = *m_fixture;
  TApp::instance()->getToolHandle()->setTool(QStringLiteral("Pencil"));
  SketchArea *area = f.view(1)->getCanvas();
  // Copied before the stroke, so there is an untouched picture to compare pixels with afterwards.
  const QImage before = f.panel(1)->getSketch()->getLayer(0)->getImageCopy();
  const QPoint centre = area->rect().center();
  // The stroke runs from 30 left and 10 up of the centre, through the centre, to the same distance
  // on the other side. The centre is therefore surely painted, and the colour checks below rely on
  // that.
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, centre - QPoint(30, 10));
  QTest::mouseMove(area, centre);
  QTest::mouseMove(area, centre + QPoint(30, 10));
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, centre + QPoint(30, 10));
  const QImage after = f.panel(1)->getSketch()->getLayer(0)->getImageCopy();
  QVERIFY(after != before);
  // Only the layer drawn on changes its state; the one in the neighbouring panel still counts as
  // loaded and unchanged.
  QCOMPARE(f.panel(0)->getSketch()->getLayer(0)->imageState.load(), int(ImageLoaded));
  QCOMPARE(f.panel(1)->getSketch()->getLayer(0)->imageState.load(), int(ImageModified));
  QVERIFY(f.handle()->isModified());

  // The stroke's middle, in sketch coordinates, shows on the full-screen canvas of the same panel.
  const QPointF strokeMiddle = area->winToWorld(centre);
  // The window position was turned into sketch coordinates first, because the layer's pixels do
  // not follow the zoom of the column.
  const QColor painted = after.pixelColor(strokeMiddle.toPoint());
  QVERIFY(painted != before.pixelColor(strokeMiddle.toPoint()));
  TApp::instance()->getPanelHandle()->setPanel(f.panel(1));
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Full Screen"));
  auto *fullScreen = f.window->findChild<FullScreenViewFrame *>();
  QCOMPARE(f.window->getCurrentViewFrame(), fullScreen);
  SketchArea *big = fullScreen->getSketchArea();
  QCOMPARE(big->getSketch(), f.panel(1)->getSketch());
  // The view matrix and the grab below depend on the canvas as laid out on screen, so the window
  // has to be exposed first.
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get(), 30000));
  // Scaled up, the stroke's middle darkens the background there as it does in the column.
  const QPoint onScreen = big->getViewMatrix().map(strokeMiddle).toPoint();
  const QColor shown = big->grab().toImage().pixelColor(onScreen);
  const QColor background = before.pixelColor(strokeMiddle.toPoint());
  // Scaling blends neighbouring pixels, so an exact colour cannot be expected. A margin is
  // compared instead: over a background of lightness 255 the spot must be below 245. On failure
  // all three colours are printed.
  QVERIFY2(shown.lightness() < background.lightness() - 10,
           qPrintable(shown.name() + QLatin1Char(' ') + background.name() + QLatin1Char(' ') + painted.name()));
  // The same action leaves full screen again.
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Full Screen"));
}

void TestPanelViews::directEditsMarkModifiedAndCloseAsks_data()
{
  QTest::addColumn<QString>("edit");
  QTest::newRow("caption text") << "caption text";
  QTest::newRow("note") << "note";
  QTest::newRow("add caption") << "add caption";
  QTest::newRow("remove caption") << "remove caption";
  QTest::newRow("add sketch note") << "add sketch note";
  QTest::newRow("remove sketch note") << "remove sketch note";
  QTest::newRow("hide layer") << "hide layer";
  QTest::newRow("lock layer") << "lock layer";
}

void TestPanelViews::directEditsMarkModifiedAndCloseAsks()
{
  QFETCH(QString, edit);
  PanelViewsWindow &f = *m_fixture;
  PanelView *view = f.view(0);
  TApp::instance()->getPanelHandle()->setPanel(f.panel(0));
  // The note has to exist before the flag is cleared and the steps are counted, so that only its
  // removal is measured.
  if (edit == "remove sketch note") {
    f.panel(0)->createSketchNote();
    f.window->updateCurrentView();
  }
  f.handle()->setModified(false);
  const int steps = f.window->getUndoStack()->count();
  HvToolBoxTab *tab = view->getCaptionBox()->getTab(1);
  const QPoint options = tab->optionsHotSpot().center();
  if (edit == "caption text") {
    QTest::keyClicks(captionEditor(0, 1), QStringLiteral("x"));
  } else if (edit == "note") {
    QLineEdit *note = view->getBar()->note1Edit;
    QTest::keyClicks(note, QStringLiteral("close-up"));
    // The note reaches the panel when Return commits the field.
    QTest::keyClick(note, Qt::Key_Return);
    QCOMPARE(f.panel(0)->getNote1(), QStringLiteral("close-up"));
  } else if (edit == "add caption") {
    answerMenu(QStringLiteral("Add &Text Caption"));
    QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, options);
    // The storyboard opens with three caption columns, so adding one gives 4 and removing one
    // gives 2.
    QCOMPARE(f.storyBoard()->getCaptionTitleCount(), 4);
  } else if (edit == "remove caption") {
    answerMenu(QStringLiteral("&Remove Caption"));
    QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, options);
    QCOMPARE(f.storyBoard()->getCaptionTitleCount(), 2);
    QCOMPARE(view->getCaptionBox()->count(), 2);
  } else if (edit == "add sketch note") {
    answerMenu(QStringLiteral("Add &Sketch Note"));
    QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, options);
    QVERIFY(f.panel(0)->hasSketchNote());
    QVERIFY(view->getSketchNoteCanvas());
  } else if (edit == "remove sketch note") {
    // The note's item follows the three captions at 0 to 2, so it has index 3 and its own options
    // spot.
    HvToolBoxTab *noteTab = view->getCaptionBox()->getTab(3);
    answerMenu(QStringLiteral("&Remove Sketch Note"));
    QTest::mouseClick(noteTab, Qt::LeftButton, Qt::NoModifier, noteTab->optionsHotSpot().center());
    QVERIFY(!f.panel(0)->hasSketchNote());
    QCOMPARE(view->getCaptionBox()->count(), 3);
  } else {
    // The two layer rows share this branch and differ only in the mark clicked and the flag
    // checked.
    HvTabBar *tabs = view->getLayerTabs();
    const QRect mark = edit == "hide layer" ? tabs->hideRect(0) : tabs->lockRect(0);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, mark.center());
    const Layer *layer = f.panel(0)->getSketch()->getLayer(0);
    QVERIFY(edit == "hide layer" ? layer->hidden : layer->locked);
  }
  QVERIFY(f.handle()->isModified());
  // None of these edits may add an undo step, yet each one has to mark the storyboard as modified.
  QCOMPARE(f.window->getUndoStack()->count(), steps);

  // Closing asks; Cancel keeps the window open.
  m_questions.clear();
  // One answer is queued, for the one question expected; 3 is cancel here.
  m_answers = {3};
  QVERIFY(!f.window->close());
  QCOMPARE(m_questions.size(), 1);
}

void TestPanelViews::captionInsertedBeforeLastAppearsAtItsPlace_data()
{
  QTest::addColumn<QString>("layout");
  QTest::newRow("columns") << "&Columns";
  QTest::newRow("rows") << "&Rows";
}

void TestPanelViews::captionInsertedBeforeLastAppearsAtItsPlace()
{
  QFETCH(QString, layout);
  PanelViewsWindow &f = *m_fixture;
  TRIGGER_ACTION(f.window.get(), layout);
  QVERIFY(f.waitForSketches());
  // With a sketch note the box's last item is the note's canvas: a new caption column goes in before it.
  TApp::instance()->getPanelHandle()->setPanel(f.panel(f.frame()->getFirstPanelIndex()));
  TRIGGER_ACTION(f.window.get(), QStringLiteral("Add &Sketch Note"));
  HvToolBox *box = f.view(0)->getCaptionBox();
  // Three captions and the note's canvas.
  QCOMPARE(box->count(), 4);
  HvToolBoxTab *last = box->getTab(2);
  answerMenu(QStringLiteral("Add &Text Caption"));
  // Opened from the last caption, the menu puts the new column at index 2 in front of it. "Notes"
  // moves from 2 to 3 and the note's canvas from 3 to 4.
  QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, last->optionsHotSpot().center());
  QCOMPARE(f.storyBoard()->getCaptionTitleCount(), 4);
  QCOMPARE(f.storyBoard()->getCaptionTitle(3), QStringLiteral("Notes"));
  // Pending layout work has to be finished before positions are read, or the new item could still
  // report an old place.
  QCoreApplication::processEvents();
  box->layout()->activate();
  for (int k = 0; k < 3; ++k) {
    HvToolBox *each = f.view(k)->getCaptionBox();
    QCOMPARE(each->getTab(2)->title, QStringLiteral("Text"));
    QCOMPARE(each->getTab(3)->title, QStringLiteral("Notes"));
  }
  QCOMPARE(box->count(), 5);
  QVERIFY(box->isTextItem(3) && !box->isTextItem(4));
  // Item i stands where its index says: one column from the top, or columns of two from the left.
  QList<QPoint> positions;
  // Positions are taken relative to the box, so that items with different parents can be compared.
  for (int i = 0; i < 5; ++i)
    positions << box->getTab(i)->mapTo(box, QPoint(0, 0));
  if (layout == "&Columns") {
    for (int i = 1; i < 5; ++i)
      QVERIFY2(positions.at(i).y() > positions.at(i - 1).y(), qPrintable(QString::number(i)));
  } else {
    // Five items in columns of two make three columns: 0 and 1, 2 and 3, and 4 alone. The loop
    // visits the top item of each column; the inner test skips the missing partner of item 4.
    QCOMPARE(box->columnCount(), 3);
    for (int i = 0; i < 5; i += 2) {
      if (i + 1 < 5) {
        QCOMPARE(positions.at(i + 1).x(), positions.at(i).x());
        QVERIFY(positions.at(i + 1).y() > positions.at(i).y());
      }
      if (i >= 2)
        QVERIFY2(positions.at(i).x() > positions.at(i - 2).x(), qPrintable(QString::number(i)));
    }
  }
}

void TestPanelViews::viewsForgetPanelsDeletedWhileHidden()
{
  PanelViewsWindow &f = *m_fixture;
  // Going to rows and back leaves the rows frame hidden but still holding panel 0, which is the
  // state the test needs.
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Rows"));
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Columns"));
  PanelStripFrame *rows = f.window->findChild<HorizontalViewFrame *>();
  QVERIFY(rows && rows->isHidden());
  QCOMPARE(rows->getPanelView(0)->getPanel(), f.panel(0));
  // The first scene goes without any announcement, as when an edit and its undo history let it go.
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  f.storyBoard()->removeScene(0);
  f.storyBoard()->rebuildPanelIndex();
  // The hidden view has to answer null by itself, since no refresh ran after the removal.
  QCOMPARE(rows->getPanelView(0)->getPanel(), static_cast<Halvern::Panel *>(nullptr));
  QVERIFY(!rows->getPanelView(0)->isCurrentPanel());
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Rows"));
  // With the first scene gone, index 0 is the panel that used to be number 4.
  QCOMPARE(rows->getPanelView(0)->getPanel(), f.panel(0));
  // The canvas may have no sketch or the new panel's sketch; what must not remain is the sketch of
  // the deleted panel.
  QCOMPARE(rows->getPanelView(0)->getCanvas()->getSketch() == nullptr ||
               rows->getPanelView(0)->getCanvas()->getSketch() == f.panel(0)->getSketch(),
           true);
}

void TestPanelViews::toolsForgetDeletedSketchNoteCanvas()
{
  PanelViewsWindow &f = *m_fixture;
  TApp::instance()->getPanelHandle()->setPanel(f.panel(0));
  f.panel(0)->createSketchNote();
  // The note was created on the panel directly, so the views need this refresh before they have a
  // canvas for it.
  f.window->updateCurrentView();
  SketchArea *note = f.view(0)->getSketchNoteCanvas();
  QVERIFY(note);
  TTool *pencil = TApp::instance()->getToolHandle()->getTool(QStringLiteral("Pencil"));
  TApp::instance()->getToolHandle()->setTool(pencil);
  // The pointer moves over the sketch-note canvas; the tool now works in it.
  const QPoint centre = note->rect().center();
  // A move with no button pressed is enough for the tool to take the canvas as its viewer.
  QMouseEvent move(QEvent::MouseMove, centre, note->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(note, &move);
  QCOMPARE(pencil->getViewer(), static_cast<TTool::Viewer *>(note));
  TRIGGER_ACTION(f.window.get(), QStringLiteral("&Remove Sketch Note"));
  // Polled, as the canvas may go only after the action has returned. From here on the note pointer
  // serves for comparing addresses only and must not be dereferenced.
  QTRY_VERIFY(!f.view(0)->getSketchNoteCanvas());
  QTRY_VERIFY(pencil->getViewer() != static_cast<TTool::Viewer *>(note));
  // Forgotten: no canvas, or the panel's own canvas, which takes the tool again whenever it repaints.
  QVERIFY(!pencil->getViewer() || pencil->getViewer() == static_cast<TTool::Viewer *>(f.view(0)->getCanvas()));
}

QTEST_MAIN(TestPanelViews)
#include "tst_panelviews.moc"
