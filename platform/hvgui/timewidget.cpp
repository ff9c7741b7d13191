/*
 * The frame count is what the widget keeps, and the text is rewritten from it by refresh after
 * each change. Typed text comes in through onEditingFinished, which parses it with fromText and
 * emits timeChanged only when the count differs. The setters refresh too but emit nothing.
 */
#include "timewidget.h"

#include "timecodeformat.h"

#include <QRegularExpressionValidator>

namespace
{
// Large enough for any storyboard, small enough that no sum of fields overflows an int.
const qint64 maximumFrames = 100000000;
} // namespace

TimeWidget::TimeWidget(QWidget *parent, bool editable, int fontPixelSize, int minimumWidth) : HvLineEdit(parent)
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
  // The pattern also matches empty or incomplete text, so editingFinished still fires and fromText
  // decides what is a time.
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9: ]*")), this));
  connect(this, &QLineEdit::editingFinished, this, &TimeWidget::onEditingFinished);
  refresh();
}

bool TimeWidget::fromText(const QString &text, int fps, int &frameCount)
{
  const QStringList fields = text.trimmed().split(QLatin1Char(':'));
  if (fields.isEmpty() || fields.size() > 4)
    return false;
  // Multipliers from the right: frames, seconds, minutes, hours.
  const qint64 rate = qMax(1, fps);
  // At 24 fps "1:02:03" is 3 * 1 + 2 * 24 + 1 * 1440 = 1491 frames.
  const qint64 unit[4] = {1, rate, 60 * rate, 3600 * rate};
  qint64 total = 0;
  for (int i = 0; i < fields.size(); ++i) {
    const QString field = fields.at(fields.size() - 1 - i).trimmed();
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    // An empty field, as in "1:", fails the conversion and rejects the whole text.
    if (!ok || value < 0 || value > maximumFrames)
      return false;
    total += value * unit[i];
    if (total > maximumFrames)
      return false;
  }
  // Written only on success, so the caller's value survives a rejected text.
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
  setText(TimeCode::toText(qMax(0, frames), qMax(1, m_fps), m_format, TimeCode::Field));
}

void TimeWidget::onEditingFinished()
{
  int value = frames;
  const bool changed = fromText(text(), m_fps, value) && value != frames;
  if (changed)
    frames = value;
  // Runs even without a change, to replace rejected text with the current count, and before the
  // signal, so that listeners find count and text in agreement.
  refresh();
  if (changed)
    emit timeChanged();
}
