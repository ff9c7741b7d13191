#pragma once

#include "playbackactions.h"
#include "timelineframe.h"

class Previewer;
class QCheckBox;
class QSplitter;

// Layout 4 of the main window: the animatic player, with its sound, above the shared timeline, with the VCR
// buttons, the "Link Audio Tracks" box and the timeline's zoom slider in the bottom tool bar. The player's frame
// moves the timeline's cursor and the cursor sets the player's frame; a double click on a panel plays it (with
// Ctrl its scene); Space plays and pauses. Hiding the frame stops playback.
class TimeLineViewFrame : public TimeLineFrame
{
  Q_OBJECT

public:
  explicit TimeLineViewFrame(QWidget *parent);

  Previewer *getPreviewer() const { return previewer; }
  const PlaybackActions &getPlaybackActions() const { return playback; }

public slots:
  void updatePanels(bool force) override;
  void resetPanels() override;
  void onCurrentFrameChanged(int frame) override;
  void play();
  void pause();
  void loop();
  void onPlayStarted();
  void onPlayFinished();
  void onPlaySinglePanel(int panel);
  void onPlaySingleScene(int panel);
  void onLinkAudioClicked(bool on);

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // The playback buttons before the tool bar's stretch and the audio box after it.
  void addPlaybackControls(QToolBar *bar);

  Previewer *previewer;
  PlaybackActions playback;
  QSplitter *splitter;
  QWidget *leftSpacer = nullptr;
  QCheckBox *linkAudioCheckBox = nullptr;
};
