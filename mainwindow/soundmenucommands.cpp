/*
 * Turns the audio menu's actions into edits of the track behind the timeline's current strip. The
 * window is asked for its timeline and layout at each call, so no strip or clip pointer is kept
 * between commands. currentTrack() is the common gate: when it answers null, the commands that
 * need a track do nothing and the matching queries answer false. addTrack() needs just a timeline.
 */
#include "soundmenucommands.h"

#include "audiostrip.h"
#include "filemenucommands.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "soundcommands.h"
#include "tapp.h"
#include "timeline.h"

#include <QFileInfo>

SoundMenuCommands::SoundMenuCommands(MainWindow &window) : window(window), application(TApp::instance()) {}

bool SoundMenuCommands::inTimelineLayout() const
{
  const int layout = window.getCurrentLayout();
  return layout == MainWindow::TimelineLayout || layout == MainWindow::TimelineDrawLayout;
}

AudioStrip *SoundMenuCommands::currentTrack() const
{
  TimeLine *timeLine = window.getTimeLine();
  if (!timeLine || !inTimelineLayout())
    return nullptr;
  // The cast gives null both for no strip and for a strip of another kind, so callers need a
  // single null test.
  return qobject_cast<AudioStrip *>(timeLine->getCurrentAudioStrip());
}

void SoundMenuCommands::importSound()
{
  AudioStrip *track = currentTrack();
  if (!track)
    return;
  const QString path = window.files().askFileName(false, tr("Import Sound"), tr("Audio (*.wav *.aiff)"),
                                                  application->getImportSoundPath());
  if (path.isEmpty())
    return;
  const QString fileName = QFileInfo(path).fileName();
  // The name is passed without its folder: after /a/door.wav, a different /b/door.wav asks about
  // the same "door.wav". The question goes to the list that holds the track, not to the track
  // alone.
  if (track->getTrack()->getList()->isSoundFileUsed(fileName)) {
    //: WARNING
    const QString text = tr("It is not possible to import the audio file \"%1\"\nbecause it has been already "
                            "imported before.\nIf you want to import it, rename it before.")
                             .arg(fileName);
    MsgBox(WARNING, text);
    return;
  }
  // Stored before the import is tried, so the next file dialog gets this folder even if the import
  // fails. For /snd/a/door.wav it is /snd/a.
  application->getPreferences().importSoundPath = QFileInfo(path).absolutePath();
  QString message;
  if (!importSoundFile(track->getTrack(), window.getTimeLine()->getCurrentFrame(), path, &message))
    MsgBox(WARNING, message);
}

void SoundMenuCommands::addTrack()
{
  TimeLine *timeLine = window.getTimeLine();
  if (!timeLine)
    return;
  addAudioTrack(timeLine->getSoundTracks(), timeLine->countStrips(AudioStripKind));
  // Sets the same index again once the track is added; a negative index means no current strip and
  // is left alone.
  if (inTimelineLayout() && timeLine->getCurrentStrip() >= 0)
    timeLine->setCurrentStrip(timeLine->getCurrentStrip(), true);
}

void SoundMenuCommands::removeTrack()
{
  if (AudioStrip *track = currentTrack())
    removeAudioTrack(track->getTrack());
}

void SoundMenuCommands::clearTrack()
{
  if (AudioStrip *track = currentTrack())
    SoundCmd::clearTrack(track->getTrack());
}

void SoundMenuCommands::moveTrackUp()
{
  if (AudioStrip *track = currentTrack())
    moveAudioTrackUp(track->getTrack());
}

void SoundMenuCommands::moveTrackDown()
{
  if (AudioStrip *track = currentTrack())
    moveAudioTrackDown(track->getTrack());
}

void SoundMenuCommands::splitClip()
{
  // A clip is found only when there is a current track, so currentTrack() needs no second null
  // test inside the call.
  if (SoundSequence *clip = clipAtCurrentFrame())
    splitSound(currentTrack()->getTrack(), clip, currentFrame());
}

bool SoundMenuCommands::canMoveTrackUp() const
{
  const AudioStrip *track = currentTrack();
  // The offset is in tracks: -1 is one place up, 1 is one place down.
  return track && canMoveAudioTrackBy(track->getTrack(), -1);
}

bool SoundMenuCommands::canMoveTrackDown() const
{
  const AudioStrip *track = currentTrack();
  return track && canMoveAudioTrackBy(track->getTrack(), 1);
}

bool SoundMenuCommands::canSplitClip() const
{
  // With no clip under the frame, null goes to canSplitSound(), which therefore has to accept it.
  return canSplitSound(clipAtCurrentFrame(), currentFrame());
}

// Frame 0 is also a real frame, so the result cannot tell a caller whether a timeline exists.
int SoundMenuCommands::currentFrame() const
{
  const TimeLine *timeLine = window.getTimeLine();
  return timeLine ? timeLine->getCurrentFrame() : 0;
}

SoundSequence *SoundMenuCommands::clipAtCurrentFrame() const
{
  const AudioStrip *track = currentTrack();
  return track && window.getTimeLine() ? track->sequenceAt(currentFrame()) : nullptr;
}
