#pragma once

#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QSize>

// A new storyboard at 24 frames a second with the given canvas and camera, made the application's current one,
// which owns it.
inline StoryBoard *newCurrentStoryBoard(const QSize &canvas, const QSize &camera)
{
  auto *board = new StoryBoard;
  board->setFps(24);
  board->setCanvasSize(canvas);
  board->setCameraSize(camera);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  return board;
}
