/*
 * Exercises the frames of a printed page and the layout that lists them. Before each test, init()
 * makes a fresh model context and storyboard, from which the frames read the camera size, caption
 * titles and field values. Tests make frames directly or from palette codes, then change the
 * storyboard, paint the frames or edit their documents, and check the result. Painting matters for
 * its side effects: it tells a frame the zoom and refreshes its field text, while drawing the
 * selection stores the side handles. A frame put into a layout is held by reference count, while
 * one kept outside starts at zero and is owned by the test.
 */
#include "boldcentredtext.h"
#include "layoutitem.h"
#include "printlayout.h"
#include "storyboard.h"
#include "testmodelcontext.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace
{
// A frame painted once on a page view at a zoom, as the page viewer paints it.
void paintAt(LayoutItem *item, double zoom = 1.0)
{
  // The image is left unfilled because only the effect of painting on the frame is looked at, not
  // the pixels.
  QImage page(400, 400, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&page);
  // The frame learns the zoom from the painter's scale; at 2.5, getZoom() then returns 2.5.
  painter.scale(zoom, zoom);
  item->paint(&painter);
}

// Selection follows painting, as on the page view. Without drawSelection() the frame has no stored
// side squares, and hitTest() finds corners alone.
void drawSelectedAt(LayoutItem *item, double zoom)
{
  QImage page(400, 400, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&page);
  painter.scale(zoom, zoom);
  item->paint(&painter);
  item->drawSelection(&painter);
}

using ItemPointer = std::unique_ptr<LayoutItem>;
}

// The frames of a page layout: their geometry, numbers, handles, field texts, clones and what marks their layout
// modified.
class TestLayoutItem : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void defaultsOfEveryKind_data();
  void defaultsOfEveryKind();
  void sketchFramesFollowTheCamera();
  void numbersFollowListOrder();
  void handlesAtAZoom();
  void aFrameNeverDrawnSelectedHasOnlyCorners();
  void productionRenameKeepsFormatting();
  void fieldValuesGoIntoTheText_data();
  void fieldValuesGoIntoTheText();
  void aPlaceholderSwapsBackUnchanged();
  void anEmptyFieldValueGivesPlainText();
  void refreshWithAnUnchangedValueLeavesTheDocument();
  void partialDurationKeepsItsPlaceholder();
  void panelBarPlaceholders_data();
  void panelBarPlaceholders();
  void captionLabelFollowsTheColumn();
  void clonesCopyTheirClass_data();
  void clonesCopyTheirClass();
  void typingInAListedFrameMarksTheLayout();
  void loadingAPictureMarksTheLayout();
  void paletteCodes_data();
  void paletteCodes();
  void panelsPerPage();
  void layoutLists();

private:
  std::unique_ptr<TestModelContext> m_context;
  std::unique_ptr<StoryBoard> m_storyBoard;
};

// Qt Test runs this before each test and each data row, so a test may clear currentStoryBoard
// without affecting the next one.
void TestLayoutItem::init()
{
  m_context = std::make_unique<TestModelContext>();
  m_storyBoard = std::make_unique<StoryBoard>();
  // Clearing first makes sure the two titles below are the only ones, at positions 0 and 1.
  m_storyBoard->clearCaptionTitles();
  m_storyBoard->insertCaptionTitle(0, QStringLiteral("Dialogue"));
  m_storyBoard->insertCaptionTitle(1, QStringLiteral("Action"));
  m_storyBoard->setProduction(QStringLiteral("Harbour Lights"));
  m_context->currentStoryBoard = m_storyBoard.get();
}

void TestLayoutItem::cleanup()
{
  // The context goes first because it holds a bare pointer to the storyboard.
  m_context.reset();
  m_storyBoard.reset();
}

