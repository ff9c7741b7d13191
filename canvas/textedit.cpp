/*
 * Edits a text document in place: a graphics view holds one text item, onto which the document of
 * a Text object or a layout item is set, and a small floating window carries the font and style
 * controls. Both entry points pass through editDocument, which swaps the document and connects its
 * signals. From then on each content change refits the editor and each edit refreshes the
 * controls, while the controls write their formats back through the text item's cursor. The
 * document stays the property of its object, so it has to be taken off the text item before the
 * editor goes. Hiding the editor is what ends an edit, and losing the focus leads there too.
 */
#include "textedit.h"

#include "hvicons.h"
#include "layoutitem.h"
#include "textbox.h"
#include "tapp.h"
#include "texttool.h"
#include "toolhandle.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QIntValidator>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{

// The format bar shows this far above the editor, or under it when that is off the screen.
constexpr int formatBarGap = 65;

QToolBar *makeTextToolBar(QWidget *parent)
{
  auto *bar = new QToolBar(parent);
  bar->setObjectName(QStringLiteral("textToolBar"));
  bar->setIconSize(QSize(30, 30));
  bar->setFixedHeight(30);
  return bar;
}

} // namespace

// The window has no frame and so no title bar to drag it by; the mouse handlers below move it
// instead.
WMiniToolBar::WMiniToolBar(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
}

void WMiniToolBar::mousePressEvent(QMouseEvent *event)
{
  // Global positions are needed because the window moves under the pointer, which would shift
  // local coordinates with every step of the drag.
  if (event->button() == Qt::LeftButton)
    m_drag.press(this, event->globalPosition().toPoint());
  QWidget::mousePressEvent(event);
}

void WMiniToolBar::mouseMoveEvent(QMouseEvent *event)
{
  m_drag.move(this, event->globalPosition().toPoint(), event->buttons());
}

// Builds the scene, the actions and the hidden format bar once; the documents to edit come later
// through setTextObject or setLayoutItem.
TextEdit::TextEdit(QWidget *parent, bool withAlignment) : QGraphicsView(parent), withAlignment(withAlignment)
{
  auto *scene = new QGraphicsScene(this);
  textItem = new QGraphicsTextItem;
  scene->addItem(textItem);
  textItem->setPos(0, 0);
  textItem->setTextInteractionFlags(Qt::TextEditorInteraction);
  setScene(scene);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setContextMenuPolicy(Qt::NoContextMenu);

  boldAction = new QAction(createQIcon("bold"), tr("Bold"), this);
  boldAction->setCheckable(true);
  // The controls are connected through triggered and textActivated, which only the user's own
  // actions emit. setChecked and setCurrentIndex do not emit them, so showing the cursor's format
  // in the bar never writes it back into the text.
  connect(boldAction, &QAction::triggered, this, &TextEdit::setTextBold);
  italicAction = new QAction(createQIcon("italic"), tr("Italic"), this);
  italicAction->setCheckable(true);
  connect(italicAction, &QAction::triggered, this, &TextEdit::setTextItalic);
  underlineAction = new QAction(createQIcon("underline"), tr("Underline"), this);
  underlineAction->setCheckable(true);
  connect(underlineAction, &QAction::triggered, this, &TextEdit::setTextUnderline);
  colorAction = new QAction(QIcon(createColorIcon(Qt::black)), QStringLiteral("&Color..."), this);
  connect(colorAction, &QAction::triggered, this, &TextEdit::setTextColor);
  alignGroup = new QActionGroup(this);
  alignGroup->setExclusive(true);
  alignLeftAction = new QAction(createQIcon("align_left"), tr("Align Left"), alignGroup);
  alignCenterAction = new QAction(createQIcon("align_center"), tr("Align Center"), alignGroup);
  alignRightAction = new QAction(createQIcon("align_right"), tr("Align Right"), alignGroup);
  for (QAction *action : {alignLeftAction, alignCenterAction, alignRightAction})
    action->setCheckable(true);
  connect(alignGroup, &QActionGroup::triggered, this, &TextEdit::setTextAlign);

  formatBar = new WMiniToolBar(this);
  auto *layout = new QVBoxLayout(formatBar);
  // Keeps the bar at the size its two rows ask for, so it cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QToolBar *fontBar = makeTextToolBar(formatBar);
  fontCombo = new QFontComboBox(fontBar);
  fontCombo->setEditable(false);
  fontCombo->setMaximumHeight(20);
  fontCombo->setMinimumWidth(140);
  connect(fontCombo, &QComboBox::textActivated, this, &TextEdit::setTextFamily);
  fontBar->addWidget(fontCombo);
  sizeCombo = new QComboBox(fontBar);
  sizeCombo->setEditable(true);
  sizeCombo->setMaximumHeight(20);
  sizeCombo->setMinimumWidth(44);
  sizeCombo->setValidator(new QIntValidator(1, 1000, sizeCombo));
  for (int size : QFontDatabase::standardSizes())
    sizeCombo->addItem(QString::number(size));
  connect(sizeCombo, &QComboBox::textActivated, this, &TextEdit::setTextSize);
  fontBar->addWidget(sizeCombo);
  layout->addWidget(fontBar);
  QToolBar *styleBar = makeTextToolBar(formatBar);
  styleBar->addAction(colorAction);
  styleBar->addSeparator();
  styleBar->addAction(boldAction);
  styleBar->addAction(italicAction);
  styleBar->addAction(underlineAction);
  // The three alignment actions exist either way, because alignmentChanged passes them on whenever
  // the format is shown; without alignment only their buttons are left out.
  if (withAlignment) {
    styleBar->addSeparator();
    styleBar->addAction(alignLeftAction);
    styleBar->addAction(alignCenterAction);
    styleBar->addAction(alignRightAction);
  }
  layout->addWidget(styleBar);
  formatBar->hide();

  setFocusPolicy(Qt::StrongFocus);
  fontChanged(textItem->font());
  followFormatAtCursor();
}

