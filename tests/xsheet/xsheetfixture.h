#pragma once

// The exposure-sheet window of the tests: a storyboard of scenes (panel durations) installed in the application,
// a stand-in main window whose viewer is the window's own, and a main-window undo stack that marks the storyboard
// modified as the real one does.

#include "basictools.h"
#include "fakemainwindow.h"
#include "msgbox.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "xsheetpagehandle.h"
#include "xsheetviewer.h"
#include "xsheetwindow.h"

#include <QUndoStack>

#include <memory>

class XSheetFixture
{
public:
  XSheetFixture()
  {
    TApp::setToolFactory(installTools);
    TApp *app = TApp::instance();
    app->setMainWindow(&mainWindow);
    app->setUndoStack(&mainStack);
    QObject::connect(&mainStack, &QUndoStack::indexChanged, app->getStoryBoardHandle(),
                     &StoryBoardHandle::notifyStoryBoardChanged);
    window = std::make_unique<XSheetWindow>(nullptr);
    mainWindow.xsheetViewer = window->getViewer();
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      (request.type == INFORMATION ? informed : messages) << request.text;
      return answer;
    });
  }
  ~XSheetFixture()
  {
    setMsgBoxAnswerHook({});
    if (window->isVisible())
      window->close();
    TApp *app = TApp::instance();
    window->reset();
    app->getXSheetPageHandle()->clearPage();
    app->getStoryBoardHandle()->setStoryBoard(nullptr);
    window.reset();
    mainWindow.xsheetViewer = nullptr;
    app->setUndoStack(nullptr);
    app->setMainWindow(nullptr);
  }
  XSheetFixture(const XSheetFixture &) = delete;
  XSheetFixture &operator=(const XSheetFixture &) = delete;

  StoryBoard &install(const QList<QList<int>> &scenes)
  {
    auto *board = new StoryBoard;
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
    StoryBoardBuilder builder(*board);
    builder.canvas(QSize(160, 120));
    for (const QList<int> &durations : scenes)
      builder.addScene(durations);
    board->syncXSheetPages(XSheetViewer::FramesPerPage);
    TApp::instance()->getStoryBoardHandle()->setModified(false);
    return *board;
  }

  XSheetViewer *viewer() const { return window->getViewer(); }

  FakeMainWindow mainWindow;
  QUndoStack mainStack;
  std::unique_ptr<XSheetWindow> window;
  QStringList messages;
  // The information that a file was written, kept apart.
  QStringList informed;
  int answer = 1;
};
