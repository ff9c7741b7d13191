// The main window's commands of the panel view frames: the caption and sketch-note menu of a caption tab, and
// stepping the panels the columns and rows frames show.
#include "mainwindow.h"

#include "actiontable.h"

#include "horizontalviewframe.h"
#include "hvtextedit.h"
#include "hvtoolbox.h"
#include "mainview.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelview.h"
#include "singleviewframe.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "verticalviewframe.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>
#include <QTextCursor>

void MainWindow::connectPanelViewActions()
{
  // Split Panel splits at the start of the text selected in the first caption of the current panel view that
  // holds a selection.
  setCaptionSplitPoint([this](int *column, int *position) {
    auto *view = qobject_cast<MainView *>(getCurrentViewFrame());
    PanelView *panelView = view ? view->getCurrentPanelView() : nullptr;
    if (!panelView)
      return false;
    HvToolBox *box = panelView->getCaptionBox();
    for (int i = 0; i < box->count(); ++i) {
      auto *editor = qobject_cast<HvTextEdit *>(box->getItemWidget(i));
      if (editor && editor->textCursor().hasSelection()) {
        *column = i;
        *position = editor->textCursor().selectionStart();
        return true;
      }
    }
    return false;
  });
}

QMenu *MainWindow::getCaptionContextMenu()
{
  const Halvern::Panel *panel = application->getPanelHandle()->getPanel();
  actions->action(MainAction::AddSketchCaption)->setEnabled(!panel || !panel->hasSketchNote());
  const StoryBoard *storyBoard = application->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return nullptr;
  return currentCaptionIndex < storyBoard->getCaptionTitleCount() ? captionMenu : sketchNoteMenu;
}

void MainWindow::updateCurrentView()
{
  if (auto *view = qobject_cast<MainView *>(getCurrentViewFrame()))
    view->updatePanels();
}

// Caption columns and sketch notes change the model directly, without an undo step; they are saved with the
// storyboard, so each counts as a change to save.
void MainWindow::onAddTextCaption()
{
  StoryBoardHandle *handle = application->getStoryBoardHandle();
  StoryBoard *storyBoard = handle->getStoryBoard();
  if (!storyBoard)
    return;
  storyBoard->insertCaptionTitle(currentCaptionIndex, QString());
  handle->setModified(true);
  updateCurrentView();
}

void MainWindow::onRemoveCaption()
{
  StoryBoardHandle *handle = application->getStoryBoardHandle();
  StoryBoard *storyBoard = handle->getStoryBoard();
  if (!storyBoard || storyBoard->getCaptionTitleCount() <= 1 || currentCaptionIndex < 0 ||
      currentCaptionIndex >= storyBoard->getCaptionTitleCount())
    return;
  storyBoard->removeCaptionTitle(currentCaptionIndex);
  handle->setModified(true);
  updateCurrentView();
}

void MainWindow::onAddSketchCaption()
{
  Halvern::Panel *panel = application->getPanelHandle()->getPanel();
  if (!panel || panel->hasSketchNote())
    return;
  panel->createSketchNote();
  application->getStoryBoardHandle()->setModified(true);
  updateCurrentView();
}

void MainWindow::onRemoveSketchCaption()
{
  Halvern::Panel *panel = application->getPanelHandle()->getPanel();
  if (!panel || !panel->hasSketchNote())
    return;
  panel->removeSketchNote();
  application->getStoryBoardHandle()->setModified(true);
  updateCurrentView();
}

PanelStripFrame *MainWindow::currentPanelStripFrame() const
{
  QWidget *frame = getCurrentViewFrame();
  if (frame == columnsViewFrame)
    return columnsViewFrame;
  if (frame == rowsViewFrame)
    return rowsViewFrame;
  return nullptr;
}

void MainWindow::showPanelsFrom(int firstPanelIndex)
{
  if (PanelStripFrame *frame = currentPanelStripFrame())
    frame->setFirstPanelIndex(firstPanelIndex, true);
}

void MainWindow::onForwardOnePanel()
{
  // The single view only scrolls its strip; the current panel stays.
  if (getCurrentViewFrame() == singleViewFrame) {
    singleViewFrame->forwardOnePanel();
    return;
  }
  const PanelStripFrame *frame = currentPanelStripFrame();
  const int n = application->getStoryBoardHandle()->getPanelCount();
  if (frame && frame->getFirstPanelIndex() < n - 1)
    showPanelsFrom(frame->getFirstPanelIndex() + 1);
}

void MainWindow::onBackOnePanel()
{
  if (getCurrentViewFrame() == singleViewFrame) {
    singleViewFrame->backOnePanel();
    return;
  }
  const PanelStripFrame *frame = currentPanelStripFrame();
  if (frame && frame->getFirstPanelIndex() > 0)
    showPanelsFrom(frame->getFirstPanelIndex() - 1);
}

void MainWindow::onForwardOnePage()
{
  if (getCurrentViewFrame() == singleViewFrame) {
    singleViewFrame->forwardOnePage();
    return;
  }
  const PanelStripFrame *frame = currentPanelStripFrame();
  const int n = application->getStoryBoardHandle()->getPanelCount();
  if (frame && frame->getFirstPanelIndex() + 2 < n - 1)
    showPanelsFrom(frame->getFirstPanelIndex() + PanelStripFrame::viewCount);
}

void MainWindow::onBackOnePage()
{
  if (getCurrentViewFrame() == singleViewFrame) {
    singleViewFrame->backOnePage();
    return;
  }
  if (const PanelStripFrame *frame = currentPanelStripFrame())
    showPanelsFrom(std::max(0, frame->getFirstPanelIndex() - PanelStripFrame::viewCount));
}