TextEdit::~TextEdit()
{
  // The document belongs to its object: the text item must not take it along.
  if (m_document) {
    disconnect(m_document, nullptr, this, nullptr);
    textItem->setDocument(new QTextDocument(textItem));
  }
}

void TextEdit::editDocument(QTextDocument *document)
{
  // Cuts every connection to the previous document at once. Without this, setting the same
  // document again would add a second destroyed connection, and the end of a document no longer
  // shown would clear the one that is.
  if (m_document)
    disconnect(m_document, nullptr, this, nullptr);
  m_document = document;
  textItem->setDocument(document);
  connect(document, &QTextDocument::cursorPositionChanged, this, &TextEdit::onCursorPositionChanged,
          Qt::UniqueConnection);
  connect(document, &QTextDocument::contentsChanged, this, &TextEdit::onContentsChanged, Qt::UniqueConnection);
  // A box can go (its creation undone and dropped from the history) while the editor still shows its document.
  connect(document, &QObject::destroyed, this, &TextEdit::clearDocument);
  textItem->setFocus();
  QTextCursor cursor = textItem->textCursor();
  cursor.setPosition(0);
  textItem->setTextCursor(cursor);
  // QTextDocument::cursorPositionChanged reports only cursor moves caused by editing, so placing
  // the cursor at the start has to refresh the bar by hand.
  followFormatAtCursor();
  if (QGraphicsScene *graphicsScene = scene())
    graphicsScene->update();
}

// Edits a Text object, whose size then follows its document through onContentsChanged. A null
// pointer leaves the present edit as it is.
void TextEdit::setTextObject(Text *text)
{
  if (!text)
    return;
  editedText = text;
  editingText = true;
  // An earlier layout item may have left the text item selectable only, so typing is switched on
  // again.
  textItem->setTextInteractionFlags(Qt::TextEditorInteraction);
  editDocument(text->getDocument());
}