// Types are written as plain numbers, so a shifted enum value fails here. A caption frame's type
// is its column number: "N2" has type 2.
void TestLayoutItem::defaultsOfEveryKind_data()
{
  QTest::addColumn<QString>("code");
  QTest::addColumn<int>("type");
  QTest::addColumn<QSizeF>("size");
  QTest::newRow("sketch") << "SK" << 0 << QSizeF(200, 150);
  QTest::newRow("sketch note") << "SN" << -9 << QSizeF(200, 150);
  QTest::newRow("caption") << "N2" << 2 << QSizeF(200, 100);
  QTest::newRow("page") << "PG" << -5 << QSizeF(70, 30);
  QTest::newRow("production") << "PR" << -7 << QSizeF(70, 30);
  QTest::newRow("panel number") << "PN" << -4 << QSizeF(70, 30);
  QTest::newRow("text") << "Text" << -6 << QSizeF(100, 50);
  QTest::newRow("image") << "Image" << -8 << QSizeF(100, 100);
}

void TestLayoutItem::defaultsOfEveryKind()
{
  QFETCH(QString, code);
  QFETCH(int, type);
  QFETCH(QSizeF, size);
  const ItemPointer item(makeLayoutItem(code));
  QVERIFY(item);
  QCOMPARE(item->type, type);
  // A new frame has no references yet, which is why a unique_ptr may own it and delete it.
  QCOMPARE(item->getRefCount(), 0);
  // The centre is the stored position and the rectangle is derived from it: a 200 by 150 frame
  // here starts at (200, 125).
  item->center = QPointF(300, 200);
  QCOMPARE(item->boundingRect().size(), size);
  QCOMPARE(item->boundingRect().center(), QPointF(300, 200));
}

// The height comes from the camera's aspect ratio: 200 * 1080 / 1920 = 112.5. Setting a height of
// 300 therefore changes nothing.
void TestLayoutItem::sketchFramesFollowTheCamera()
{
  m_storyBoard->setCameraSize(QSize(1920, 1080));
  SketchItem sketch;
  QCOMPARE(sketch.getWidth(), 200.0);
  QCOMPARE(sketch.getHeight(), 112.5);
  sketch.setHeight(300);
  QCOMPARE(sketch.getHeight(), 112.5);
  sketch.setScale(0.5);
  // Scaling shrinks both sides around the centre, here the origin: 56.25 / 2 = 28.125 above and
  // below.
  QCOMPARE(sketch.boundingRect(), QRectF(-50, -28.125, 100, 56.25));
  // Without a storyboard the slot is 4:3.
  m_context->currentStoryBoard = nullptr;
  SketchNoteItem note;
  // Compared in whole thousandths, since the 4:3 ratio has no exact binary value.
  QCOMPARE(qRound(note.getHeight() * 1000), 150000);
}

// A frame's number is its place among the listed frames of its own type. The note between the two
// sketches does not count, and the second sketch's position further up and left does not move it
// forward.
void TestLayoutItem::numbersFollowListOrder()
{
  PrintLayout layout;
  auto *first = new SketchItem;
  auto *note = new NoteItem;
  note->setNumber(1);
  auto *second = new SketchItem;
  second->center = QPointF(-500, -500);
  layout.addItem(first);
  layout.addItem(note);
  layout.addItem(second);
  QCOMPARE(layout.getItemNumber(first, SketchItemType), 1);
  QCOMPARE(layout.getItemNumber(note, 1), 1);
  QCOMPARE(layout.getItemNumber(second, SketchItemType), 2);
  auto *inserted = new SketchItem;
  layout.insertItem(0, inserted);
  QCOMPARE(layout.getItemNumber(inserted, SketchItemType), 1);
  QCOMPARE(layout.getItemNumber(second, SketchItemType), 3);
  // The layout drops its reference to the inserted frame here, so that pointer is not used again.
  layout.removeItem(0);
  QCOMPARE(layout.getItemNumber(second, SketchItemType), 2);
}

