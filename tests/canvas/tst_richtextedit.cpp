/*
 * Drives a rich-text editor through the actions, setters and signals of its format bar and reads
 * the result back from the document, the combo boxes and the icons. Each test gets a new, shown
 * editor holding "hello world again", so the character positions in the tests count from that text
 * unless the test sets another. Colours come from a hook in place of the dialog: a test puts its
 * answer into a shared variable before it triggers the colour action. Signal spies are created
 * after the selection is made and count the text changes from there.
 */
#include "hvtextedit.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFontComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace
{
// What the next colour question gets as its answer; an invalid QColor stands for a cancelled
// dialog. It keeps its value from one test to the next, so a test that triggers the colour action
// sets it first.
QColor dialogAnswer;

QColor answerColorDialog(const QColor &)
{
  return dialogAnswer;
}

// The character format of the character at a position (the one after it).
QTextCharFormat formatAt(const QTextEdit &edit, int position)
{
  // QTextCursor::charFormat() describes the character before the cursor, hence the + 1: for
  // position 0 the cursor stands at 1 and reads the "h".
  QTextCursor cursor(edit.document());
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}

// Selects the characters from "from" up to but not including "to": 0 and 5 give "hello". The
// cursor made here is separate from the editor's own, so it takes effect with setTextCursor().
void selectRange(QTextEdit &edit, int from, int to)
{
  QTextCursor cursor(edit.document());
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
}

// Moving without KeepAnchor takes the anchor along, so an earlier selection is gone afterwards.
void placeCursor(QTextEdit &edit, int position)
{
  QTextCursor cursor(edit.document());
  cursor.setPosition(position);
  edit.setTextCursor(cursor);
}
} // namespace

// The rich-text editor of the captions: every format of its bar reaches the text, as a text change the owner
// stores, and the bar follows the text under the cursor.
class TestRichTextEdit : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void boldWithoutSelectionTakesWordUnderCursor();
  void formatsOfSelectionAreReportedAsTextChange_data();
  void formatsOfSelectionAreReportedAsTextChange();
  void cancelledColourChangesNothing();
  void sizeTextThatIsNoNumberChangesNothing();
  void barShowsEmptyChoiceForUnknownFamilyAndSize();
  void justifiedParagraphKeepsCheckedAlignment();
  void popupButtonFollowsMouseSelection();
  void formatBarDragsByBackground();

private:
  HvTextEdit *m_edit = nullptr;
};

void TestRichTextEdit::init()
{
  m_edit = new HvTextEdit;
  m_edit->resize(300, 200);
  m_edit->show();
  // The tests read the visibility and screen positions of windows, which need the editor on the
  // screen first.
  QVERIFY(QTest::qWaitForWindowExposed(m_edit, 30000));
  m_edit->setPlainText(QStringLiteral("hello world again"));
  HvTextEdit::setColorDialogHook(answerColorDialog);
}

void TestRichTextEdit::cleanup()
{
  HvTextEdit::setColorDialogHook(nullptr);
  delete m_edit;
}

void TestRichTextEdit::boldWithoutSelectionTakesWordUnderCursor()
{
  // Position 8 lies inside "world", which covers the characters 6 to 10; 0 and 12 are in the words
  // on either side and must stay normal.
  placeCursor(*m_edit, 8);
  QSignalSpy changed(m_edit, &QTextEdit::textChanged);
  m_edit->boldAction->trigger();
  QVERIFY(m_edit->boldAction->isChecked());
  QVERIFY(changed.count() >= 1);
  QCOMPARE(formatAt(*m_edit, 0).fontWeight(), int(QFont::Normal));
  for (int i = 6; i < 11; ++i)
    QCOMPARE(formatAt(*m_edit, i).fontWeight(), int(QFont::Bold));
  QCOMPARE(formatAt(*m_edit, 12).fontWeight(), int(QFont::Normal));
  QCOMPARE(m_edit->toPlainText(), QStringLiteral("hello world again"));
}

void TestRichTextEdit::formatsOfSelectionAreReportedAsTextChange_data()
{
  QTest::addColumn<QString>("format");
  QTest::newRow("italic") << "italic";
  QTest::newRow("underline") << "underline";
  QTest::newRow("colour") << "colour";
  QTest::newRow("size") << "size";
  QTest::newRow("family") << "family";
}

