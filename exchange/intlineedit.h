#pragma once

#include <QLineEdit>

class QIntValidator;

// A field for a whole number within a range. It keeps the last value it accepted: text that the range refuses is
// put back to that value when the field loses focus. Setting the text from code does not change the kept value;
// setValue sets both.
class IntLineEdit : public QLineEdit
{
  Q_OBJECT

public:
  explicit IntLineEdit(QWidget *parent = nullptr, int value = 1, int minimum = 1, int maximum = 99999);

  // Installs the validator (the field takes it over as a child) in place of the field's own.
  void setValidator(QIntValidator *validator);
  void setRange(int minimum, int maximum);
  int getMinimum() const;
  int getMaximum() const;
  void setValue(int value);
  // The number the text shows; 0 for a text that is none.
  int getValue() const { return text().toInt(); }
  int getKeptValue() const { return m_keptValue; }
  void setKeptValue(int value) { m_keptValue = value; }
  // The text's number when the range accepts it, else the kept value.
  int getAcceptedValue() const;

protected:
  void focusOutEvent(QFocusEvent *event) override;

private:
  QIntValidator *m_validator;
  int m_keptValue = 0;
};