// Handles keep their size on screen, so their size in page units shrinks with the zoom: 2.4 units
// at 2.5 are 6 pixels.
void TestLayoutItem::handlesAtAZoom()
{
  TextItem text;
  text.center = QPointF(100, 100);
  drawSelectedAt(&text, 2.5);
  QCOMPARE(text.getZoom(), 2.5);
  QCOMPARE(text.getHandleSize(), 2.4);
  // Corners are hit within 2.4 units of the frame's (50, 75, 100, 50) rectangle; sides on the stored squares.
  QCOMPARE(text.hitTest(QPointF(50, 125)), int(BottomLeftHandle));
  // 2.4 units from the corner (50, 75) in both directions, right at the limit.
  QCOMPARE(text.hitTest(QPointF(52.4, 77.4)), int(TopLeftHandle));
  QCOMPARE(text.hitTest(QPointF(148, 76)), int(TopRightHandle));
  QCOMPARE(text.hitTest(QPointF(150, 125)), int(BottomRightHandle));
  QCOMPARE(text.hitTest(QPointF(50, 100)), int(LeftSideHandle));
  QCOMPARE(text.hitTest(QPointF(100, 75)), int(TopSideHandle));
  // One unit outside the frame and still a hit, as the square straddles the edge.
  QCOMPARE(text.hitTest(QPointF(151, 100)), int(RightSideHandle));
  QCOMPARE(text.hitTest(QPointF(100, 124)), int(BottomSideHandle));
  QCOMPARE(text.hitTest(QPointF(100, 100)), int(NoHandle));
  // Three units from the left side, which is more than the handle size.
  QCOMPARE(text.hitTest(QPointF(53, 100)), int(NoHandle));

  // Picture slots have corners alone.
  SketchItem sketch;
  drawSelectedAt(&sketch, 1);
  // The slot spans -100 to 100 by -75 to 75, so this is the middle of its left side, where a text
  // frame would have a handle.
  QCOMPARE(sketch.hitTest(QPointF(-100, 0)), int(NoHandle));
  QCOMPARE(sketch.hitTest(QPointF(-100, 75)), int(BottomLeftHandle));
}

// The note covers (-100, -50) to (100, 50). Its left side gives no hit because only
// drawSelection() stores side squares, while corners are worked out from the rectangle and the
// point one unit inside the top right one is found.
void TestLayoutItem::aFrameNeverDrawnSelectedHasOnlyCorners()
{
  NoteItem note;
  note.setNumber(1);
  paintAt(&note, 2);
  QCOMPARE(note.hitTest(QPointF(-100, 0)), int(NoHandle));
  QCOMPARE(note.hitTest(QPointF(99, -49)), int(TopRightHandle));
}

// A field frame takes its value when made and remembers it as the old text. Painting notices that
// the storyboard's value has changed, swaps it inside the document and updates the old text, so
// the next change can be found too.
void TestLayoutItem::productionRenameKeepsFormatting()
{
  StoryBoardItem production(ProductionString);
  QCOMPARE(production.getTextDocument()->toPlainText(), QStringLiteral("Harbour Lights"));
  makeBoldAndCentred(production.getTextDocument());

  m_storyBoard->setProduction(QStringLiteral("Winter Tide"));
  paintAt(&production);
  QCOMPARE(production.getTextDocument()->toPlainText(), QStringLiteral("Winter Tide"));
  QCOMPARE(production.getOldText(), QStringLiteral("Winter Tide"));
  QVERIFY(isBoldAndCentred(production.getTextDocument()));
}

void TestLayoutItem::fieldValuesGoIntoTheText_data()
{
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("second");
  QTest::addColumn<QString>("third");
  // "p" is also the name of the paragraphs of the document's HTML.
  QTest::newRow("one letter") << "p"
                              << "q"
                              << "span";
  QTest::newRow("markup characters") << "R&D <draft>"
                                     << "R&D <final> & more"
                                     << "p";
  QTest::newRow("several lines") << "Harbour\nLights"
                                 << "Winter\nTide\n(draft)"
                                 << "Spring";
}

