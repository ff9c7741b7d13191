/*
 * Reports keyboard focus once the base field has handled it, and confirms acceptable typing on
 * request.
 */
#include "hvlineedit.h"

HvLineEdit::HvLineEdit(QWidget *parent) : QLineEdit(parent) {}

void HvLineEdit::finishTyping()
{
  if (hasAcceptableInput())
    emit editingFinished();
}

void HvLineEdit::focusInEvent(QFocusEvent *event)
{
  QLineEdit::focusInEvent(event);
  emit focusIn();
}