// Edits the document of a layout item. Only items of TextItemType can be typed in; the text of
// others can be selected but not changed from the keyboard. With editedText null, no Text object
// is resized by the changes.
void TextEdit::setLayoutItem(LayoutItem *item)
{
  if (!item || !item->getTextDocument())
    return;
  editedText = nullptr;
  editingText = false;
  textItem->setTextInteractionFlags(item->type == TextItemType ? Qt::TextEditorInteraction
                                                               : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  editDocument(item->getTextDocument());
}

// Also runs as the slot of the document's destroyed signal, so it must not read the old document.
// The text item gets an empty one that it owns, and the editor stays visible.
void TextEdit::clearDocument()
{
  if (m_document)
    disconnect(m_document, nullptr, this, nullptr);
  m_document = nullptr;
  editedText = nullptr;
  editingText = false;
  textItem->setDocument(new QTextDocument(textItem));
}

void TextEdit::selectAllText(bool showBar)
{
  QTextCursor cursor = textItem->textCursor();
  cursor.select(QTextCursor::Document);
  textItem->setTextCursor(cursor);
  if (showBar)
    showToolBar();
}

// Places the bar by its top-left corner alone. With the editor's top at global y 40 on a screen
// starting at 0, 40 - 65 = -25 is off the screen, so the bar goes to the editor's lower edge.
void TextEdit::showToolBar()
{
  QPoint position = mapToGlobal(QPoint(0, 0)) - QPoint(0, formatBarGap);
  const QScreen *shown = screen();
  if (shown && !shown->geometry().contains(position))
    position = mapToGlobal(QPoint(0, height()));
  formatBar->move(position);
  formatBar->show();
}

void TextEdit::followFormatAtCursor()
{
  const QTextCursor cursor = textItem->textCursor();
  const QTextCharFormat format = cursor.charFormat();
  fontChanged(format.font());
  colorChanged(format.foreground().color());
  alignmentChanged(cursor.blockFormat().alignment());
}

// Reads the cursor that the document reports as moved by an edit, where followFormatAtCursor reads
// the text item's own.
void TextEdit::onCursorPositionChanged(const QTextCursor &cursor)
{
  const QTextCharFormat format = cursor.charFormat();
  alignmentChanged(cursor.blockFormat().alignment());
  fontChanged(format.font());
  colorChanged(format.foreground().color());
}

void TextEdit::onContentsChanged()
{
  QTextDocument *document = m_document;
  if (!document)
    return;
  TTool *tool = TApp::instance()->getToolHandle()->getCurrentTool();
  // The editor is fitted to its text only while the text tool is current and has a viewer. A
  // document of 120.5 by 30 at zoom 1.5 gives a scene of 180.75 by 45 and a widget of 180 by 45,
  // as int() cuts the fraction off.
  if (dynamic_cast<TextTool *>(tool) && tool->getViewer()) {
    const double zoom = tool->getViewer()->getViewMatrix().m11();
    const QSizeF size = document->size();
    if (QGraphicsScene *graphicsScene = scene())
      graphicsScene->setSceneRect(0, 0, size.width() * zoom, size.height() * zoom);
    resize(int(size.width() * zoom), int(size.height() * zoom));
    tool->getViewer()->invalidate();
  }
  if (editingText && editedText)
    editedText->updateSizeFromDocument();
  if (QGraphicsScene *graphicsScene = scene())
    graphicsScene->update();
}

// Merging changes only the properties set in format, so making a selection bold keeps its various
// fonts and colours. The word is selected on a copy of the cursor, so the user sees no new
// selection. The change makes the document emit contentsChanged, which refits the editor.
void TextEdit::mergeFormatOnWordOrSelection(const QTextCharFormat &format)
{
  QTextCursor cursor = textItem->textCursor();
  if (!cursor.hasSelection())
    cursor.select(QTextCursor::WordUnderCursor);
  cursor.mergeCharFormat(format);
}

void TextEdit::setTextFamily(const QString &family)
{
  QTextCharFormat format;
  format.setFontFamilies({family});
  mergeFormatOnWordOrSelection(format);
}

// Text that is not a number, or a size of zero or less, leaves the document unchanged.
void TextEdit::setTextSize(const QString &size)
{
  bool ok = false;
  const double points = size.toDouble(&ok);
  if (!ok || points <= 0.0)
    return;
  QTextCharFormat format;
  format.setFontPointSize(points);
  mergeFormatOnWordOrSelection(format);
}

void TextEdit::setTextColor()
{
  const QColor start = textItem->textCursor().charFormat().foreground().color();
  const QColor color = QColorDialog::getColor(start, this);
  // A cancelled dialog returns an invalid colour, and the text keeps the one it has.
  if (!color.isValid())
    return;
  QTextCharFormat format;
  format.setForeground(color);
  mergeFormatOnWordOrSelection(format);
  colorChanged(color);
}

void TextEdit::setTextBold()
{
  QTextCharFormat format;
  // The action has already toggled when triggered arrives, so isChecked() is the state wanted, not
  // the one before the click.
  format.setFontWeight(boldAction->isChecked() ? QFont::Bold : QFont::Normal);
  mergeFormatOnWordOrSelection(format);
}

void TextEdit::setTextItalic()
{
  QTextCharFormat format;
  format.setFontItalic(italicAction->isChecked());
  mergeFormatOnWordOrSelection(format);
}

void TextEdit::setTextUnderline()
{
  QTextCharFormat format;
  format.setFontUnderline(underlineAction->isChecked());
  mergeFormatOnWordOrSelection(format);
}

// Alignment belongs to whole paragraphs, so unlike the character formats it needs no word or
// selection: it applies to the cursor's block, or to all the blocks a selection touches.
void TextEdit::setTextAlign(QAction *action)
{
  Qt::Alignment alignment;
  if (action == alignLeftAction)
    alignment = Qt::AlignLeft;
  else if (action == alignCenterAction)
    alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  else if (action == alignRightAction)
    alignment = Qt::AlignRight;
  else
    return;
  QTextCursor cursor = textItem->textCursor();
  QTextBlockFormat format = cursor.blockFormat();
  format.setAlignment(alignment);
  cursor.setBlockFormat(format);
}

void TextEdit::fontChanged(const QFont &font)
{
  // QFontInfo gives the family really used, which can differ from the one asked for. A family or
  // size missing from its list gives index -1 and leaves that box blank, as does a font sized in
  // pixels, whose point size is -1.
  fontCombo->setCurrentIndex(fontCombo->findText(QFontInfo(font).family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
  sizeCombo->setCurrentIndex(sizeCombo->findText(QString::number(font.pointSize())));
  FormatBarState::showStyle(boldAction, italicAction, underlineAction, font);
}

void TextEdit::colorChanged(const QColor &color)
{
  colorAction->setIcon(QIcon(createColorIcon(color)));
}

void TextEdit::alignmentChanged(Qt::Alignment alignment)
{
  FormatBarState::showAlignment(alignLeftAction, alignCenterAction, alignRightAction, alignment);
}

bool TextEdit::event(QEvent *event)
{
  const bool handled = QGraphicsView::event(event);
  // While the editor has the keyboard, the application's shortcuts stay quiet.
  if (event->type() == QEvent::ShortcutOverride) {
    // Once this event is accepted, Qt delivers the key as an ordinary key press, so a letter that
    // is also a shortcut gets typed.
    event->accept();
    return true;
  }
  return handled;
}

void TextEdit::mousePressEvent(QMouseEvent *event)
{
  QGraphicsView::mousePressEvent(event);
  formatBar->hide();
}

void TextEdit::mouseReleaseEvent(QMouseEvent *event)
{
  // The view handles the release first, so the selection tested below is the finished one.
  QGraphicsView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && textItem->textCursor().hasSelection()) {
    followFormatAtCursor();
    showToolBar();
  }
}

void TextEdit::mouseMoveEvent(QMouseEvent *event)
{
  QGraphicsView::mouseMoveEvent(event);
  if (event->buttons() != Qt::NoButton && formatBar->isVisible())
    formatBar->hide();
}

// Ends the edit by hiding the editor; hideEvent then puts the bar away and emits editEnded.
void TextEdit::focusOutEvent(QFocusEvent *event)
{
  QGraphicsView::focusOutEvent(event);
  // A click on the format bar takes the focus without ending the edit.
  if (!formatBar->testAttribute(Qt::WA_UnderMouse))
    hide();
}

void TextEdit::hideEvent(QHideEvent *event)
{
  QGraphicsView::hideEvent(event);
  formatBar->hide();
  // The window system hides a tool window with its main window (minimised): the edit goes on after that.
  if (!event->spontaneous())
    emit editEnded();
}

// Accepted without reaching the base class, so the wheel neither scrolls the text within the
// editor nor passes on to the parent widget.
void TextEdit::wheelEvent(QWheelEvent *event)
{
  event->accept();
}