void TestLayoutItem::fieldValuesGoIntoTheText()
{
  QFETCH(QString, first);
  QFETCH(QString, second);
  QFETCH(QString, third);
  m_storyBoard->setTitle(first);
  // Made after the title is set, so the frame starts out showing the first value.
  StoryBoardItem title(TitleString);
  makeBoldAndCentred(title.getTextDocument());
  // The first pass sets the value already shown, so it also covers a refresh with nothing to
  // replace.
  for (const QString &value : {first, second, third}) {
    m_storyBoard->setTitle(value);
    title.refreshText();
    QCOMPARE(title.getTextDocument()->toPlainText(), value);
    QVERIFY(isBoldAndCentred(title.getTextDocument()));
  }
}

void TestLayoutItem::aPlaceholderSwapsBackUnchanged()
{
  // Printing puts a panel's note where the frame shows "N1", then the placeholder back, page after page.
  PanelBarItem note(BarNote1ItemType);
  makeBoldAndCentred(note.getTextDocument());
  for (const QString &value : {QStringLiteral("R&D <draft>"), QStringLiteral("p"), QStringLiteral("N1 and N1")}) {
    // The result is the number of replacements. "N1 and N1" contains the placeholder itself, so
    // text just put in must not be searched again.
    QCOMPARE(note.replaceDocumentText(QStringLiteral("N1"), value), 1);
    QCOMPARE(note.getTextDocument()->toPlainText(), value);
    QVERIFY(isBoldAndCentred(note.getTextDocument()));
    // The whole value is searched for, so "N1 and N1" turns back into a single "N1".
    QCOMPARE(note.replaceDocumentText(value, QStringLiteral("N1")), 1);
    QCOMPARE(note.getTextDocument()->toPlainText(), QStringLiteral("N1"));
  }
}

// Going from no value to a first one is the case where formatting is not kept: the text is put in
// plain, and the placeholder's centring goes with it.
void TestLayoutItem::anEmptyFieldValueGivesPlainText()
{
  m_storyBoard->setEpisode(QString());
  StoryBoardItem episode(EpisodeString);
  // No value yet: the frame keeps its centred placeholder.
  QCOMPARE(episode.getTextDocument()->toPlainText(), QStringLiteral("#"));
  m_storyBoard->setEpisode(QStringLiteral("Ep. 4"));
  episode.refreshText();
  QCOMPARE(episode.getTextDocument()->toPlainText(), QStringLiteral("Ep. 4"));
  QVERIFY(!(episode.getTextDocument()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter));
}

void TestLayoutItem::refreshWithAnUnchangedValueLeavesTheDocument()
{
  StoryBoardItem production(ProductionString);
  makeBoldAndCentred(production.getTextDocument());
  // Setting the text and format above has flagged the document as modified. The flag is cleared so
  // that a rewrite during painting, even with the same value, would show.
  production.getTextDocument()->setModified(false);
  paintAt(&production);
  QVERIFY(!production.getTextDocument()->isModified());
}

// A partial duration is not filled in by painting, so "#" must survive. The check for ">#<" also
// makes sure that it stands alone between two tags in the HTML.
void TestLayoutItem::partialDurationKeepsItsPlaceholder()
{
  StoryBoardItem partial(PartialDurationString);
  paintAt(&partial);
  QCOMPARE(partial.getTextDocument()->toPlainText(), QStringLiteral("#"));
  QVERIFY(partial.getText().contains(QLatin1String(">#<")));

  m_storyBoard->setFps(24);
  StoryBoardItem total(TotalDurationString);
  // The storyboard has no panels, so its total is zero, written as hours, minutes, seconds and
  // frames.
  QCOMPARE(total.getOldText(), QStringLiteral("0:00:00:00"));
}

