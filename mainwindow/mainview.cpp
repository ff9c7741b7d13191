/*
 * Gives the central views their common behaviour: defaults that do nothing for operations a view
 * may lack, bottom tool bar building, caption edits, background painting and stepping by arrow
 * keys. The storyboard and current panel are fetched through TApp at each call, not kept, and
 * either may be null. The members width and height hide the QWidget functions of those names; each
 * resize refreshes them for painting.
 */
#include "mainview.h"

#include "hvdialog.h"
#include "mainwindow.h"
#include "panel.h"
#include "panelhandle.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tooloptions.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolBar>

MainView::MainView(QWidget *parent) : QWidget(parent) {}

void MainView::setVectorObjectsHidden(bool) {}

PanelView *MainView::getCurrentPanelView()
{
  return nullptr;
}

void MainView::updateTotalTime() {}

void MainView::updatePanels() {}

void MainView::resetPanels() {}

QToolBar *MainView::createBottomToolBar()
{
  auto *bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("bottomToolBar"));
  bar->setIconSize(QSize(30, 22));
  bar->setFixedHeight(22);
  // The main window must be registered with TApp and have its actions made before a frame is
  // built; without it the bar gets no layout actions.
  if (auto *window = dynamic_cast<MainWindow *>(TApp::instance()->getMainWindow()))
    bar->addActions(window->getViewLayoutActions());
  return bar;
}

void MainView::addTimeReadouts(QToolBar *bar, CurrentTime **currentTime, TotalTime **totalTime)
{
  bar->addSeparator();
  *currentTime = new CurrentTime(bar);
  bar->addWidget(*currentTime);
  bar->addSeparator();
  *totalTime = new TotalTime(bar);
  bar->addWidget(*totalTime);
}

void MainView::renameCaptionColumn(int index, const QString &title)
{
  if (StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard())
    storyBoard->renameCaption(index, title);
  // The call is virtual, so the derived frame refills itself, even when there was no storyboard to
  // change.
  updatePanels();
}

void MainView::moveCaptionColumn(int from, int to)
{
  if (StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard())
    storyBoard->moveCaption(from, to);
  updatePanels();
}

void MainView::updateTimeReadouts(CurrentTime *currentTime, TotalTime *totalTime)
{
  // A hidden frame keeps its old values until a call reaches it while visible.
  if (!isVisible())
    return;
  if (const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard())
    totalTime->setFrames(storyBoard->getFrameCount());
  currentTime->updateCurrentTime();
}

void MainView::showEvent(QShowEvent *event)
{
  QWidget::showEvent(event);
  // The bottom tool bar is 22 high where its buttons and fields fit in that, and higher where the style and
  // font need more, rather than cutting them.
  if (auto *bar = findChild<QToolBar *>(QStringLiteral("bottomToolBar"), Qt::FindDirectChildrenOnly))
    keepSizeHints(bar);
}

void MainView::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  // A QRect made from two corners includes both, hence the - 1: a width of 800 fills x 0 to 799.
  // Before the first resize the rectangle is empty.
  painter.fillRect(QRect(QPoint(0, 0), QPoint(width - 1, height - 1)), QColor(90, 90, 90));
}

void MainView::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  width = geometry().width();
  height = geometry().height();
}

void MainView::keyPressEvent(QKeyEvent *event)
{
  TApp *app = TApp::instance();
  Halvern::Panel *panel = app->getPanelHandle()->getPanel();
  StoryBoard *storyBoard = app->getStoryBoardHandle()->getStoryBoard();
  if (panel && storyBoard) {
    const int index = panel->getGlobalIndex();
    const int count = storyBoard->getPanelCount();
    auto *window = dynamic_cast<MainWindow *>(app->getMainWindow());
    const bool rows = window && window->getCurrentLayout() == MainWindow::RowsLayout;
    const int key = event->key();
    // Panels follow each other downwards in the rows layout, so Up and Down step there; elsewhere
    // Left and Right do.
    const bool back = rows ? key == Qt::Key_Up : key == Qt::Key_Left;
    const bool forward = rows ? key == Qt::Key_Down : key == Qt::Key_Right;
    // Stepping stops at the ends: with 5 panels, index 0 has no way back and index 4 none forward.
    if (back && index >= 1)
      app->getPanelHandle()->setPanel(storyBoard->getPanel(index - 1));
    else if (forward && index < count - 1)
      app->getPanelHandle()->setPanel(storyBoard->getPanel(index + 1));
  }
  // The base class ignores the key, so it goes on to the parent widget even after a step.
  QWidget::keyPressEvent(event);
}
