#pragma once

#include <QFrame>

class QLabel;
class QMainWindow;
class QProgressBar;
class QTimer;

// The sign that pictures are still being read after a storyboard opens: a small panel with "Loading pictures..."
// and a progress bar of the pictures arrived, over the lower right corner of the main window's view, above its
// bottom tool bar. It floats over the view instead of taking a place in the window's layout, so that showing it
// moves no panel (which would start more reading). It appears once the reading has lasted half a second, follows
// every background job that PictureLoads adds up and goes when the last one ends.
class LoadingIndicator : public QFrame
{
  Q_OBJECT

public:
  explicit LoadingIndicator(QMainWindow *window);

  // Reading that lasts this long shows the indicator.
  static constexpr int showAfterMs = 500;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void onProgressChanged(int done, int total);
  void place();

  QMainWindow *window;
  QLabel *label;
  QProgressBar *bar;
  QTimer *delay;
};
