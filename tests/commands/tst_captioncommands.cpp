/*
 * Checks that caption columns can be moved, renamed and styled as single undo steps. Titles are
 * read both from the storyboard and from the captions of each panel, so a change has to reach both
 * places while every text stays with its column. Moves and renames mostly go through StoryBoard
 * methods; styling calls applyCaptionStyle with the storyboard handle.
 */
#include "captioncommands.h"
#include "commandfixture.h"
#include "undoroundtrip.h"

#include <QTest>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace
{
// Parses the HTML into a temporary document and looks at its end only: the character before the
// cursor, or the block's own character format, since an empty caption has no character to carry
// the weight.
bool isBold(const QString &html)
{
  QTextDocument document;
  document.setHtml(html);
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  return cursor.charFormat().fontWeight() == QFont::Bold || cursor.blockCharFormat().fontWeight() == QFont::Bold;
}
}

// Moving and renaming caption columns, through the storyboard's entry points as the views call them, and
// styling caption texts.
class TestCaptionCommands : public QObject
{
  Q_OBJECT

private slots:
  void moveColumn();
  void moveInPlaceIsOneStep();
  void invalidColumnsPushNothing();
  void renameColumn();
  void captionStyle();
};

void TestCaptionCommands::moveColumn()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}});
  QCOMPARE(board.getCaptionTitles(), QStringList({"Dialogue", "Special FX", "Notes"}));
  // Each text names its column and panel, such as "Dialogue of 1", so after the move it can be
  // compared with the title now above it. Moving 0 to 2 shifts the other two columns left.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      f.panel(i)->setCaptionText(j, QStringLiteral("%1 of %2").arg(board.getCaptionTitle(j)).arg(i));
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Move Caption"), [&] { board.moveCaption(0, 2); },
      [&] {
        QCOMPARE(board.getCaptionTitles(), QStringList({"Special FX", "Notes", "Dialogue"}));
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 3; ++j)
            QCOMPARE(f.panel(i)->getCaption(j)->text,
                     QStringLiteral("%1 of %2").arg(f.panel(i)->getCaption(j)->title).arg(i));
      });
}

// Moving a column onto itself changes no title but still counts as a step.
void TestCaptionCommands::moveInPlaceIsOneStep()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4}});
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Move Caption"), [&] { ::moveCaption(&board, 1, 1); },
      [&] { QCOMPARE(board.getCaptionTitle(1), QStringLiteral("Special FX")); });
}

// With three columns the valid indices are 0 to 2, so 3 lies just past the end and -1 before the
// start.
void TestCaptionCommands::invalidColumnsPushNothing()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4}});
  VERIFY_NO_CHANGE(f.stack, board, [&] {
    board.moveCaption(0, 3);
    board.moveCaption(-1, 0);
    board.renameCaption(-1, QStringLiteral("x"));
    board.renameCaption(3, QStringLiteral("x"));
  });
}

void TestCaptionCommands::renameColumn()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}});
  f.panel(0)->setCaptionText(1, QStringLiteral("boom"));
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Rename Caption"), [&] { board.renameCaption(1, QStringLiteral("Effects")); },
      [&] {
        QCOMPARE(board.getCaptionTitle(1), QStringLiteral("Effects"));
        QCOMPARE(f.panel(1)->getCaption(1)->title, QStringLiteral("Effects"));
        QCOMPARE(f.panel(0)->getCaption(1)->text, QStringLiteral("boom"));
      });
  // Undo has to restore the title held by the panel's caption too.
  f.stack.undo();
  QCOMPARE(f.panel(0)->getCaption(1)->title, QStringLiteral("Special FX"));
}

void TestCaptionCommands::captionStyle()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4}});
  for (int i = 0; i < 3; ++i)
    f.panel(i)->setCaptionText(0, QStringLiteral("text %1").arg(i));
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  // Cleared first, so that the modified flag seen below comes from the styling.
  handle->setModified(false);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);

  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Set Captions Style"),
      [&] {
        applyCaptionStyle(*handle, bold, QTextBlockFormat(), {0, 2}, false);
      },
      [&] {
        // The storyboard needs saving, with or without a stack that says so.
        QVERIFY(handle->isModified());
        QVERIFY(isBold(f.panel(0)->getCaption(0)->text));
        QVERIFY(!isBold(f.panel(1)->getCaption(0)->text));
        QVERIFY(isBold(f.panel(2)->getCaption(0)->text));
      });

  // An empty set styles every panel, empty captions too.
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Set Captions Style"),
      [&] { applyCaptionStyle(*handle, bold, QTextBlockFormat(), {}, false); },
      [&] {
        // Covers all nine captions, of which only column 0 was given text.
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            QVERIFY2(isBold(f.panel(i)->getCaption(j)->text), qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
      });
}

QTEST_MAIN(TestCaptionCommands)
#include "tst_captioncommands.moc"
