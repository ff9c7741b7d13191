#pragma once

#include <QWidget>

// Layout 2 of the main window: the panels in rows.
class HorizontalViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit HorizontalViewFrame(QWidget *parent) : QWidget(parent) {}
};
