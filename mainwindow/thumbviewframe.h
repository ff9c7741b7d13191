#pragma once

#include <QWidget>

// Layout 3 of the main window: a grid of panel thumbnails.
class ThumbViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit ThumbViewFrame(QWidget *parent) : QWidget(parent) {}
};
