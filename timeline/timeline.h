#pragma once

#include <QWidget>

// The timeline with its ruler and strips. The main window makes it without a parent and hands it to TApp; the
// two timeline view frames place it into their layouts when they are shown.
class TimeLine : public QWidget
{
  Q_OBJECT

public:
  explicit TimeLine(QWidget *parent = nullptr) : QWidget(parent) {}
};
