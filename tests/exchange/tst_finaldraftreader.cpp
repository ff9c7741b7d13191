/*
 * Hands small Final Draft documents to FinalDraftReader through an in-memory device and checks the
 * scenes, panels, notes and captions that appear in the storyboard. A test builds its XML with
 * paragraph() and screenplay(), gets an empty board with three caption columns from prepare(),
 * then calls read(), whose result tells a complete read from a broken one. Message boxes never
 * open: a hook set once collects their texts in m_messages, which is emptied before each test
 * function, so a test can ask for no message or exactly one.
 */
#include "../commands/commandfixture.h"
#include "finaldraftreader.h"
#include "msgbox.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace
{
// The caption as the views show it: its rich text's plain characters.
QString shownText(const QString &html)
{
  // A round trip through QTextDocument undoes entities and drops tags, so a caption stored as
  // "&lt;beat&gt;" comes back as "<beat>". Comparing this text checks what a user reads, while
  // comparing the caption itself checks how it is stored.
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

// True when some characters of the rich text are bold, or it holds anything but text.
bool hasMarkup(const QString &html)
{
  QTextDocument document;
  document.setHtml(html);
  // A fragment is a run of characters with one format, so a single look at its format covers the
  // whole run. A picture is a fragment too, told by its image format.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.fontWeight() > QFont::Normal || format.isImageFormat() || format.isAnchor())
        return true;
    }
  return false;
}

// The paragraphs go in as they are, unescaped and unchecked. Callers escape their own text, and
// can also pass broken XML on purpose.
QByteArray screenplay(const QByteArray &paragraphs)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
         "<FinalDraft DocumentType=\"Script\" Template=\"No\" Version=\"1\">\n<Content>\n" +
         paragraphs + "</Content>\n</FinalDraft>\n";
}

// Neither argument is escaped: a literal ampersand or angle bracket has to arrive as "&amp;" or
// "&lt;", otherwise it becomes part of the XML.
QByteArray paragraph(const char *type, const QByteArray &text)
{
  return QByteArray("<Paragraph Type=\"") + type + "\"><Text>" + text + "</Text></Paragraph>\n";
}
}

class TestFinalDraftReader : public QObject
{
  Q_OBJECT

  QStringList m_messages;

  // An empty storyboard with the screenplay's three caption columns, as the window's import makes it.
  StoryBoard &prepare(CommandFixture &fixture)
  {
    StoryBoard &board = fixture.install({});
    // Columns already on the board would shift the indexes. Once they are cleared, inserting at
    // the current count appends, so Action is caption 0, Dialogue 1 and Transition And Shot 2, the
    // numbers the tests pass to getCaption().
    board.clearCaptionTitles();
    for (const char *title : {"Action", "Dialogue", "Transition And Shot"})
      board.insertCaptionTitle(board.getCaptionTitleCount(), QString::fromLatin1(title));
    return board;
  }

