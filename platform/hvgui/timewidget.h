#pragma once

#include "hvlineedit.h"

// A duration field holding a frame count, shown and typed in one of four time-code formats at a frame rate:
// 0 "H:MM:SS:FF", 1 "MM:SS:FF", 2 "SS:FF", 3 the plain frame count. Typed text is read field by field from the
// right (frames, seconds, minutes, hours) whatever the format, so "1:00" is one second in every format.
class TimeWidget : public HvLineEdit
{
  Q_OBJECT

public:
  // editable false makes a read-only display; fontPixelSize and minimumWidth size the field.
  TimeWidget(QWidget *parent = nullptr, bool editable = true, int fontPixelSize = 12, int minimumWidth = 60);

  // The frame count shown; read directly by the owner.
  int frames = 0;

  void setTimeCode(int format);
  void setFPS(int fps);
  void setTime(int frames);

  int timeCode() const { return m_format; }
  int fps() const { return m_fps; }

  // The frame count a text stands for (false when the text is not a time code), as the field reads what is typed;
  // the field shows its count with TimeCode::toText in the Field style, which reads back to the same count.
  static bool fromText(const QString &text, int fps, int &frames);

signals:
  void timeChanged();

private slots:
  void onEditingFinished();

private:
  void refresh();

  int m_format = 0;
  int m_fps = 24;
};
