// The Audio menu of the main window: importing sound files and the track and clip commands.
#include "mainwindow.h"

#include "audiostrip.h"
#include "msgbox.h"
#include "soundcommands.h"
#include "tapp.h"
#include "timeline.h"

#include <QAction>
#include <QFileInfo>

// Answers the timeline's current audio strip only in the two timeline layouts. Without a timeline,
// in another layout or when the strip is no AudioStrip it answers null, which the commands below
// take as nothing to do.
AudioStrip *MainWindow::getCurrentAudioStrip() const
{
  TimeLine *timeLine = application->getTimeLine();
  if (!timeLine || (currentLayout != TimelineLayout && currentLayout != TimelineDrawLayout))
    return nullptr;
  return qobject_cast<AudioStrip *>(timeLine->getCurrentAudioStrip());
}

void MainWindow::onImportSound()
{
  AudioStrip *track = getCurrentAudioStrip();
  if (!track)
    return;
  const QString path =
      fileCommands->askFileName(false, tr("Import Sound"), tr("Audio (*.wav *.aiff)"), application->getImportSoundPath());
  if (path.isEmpty())
    return;
  // Only the name without its folder is checked: /a/step.wav and /b/step.wav both ask for
  // step.wav.
  const QString fileName = QFileInfo(path).fileName();
  if (track->getTrack()->getList()->isSoundFileUsed(fileName)) {
    //: WARNING
    const QString text = tr("It is not possible to import the audio file \"%1\"\nbecause it has been already "
                            "imported before.\nIf you want to import it, rename it before.")
                             .arg(fileName);
    MsgBox(WARNING, text);
    return;
  }
  // The folder is kept before the import is tried, so a failed import changes this preference too.
  application->getPreferences().importSoundPath = QFileInfo(path).absolutePath();
  QString message;
  if (!importSoundFile(track->getTrack(), application->getTimeLine()->getCurrentFrame(), path, &message))
    MsgBox(WARNING, message);
}

// Needs a timeline but no current audio strip, unlike the other track commands, so it also works
// while there is no track to select.
void MainWindow::onAddTrack()
{
  TimeLine *timeLine = application->getTimeLine();
  if (!timeLine)
    return;
  addAudioTrack(timeLine->getSoundTracks(), timeLine->countStrips(AudioStripKind));
  if ((currentLayout == TimelineLayout || currentLayout == TimelineDrawLayout) && timeLine->getCurrentStrip() >= 0)
    timeLine->setCurrentStrip(timeLine->getCurrentStrip(), true);
}

void MainWindow::onRemoveTrack()
{
  if (AudioStrip *track = getCurrentAudioStrip())
    removeAudioTrack(track->getTrack());
}

void MainWindow::onClearTrack()
{
  if (AudioStrip *track = getCurrentAudioStrip())
    SoundCmd::clearTrack(track->getTrack());
}

void MainWindow::onMoveTrackUp()
{
  if (AudioStrip *track = getCurrentAudioStrip())
    moveAudioTrackUp(track->getTrack());
}

void MainWindow::onMoveTrackDown()
{
  if (AudioStrip *track = getCurrentAudioStrip())
    moveAudioTrackDown(track->getTrack());
}

// Cuts the clip that lies under the timeline's current frame on the current track; where the track
// has no clip at that frame nothing happens.
void MainWindow::onSplitSequence()
{
  AudioStrip *track = getCurrentAudioStrip();
  if (!track)
    return;
  const int frame = application->getTimeLine()->getCurrentFrame();
  if (SoundSequence *clip = track->sequenceAt(frame))
    splitSound(track->getTrack(), clip, frame);
}
