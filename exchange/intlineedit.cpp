#include "intlineedit.h"

#include <QIntValidator>

IntLineEdit::IntLineEdit(QWidget *parent, int value, int minimum, int maximum)
    : QLineEdit(parent), m_validator(new QIntValidator(minimum, maximum, this))
{
  setValidator(m_validator);
  setValue(value);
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
  setText(QString::number(value));
}