// The format matters to the duration rows alone: format 0 shows "0:00:00:00" and format 2 shows
// "00:00".
void TestLayoutItem::panelBarPlaceholders_data()
{
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("format");
  QTest::addColumn<QString>("shown");
  QTest::newRow("panel number") << -4 << 0 << "P#";
  QTest::newRow("note 1") << -3 << 0 << "N1";
  QTest::newRow("note 2") << -2 << 0 << "N2";
  QTest::newRow("duration, H:MM:SS:FF") << -1 << 0 << "0:00:00:00";
  QTest::newRow("duration, SS:FF") << -1 << 2 << "00:00";
}

void TestLayoutItem::panelBarPlaceholders()
{
  QFETCH(int, type);
  QFETCH(int, format);
  QFETCH(QString, shown);
  // Set before the frame is made, because the constructor already builds the placeholder in this
  // format.
  m_context->timeCodeFormat = format;
  PanelBarItem bar(type);
  QCOMPARE(bar.getTextDocument()->toPlainText(), shown);
  // The old text has to match what is shown, or a later replacement would not find the
  // placeholder.
  QCOMPARE(bar.getOldText(), shown);
}

// Caption numbers start at 1 and titles at 0, so number 2 reads the title at 1, "Action". The
// label is looked up on each call: a number without a title, or a missing storyboard, gives an
// empty string.
void TestLayoutItem::captionLabelFollowsTheColumn()
{
  NoteItem action;
  action.setNumber(2);
  QCOMPARE(action.type, 2);
  QCOMPARE(action.getText(), QStringLiteral("Action"));
  NoteItem third;
  third.setNumber(3);
  QCOMPARE(third.getText(), QString());
  m_context->currentStoryBoard = nullptr;
  QCOMPARE(action.getText(), QString());
}

void TestLayoutItem::clonesCopyTheirClass_data()
{
  QTest::addColumn<QString>("code");
  for (const char *code : {"SK", "SN", "N2", "PG", "PT", "TOT", "PR", "TT", "EP", "EPC", "PN", "BarNote1",
                           "BarNote2", "TC", "Text", "Image"})
    QTest::newRow(code) << QString::fromLatin1(code);
}

