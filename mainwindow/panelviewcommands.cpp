// What the main window offers the panel view frames: where Split Panel cuts the captions, and the caption and
// sketch-note menu of a caption tab.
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