void TestRichTextEdit::formatsOfSelectionAreReportedAsTextChange()
{
  QFETCH(QString, format);
  selectRange(*m_edit, 0, 5);
  QSignalSpy changed(m_edit, &QTextEdit::textChanged);
  // The first family the combo box lists exists on the machine at hand, whatever fonts are
  // installed there.
  const QString family = QFontComboBox().itemText(0);
  if (format == "italic")
    m_edit->italicAction->trigger();
  else if (format == "underline")
    m_edit->underlineAction->trigger();
  else if (format == "colour")
    (dialogAnswer = QColor(200, 10, 20)), m_edit->colorAction->trigger();
  else if (format == "size")
    m_edit->setTextSize(QStringLiteral("18"));
  else
    m_edit->setTextFamily(family);
  QVERIFY(changed.count() >= 1);
  // The selection covers 0 to 4, so 2 lies in it and 8, in "world", does not.
  const QTextCharFormat inside = formatAt(*m_edit, 2);
  const QTextCharFormat outside = formatAt(*m_edit, 8);
  if (format == "italic") {
    QVERIFY(inside.fontItalic() && !outside.fontItalic());
  } else if (format == "underline") {
    QVERIFY(inside.fontUnderline() && !outside.fontUnderline());
  } else if (format == "colour") {
    QCOMPARE(inside.foreground().color(), QColor(200, 10, 20));
    QVERIFY(outside.foreground().color() != QColor(200, 10, 20));
  } else if (format == "size") {
    QCOMPARE(inside.fontPointSize(), 18.0);
    QVERIFY(outside.fontPointSize() != 18.0);
  } else {
    // The text outside is not compared here, as the first family listed may be the editor's
    // default as well.
    QCOMPARE(inside.fontFamilies().toStringList().value(0), family);
  }
  QCOMPARE(m_edit->toPlainText(), QStringLiteral("hello world again"));
}

void TestRichTextEdit::cancelledColourChangesNothing()
{
  selectRange(*m_edit, 0, 5);
  const QString before = m_edit->toHtml();
  // Icons cannot be compared with each other, so the icon is drawn into an image.
  const QImage iconBefore = m_edit->colorAction->icon().pixmap(16, 16).toImage();
  dialogAnswer = QColor();
  QSignalSpy changed(m_edit, &QTextEdit::textChanged);
  m_edit->colorAction->trigger();
  QCOMPARE(changed.count(), 0);
  QCOMPARE(m_edit->toHtml(), before);
  QCOMPARE(m_edit->colorAction->icon().pixmap(16, 16).toImage(), iconBefore);

  // A valid answer must change the icon, which shows that the comparison above can tell a changed
  // icon from an unchanged one.
  dialogAnswer = QColor(0, 0, 255);
  m_edit->colorAction->trigger();
  QVERIFY(m_edit->colorAction->icon().pixmap(16, 16).toImage() != iconBefore);
}

void TestRichTextEdit::sizeTextThatIsNoNumberChangesNothing()
{
  selectRange(*m_edit, 0, 5);
  const QString before = m_edit->toHtml();
  QSignalSpy changed(m_edit, &QTextEdit::textChanged);
  m_edit->setTextSize(QStringLiteral("big"));
  // This text does parse as a number, but a negative one is no font size and is refused like a
  // word.
  m_edit->setTextSize(QStringLiteral("-3"));
  QCOMPARE(changed.count(), 0);
  QCOMPARE(m_edit->toHtml(), before);
}