void TestLayoutItem::clonesCopyTheirClass()
{
  QFETCH(QString, code);
  // The layout below takes a reference too. This one keeps the frame alive after the layout has
  // gone, as locals are destroyed in reverse order.
  const TSmartPointerT<LayoutItem> item(makeLayoutItem(code));
  item->center = QPointF(12.5, 40);
  item->setScale(0.75);
  item->setSize(QSizeF(140, 60));
  // Frames without text return null here and skip the formatting.
  if (QTextDocument *document = item->getTextDocument()) {
    document->setPlainText(QStringLiteral("Hello"));
    makeBoldAndCentred(document);
  }
  if (auto *image = dynamic_cast<ImageItem *>(item.getPointer())) {
    QImage picture(80, 60, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    image->setPixmap(picture);
  }
  // Listing the frame and drawing it selected at zoom 2 gives it a layout, a reference, a zoom and
  // side handles, none of which a clone may take over.
  PrintLayout layout;
  layout.addItem(item.getPointer());
  drawSelectedAt(item.getPointer(), 2);

  const ItemPointer copy(item->clone());
  // typeid on the objects compares their real classes, so a class that inherits clone() from its
  // base without its own version fails here.
  QCOMPARE(typeid(*copy), typeid(*item));
  QCOMPARE(copy->type, item->type);
  // Compared with the original rather than with 140 by 60, since picture slots derive their height
  // from the camera.
  QCOMPARE(copy->boundingRect(), item->boundingRect());
  QCOMPARE(copy->getScale(), item->getScale());
  QCOMPARE(copy->getLayout(), nullptr);
  QCOMPARE(copy->getRefCount(), 0);
  QCOMPARE(copy->getZoom(), 1.0);
  // The middle of the bottom side, which is a hit on a text frame drawn selected; the copy has not
  // been drawn.
  QCOMPARE(copy->hitTest(item->boundingRect().center() + QPointF(0, item->boundingRect().height() / 2)),
           int(NoHandle));
  QCOMPARE(copy->getText(), item->getText());
  if (item->getTextDocument()) {
    // Each frame needs its own document, or typing in one would change the other.
    QVERIFY(copy->getTextDocument() != item->getTextDocument());
    QVERIFY(isBoldAndCentred(copy->getTextDocument()));
  }
  if (auto *image = dynamic_cast<ImageItem *>(item.getPointer()))
    QCOMPARE(static_cast<ImageItem *>(copy.get())->getPixmap(), image->getPixmap());
}

// Only edits by the user may mark the layout. Replacing a frame's text from code and refreshing a
// field while painting both change a document too, and must stay silent even though the frames are
// listed.
void TestLayoutItem::typingInAListedFrameMarksTheLayout()
{
  PrintLayout layout;
  auto *text = new TextItem;
  auto *production = new StoryBoardItem(ProductionString);
  layout.addItem(text);
  layout.addItem(production);
  QSignalSpy modified(&layout, &PrintLayout::layoutModified);

  // The frames' own changes are no edits.
  text->setText(QStringLiteral("<b>Notes</b>"));
  m_storyBoard->setProduction(QStringLiteral("Winter Tide"));
  paintAt(production);
  QCOMPARE(production->getTextDocument()->toPlainText(), QStringLiteral("Winter Tide"));
  QCOMPARE(modified.count(), 0);

  // The in-place editor types into the frame's own document.
  QTextCursor cursor(text->getTextDocument());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("a"));
  QVERIFY(layout.isModified());
  QCOMPARE(modified.count(), 1);

  // Typing on after a save is a change again.
  layout.setSaved();
  // QTextDocument emits modificationChanged only when its flag flips, so relying on that signal
  // without clearing the flag on saving would miss this letter.
  cursor.insertText(QStringLiteral("b"));
  QVERIFY(layout.isModified());

  layout.setSaved();
  QTextCursor selectAll(production->getTextDocument());
  selectAll.select(QTextCursor::Document);
  QTextCharFormat italic;
  italic.setFontItalic(true);
  // Changes the format but no letter, and in a field frame, yet it counts as an edit.
  selectAll.mergeCharFormat(italic);
  QVERIFY(layout.isModified());
}

void TestLayoutItem::loadingAPictureMarksTheLayout()
{
  PrintLayout layout;
  auto *image = new ImageItem;
  QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::blue);
  // Before it is listed (a file being read) the frame's picture changes nothing else.
  image->setPixmap(picture);
  layout.addItem(image);
  QVERIFY(!layout.isModified());
  // The frame takes its size from the picture, replacing the default of 100 by 100.
  QCOMPARE(image->getWidth(), 64.0);
  QSignalSpy modified(&layout, &PrintLayout::layoutModified);
  // The frame is listed now, so the same call marks the layout, once, and resizes the frame to 32
  // by 32.
  image->setPixmap(picture.scaled(32, 32));
  QVERIFY(layout.isModified());
  QCOMPARE(modified.count(), 1);
  QCOMPARE(image->boundingRect().size(), QSizeF(32, 32));
}

// After "N" only digits making a number from 1 up to the int range are accepted. QString::toInt()
// alone would take "-3" and "+3", so signs need their own check; 99999999999 exceeds 2147483647
// and fails to convert.
void TestLayoutItem::paletteCodes_data()
{
  QTest::addColumn<QString>("code");
  QTest::addColumn<int>("type");
  QTest::newRow("N12") << "N12" << 12;
  QTest::newRow("N1") << "N1" << 1;
  QTest::newRow("N0") << "N0" << int(UnsetItemType);
  QTest::newRow("N-3") << "N-3" << int(UnsetItemType);
  QTest::newRow("N+3") << "N+3" << int(UnsetItemType);
  QTest::newRow("overflowing") << "N99999999999" << int(UnsetItemType);
  QTest::newRow("N alone") << "N" << int(UnsetItemType);
  QTest::newRow("N2x") << "N2x" << int(UnsetItemType);
  QTest::newRow("unknown") << "XX" << int(UnsetItemType);
  QTest::newRow("TC") << "TC" << -1;
  QTest::newRow("EPC") << "EPC" << -7;
}

