/*
 * Runs a rich-text editor with a floating format bar. Releasing the left mouse button over a
 * selection shows a small button at the selection's end, and clicking it opens the bar. The bar's
 * controls each build a character format and pass it through one merge step that ends in
 * textChanged(), while alignment is set directly on paragraphs. In the other direction, cursor and
 * format signals refresh the bar's read-outs. The two directions do not loop, because the controls
 * are connected through triggered and textActivated, which fire on the user's choice and not when
 * code sets a state.
 */
#include "hvtextedit.h"

#include "hvicons.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Returns a reference, so that setColorDialogHook() assigns the same variable that setTextColor()
// reads; null means the real dialog is used.
HvTextEdit::ColorDialogHook &colorDialogHook()
{
  static HvTextEdit::ColorDialogHook hook = nullptr;
  return hook;
}

QToolBar *makeFormatToolBar(QWidget *parent)
{
  auto *bar = new QToolBar(parent);
  bar->setObjectName(QStringLiteral("textToolBar"));
  bar->setIconSize(QSize(30, 30));
  bar->setFixedHeight(30);
  return bar;
}
} // namespace

void FormatBarDrag::press(QWidget *bar, const QPoint &globalPosition)
{
  // The distance from the bar's corner to the pointer stays fixed during the drag. With the bar at
  // (100, 50) and a press at (110, 60) it is (10, 10), so a move to (130, 65) puts the bar at
  // (120, 55).
  m_offset = globalPosition - bar->frameGeometry().topLeft();
}

void FormatBarDrag::move(QWidget *bar, const QPoint &globalPosition, Qt::MouseButtons buttons) const
{
  // Compared for equality, not as a bit test: with a second button held as well, the bar stays
  // where it is.
  if (buttons == Qt::LeftButton)
    bar->move(globalPosition - m_offset);
}

HvMiniToolBar::HvMiniToolBar(QWidget *parent) : QMenu(parent) {}

void HvMiniToolBar::mousePressEvent(QMouseEvent *event)
{
  if (event->button() == Qt::LeftButton)
    m_drag.press(this, event->globalPosition().toPoint());
  QMenu::mousePressEvent(event);
}

void HvMiniToolBar::mouseMoveEvent(QMouseEvent *event)
{
  m_drag.move(this, event->globalPosition().toPoint(), event->buttons());
}

HvTextEditButton::HvTextEditButton(QMenu *formatBar, QWidget *parent) : QMenu(parent), m_formatBar(formatBar)
{
  setFixedSize(16, 16);
  m_button = new QToolButton(this);
  m_button->setStyleSheet(QStringLiteral("border: 0px;"));
  m_button->setIcon(QIcon(QStringLiteral(":Resources/button.svg")));
  m_button->setFixedSize(16, 16);
  connect(m_button, &QToolButton::clicked, this, &HvTextEditButton::onButtonPressed);
  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_button);
}

void HvTextEditButton::onButtonPressed()
{
  // Read before hiding. The button is a window of its own, so this is a screen position, and the
  // bar opens where the button stood; exec() returns only when the bar has closed.
  const QPoint position = pos();
  hide();
  if (m_formatBar)
    m_formatBar->exec(position);
}

bool HvTextEditButton::event(QEvent *event)
{
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    // Typing goes on in the editor while the button shows.
    if (parentWidget())
      QCoreApplication::sendEvent(parentWidget(), event);
    // The event ends here and does not reach QMenu's own key handling, so Escape, for example,
    // goes to the editor instead of closing the button as a menu.
    return false;
  }
  return QMenu::event(event);
}

void HvTextEditButton::mousePressEvent(QMouseEvent *event)
{
  QMenu::mousePressEvent(event);
  // A click on the tool button goes to that child widget and does not arrive here, so the
  // selection survives it. Other left presses let the editor drop its selection through
  // onButtonMousePressed().
  if (event->button() == Qt::LeftButton)
    emit mousePressed();
  hide();
}

