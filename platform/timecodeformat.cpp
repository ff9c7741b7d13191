/*
 * Turns frame counts and scene and panel numbers into display text from the arguments alone. A
 * frame count is split into whole seconds and leftover frames, then the seconds into minutes and
 * hours, with the style deciding which units wrap. An unknown format gives empty text, while an
 * unknown numbering mode falls back to the scene number.
 */
#include "timecodeformat.h"

namespace
{
// Minutes, seconds and frames get one leading zero when they have a single digit; longer numbers stay.
QString twoDigits(int value)
{
  QString text = QString::number(value);
  return text.size() == 1 ? QLatin1Char('0') + text : text;
}
}

namespace TimeCode
{
QString toText(int frames, int fps, int format, Style style)
{
  // Checked before the format, so even a plain frame count, which needs no division, comes back
  // empty at a rate below 1.
  if (frames < 0 || fps < 1)
    return QString();
  const bool field = style == Field;
  if (format == TimeCodeFrameCount)
    return field ? QString::number(frames) : QStringLiteral("FF: ") + QString::number(frames);

  // For example, 100000 frames at 24 fps are 4166 seconds and 16 frames: with minutes first, a
  // field reads 69:26:16 and a label 09:26:16, its full hour dropped.
  const int secs = frames / fps;
  const QString ff = twoDigits(frames % fps);
  // In a field the first shown unit takes everything above it.
  const bool secondsFirst = field && format == TimeCodeSecondsFrames;
  const bool minutesFirst = field && format == TimeCodeMinutesSecondsFrames;
  const QString ss = twoDigits(secondsFirst ? secs : secs % 60);
  const QString mm = twoDigits(minutesFirst ? secs / 60 : (secs / 60) % 60);
  // The hour of a label has a single digit and wraps after 8.
  const QString h = QString::number(field ? secs / 3600 : (secs / 3600) % 9);

  switch (format) {
  case TimeCodeHoursMinutesSecondsFrames:
    return h + QLatin1Char(':') + mm + QLatin1Char(':') + ss + QLatin1Char(':') + ff;
  case TimeCodeMinutesSecondsFrames:
    return mm + QLatin1Char(':') + ss + QLatin1Char(':') + ff;
  case TimeCodeSecondsFrames:
    return ss + QLatin1Char(':') + ff;
  default:
    return QString();
  }
}

QString placeholder(int format)
{
  switch (format) {
  case TimeCodeHoursMinutesSecondsFrames:
    return QStringLiteral("0:00:00:00");
  case TimeCodeMinutesSecondsFrames:
    return QStringLiteral("00:00:00");
  case TimeCodeSecondsFrames:
    return QStringLiteral("00:00");
  case TimeCodeFrameCount:
    return QStringLiteral("FF: 000");
  default:
    return QString();
  }
}

QString panelNumber(int scene, int panel, int panelCount, int mode)
{
  const QString sceneOnly = QLatin1Char(' ') + QString::number(scene) + QLatin1Char(' ');
  switch (mode) {
  case SceneDotPanel:
    // A lone panel needs no number: panel 1 of 1 in scene 3 gives a spaced 3, panel 2 of 4 gives
    // 3.2 without spaces.
    if (panelCount < 2)
      return sceneOnly;
    return QString::number(scene) + QLatin1Char('.') + QString::number(panel);
  case SceneDotPanelOfCount:
    if (panelCount < 2)
      return sceneOnly;
    return QLatin1Char(' ') + QString::number(scene) + QLatin1Char('.') + QString::number(panel) + QLatin1Char('/') +
           QString::number(panelCount) + QLatin1Char(' ');
  case SceneNumberThenContinued:
    return panel == 1 ? sceneOnly : QStringLiteral(" CONT ");
  default:
    return sceneOnly;
  }
}
}
