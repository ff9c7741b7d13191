/*
 * Keeps a slider, a text field and one stored value in step. User input from either side goes
 * through userChange, which compares the stored value before and after and emits valueChanged only
 * on a difference; calls from the program go to showValue, which does not emit it.
 */
#include "hvsliderlineedit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

HvSliderLineEdit::HvSliderLineEdit(QWidget *parent) : QWidget(parent)
{
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setRange(m_minimum, m_maximum);
  m_lineEdit = new QLineEdit(this);
  m_lineEdit->setFixedWidth(36);

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(m_slider, 1);
  layout->addWidget(m_lineEdit);

  connect(m_slider, &QSlider::valueChanged, this, &HvSliderLineEdit::onSliderValueChanged);
  connect(m_lineEdit, &QLineEdit::editingFinished, this, &HvSliderLineEdit::onEditingFinished);
  showValue(m_value);
}

void HvSliderLineEdit::setValueNames(const QStringList &names)
{
  m_valueNames = names;
  showValue(m_value);
}

void HvSliderLineEdit::setRange(int minimum, int maximum)
{
  if (minimum > maximum)
    std::swap(minimum, maximum);
  m_minimum = minimum;
  m_maximum = maximum;
  {
    // A narrower range can move the slider's value, say from 50 to 10 for a range of 0 to 10;
    // unblocked, that would pass for a user's change and emit valueChanged.
    const QSignalBlocker blocker(m_slider);
    m_slider->setRange(minimum, maximum);
  }
  showValue(m_value);
}

void HvSliderLineEdit::setValue(int value)
{
  showValue(value);
}

QString HvSliderLineEdit::textOf(int value) const
{
  // With a minimum of 1 and the names "Low" and "High", 2 shows "High" and 3 shows "3".
  const int nameIndex = value - m_minimum;
  if (nameIndex >= 0 && nameIndex < m_valueNames.size())
    return m_valueNames.at(nameIndex);
  return QString::number(value);
}

bool HvSliderLineEdit::parseText(const QString &text, int &value) const
{
  const QString trimmed = text.trimmed();
  // An exact match goes first, so names that differ only in case stay apart; names also win over
  // numbers.
  const int nameIndex = m_valueNames.indexOf(trimmed);
  if (nameIndex >= 0) {
    value = m_minimum + nameIndex;
    return true;
  }
  for (int i = 0; i < m_valueNames.size(); ++i)
    if (m_valueNames.at(i).compare(trimmed, Qt::CaseInsensitive) == 0) {
      value = m_minimum + i;
      return true;
    }
  bool ok = false;
  const double number = trimmed.toDouble(&ok);
  if (!ok)
    return false;
  // The number is held to the range and its fraction cut off: in the default range 3.7 gives 3 and
  // 250 gives 100.
  value = int(qBound<double>(m_minimum, number, m_maximum));
  return true;
}

void HvSliderLineEdit::showValue(int value)
{
  m_value = qBound(m_minimum, value, m_maximum);
  // The slider reports setValue back at once; the flag marks that as an echo to ignore.
  m_showing = true;
  m_slider->setValue(m_value);
  m_lineEdit->setText(textOf(m_value));
  m_showing = false;
}

void HvSliderLineEdit::userChange(int value)
{
  const int previous = m_value;
  showValue(value);
  if (m_value != previous)
    emit valueChanged(m_value);
}

void HvSliderLineEdit::onSliderValueChanged(int value)
{
  if (!m_showing)
    userChange(value);
}

void HvSliderLineEdit::onEditingFinished()
{
  int value = m_value;
  if (parseText(m_lineEdit->text(), value))
    userChange(value);
  else
    showValue(m_value);
}