HvTextEdit::HvTextEdit(QWidget *parent) : QTextEdit(parent)
{
  setMouseTracking(true);

  boldAction = new QAction(createQIcon("bold", ".png"), tr("Bold"), this);
  boldAction->setCheckable(true);
  connect(boldAction, &QAction::triggered, this, &HvTextEdit::setTextBold);
  italicAction = new QAction(createQIcon("italic", ".png"), tr("Italic"), this);
  italicAction->setCheckable(true);
  connect(italicAction, &QAction::triggered, this, &HvTextEdit::setTextItalic);
  underlineAction = new QAction(createQIcon("underline", ".png"), tr("Underline"), this);
  underlineAction->setCheckable(true);
  connect(underlineAction, &QAction::triggered, this, &HvTextEdit::setTextUnderline);
  colorAction = new QAction(QIcon(createColorIcon(Qt::black)), QStringLiteral("&Color..."), this);
  // The class also takes in QTextEdit::setTextColor(const QColor &), so the overload without
  // arguments has to be named explicitly.
  connect(colorAction, &QAction::triggered, this, qOverload<>(&HvTextEdit::setTextColor));

  alignGroup = new QActionGroup(this);
  connect(alignGroup, &QActionGroup::triggered, this, &HvTextEdit::setTextAlign);
  auto alignAction = [this](const char *icon, const QString &text) {
    // An action created with a group as its parent joins that group, and groups are exclusive by
    // default, so checking one alignment unchecks the others.
    auto *action = new QAction(createQIcon(icon, ".png"), text, alignGroup);
    action->setCheckable(true);
    return action;
  };
  alignLeftAction = alignAction("align_left", tr("Align Left"));
  alignCenterAction = alignAction("align_center", tr("Align Center"));
  alignRightAction = alignAction("align_right", tr("Align Right"));

  formatBar = new HvMiniToolBar(this);
  auto *barLayout = new QVBoxLayout(formatBar);
  // The menu holds widgets instead of menu entries, so its size is taken from this layout and
  // follows its contents.
  barLayout->setSizeConstraint(QLayout::SetFixedSize);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);

  QToolBar *fontBar = makeFormatToolBar(formatBar);
  fontCombo = new QFontComboBox(fontBar);
  fontCombo->setMaximumHeight(20);
  fontCombo->setMinimumWidth(140);
  connect(fontCombo, &QComboBox::textActivated, this, &HvTextEdit::setTextFamily);
  fontBar->addWidget(fontCombo);
  sizeCombo = new QComboBox(fontBar);
  sizeCombo->setEditable(true);
  sizeCombo->setMaximumHeight(20);
  sizeCombo->setMinimumWidth(44);
  sizeCombo->addItems(sizeList());
  connect(sizeCombo, &QComboBox::textActivated, this, &HvTextEdit::setTextSize);
  fontBar->addWidget(sizeCombo);

  QToolBar *styleBar = makeFormatToolBar(formatBar);
  styleBar->addAction(colorAction);
  styleBar->addSeparator();
  styleBar->addActions({boldAction, italicAction, underlineAction});
  styleBar->addSeparator();
  styleBar->addActions({alignLeftAction, alignCenterAction, alignRightAction});

  barLayout->addWidget(fontBar);
  barLayout->addWidget(styleBar);

  popupButton = new HvTextEditButton(formatBar, this);
  connect(popupButton, &HvTextEditButton::mousePressed, this, &HvTextEdit::onButtonMousePressed);

  // The read-outs touch the combos and actions, so they are filled only once all of these exist.
  // The editor's own signals are connected last for the same reason: their slots use the bar and
  // the button.
  fontChanged(font());
  colorChanged(textColor());
  alignmentChanged(alignment());

  connect(this, &QTextEdit::currentCharFormatChanged, this, &HvTextEdit::onCurrentCharFormatChanged);
  connect(this, &QTextEdit::cursorPositionChanged, this, &HvTextEdit::onCursorPositionChanged);
  connect(this, &QTextEdit::selectionChanged, this, &HvTextEdit::onSelectionChanged);
}

