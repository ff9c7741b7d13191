#pragma once

#include <QLineEdit>

class QIntValidator;

// A field for a whole number within a range; the text a user is still editing may leave the range, and an
// empty text counts as 0.
class IntLineEdit : public QLineEdit
{
  Q_OBJECT

public:
  explicit IntLineEdit(QWidget *parent = nullptr, int value = 1, int minimum = 1, int maximum = 99999);

  void setRange(int minimum, int maximum);
  int getMinimum() const;
  int getMaximum() const;
  void setValue(int value);
  int getValue() const { return text().toInt(); }

private:
  QIntValidator *m_validator;
};
