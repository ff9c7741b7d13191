#pragma once

#include <QMainWindow>

// The page-layout window: a top-level window owned by the main window and shown by Page Layout and Print.
class PrintPreview : public QMainWindow
{
  Q_OBJECT

public:
  explicit PrintPreview(QWidget *parent) : QMainWindow(parent, Qt::Window) {}
};
