#pragma once

#include <QWidget>

// The current panel alone, shown over the window's whole screen on top of the current layout.
class FullScreenViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit FullScreenViewFrame(QWidget *parent) : QWidget(parent) {}
};