const QStringList &HvTextEdit::sizeList()
{
  static const QStringList sizes = [] {
    QStringList list;
    // Written with QString::number(), the same form fontChanged() searches for, so a 12-point font
    // finds the entry "12".
    for (int size : QFontDatabase::standardSizes())
      list << QString::number(size);
    return list;
  }();
  return sizes;
}

void HvTextEdit::setColorDialogHook(ColorDialogHook hook)
{
  colorDialogHook() = hook;
}

void HvTextEdit::mergeFormatOnWordOrSelection(const QTextCharFormat &format)
{
  QTextCursor cursor = textCursor();
  // textCursor() returns a copy, so selecting the word here does not change the selection the user
  // sees.
  if (!cursor.hasSelection())
    cursor.select(QTextCursor::WordUnderCursor);
  cursor.mergeCharFormat(format);
  // Sets the format on the editor's own cursor too, so that text typed next carries it even where
  // no word was found.
  mergeCurrentCharFormat(format);
  // A change of format alone leaves the characters as they are; the owner must store it all the same.
  emit textChanged();
}

void HvTextEdit::setTextBold()
{
  QTextCharFormat format;
  // A checkable action has already flipped when triggered arrives, so isChecked() is the state the
  // user asked for.
  format.setFontWeight(boldAction->isChecked() ? QFont::Bold : QFont::Normal);
  mergeFormatOnWordOrSelection(format);
}

void HvTextEdit::setTextItalic()
{
  QTextCharFormat format;
  format.setFontItalic(italicAction->isChecked());
  mergeFormatOnWordOrSelection(format);
}

void HvTextEdit::setTextUnderline()
{
  QTextCharFormat format;
  format.setFontUnderline(underlineAction->isChecked());
  mergeFormatOnWordOrSelection(format);
}

void HvTextEdit::setTextFamily(const QString &family)
{
  QTextCharFormat format;
  format.setFontFamilies({family});
  mergeFormatOnWordOrSelection(format);
}

void HvTextEdit::setTextSize(const QString &size)
{
  bool ok = false;
  // The text is read in the C locale: "10.5" gives 10.5, while "10,5" fails and leaves the text
  // alone.
  const double points = size.toDouble(&ok);
  // The combo is editable without a validator: a text that is no positive number changes nothing.
  if (!ok || points <= 0.0)
    return;
  QTextCharFormat format;
  format.setFontPointSize(points);
  mergeFormatOnWordOrSelection(format);
}

void HvTextEdit::setTextColor()
{
  QColor color;
  if (ColorDialogHook hook = colorDialogHook()) {
    color = hook(textColor());
  } else {
    // The dialog is a child of the editor and can be destroyed with it while exec() runs. The
    // guarded pointer then reads null, the delete does nothing, and the colour stays invalid, so
    // the method returns without touching the editor.
    QPointer<QColorDialog> dialog = new QColorDialog(textColor(), this);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    if (dialog->exec() == QDialog::Accepted && dialog)
      color = dialog->selectedColor();
    delete dialog;
  }
  if (!color.isValid())
    return;
  QTextCharFormat format;
  format.setForeground(color);
  mergeFormatOnWordOrSelection(format);
  colorChanged(color);
}

void HvTextEdit::setTextAlign(QAction *action)
{
  // Alignment belongs to paragraphs, so it skips the character merge: setAlignment() acts on the
  // current paragraph or on those the selection touches.
  if (action == alignLeftAction)
    setAlignment(Qt::AlignLeft);
  else if (action == alignCenterAction)
    setAlignment(Qt::AlignHCenter);
  else if (action == alignRightAction)
    setAlignment(Qt::AlignRight);
}