void TestLayoutItem::paletteCodes()
{
  QFETCH(QString, code);
  QFETCH(int, type);
  const ItemPointer item(makeLayoutItem(code));
  // An unknown code yields a null pointer, which is compared as UnsetItemType.
  QCOMPARE(item ? item->type : int(UnsetItemType), type);
  // Positive types belong to caption frames alone, so the cast holds. A failed comparison above
  // has already left the test, so the item is not null here.
  if (type >= 1)
    QCOMPARE(static_cast<NoteItem *>(item.get())->getNumber(), type);
}

// The result is the largest count of one kind, not the sum: 4 sketches, 6 first captions and 1
// sketch note give 6. A seventh caption or a panel number does not count, so a layout with only
// those gives 0.
void TestLayoutItem::panelsPerPage()
{
  PrintLayout layout;
  QCOMPARE(layout.panelsPerPage(), 0);
  for (int i = 0; i < 4; ++i)
    layout.addItem(new SketchItem);
  for (int i = 0; i < 6; ++i)
    layout.addItem(makeLayoutItem(QStringLiteral("N1")));
  layout.addItem(new SketchNoteItem);
  QCOMPARE(layout.panelsPerPage(), 6);
  PrintLayout seventh;
  seventh.addItem(makeLayoutItem(QStringLiteral("N7")));
  seventh.addItem(new PanelBarItem(PanelNumberItemType));
  QCOMPARE(seventh.panelsPerPage(), 0);
}

void TestLayoutItem::layoutLists()
{
  PrintLayout layout;
  auto *page = new PageItem;
  auto *second = new PageItem;
  layout.addItem(new SketchItem);
  layout.addItem(page);
  layout.addItem(second);
  QVERIFY(layout.hasPageItem());
  QCOMPARE(layout.getPageItem(), page);
  // The position counts from 0 among frames of that type, so 1 is the second page frame; positions
  // out of range give null.
  QCOMPARE(layout.getItemOfType(1, PageItemType), second);
  QCOMPARE(layout.getItemOfType(2, PageItemType), nullptr);
  QCOMPARE(layout.getItemOfType(-1, PageItemType), nullptr);
  QVERIFY(!layout.hasItemOfType(TextItemType));

  // Removing the frame drops the layout's reference. Without this extra one the frame would be
  // deleted before the two checks on it; release() then gives it up.
  page->addRef();
  layout.removeItem(1);
  QCOMPARE(layout.getItemNumber(page, PageItemType), -1);
  QCOMPARE(page->getLayout(), nullptr);
  page->release();
  // Indexes just outside the list, -1 and 2, are ignored, so the sketch and the second page frame
  // remain.
  layout.removeItem(-1);
  layout.removeItem(layout.getItemCount());
  QCOMPARE(layout.getItemCount(), 2);

  QSignalSpy geometry(&layout, &PrintLayout::pageGeometryChanged);
  QSignalSpy modified(&layout, &PrintLayout::layoutModified);
  layout.setPageGeometry(QSizeF(700, 1000), QSizeF(794, 1123), QPointF(10, 20));
  QCOMPARE(geometry.count(), 1);
  QCOMPARE(layout.getPageTopLeft(), QPointF(10, 20));
  layout.setModified();
  // The signal comes with each call, even when the layout is already modified. The count of 2 also
  // shows that setting the page geometry sent none.
  layout.setModified();
  QCOMPARE(modified.count(), 2);
  // Clearing empties the list and resets the modified state without a further signal.
  layout.clear();
  QCOMPARE(layout.getItemCount(), 0);
  QVERIFY(!layout.isModified());
  QCOMPARE(modified.count(), 2);
}

QTEST_MAIN(TestLayoutItem)
#include "tst_layoutitem.moc"
