#pragma once

#include <QColor>
#include <QWidget>

class QLineEdit;
class QSlider;

// A colour shown as a filled rectangle with a white outline.
class ColorSample : public QWidget
{
  Q_OBJECT

public:
  ColorSample(QWidget *parent, int width, int height);

  void setColor(const QColor &color);
  QColor getColor() const { return m_color; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor m_color = Qt::white;
};

// One 0..255 channel: a number field over a slider. A slider drag reports each step with true and its release
// once with false; a typed value is reported with false.
class ChannelEdit : public QWidget
{
  Q_OBJECT

public:
  ChannelEdit(QWidget *parent, const QString &label, int value);

  int getValue() const;
  void setValue(int value);

  QLineEdit *lineEdit() const { return m_lineEdit; }
  QSlider *slider() const { return m_slider; }

signals:
  void valueChanged(int value, bool dragging);

public slots:
  void onSliderChanged(int value);
  void onSliderReleased();
  void onEditChanged(const QString &text);

private:
  QLineEdit *m_lineEdit = nullptr;
  QSlider *m_slider = nullptr;
};

// A compact RGB editor: a colour sample and the red, green and blue channel editors.
class ColorEdit : public QWidget
{
  Q_OBJECT

public:
  ColorEdit(QWidget *parent, const QColor &color, int size);

  // Shows the colour without emitting colorChanged.
  void setColor(const QColor &color);
  QColor getColor() const { return m_color; }

  ChannelEdit *channel(int index) const;

signals:
  // The colour, and whether a slider is still being dragged (false once an edit is finished).
  void colorChanged(const QColor &color, bool dragging);

public slots:
  void onRedChannelChanged(int value, bool dragging);
  void onGreenChannelChanged(int value, bool dragging);
  void onBlueChannelChanged(int value, bool dragging);

private:
  // The channel's current value and how to store a new one.
  void channelChanged(int value, bool dragging, int current, void (QColor::*setter)(int));

  ColorSample *m_sample = nullptr;
  ChannelEdit *m_redChannel = nullptr;
  ChannelEdit *m_greenChannel = nullptr;
  ChannelEdit *m_blueChannel = nullptr;
  QColor m_color;
};