void HvTextEdit::onCurrentCharFormatChanged(const QTextCharFormat &format)
{
  fontChanged(format.font());
  colorChanged(format.foreground().color());
}

void HvTextEdit::onCursorPositionChanged()
{
  // Moving to another paragraph can change the alignment without changing the character format, so
  // it is read on cursor moves.
  alignmentChanged(alignment());
}

void HvTextEdit::onSelectionChanged()
{
  if (!textCursor().hasSelection())
    popupButton->hide();
}

void HvTextEdit::onButtonMousePressed()
{
  // With the bar open the selection must stay, since it is what the formats will apply to.
  // Otherwise it is cleared, which also hides the button through onSelectionChanged().
  if (formatBar->isVisible())
    return;
  QTextCursor cursor = textCursor();
  cursor.clearSelection();
  setTextCursor(cursor);
}

void HvTextEdit::fontChanged(const QFont &font)
{
  // QFontInfo gives the family actually used after font substitution, which is the one the combo
  // can list.
  fontCombo->setCurrentIndex(fontCombo->findText(QFontInfo(font).family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
  // A size outside the list, such as 10.5, or a font sized in pixels, whose point size is -1,
  // finds no entry, and index -1 leaves nothing selected.
  sizeCombo->setCurrentIndex(sizeCombo->findText(QString::number(font.pointSizeF())));
  FormatBarState::showStyle(boldAction, italicAction, underlineAction, font);
}

void HvTextEdit::colorChanged(const QColor &color)
{
  colorAction->setIcon(QIcon(createColorIcon(color)));
}

void HvTextEdit::alignmentChanged(Qt::Alignment alignment)
{
  FormatBarState::showAlignment(alignLeftAction, alignCenterAction, alignRightAction, alignment);
}

void HvTextEdit::mousePressEvent(QMouseEvent *event)
{
  QTextEdit::mousePressEvent(event);
  // Read after the base class has moved the cursor, so it is the format at the clicked place.
  const QTextCharFormat format = textCursor().charFormat();
  setCurrentFont(format.font());
  const QColor color = format.foreground().color();
  QTextEdit::setTextColor(color);
  colorChanged(color);
}

void HvTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
  QTextEdit::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !textCursor().hasSelection())
    return;
  QTextCursor end = textCursor();
  // Collapses the copied cursor to the later end, so the button appears there even when the
  // selection was dragged backwards.
  end.setPosition(end.selectionEnd());
  const QRect r = cursorRect(end);
  const QPoint g = viewport()->mapToGlobal(r.topRight());
  // Centres the button vertically on the text cursor: with a 16-pixel button and a 20-pixel
  // cursor, y is 2 pixels below the cursor's top.
  popupButton->move(int(g.x() - r.width() * 0.5 + 2), int(g.y() - (popupButton->height() - r.height()) * 0.5));
  popupButton->show();
}

void HvTextEdit::focusInEvent(QFocusEvent *event)
{
  QTextEdit::focusInEvent(event);
  emit focusIn();
}

void FormatBarState::showStyle(QAction *bold, QAction *italic, QAction *underline, const QFont &font)
{
  // Any weight above Normal counts as bold, so Medium does too; in the next line oblique counts as
  // italic.
  bold->setChecked(font.weight() > QFont::Normal);
  italic->setChecked(font.style() != QFont::StyleNormal);
  underline->setChecked(font.underline());
}

void FormatBarState::showAlignment(QAction *left, QAction *center, QAction *right, Qt::Alignment alignment)
{
  // Tests bits, because the value may also carry vertical or absolute flags. In the editor the
  // exclusive group unchecks the other two.
  if (alignment & Qt::AlignLeft)
    left->setChecked(true);
  else if (alignment & Qt::AlignHCenter)
    center->setChecked(true);
  else if (alignment & Qt::AlignRight)
    right->setChecked(true);
}
