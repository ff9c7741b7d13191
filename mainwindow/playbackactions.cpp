/*
 * Builds playback buttons as actions and turns them into calls on the player. The stepping actions
 * are connected to the player at creation; Play, Pause and Loop reach it through the three static
 * functions, which only set its loop flag and playing state. The functions keep no state and do
 * not touch the checked button, so a host must check Pause itself when playing ends on its own.
 */
#include "playbackactions.h"

#include "animaticplayer.h"
#include "hvicons.h"

#include <QAction>
#include <QActionGroup>

namespace
{
QAction *vcrAction(QObject *owner, const QString &text, const char *icon, const QString &toolTip)
{
  auto *action = new QAction(createQIcon(icon, ".png"), text, owner);
  action->setToolTip(toolTip);
  return action;
}
} // namespace

PlaybackActions PlaybackActions::create(QObject *owner, Previewer *player)
{
  PlaybackActions actions;
  actions.first = vcrAction(owner, QObject::tr("&Start"), "vcr_first", QObject::tr("First Frame"));
  actions.last = vcrAction(owner, QObject::tr("&End"), "vcr_last", QObject::tr("Last Frame"));
  actions.next = vcrAction(owner, QObject::tr("&Next"), "vcr_next", QObject::tr("Next Frame"));
  actions.previous = vcrAction(owner, QObject::tr("&Previous"), "vcr_previous", QObject::tr("Previous Frame"));
  actions.play = vcrAction(owner, QObject::tr("&Play"), "vcr_play", QObject::tr("Play"));
  actions.pause = vcrAction(owner, QObject::tr("&Pause"), "vcr_pause", QObject::tr("Pause"));
  actions.loop = vcrAction(owner, QObject::tr("&Loop"), "vcr_loop", QObject::tr("Loop"));
  QObject::connect(actions.first, &QAction::triggered, player, &Previewer::goToStartFrame);
  QObject::connect(actions.last, &QAction::triggered, player, &Previewer::goToEndFrame);
  QObject::connect(actions.next, &QAction::triggered, player, &Previewer::goToNextFrame);
  QObject::connect(actions.previous, &QAction::triggered, player, &Previewer::goToPreviousFrame);
  actions.group = new QActionGroup(owner);
  actions.group->setExclusive(true);
  // The stepping actions stay out of the group: they are momentary, and checking one would uncheck
  // the current playing state.
  for (QAction *action : {actions.play, actions.pause, actions.loop}) {
    action->setCheckable(true);
    actions.group->addAction(action);
  }
  actions.pause->setChecked(true);
  return actions;
}

void PlaybackActions::playOnce(Previewer *player)
{
  // Cleared before playing starts, so that a flag left by an earlier Loop does not carry over.
  player->loop = false;
  player->setPlaying(true);
}

void PlaybackActions::stop(Previewer *player)
{
  player->setPlaying(false);
  player->loop = false;
}

void PlaybackActions::playLooping(Previewer *player)
{
  player->loop = true;
  // A player already running only gets the flag, so choosing Loop during Play does not start it a
  // second time.
  if (!player->isPlaying())
    player->setPlaying(true);
}
