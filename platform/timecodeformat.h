#pragma once

#include <QString>

// How frame counts are written as text (the preference "TimeCode").
enum TimeCodeFormat
{
  TimeCodeHoursMinutesSecondsFrames = 0, // H:MM:SS:FF
  TimeCodeMinutesSecondsFrames = 1,      // MM:SS:FF
  TimeCodeSecondsFrames = 2,             // SS:FF
  TimeCodeFrameCount = 3                 // "FF: " and the count
};

// How panels are labelled (the preference "SceneNumbering").
enum SceneNumberingMode
{
  SceneNumberOnly = 0,         // " S "
  SceneDotPanel = 1,           // "S.P"
  SceneDotPanelOfCount = 2,    // " S.P/T "
  SceneNumberThenContinued = 3 // " S " for the first panel, " CONT " for the others
};

namespace TimeCode
{
// Where a time code is shown. A label reads like a clock: each field wraps (the hour is a single digit that wraps
// after 8) and a frame count reads "FF: " and the count. An edit field must read back as the count it shows: its
// first field keeps counting past its unit and a frame count is the bare number.
enum Style
{
  Label,
  Field
};

// The text of a frame count in a format at a frame rate. Empty for a negative count, an unknown format, or a
// frame rate below 1, which cannot divide the count into seconds.
QString toText(int frames, int fps, int format, Style style = Label);

// The zero text of a format, the sample shown where a duration will appear; empty for an unknown format.
QString placeholder(int format);

// The label of panel `panel` (1-based) of `panelCount` panels in scene `scene` (1-based) by a numbering mode.
QString panelNumber(int scene, int panel, int panelCount, int mode);
}
