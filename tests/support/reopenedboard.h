#pragma once

// A board like an artist's (realboard.h) read again from its file as the application's current storyboard, for
// the benchmarks that measure the program on a freshly opened board.

#include "realboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "timagecache.h"

#include <cstdio>

namespace RealBoard
{
// Opens the board at file as the application's storyboard (its handle owns it) with a cold image cache: nothing
// of its pictures is read yet. Null, with the reason said on the standard error, when the file cannot be read.
inline StoryBoard *reopenAsCurrent(const QString &file)
{
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TImageCache::instance()->clear();
  TestModelContext context;
  QString error;
  StoryBoard *board = open(file, context, &error).release();
  if (!board) {
    std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
    return nullptr;
  }
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  return board;
}

// Writes a board of that shape to file, then opens it as reopenAsCurrent does. Null, with the reason said on the
// standard error, when it cannot be written or read.
inline StoryBoard *writeAndReopenAsCurrent(const QString &file, const Shape &shape)
{
  {
    TestModelContext context;
    QString error;
    if (!write(file, shape, context, &error)) {
      std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
      return nullptr;
    }
  }
  return reopenAsCurrent(file);
}
} // namespace RealBoard
