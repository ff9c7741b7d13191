#include "timewidget.h"

#include <QRegularExpressionValidator>

namespace {
// Large enough for any storyboard, small enough that no sum of fields overflows an int.
const qint64 maximumFrames = 100000000;

QString twoDigits(qint64 value)
{
  return QString::number(value).rightJustified(2, QLatin1Char('0'));
}
} // namespace

TimeWidget::TimeWidget(QWidget *parent, bool editable, int fontPixelSize, int minimumWidth) : QLineEdit(parent)
{
  setReadOnly(!editable);
  if (fontPixelSize > 0) {
    QFont textFont = font();
    textFont.setPixelSize(fontPixelSize);
    setFont(textFont);
  }
  if (minimumWidth > 0)
    setMinimumWidth(minimumWidth);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9: ]*")), this));
  connect(this, &QLineEdit::editingFinished, this, &TimeWidget::onEditingFinished);
  refresh();
}

QString TimeWidget::toText(int frameCount, int format, int fps)
{
  const qint64 count = qMax(0, frameCount);
  const qint64 rate = qMax(1, fps);
  const qint64 seconds = count / rate;
  const qint64 rest = count % rate;
  switch (format) {
  case 0:
    return QStringLiteral("%1:%2:%3:%4")
        .arg(seconds / 3600)
        .arg(twoDigits(seconds / 60 % 60), twoDigits(seconds % 60), twoDigits(rest));
  case 1:
    return QStringLiteral("%1:%2:%3").arg(twoDigits(seconds / 60), twoDigits(seconds % 60), twoDigits(rest));
  case 2:
    return QStringLiteral("%1:%2").arg(twoDigits(seconds), twoDigits(rest));
  default:
    return QString::number(count);
  }
}

bool TimeWidget::fromText(const QString &text, int fps, int &frameCount)
{
  const QStringList fields = text.trimmed().split(QLatin1Char(':'));
  if (fields.isEmpty() || fields.size() > 4)
    return false;
  // Multipliers from the right: frames, seconds, minutes, hours.
  const qint64 rate = qMax(1, fps);
  const qint64 unit[4] = {1, rate, 60 * rate, 3600 * rate};
  qint64 total = 0;
  for (int i = 0; i < fields.size(); ++i) {
    const QString field = fields.at(fields.size() - 1 - i).trimmed();
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    if (!ok || value < 0 || value > maximumFrames)
      return false;
    total += value * unit[i];
    if (total > maximumFrames)
      return false;
  }
  frameCount = int(total);
  return true;
}

void TimeWidget::setTimeCode(int format)
{
  if (format < 0 || format > 3)
    return;
  m_format = format;
  refresh();
}

void TimeWidget::setFPS(int fps)
{
  if (fps < 1)
    return;
  m_fps = fps;
  refresh();
}

void TimeWidget::setTime(int frameCount)
{
  frames = qBound(0, frameCount, int(maximumFrames));
  refresh();
}

void TimeWidget::refresh()
{
  setText(toText(frames, m_format, m_fps));
}

void TimeWidget::focusInEvent(QFocusEvent *event)
{
  QLineEdit::focusInEvent(event);
  emit focusIn();
}

void TimeWidget::onEditingFinished()
{
  int value = frames;
  const bool changed = fromText(text(), m_fps, value) && value != frames;
  if (changed)
    frames = value;
  refresh();
  if (changed)
    emit timeChanged();
}
