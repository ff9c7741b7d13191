#pragma once

#include <QMainWindow>

// The exposure-sheet editor: a top-level window owned by the main window and shown by Exposure Sheet Editor.
class XSheetWindow : public QMainWindow
{
  Q_OBJECT

public:
  explicit XSheetWindow(QWidget *parent) : QMainWindow(parent, Qt::Window) {}
};
