#pragma once

#include <QWidget>

// Layout 4 of the main window: the animatic player above the shared timeline.
class TimeLineViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TimeLineViewFrame(QWidget *parent) : QWidget(parent) {}
};
