#pragma once

#include <QWidget>

// Layout 0 of the main window: one large panel above a strip of panel thumbnails.
class SingleViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit SingleViewFrame(QWidget *parent) : QWidget(parent) {}
};
