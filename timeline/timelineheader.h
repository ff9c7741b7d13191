#pragma once

#include <QWidget>

// The column of strip headers beside the timeline, made and handed to TApp like the timeline itself.
class TimeLineHeader : public QWidget
{
  Q_OBJECT

public:
  explicit TimeLineHeader(QWidget *parent = nullptr) : QWidget(parent) {}
};
