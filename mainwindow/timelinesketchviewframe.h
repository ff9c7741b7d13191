#pragma once

#include <QWidget>

// Layout 5 of the main window: the panel canvas above the shared timeline.
class TimeLineSketchViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TimeLineSketchViewFrame(QWidget *parent) : QWidget(parent) {}
};
