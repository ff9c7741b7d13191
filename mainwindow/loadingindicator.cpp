/*
 * Shows loading progress in a frame floating over the main window. One handler takes the reports:
 * a total of zero hides the frame, otherwise the bar is updated and a single-shot timer started,
 * which places and shows the frame when it fires. An event filter on the window places the visible
 * frame again at each resize.
 */
#include "loadingindicator.h"

#include "pictureloads.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>

namespace
{
// The height of the views' bottom tool bars, which the indicator stays above.
const int bottomToolBarHeight = 22;
const int margin = 8;
} // namespace

LoadingIndicator::LoadingIndicator(QMainWindow *window) : QFrame(window), window(window)
{
  setObjectName(QStringLiteral("loadingIndicator"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  label = new QLabel(tr("Loading pictures..."), this);
  bar = new QProgressBar(this);
  bar->setTextVisible(true);
  bar->setFormat(tr("%v of %m"));
  bar->setMinimumWidth(140);
  layout->addWidget(label);
  layout->addWidget(bar);
  hide();

  delay = new QTimer(this);
  delay->setSingleShot(true);
  delay->setInterval(showAfterMs);
  connect(delay, &QTimer::timeout, this, [this] {
    place();
    show();
    raise();
  });
  PictureLoads *loads = PictureLoads::instance();
  connect(loads, &PictureLoads::progressChanged, this, &LoadingIndicator::onProgressChanged);
  window->installEventFilter(this);
  // Loading may already be under way, so the present state is taken without waiting for a signal.
  onProgressChanged(loads->getDone(), loads->getTotal());
}

void LoadingIndicator::onProgressChanged(int done, int total)
{
  if (total <= 0) {
    // Loading that ends before the timer fires never shows the frame.
    delay->stop();
    hide();
    return;
  }
  bar->setRange(0, total);
  bar->setValue(done);
  // Restarting a running timer at each report would keep putting the display off.
  if (!isVisible() && !delay->isActive())
    delay->start();
}

bool LoadingIndicator::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == window && event->type() == QEvent::Resize && isVisible())
    place();
  return QFrame::eventFilter(watched, event);
}

void LoadingIndicator::place()
{
  adjustSize();
  const QWidget *view = window->centralWidget();
  const QRect area = view ? QRect(view->mapTo(window, QPoint(0, 0)), view->size()) : window->rect();
  // With a view 1000 wide at x 0, right() is 999, so a frame 200 wide goes to 791.
  move(area.right() - width() - margin, area.bottom() - bottomToolBarHeight - height() - margin);
}
