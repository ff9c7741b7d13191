/*
 * Holds a whole number in a line edit and remembers the last accepted one in m_keptValue, which
 * comes back when the user leaves the field with text the validator does not accept.
 */
#include "intlineedit.h"

#include <QIntValidator>

IntLineEdit::IntLineEdit(QWidget *parent, int value, int minimum, int maximum)
    : QLineEdit(parent), m_validator(new QIntValidator(minimum, maximum, this))
{
  QLineEdit::setValidator(m_validator);
  setValue(value);
}

void IntLineEdit::setValidator(QIntValidator *validator)
{
  // Without this check the validator in use would be deleted below.
  if (validator == m_validator)
    return;
  validator->setParent(this);
  QLineEdit::setValidator(validator);
  delete m_validator;
  m_validator = validator;
}

void IntLineEdit::setRange(int minimum, int maximum)
{
  m_validator->setRange(minimum, maximum);
}

int IntLineEdit::getMinimum() const
{
  return m_validator->bottom();
}

int IntLineEdit::getMaximum() const
{
  return m_validator->top();
}

void IntLineEdit::setValue(int value)
{
  m_keptValue = value;
  setText(QString::number(value));
}

int IntLineEdit::getAcceptedValue() const
{
  // validate() may change its argument, so it gets a copy; the text shown stays as typed until the
  // field loses focus.
  QString current = text();
  int position = 0;
  return m_validator->validate(current, position) == QValidator::Acceptable ? current.toInt() : m_keptValue;
}

void IntLineEdit::focusOutEvent(QFocusEvent *event)
{
  QString current = text();
  int position = 0;
  if (m_validator->validate(current, position) == QValidator::Acceptable)
    m_keptValue = current.toInt();
  else
    setText(QString::number(m_keptValue));
  QLineEdit::focusOutEvent(event);
}
