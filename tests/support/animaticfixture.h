#pragma once

// The three-panel animatic of the export tests, installed as the current storyboard with its messages answered.

#include "camera.h"
#include "currentstoryboard.h"
#include "fakemainwindow.h"
#include "msgbox.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tonetrack.h"
#include "transition.h"

#include <QStringList>
#include <QUrl>

// The three-panel animatic of the checks: 10 + 15 + 5 frames at 24 fps, camera 640 x 480 on a 1600 x 1200
// canvas (the camera's framing stays on the canvas), a dissolve between panels 1 and 2, a camera move on panel 2 and,
// optionally, a 1.25 s tone from frame 0.
struct Animatic
{
  FakeMainWindow mainWindow;
  QList<MsgBoxRequest> messages;

  explicit Animatic(const QList<int> &durations = {10, 15, 5}, const QSize &camera = QSize(640, 480))
  {
    TApp *app = TApp::instance();
    app->setMainWindow(&mainWindow);
    StoryBoard *board = newCurrentStoryBoard(QSize(1600, 1200), camera);
    StoryBoardBuilder builder(*board);
    builder.addScene(durations);
    builder.finish();
    for (int i = 0; i < board->getPanelCount(); ++i)
      addDrawnLayer(board->getPanel(i)->getSketch(), 3 + 5 * i);
    if (board->getPanelCount() >= 2) {
      auto *dissolve = new DissolveTransition(board->getPanel(0), board->getPanel(1));
      dissolve->setStartDuration(4);
      dissolve->setEndDuration(4);
      board->getPanel(0)->setEndTransition(dissolve);
      board->getPanel(1)->setStartTransition(dissolve);
      Camera *move = board->getPanel(1)->getSketch()->getCamera();
      move->setStartPos(QPointF(800, 600));
      move->setEndPos(QPointF(840, 630));
      move->setStartScale(0.5);
      move->setEndScale(0.5);
    }
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      messages.append(request);
      return 1;
    });
  }

  ~Animatic()
  {
    setMsgBoxAnswerHook({});
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    TApp::instance()->setMainWindow(nullptr);
  }

  StoryBoard *board() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }

  bool addTone(const QString &folder) { return addToneTrack(board(), folder); }

  // What the messages said, but for the information that a file was written.
  QStringList warnings() const
  {
    QStringList texts;
    for (const MsgBoxRequest &request : messages)
      if (request.type != INFORMATION)
        texts << request.text;
    return texts;
  }
};
