#include "hvlineedit.h"

HvLineEdit::HvLineEdit(QWidget *parent) : QLineEdit(parent) {}

void HvLineEdit::focusInEvent(QFocusEvent *event)
{
  QLineEdit::focusInEvent(event);
  emit focusIn();
}
