#pragma once

#include <QWidget>

// Layout 1 of the main window, current at start: the panels in columns.
class VerticalViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit VerticalViewFrame(QWidget *parent) : QWidget(parent) {}
};
