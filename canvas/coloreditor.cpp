/*
 * Edits an RGB colour through three linked pairs of number field and slider, with a painted sample
 * of the result. Field and slider update each other, and the equality checks in their handlers
 * stop that exchange from looping. A channel's report passes through its own slot into
 * channelChanged, which writes the component into the shared colour, repaints the sample and emits
 * the whole colour. A colour set from outside runs the other way, into the channels and the
 * sample.
 */
#include "coloreditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>

ColorSample::ColorSample(QWidget *parent, int width, int height) : QWidget(parent)
{
  setFixedSize(width, height);
}

void ColorSample::setColor(const QColor &color)
{
  if (color == m_color)
    return;
  m_color = color;
  update();
}

void ColorSample::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  painter.fillRect(rect(), m_color);
  painter.setPen(Qt::white);
  // The outline stops short of the right and bottom edges: at size 20 it covers pixels 0 to 18,
  // and pixel 19 keeps the fill.
  painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 3, height() - 3)));
}

ChannelEdit::ChannelEdit(QWidget *parent, const QString &label, int value) : QWidget(parent)
{
  setFixedSize(50, 40);
  auto *layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto *labelWidget = new QLabel(label, this);
  labelWidget->setFixedWidth(13);
  m_lineEdit = new QLineEdit(QString::number(value), this);
  m_lineEdit->setValidator(new QIntValidator(0, 255, m_lineEdit));
  m_lineEdit->setFixedWidth(40);
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setFixedSize(40, 18);
  // The range must precede the value: a new slider ends at 99 and would cut 200 down to that.
  m_slider->setRange(0, 255);
  m_slider->setValue(value);

  layout->addWidget(labelWidget, 0, 0);
  layout->addWidget(m_lineEdit, 0, 1);
  layout->addWidget(m_slider, 1, 1);

  // Connected only after both children hold the initial value, so construction reports nothing.
  connect(m_lineEdit, &QLineEdit::textChanged, this, &ChannelEdit::onEditChanged);
  connect(m_slider, &QSlider::valueChanged, this, &ChannelEdit::onSliderChanged);
  connect(m_slider, &QSlider::sliderReleased, this, &ChannelEdit::onSliderReleased);
}

int ChannelEdit::getValue() const
{
  // An empty field reads as 0.
  return m_lineEdit->text().toInt();
}

void ChannelEdit::setValue(int value)
{
  if (m_lineEdit->text() == QString::number(value))
    return;
  m_slider->setValue(value);
  // Still needed when the slider already stood at the value and so sent no signal, as with an
  // emptied field over a slider at 0.
  m_lineEdit->setText(QString::number(value));
}

void ChannelEdit::onEditChanged(const QString &text)
{
  const int typed = text.toInt();
  const int value = qBound(0, typed, 255);
  // Setting the text re-enters this slot: 300 becomes 255, the nested call moves the slider and
  // reports, and the outer call then finds the slider at 255 and stays silent.
  if (value != typed)
    m_lineEdit->setText(QString::number(value));
  if (m_slider->value() != value) {
    m_slider->setValue(value);
    emit valueChanged(value, false);
  }
}

void ChannelEdit::onSliderChanged(int value)
{
  if (m_lineEdit->text() == QString::number(value))
    return;
  // The slider already holds the value, so the text change this causes emits nothing and the step
  // is reported once, below.
  m_lineEdit->setText(QString::number(value));
  emit valueChanged(value, true);
}

void ChannelEdit::onSliderReleased()
{
  emit valueChanged(m_slider->value(), false);
}

ColorEdit::ColorEdit(QWidget *parent, const QColor &color, int size) : QWidget(parent), m_color(color)
{
  setMaximumHeight(size);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  m_sample = new ColorSample(nullptr, size, size);
  m_sample->setColor(color);
  m_redChannel = new ChannelEdit(this, tr("R:"), color.red());
  m_greenChannel = new ChannelEdit(this, tr("G:"), color.green());
  m_blueChannel = new ChannelEdit(this, tr("B:"), color.blue());

  layout->addWidget(m_sample);
  layout->addSpacing(5);
  layout->addWidget(m_redChannel);
  layout->addWidget(m_greenChannel);
  layout->addWidget(m_blueChannel);

  connect(m_redChannel, &ChannelEdit::valueChanged, this, &ColorEdit::onRedChannelChanged);
  connect(m_greenChannel, &ChannelEdit::valueChanged, this, &ColorEdit::onGreenChannelChanged);
  connect(m_blueChannel, &ChannelEdit::valueChanged, this, &ColorEdit::onBlueChannelChanged);
}

ChannelEdit *ColorEdit::channel(int index) const
{
  switch (index) {
  case 0:
    return m_redChannel;
  case 1:
    return m_greenChannel;
  case 2:
    return m_blueChannel;
  default:
    return nullptr;
  }
}

void ColorEdit::setColor(const QColor &color)
{
  if (color == m_color)
    return;
  m_color = color;
  // The channels' own reports would only re-send the colour being shown, so they are held back.
  for (ChannelEdit *edit : {m_redChannel, m_greenChannel, m_blueChannel})
    edit->blockSignals(true);
  // Blocking silences only the channel editors themselves; their inner fields and sliders still
  // signal, so each pair stays in step.
  m_redChannel->setValue(color.red());
  m_greenChannel->setValue(color.green());
  m_blueChannel->setValue(color.blue());
  for (ChannelEdit *edit : {m_redChannel, m_greenChannel, m_blueChannel})
    edit->blockSignals(false);
  m_sample->setColor(color);
}

void ColorEdit::channelChanged(int value, bool dragging, int current, void (QColor::*setter)(int))
{
  if (value != current) {
    (m_color.*setter)(value);
    m_sample->setColor(m_color);
    emit colorChanged(m_color, dragging);
  } else if (!dragging) {
    // A release repeats the value of the last drag step, so it matches the stored colour; it is
    // passed on to mark the edit as finished.
    emit colorChanged(m_color, false);
  }
}

void ColorEdit::onRedChannelChanged(int value, bool dragging)
{
  channelChanged(value, dragging, m_color.red(), &QColor::setRed);
}

void ColorEdit::onGreenChannelChanged(int value, bool dragging)
{
  channelChanged(value, dragging, m_color.green(), &QColor::setGreen);
}

void ColorEdit::onBlueChannelChanged(int value, bool dragging)
{
  channelChanged(value, dragging, m_color.blue(), &QColor::setBlue);
}
