#pragma once

#include "mainview.h"
#include "playbackactions.h"

#include <QPointer>

class AudioStrip;
class Previewer;
class QAction;
class QCheckBox;
class QHBoxLayout;
class QSlider;
class QToolBar;
class TimeLine;
class TimeLineHeader;
class TimeLineStrip;

// What the two timeline layouts of the main window share: the shared timeline and its header column, held in
// the frame's layout while it is shown and kept in step with the storyboard then; the animatic player with its
// sound, whose frame moves the timeline's cursor, and its VCR buttons (Space plays and pauses; a double click on
// a panel plays it, with Ctrl its scene); the "Link Audio Tracks" box, the zoom slider and the total time in the
// bottom tool bar; and the current strip, which decides the main window's audio actions. Hiding the frame stops
// playback. A hidden frame stays connected, so that both frames agree on the current strip.
class TimeLineFrame : public MainView
{
  Q_OBJECT

public:
  Previewer *getPreviewer() const { return previewer; }
  const PlaybackActions &getPlaybackActions() const { return playback; }
  QSlider *getZoomSlider() const { return zoomSlider; }
  TotalTime *getTotalTime() const { return totalTime; }
  int getCurrentStripIndex() const { return currentStripIndex; }
  TimeLineStrip *getCurrentStrip() const;
  // The current strip when it is an audio track, else null.
  AudioStrip *getCurrentAudioStrip() const;
  void updateTotalTime() override;

public slots:
  void updatePanels() override { updatePanels(false); }
  // While shown: the timeline re-reads the storyboard and the headers follow its strips; forced, the timeline
  // also makes its thumbnails again.
  virtual void updatePanels(bool force);
  // The storyboard was replaced: no audio tracks, no thumbnails, the cursor on frame 0.
  void resetPanels() override;
  void onScaleFactorChanged(qreal scale);
  void onZoomWheel(int delta, int frame);
  void setCurrentStripIndex(int index);
  // The user moved the timeline's cursor: the player shows that frame and a current, enabled audio track plays
  // the frame under it.
  virtual void onCurrentFrameChanged(int frame);
  void play();
  void pause();
  void loop();
  void onPlayStarted();
  void onPlayFinished();
  void onPlaySinglePanel(int panel);
  void onPlaySingleScene(int panel);
  void onLinkAudioClicked(bool on);

protected:
  // The timeline and its header column are the window's, shared by its timeline frames.
  TimeLineFrame(QWidget *parent, TimeLine *timeLine, TimeLineHeader *header);

  TimeLine *getTimeLine() const;
  // The subclass places these in its layout.
  QWidget *getTimelineContainer() const { return timelineContainer; }
  QToolBar *getBottomToolBar() const { return bottomToolBar; }
  // Empties the timeline of the replaced storyboard; announceFrame makes the cursor's move to 0 heard.
  void resetTimeLine(bool announceFrame);
  // Runs when the frame is shown with a storyboard, once the current panel's start is the cursor's frame.
  virtual void afterCursorPlaced() {}

  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // The playback buttons before the tool bar's stretch and the audio box right after it.
  void addPlaybackControls(QToolBar *bar, QAction *stretch, QAction *afterStretch);

  QPointer<TimeLine> sharedTimeLine;
  QPointer<TimeLineHeader> sharedHeader;
  Previewer *previewer;
  PlaybackActions playback;
  QWidget *leftSpacer = nullptr;
  QCheckBox *linkAudioCheckBox = nullptr;
  QSlider *zoomSlider;
  TotalTime *totalTime;
  int currentStripIndex = -1;
  QWidget *timelineContainer;
  QHBoxLayout *timelineLayout;
  QToolBar *bottomToolBar;
};
