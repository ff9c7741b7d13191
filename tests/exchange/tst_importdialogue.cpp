/*
 * Tests the import of bar-separated phoneme and comment lines into a dialogue track, first through
 * the parser alone and then through the popup, driven by its named fields and Import button. The
 * popup tests install a storyboard, make one scene current through the page or panel handle, load
 * a file from a shared temporary folder and compare the track's entries after the click. A message
 * box hook collects warning texts in a list that is emptied before each test function.
 */
#include "../commands/commandfixture.h"
#include "dialogue.h"
#include "importdialoguepopup.h"
#include "intlineedit.h"
#include "msgbox.h"
#include "psdcraft.h"
#include "storyboardhandle.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace
{
// A track's entries as "key:phoneme/comment", in key order.
QStringList entries(const Dialogue *track)
{
  QList<int> frames = track->getFrames();
  std::sort(frames.begin(), frames.end());
  QStringList list;
  for (int frame : frames)
    list << QStringLiteral("%1:%2/%3").arg(frame).arg(track->getEntry(frame).first, track->getEntry(frame).second);
  return list;
}
}

class TestImportDialogue : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  QStringList m_messages;

  // Gives the full path, or a null string when the write fails. The data rows of one test reuse a
  // file name, so each row replaces the text of the row before.
  QString write(const QString &name, const QByteArray &text)
  {
    const QString path = m_dir.filePath(name);
    return PsdCraft::writeFile(path, text) ? path : QString();
  }

  template <class Widget>
  Widget *field(ImportDialoguePopup &popup, const char *name)
  {
    // Both the object name and the widget type must match, otherwise this is null; the tests thus
    // depend on the names the popup gives its children.
    return popup.findChild<Widget *>(QLatin1String(name));
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    TApp::instance();
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      m_messages << request.text;
      return 1;
    });
  }
  void init() { m_messages.clear(); }

  void readingLines_data()
  {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("phonemes");
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QList<int>>("malformed");
    QTest::newRow("header only") << QByteArray("Quarv\n") << QStringList() << QStringList() << QList<int>();
    // Lines without a bar are dropped, which leaves three of the six. An empty phoneme stays in
    // the list as an empty string, keeping both lists aligned, and a fourth part is ignored
    // together with the carriage return behind it.
    QTest::newRow("parts") << QByteArray("Quarv\n1|AI|smile\n2|E|\n\nno bar here\n3||hm|extra\r\n")
                           << QStringList{"AI", "E", ""} << QStringList{"smile", "", "hm"} << QList<int>();
    // "2|O" still yields its phoneme but is flagged, whereas "2|E|" above is well formed because
    // its second bar is there. Line numbers count from 1.
    QTest::newRow("one bar is malformed") << QByteArray("1|AI|a\n2|O\n3|U|c\n") << QStringList{"AI", "O", "U"}
                                          << QStringList{"a", "", "c"} << QList<int>{2};
  }

  void readingLines()
  {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, phonemes);
    QFETCH(QStringList, comments);
    QFETCH(QList<int>, malformed);
    const MagPieFile file(write("lines.qls", text));
    QCOMPARE(file.getPhonemes(), phonemes);
    QCOMPARE(file.getComments(), comments);
    for (int line = 1; line <= file.getLineCount(); ++line)
      QCOMPARE(file.isMalformed(line), malformed.contains(line));

    // A file with only a header has no lines either, so the error text is what tells a missing
    // file apart.
    const MagPieFile missing(m_dir.filePath("absent.qls"));
    QCOMPARE(missing.getLineCount(), 0);
    QVERIFY(!missing.getError().isEmpty());
  }

  // A hostile file of one endless line is refused by its size, not read into memory.
  void oversizedFileGivesNoLines()
  {
    // Four bytes over the limit. The text would otherwise be a well-formed line, so only its size
    // can explain a count of 0.
    const MagPieFile huge(write("huge.qls", "1|A|" + QByteArray(MagPieFile::maxBytes, 'x')));
    QCOMPARE(huge.getLineCount(), 0);
    QVERIFY(!huge.getError().isEmpty());
  }

  // Lines 3..5 at frame 10 of a scene that starts at storyboard frame 24 are keys 34, 35 and 36.
  void linesLandAtTheFramesOfTheScene()
  {
    CommandFixture fixture;
    StoryBoard &board = fixture.install({{12, 12}, {10, 10}, {8}});
    Halvern::Scene *scene = board.getScene(1);
    QCOMPARE(board.getSceneStartFrame(scene), 24);
    Dialogue *track = board.getDialogue(1);
    // The scene lasts 20 frames after the first 24, so its keys are 25 to 44. These entries sit on
    // either side of both borders to show exactly which range the import clears.
    track->setEntry(25, "X", "first frame of the scene");
    track->setEntry(44, "X", "last frame of the scene");
    track->setEntry(24, "Y", "before the scene");
    track->setEntry(45, "Z", "kept comment");
    const QString path = write("speech.qls", "Quarv\n1|A|one\n2|B|two\n3|C|three\n4|D|four\n5|E|five\n"
                                             "6|F|six\n7|<none>|<none>\n");

    XSheetPage page(scene);
    TApp::instance()->getXSheetPageHandle()->setPage(&page);
    ImportDialoguePopup popup(nullptr);
    popup.setMagPieFile(path);
    QCOMPARE(field<IntLineEdit>(popup, "fromLineField")->getValue(), 1);
    QCOMPARE(field<IntLineEdit>(popup, "toLineField")->getValue(), 7);
    // The limit is the scene's own 10 + 10 frames, not the length of the storyboard.
    QCOMPARE(field<IntLineEdit>(popup, "fromFrameField")->getMaximum(), 20);
    QCOMPARE(field<QComboBox>(popup, "columnCombo")->count(), board.getDialogueCount());
    field<IntLineEdit>(popup, "fromLineField")->setValue(3);
    field<IntLineEdit>(popup, "toLineField")->setValue(5);
    field<IntLineEdit>(popup, "fromFrameField")->setValue(10);
    field<QComboBox>(popup, "columnCombo")->setCurrentIndex(1);
    // Cleared after the setup, so that a set flag can only come from the import.
    TApp::instance()->getStoryBoardHandle()->setModified(false);
    field<QPushButton>(popup, "importButton")->click();
    QCOMPARE(popup.result(), int(QDialog::Accepted));
    // The keys are part of the storyboard: closing must ask to save them.
    QVERIFY(TApp::instance()->getStoryBoardHandle()->isModified());
    QCOMPARE(entries(track),
             QStringList({"24:Y/before the scene", "34:C/three", "35:D/four", "36:E/five", "45:Z/kept comment"}));
    QVERIFY(board.getDialogue(0)->isEmpty());

    // The last lines run past the scene's end into the next scene; "<none>" keeps that half of the entry.
    field<IntLineEdit>(popup, "fromLineField")->setValue(6);
    field<IntLineEdit>(popup, "toLineField")->setValue(7);
    field<IntLineEdit>(popup, "fromFrameField")->setValue(20);
    field<QPushButton>(popup, "importButton")->click();
    QCOMPARE(entries(track), QStringList({"24:Y/before the scene", "44:F/six", "45:Z/kept comment"}));
    QVERIFY(m_messages.isEmpty());
    // Detaches the page before it is destroyed at the end of this function.
    TApp::instance()->getXSheetPageHandle()->setPage(nullptr);
  }

  void malformedLinesAreReportedNotGuessed()
  {
    CommandFixture fixture;
    StoryBoard &board = fixture.install({{10}});
    TApp::instance()->getPanelHandle()->setPanel(fixture.panel(0));
    ImportDialoguePopup popup(nullptr);
    popup.setMagPieFile(write("broken.qls", "1|A|one\n2|B\n3|C|three\n"));
    field<QPushButton>(popup, "importButton")->click();
    QCOMPARE(entries(board.getDialogue(0)), QStringList({"1:A/one", "3:C/three"}));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.first().contains(QStringLiteral("broken.qls")));
    // The colon and full stop pin down the list of lines, since a bare 2 could also occur in the
    // path.
    QVERIFY(m_messages.first().contains(QStringLiteral(": 2.")));
  }

  void importRefusedLeavesTheTrack_data()
  {
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("toLine");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("warned");
    QTest::newRow("column beyond the tracks") << 1 << 2 << 7 << false;
    QTest::newRow("from line 0") << 0 << 2 << 1 << true;
    QTest::newRow("to line past the file") << 1 << 3 << 1 << true;
  }

  void importRefusedLeavesTheTrack()
  {
    QFETCH(int, fromLine);
    QFETCH(int, toLine);
    QFETCH(int, column);
    QFETCH(bool, warned);
    CommandFixture fixture;
    StoryBoard &board = fixture.install({{10}});
    // Frame 3 lies inside the scene, so clearing the track before checking the input would lose
    // this entry.
    board.getDialogue(0)->setEntry(3, "K", "kept");
    TApp::instance()->getPanelHandle()->setPanel(fixture.panel(0));
    ImportDialoguePopup popup(nullptr);
    popup.setMagPieFile(write("two.qls", "1|A|one\n2|B|two\n"));
    field<IntLineEdit>(popup, "fromLineField")->setValue(fromLine);
    field<IntLineEdit>(popup, "toLineField")->setValue(toLine);
    auto *combo = field<QComboBox>(popup, "columnCombo");
    // Typed text can name a column that no item offers. Columns count from 1 here, and the rows
    // about lines use column 1 so that only the line range is wrong.
    combo->setEditable(true);
    combo->setEditText(QString::number(column));
    TApp::instance()->getStoryBoardHandle()->setModified(false);
    field<QPushButton>(popup, "importButton")->click();
    QCOMPARE(popup.result(), int(QDialog::Rejected));
    QVERIFY(!TApp::instance()->getStoryBoardHandle()->isModified());
    QCOMPARE(entries(board.getDialogue(0)), QStringList({"3:K/kept"}));
    QCOMPARE(m_messages.size(), warned ? 1 : 0);
  }

  void unreadableFileOnlyClearsTheScene()
  {
    CommandFixture fixture;
    StoryBoard &board = fixture.install({{4}, {4}});
    // The scenes cover keys 1 to 4 and 5 to 8, so one entry lies in each.
    board.getDialogue(0)->setEntry(2, "K", "in the scene");
    board.getDialogue(0)->setEntry(6, "L", "next scene");
    TApp::instance()->getPanelHandle()->setPanel(fixture.panel(0));
    ImportDialoguePopup popup(nullptr);
    popup.setMagPieFile(m_dir.filePath("absent.qls"));
    QCOMPARE(field<IntLineEdit>(popup, "toLineField")->text(), QStringLiteral("0"));
    // With no lines to read, a last line of 0 is not refused: the import clears keys 1 to 4 and
    // writes nothing.
    field<QPushButton>(popup, "importButton")->click();
    QCOMPARE(entries(board.getDialogue(0)), QStringList({"6:L/next scene"}));
  }
};

QTEST_MAIN(TestImportDialogue)
#include "tst_importdialogue.moc"