  // The bytes are taken by value because QBuffer works on a non-const array that must outlive it.
  // Both live until the reader returns. The mode is a parameter so that a test can open the same
  // bytes with or without text translation.
  bool read(StoryBoard &board, QByteArray bytes, QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Text)
  {
    QBuffer buffer(&bytes);
    buffer.open(mode);
    FinalDraftReader reader(&board);
    return reader.read(&buffer);
  }

private slots:
  void initTestCase()
  {
    TApp::instance();
    // Answering 1 at once lets a reader that reports an error go on with nobody there to press a
    // button. The hook stays set for all tests of this class.
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      m_messages << request.text;
      return 1;
    });
  }
  void init() { m_messages.clear(); }

  // The expected counts follow one rule: a heading starts a scene with its first panel, and a
  // second Action in that scene starts another panel. "Rosa pours tea" and "Tam shrugs." give
  // scene 1 two panels, "They leave." and "Gone." give scene 2 two, four in all. The note inside
  // ScriptNote would make a fifth if it were read.
  void screenplayBecomesScenesPanelsAndCaptions()
  {
    CommandFixture fixture;
    StoryBoard &board = prepare(fixture);
    QCOMPARE(board.getCaptionTitles(), QStringList({"Action", "Dialogue", "Transition And Shot"}));
    // The spies are made after prepare(), so signals sent while the board is set up are not
    // counted.
    QSignalSpy changed(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::storyBoardChanged);
    QSignalSpy fps(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::FPSChanged);
    const QByteArray text = screenplay(
        "<Paragraph Type=\"Scene Heading\">\n"
        "  <SceneProperties Length=\"1\" Page=\"1\" Title=\"Rosa &amp; Tam &lt;beat&gt;\"><SceneArcBeats/>"
        "</SceneProperties>\n"
        "  <Text>INT. HALL</Text><Text>INT. KITCHEN - NIGHT</Text>\n"
        "</Paragraph>\n" +
        paragraph("Action", "Rosa pours tea &amp; waits.") + paragraph("Character", "ROSA") +
        paragraph("Dialogue", "Is it ") + paragraph("Parenthetical", "(quietly)") +
        "<Paragraph Type=\"Dialogue\"><Text>&lt;beat&gt;</Text><Style/><Text> late?</Text></Paragraph>\n" +
        paragraph("Character", "TAM") + paragraph("Action", "Tam shrugs.") + paragraph("Transition", "CUT TO:") +
        paragraph("Shot", "CLOSE ON TAM") + paragraph("General", "Not a kind that is read.") +
        "<ScriptNote><Paragraph Type=\"Action\"><Text>a note</Text></Paragraph></ScriptNote>\n" +
        paragraph("Scene Heading", "EXT. GARDEN - DAY") + paragraph("Character", "TAM") +
        paragraph("Dialogue", "Later.") + paragraph("Action", "They leave.") + paragraph("Action", "Gone."));
    QVERIFY(read(board, text));
    QVERIFY(m_messages.isEmpty());

    QCOMPARE(board.getSceneCount(), 2);
    QCOMPARE(board.getScene(0)->getPanelCount(), 2);
    QCOMPARE(board.getScene(1)->getPanelCount(), 2);
    QCOMPARE(board.getPanelCount(), 4);
    QCOMPARE(board.getScene(0)->getNumber(), 1);
    QCOMPARE(board.getScene(1)->getNumber(), 2);

    Halvern::Panel *first = board.getPanel(0);
    QCOMPARE(first->getNote1(), QStringLiteral("Rosa & Tam <beat>"));
    // The heading holds two Text elements and the note keeps the last one, whereas the two Text
    // elements of a Dialogue paragraph are joined into "<beat> late?".
    QCOMPARE(first->getNote2(), QStringLiteral("INT. KITCHEN - NIGHT"));
    QCOMPARE(shownText(first->getCaption(0)->text), QStringLiteral("Rosa pours tea & waits."));
    // Speech gathers in one caption: a name is bold with a break after it, dialogue adds no break,
    // and a parenthetical ends with one, which gives "Is it (quietly)" on one line. The second
    // name gets a break in front because the caption already has text. TAM is in this panel since
    // the Action that opens the next one comes after his name.
    QCOMPARE(first->getCaption(1)->text,
             QStringLiteral("<b>ROSA:</b><br>Is it (quietly)<br>&lt;beat&gt; late?<br><b>TAM:</b><br>"));
    QVERIFY(shownText(first->getCaption(1)->text).contains(QStringLiteral("<beat> late?")));
    QVERIFY(first->getCaption(2)->text.isEmpty());

    Halvern::Panel *second = board.getPanel(1);
    // The second panel of a scene repeats the title and heading of the first.
    QCOMPARE(second->getNote1(), first->getNote1());
    QCOMPARE(second->getNote2(), first->getNote2());
    QCOMPARE(shownText(second->getCaption(0)->text), QStringLiteral("Tam shrugs."));
    // Each entry ends with a break and the second also starts with one, which leaves an empty line
    // between transition and shot.
    QCOMPARE(second->getCaption(2)->text,
             QStringLiteral("<b>TRANSITION:</b> CUT TO:<br><br><b>SHOT:</b> CLOSE ON TAM<br>"));

    // A heading without scene properties: its first panel keeps an empty title, later panels the last one read.
    Halvern::Panel *garden = board.getPanel(2);
    QCOMPARE(garden->getNote1(), QString());
    QCOMPARE(garden->getNote2(), QStringLiteral("EXT. GARDEN - DAY"));
    // Dialogue ahead of the scene's first Action stays in the same panel as that Action, and a
    // name in an empty caption has no break before it.
    QCOMPARE(garden->getCaption(1)->text, QStringLiteral("<b>TAM:</b><br>Later."));
    QCOMPARE(shownText(garden->getCaption(0)->text), QStringLiteral("They leave."));
    QCOMPARE(board.getPanel(3)->getNote1(), QStringLiteral("Rosa & Tam <beat>"));
    QCOMPARE(shownText(board.getPanel(3)->getCaption(0)->text), QStringLiteral("Gone."));

    // The import puts nothing on the undo stack, yet it leaves the storyboard modified.
    QCOMPARE(fixture.stack.count(), 0);
    QVERIFY(TApp::instance()->getStoryBoardHandle()->isModified());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(fps.count(), 2);
  }

  void screenplayTextIsNeverMarkup_data()
  {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("caption");
    const QList<QPair<QByteArray, int>> kinds{{"Action", 0},        {"Character", 1},  {"Dialogue", 1},
                                              {"Parenthetical", 1}, {"Transition", 2}, {"Shot", 2}};
    for (const auto &kind : kinds)
      QTest::newRow(kind.first.constData()) << kind.first << kind.second;
  }

  void screenplayTextIsNeverMarkup()
  {
    QFETCH(QByteArray, type);
    QFETCH(int, caption);
    CommandFixture fixture;
    StoryBoard &board = prepare(fixture);
    // The text is escaped once for the XML, so the reader receives real angle brackets and the
    // characters "&amp;", and has to escape them again for the caption's rich text. Put in as they
    // are, they would turn into a picture, a link, italics and a plain "&".
    const QByteArray hostile = "&lt;img src=&quot;/etc/passwd&quot;&gt;&lt;a href=&quot;x&quot;&gt;&lt;i&gt;"
                               "Rosa &amp;amp; Tam&lt;/i&gt;&lt;/a&gt;";
    QVERIFY(read(board, screenplay(paragraph("Scene Heading", "INT. ROOM") + paragraph(type, hostile))));
    const QString html = board.getPanel(0)->getCaption(caption)->text;
    // Contained rather than equal, because names, transitions and shots are stored with labels or
    // punctuation around them.
    QVERIFY(
        shownText(html).contains(QStringLiteral("<img src=\"/etc/passwd\"><a href=\"x\"><i>Rosa &amp; Tam</i></a>")));
    QTextDocument document;
    document.setHtml(html);
    // The file's characters are text: no picture, link or italics of its own.
    QVERIFY(!document.toHtml().contains(QStringLiteral("<img")));
    QVERIFY(!document.toHtml().contains(QStringLiteral("<a href")));
    QVERIFY(!document.toHtml().contains(QStringLiteral("font-style:italic")));
    // Character, Transition and Shot captions carry bold of their own, so hasMarkup() would be
    // true for them even with well escaped text.
    if (type == "Action" || type == "Dialogue")
      QVERIFY(!hasMarkup(html));
  }

  // The file's bytes reach the XML reader as they are, from a device in text mode or not: a text-mode device
  // drops every 0x0D byte, which UTF-16 holds in "č" (U+010D) and in its CRLF line ends.
  void encodingsAndLineEnds_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("textMode");
    const QString document = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<FinalDraft>\r\n<Content>\r\n"
        "<Paragraph Type=\"Scene Heading\"><Text>INT. ČAJOVNA</Text></Paragraph>\r\n"
        "<Paragraph Type=\"Action\"><Text>Počkej na čaj.</Text></Paragraph>\r\n</Content>\r\n</FinalDraft>\r\n");
    // The declaration says only "UTF-16", so the byte order mark written here is what tells little
    // from big endian. "č" is 0D 01 in the first and 01 0D in the second; losing the 0D would
    // shift every later byte pair.
    const auto encode = [&](QStringConverter::Encoding encoding, const char *name) {
      QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
      return QByteArray(encoder(document.arg(QLatin1String(name))));
    };
    const QList<QPair<const char *, QByteArray>> files{{"UTF-8", document.arg(QLatin1String("UTF-8")).toUtf8()},
                                                       {"UTF-16 LE", encode(QStringConverter::Utf16LE, "UTF-16")},
                                                       {"UTF-16 BE", encode(QStringConverter::Utf16BE, "UTF-16")}};
    // Three files times two device modes make six rows, all with the same expected result.
    for (const auto &[name, bytes] : files) {
      QTest::addRow("%s, CRLF, text device", name) << bytes << true;
      QTest::addRow("%s, CRLF, binary device", name) << bytes << false;
    }
  }

  void encodingsAndLineEnds()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, textMode);
    CommandFixture fixture;
    StoryBoard &board = prepare(fixture);
    QVERIFY(read(board, bytes, textMode ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly));
    // The reader's own message is printed when the check fails, which tells which encoding error
    // it met.
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(board.getSceneCount(), 1);
    QCOMPARE(board.getPanelCount(), 1);
    const Halvern::Panel *panel = board.getScene(0)->getPanel(0);
    QCOMPARE(shownText(panel->getCaption(0)->text), QStringLiteral("Počkej na čaj."));
    QCOMPARE(panel->getNote2(), QStringLiteral("INT. ČAJOVNA"));
  }

  void damagedScreenplayKeepsWhatWasRead()
  {
    CommandFixture fixture;
    StoryBoard &board = prepare(fixture);
    QSignalSpy changed(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::storyBoardChanged);
    QSignalSpy fps(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::FPSChanged);
    // This XML is well formed; what stops the reader is an element inside Text. "Two" is not added
    // and "INT. LOST" is never reached, so one scene with "One." remains.
    QByteArray text = screenplay(paragraph("Scene Heading", "INT. ROOM") + paragraph("Action", "One.") +
                                 "<Paragraph Type=\"Action\"><Text>Two <b>inside</b></Text></Paragraph>\n" +
                                 paragraph("Scene Heading", "INT. LOST"));
    QVERIFY(!read(board, text));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(!m_messages.first().isEmpty());
    QCOMPARE(board.getSceneCount(), 1);
    QCOMPARE(shownText(board.getScene(0)->getPanel(0)->getCaption(0)->text), QStringLiteral("One."));
    QVERIFY(TApp::instance()->getStoryBoardHandle()->isModified());
    // A complete read sends storyBoardChanged once and FPSChanged twice; one that breaks off sends
    // only a single FPSChanged.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(fps.count(), 1);

    // Cut short: a premature end is an error too.
    m_messages.clear();
    StoryBoard &again = prepare(fixture);
    text = screenplay(paragraph("Scene Heading", "INT. ROOM") + paragraph("Action", "One."));
    // The cut falls right after the Action's opening Text tag. The heading before it is complete,
    // so its scene stays. A count of 1 also shows that the fresh board took over nothing from the
    // first read.
    QVERIFY(!read(again, text.left(text.indexOf("One."))));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(again.getSceneCount(), 1);
  }

  // A screenplay that breaks off after two scenes of one panel each keeps them, and the storyboard counts them:
  // its panel index and frame map take in what was read.
  void partialImportIsCountedInThePanelIndex_data()
  {
    QTest::addColumn<QByteArray>("text");
    const QByteArray read = paragraph("Scene Heading", "INT. ROOM") + paragraph("Action", "One.") +
                            paragraph("Scene Heading", "EXT. YARD") + paragraph("Action", "Two.");
    // Here the element inside Text comes first and the missing end of the paragraph after it; in
    // the cut row the bytes stop just before "Three.". Neither may add a third panel.
    QTest::newRow("malformed") << screenplay(read + "<Paragraph Type=\"Action\"><Text>Three <i>x</i></Text>");
    const QByteArray whole = screenplay(read + paragraph("Action", "Three."));
    QTest::newRow("cut") << whole.left(whole.indexOf("Three."));
  }

  void partialImportIsCountedInThePanelIndex()
  {
    QFETCH(QByteArray, text);
    CommandFixture fixture;
    StoryBoard &board = prepare(fixture);
    QVERIFY(!read(board, text));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(board.getSceneCount(), 2);
    QCOMPARE(board.getScene(1)->getPanelCount(), 1);
    QCOMPARE(board.getPanelCount(), 2);
    QVERIFY(board.isPanelIndexCurrent());
    // Scene 1 holds a single panel, so panel 1 of the whole board must be the first panel of the
    // second scene.
    QCOMPARE(board.getPanel(1), board.getScene(1)->getPanel(0));
    QCOMPARE(board.getFrameCount(), board.getPanel(0)->getDuration() + board.getPanel(1)->getDuration());
  }

  void documentWithoutContentAddsNothing()
  {
    CommandFixture fixture;
    StoryBoard &board = prepare(fixture);
    // Cleared first, so the last check shows that a read marks the storyboard as modified even
    // when it adds no scene.
    TApp::instance()->getStoryBoardHandle()->setModified(false);
    QVERIFY(read(board, "<FinalDraft><TitlePage><Content><Paragraph Type=\"Action\"><Text>Title page action"
                        "</Text></Paragraph></Content></TitlePage><Paragraph Type=\"Action\"/></FinalDraft>"));
    // A Content inside a title page is read like any other; paragraphs before any heading have no panel.
    QCOMPARE(board.getSceneCount(), 0);
    QVERIFY(read(board, "<FinalDraft><HeaderAndFooter/></FinalDraft>"));
    QCOMPARE(board.getSceneCount(), 0);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(TApp::instance()->getStoryBoardHandle()->isModified());
  }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below it.
QTEST_MAIN(TestFinalDraftReader)
#include "tst_finaldraftreader.moc"
