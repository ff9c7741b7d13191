#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QSlider;

// A slider with a number field beside it that stay in step. The field shows a value's name when names are
// given (the first name for the minimum, the next for the minimum plus one, ...) and accepts a name or a number.
// valueChanged is emitted only for changes made by the user, never by setValue or setRange.
class HvSliderLineEdit : public QWidget
{
  Q_OBJECT

public:
  explicit HvSliderLineEdit(QWidget *parent = nullptr);

  void setValueNames(const QStringList &names);
  void setRange(int minimum, int maximum);
  void setValue(int value);

  const QStringList &valueNames() const { return m_valueNames; }
  int value() const { return m_value; }
  int minimum() const { return m_minimum; }
  int maximum() const { return m_maximum; }

  QSlider *slider() const { return m_slider; }
  QLineEdit *lineEdit() const { return m_lineEdit; }

signals:
  void valueChanged(int value);

private slots:
  void onSliderValueChanged(int value);
  void onEditingFinished();

private:
  // The value the text stands for, or false when it names no value.
  bool parseText(const QString &text, int &value) const;
  QString textOf(int value) const;
  void showValue(int value);
  void userChange(int value);

  QSlider *m_slider = nullptr;
  QLineEdit *m_lineEdit = nullptr;
  QStringList m_valueNames;
  int m_minimum = 0;
  int m_maximum = 100;
  int m_value = 0;
  bool m_showing = false;
};
