/*
 * Tests the application's clipboard together with the undo steps that copying creates. Both are
 * reached through singletons, so init and cleanup reset them around each test. setData takes the
 * content, a step text and whether the copy is undoable; undo and redo then swap the content,
 * which the tests read back through content().
 */
#include "storyboardclipboard.h"
#include "tapp.h"

#include <QTest>
#include <QUndoStack>

namespace
{
// A clipboard content that says which copy it came from.
class Note : public ClipboardData
{
public:
  // The text identifies a copy, and clone() carries it over, so contents can be compared after the
  // object has been replaced.
  explicit Note(const QString &text) : text(text) {}
  ClipboardData *clone() const override { return new Note(text); }
  QString text;
};

class OtherKind : public ClipboardData
{
public:
  ClipboardData *clone() const override { return new OtherKind; }
};

QString content()
{
  auto *note = StoryBoardClipboard::instance()->getDataAs<Note>();
  return note ? note->text : QStringLiteral("<none>");
}
}

// The program's own clipboard and its undoable copies.
class TestClipboard : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void copyHistoryFollowsUndoAndRedo();
  void sameContentAddsNoStep();
  void notUndoableAddsNoStep();
  void emptyingIsNoStep();
  void kindIsTestedByType();

private:
  QUndoStack m_stack;
};

// The stack is installed before the clipboard is emptied; that call is not undoable, so each test
// starts with no steps.
void TestClipboard::init()
{
  TApp::instance()->setUndoStack(&m_stack);
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
}

// The stack belongs to this test object, so the application must let go of it before the object is
// destroyed.
void TestClipboard::cleanup()
{
  m_stack.clear();
  TApp::instance()->setUndoStack(nullptr);
}

void TestClipboard::copyHistoryFollowsUndoAndRedo()
{
  StoryBoardClipboard *clipboard = StoryBoardClipboard::instance();
  clipboard->setData(new Note(QStringLiteral("layers")), "Copy Layers", true);
  clipboard->setData(new Note(QStringLiteral("panel")), "Copy Panel", true);
  QCOMPARE(m_stack.count(), 2);
  QCOMPARE(m_stack.undoText(), QStringLiteral("Copy Panel"));
  QCOMPARE(content(), QStringLiteral("panel"));

  m_stack.undo();
  QCOMPARE(content(), QStringLiteral("layers"));
  m_stack.redo();
  QCOMPARE(content(), QStringLiteral("panel"));
  // Any number of times, each with a copy of its own.
  for (int round = 0; round < 3; ++round) {
    // Two undos pass both copies and reach the empty clipboard left by init.
    m_stack.undo();
    m_stack.undo();
    QCOMPARE(content(), QStringLiteral("<none>"));
    QVERIFY(!clipboard->getData());
    m_stack.redo();
    QCOMPARE(content(), QStringLiteral("layers"));
    m_stack.redo();
    QCOMPARE(content(), QStringLiteral("panel"));
  }
  // The clipboard's content is a copy: changing it leaves the recorded step as it was.
  clipboard->getDataAs<Note>()->text = QStringLiteral("changed");
  m_stack.undo();
  m_stack.redo();
  QCOMPARE(content(), QStringLiteral("panel"));
}

// Hands back the very object the clipboard holds, not an equal one. It must stay in place and
// remain valid.
void TestClipboard::sameContentAddsNoStep()
{
  StoryBoardClipboard *clipboard = StoryBoardClipboard::instance();
  clipboard->setData(new Note(QStringLiteral("a")), "Copy Layers", true);
  ClipboardData *held = clipboard->getData();
  clipboard->setData(held, "Copy Layers", true);
  QCOMPARE(m_stack.count(), 1);
  QCOMPARE(clipboard->getData(), held);
  QCOMPARE(content(), QStringLiteral("a"));
}

// The stack knows nothing of the pixels, so undo goes past the layers to the empty state.
void TestClipboard::notUndoableAddsNoStep()
{
  StoryBoardClipboard *clipboard = StoryBoardClipboard::instance();
  clipboard->setData(new Note(QStringLiteral("layers")), "Copy Layers", true);
  clipboard->setData(new Note(QStringLiteral("pixels")), "Copy Pixmap", false);
  QCOMPARE(m_stack.count(), 1);
  QCOMPARE(content(), QStringLiteral("pixels"));
  // The last step pushed is the copy of the layers: undoing it restores what was there before it.
  m_stack.undo();
  QCOMPARE(content(), QStringLiteral("<none>"));
}

// Emptying leaves the earlier copy step on the stack.
void TestClipboard::emptyingIsNoStep()
{
  StoryBoardClipboard *clipboard = StoryBoardClipboard::instance();
  clipboard->setData(new Note(QStringLiteral("a")), "Copy Layers", true);
  clipboard->setData(nullptr, "", false);
  QVERIFY(!clipboard->getData());
  QCOMPARE(m_stack.count(), 1);
}

// A request for the wrong type gives null although the clipboard is filled.
void TestClipboard::kindIsTestedByType()
{
  StoryBoardClipboard *clipboard = StoryBoardClipboard::instance();
  clipboard->setData(new OtherKind, "Copy Frame", true);
  QVERIFY(!clipboard->getDataAs<Note>());
  QVERIFY(clipboard->getDataAs<OtherKind>());
}

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