void TestRichTextEdit::barShowsEmptyChoiceForUnknownFamilyAndSize()
{
  QTextCharFormat format;
  format.setFontPointSize(12);
  selectRange(*m_edit, 0, 5);
  // textCursor() returns a copy, yet the copy edits the same document, so the size reaches the
  // text.
  m_edit->textCursor().mergeCharFormat(format);
  // The bar is read after the cursor moves into the formatted word, without a selection.
  placeCursor(*m_edit, 2);
  QCOMPARE(m_edit->sizeCombo->currentText(), QStringLiteral("12"));

  // A size between the listed ones selects no entry, which a combo box reports as index -1.
  format.setFontPointSize(13.5);
  selectRange(*m_edit, 6, 11);
  m_edit->textCursor().mergeCharFormat(format);
  placeCursor(*m_edit, 8);
  QCOMPARE(m_edit->sizeCombo->currentIndex(), -1);

  QFont missing(QStringLiteral("No Such Family Tavorin"));
  // The slot is called directly with a made-up format, so the document keeps its fonts and just
  // the bar is tested.
  m_edit->onCurrentCharFormatChanged([&] {
    QTextCharFormat f;
    f.setFont(missing);
    return f;
  }());
  // QFontInfo names the family that font matching really uses in place of the missing one. If the
  // combo box does not list it, findText() gives -1, the empty choice.
  const QString reported = QFontInfo(missing).family();
  QCOMPARE(m_edit->fontCombo->currentIndex(),
           m_edit->fontCombo->findText(reported, Qt::MatchExactly | Qt::MatchCaseSensitive));
  QVERIFY(m_edit->fontCombo->currentText() != missing.family());
}

void TestRichTextEdit::justifiedParagraphKeepsCheckedAlignment()
{
  m_edit->setPlainText(QStringLiteral("first\nsecond"));
  // Alignment belongs to a paragraph: 8 and 9 lie in "second", which starts at 6, and 1 lies in
  // "first", which stays left-aligned.
  placeCursor(*m_edit, 8);
  m_edit->alignCenterAction->trigger();
  QCOMPARE(m_edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  m_edit->setAlignment(Qt::AlignJustify);
  placeCursor(*m_edit, 1);
  QVERIFY(m_edit->alignLeftAction->isChecked());
  // Coming from the left-aligned paragraph into the justified one, the bar keeps Left checked.
  placeCursor(*m_edit, 9);
  QVERIFY(m_edit->alignLeftAction->isChecked());
}

void TestRichTextEdit::popupButtonFollowsMouseSelection()
{
  QVERIFY(!m_edit->popupButton->isVisible());
  QWidget *viewport = m_edit->viewport();
  const QPoint start = m_edit->cursorRect(QTextCursor(m_edit->document())).center();
  QTextCursor end(m_edit->document());
  end.setPosition(5);
  const QPoint stop = m_edit->cursorRect(end).center();
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
  // The move is built by hand so that it carries the left button as held; without it the text is
  // not selected.
  QMouseEvent move(QEvent::MouseMove, stop, viewport->mapToGlobal(stop), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, stop);
  QVERIFY(m_edit->textCursor().hasSelection());
  // The button may appear some time after the release, so the check is repeated until it holds or
  // times out.
  QTRY_VERIFY(m_edit->popupButton->isVisible());
  // Right of the selection's end.
  QVERIFY(m_edit->popupButton->pos().x() >= viewport->mapToGlobal(m_edit->cursorRect(end).topLeft()).x());

  // Typing goes into the editor while the button shows.
  QTest::keyClick(m_edit->popupButton, Qt::Key_X);
  // The key was sent to the button, yet the "x" has replaced the selected "hello".
  QVERIFY(m_edit->toPlainText().startsWith(QLatin1Char('x')));
  QVERIFY(!m_edit->popupButton->isVisible());
}

void TestRichTextEdit::formatBarDragsByBackground()
{
  HvMiniToolBar *bar = m_edit->formatBar;
  bar->popup(QPoint(200, 200));
  QVERIFY(QTest::qWaitForWindowExposed(bar, 30000));
  // Read back after the bar is shown, since the window system may place it elsewhere than asked.
  const QPoint start = bar->frameGeometry().topLeft();
  const QPoint grip(2, 2);
  const QPoint globalGrip = bar->mapToGlobal(grip);
  QMouseEvent press(QEvent::MouseButtonPress, grip, globalGrip, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &press);
  // The local and the global position move by the same (30, 5), and the bar has to follow by
  // exactly that much.
  QMouseEvent move(QEvent::MouseMove, grip + QPoint(30, 5), globalGrip + QPoint(30, 5), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &move);
  QCOMPARE(bar->frameGeometry().topLeft(), start + QPoint(30, 5));
  bar->close();
}

QTEST_MAIN(TestRichTextEdit)
#include "tst_richtextedit.moc"
