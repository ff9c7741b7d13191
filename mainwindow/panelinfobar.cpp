/*
 * Builds the strip's widgets and wires their signals, so that confirmed note text goes through
 * storeNote into the panel and an edited time is handed to the view. The bar holds no panel of its
 * own: it asks the view each time it needs one, and gets by when there is none. In the other
 * direction, updateNumber and the note setters change only the widgets, never the panel.
 */
#include "panelinfobar.h"

#include "hvlineedit.h"
#include "panel.h"
#include "panelview.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timewidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Bar::Bar(PanelView *parent) : QWidget(parent), view(parent)
{
  setFixedHeight(30);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);

  numberLabel = new QLabel(this);
  numberLabel->setFrameStyle(QFrame::StyledPanel);
  numberLabel->setStyleSheet(QStringLiteral("background-color: white; font: 18px;  border: 0px;"));
  numberLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  numberLabel->setText(QStringLiteral("001"));

  auto makeNoteEdit = [this] {
    auto *edit = new HvLineEdit(this);
    edit->setStyleSheet(QStringLiteral("border: 0px"));
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
  };
  note1Edit = makeNoteEdit();
  note2Edit = makeNoteEdit();
  connect(note1Edit, &QLineEdit::editingFinished, this, &Bar::onNoteLineEdit1Edited);
  connect(note2Edit, &QLineEdit::editingFinished, this, &Bar::onNoteLineEdit2Edited);
  connect(note1Edit, &HvLineEdit::focusIn, this, &Bar::onNoteLineEdit1FocusIn);
  connect(note2Edit, &HvLineEdit::focusIn, this, &Bar::onNoteLineEdit2FocusIn);
  auto *notes = new QVBoxLayout;
  notes->setContentsMargins(0, 0, 0, 0);
  notes->setSpacing(0);
  notes->addWidget(note1Edit);
  notes->addWidget(note2Edit);

  timeWidget = new TimeWidget(this, true, 18, 100);
  connect(timeWidget, &TimeWidget::timeChanged, this, &Bar::onTimeChanged);
  connect(timeWidget, &TimeWidget::focusIn, this, &Bar::focusIn);

  layout->addWidget(numberLabel);
  layout->addLayout(notes, 2);
  layout->addWidget(timeWidget);

  // Numbers can change without this panel being touched, for example when scenes are renumbered,
  // so the bar listens to the storyboard handle itself. With the bar as receiver, Qt drops the
  // connection when the bar is destroyed.
  connect(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::sceneNumberingChanged, this,
          &Bar::onSceneNumberingChanged);
}

void Bar::updateNumber()
{
  // Without a panel the label keeps its last text, which is 001 on a new bar.
  if (Halvern::Panel *panel = view->getPanel())
    numberLabel->setText(TApp::instance()->getStoryBoardHandle()->getPanelNumberString(panel));
}

void Bar::setNote1Text(const QString &text)
{
  // QLineEdit does not emit editingFinished for setText, so filling the field from code does not
  // write back through storeNote.
  note1Edit->setText(text);
}

void Bar::setNote2Text(const QString &text)
{
  note2Edit->setText(text);
}

QString Bar::getNote1Text() const
{
  return note1Edit->text();
}

QString Bar::getNote2Text() const
{
  return note2Edit->text();
}

void Bar::storeNote(int which, const QString &text)
{
  Halvern::Panel *panel = view->getPanel();
  if (!panel)
    return;
  // Any value of which other than 1 means the second note, here and in the write below.
  const QString before = which == 1 ? panel->getNote1() : panel->getNote2();
  // Pressing Return in an unchanged field also confirms it; without this comparison that would
  // mark the storyboard as modified.
  if (before == text)
    return;
  if (which == 1)
    panel->setNote1(text);
  else
    panel->setNote2(text);
  TApp::instance()->getStoryBoardHandle()->setModified(true);
}

void Bar::onNoteLineEdit1Edited()
{
  storeNote(1, note1Edit->text());
}

void Bar::onNoteLineEdit2Edited()
{
  storeNote(2, note2Edit->text());
}

void Bar::onTimeChanged()
{
  view->setDurationFromBar();
}

void Bar::onSceneNumberingChanged()
{
  updateNumber();
}

void Bar::refocus(HvLineEdit *edit)
{
  // The signal must go first: directly connected slots finish before emit returns, so the field
  // takes the focus after whatever they did to it.
  emit focusIn();
  edit->setFocus(Qt::MouseFocusReason);
}

void Bar::onNoteLineEdit1FocusIn()
{
  refocus(note1Edit);
}

void Bar::onNoteLineEdit2FocusIn()
{
  refocus(note2Edit);
}

void Bar::focusInEvent(QFocusEvent *event)
{
  QWidget::focusInEvent(event);
  emit focusIn();
}
