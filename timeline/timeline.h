#pragma once

#include "audiostrip.h"
#include "timelinestrip.h"
#include "tmappedtasks.h"
#include "tsound.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>

#include <functional>

class CameraStrip;
class Camera;
class Layer;
class PanelStrip;
class QVBoxLayout;
class TimeLineRulerHeader;
class TimeLineStrip;
class Transition;
class TransitionSelection;
class SoundSelection;
struct SoundMixSnapshot;
class AnimationStrip;

namespace Halvern
{
class Panel;
}

// The storyboard on a horizontal time axis: a frame ruler over a stack of strips (animation rows, camera, panels,
// audio tracks) in a scrolling area. Positions count in tenths of a frame; one tenth is `scale` pixels wide.
// The timeline copies what its strips draw from the storyboard (the cumulative panel ends, every panel's camera
// and transitions) when it is refreshed, keeps the current frame with the ruler's cursor, and makes panel
// thumbnails on the loading pool (TThreadPools::loading()), one at a time and only when a strip asks for one.
//
// It shows the current storyboard's sound tracks, one audio strip each, made and removed as the tracks come and
// go, and keeps its scale with them, which the file saves.
class TimeLine : public QAbstractScrollArea
{
  Q_OBJECT

public:
  explicit TimeLine(QWidget *parent = nullptr);
  ~TimeLine() override;

  // Geometry. Every conversion truncates toward zero.
  int frameToX(int frame) const { return int(frame * 10 * scale); }
  int xToFrame(int x) const { return int(x * 0.1 / scale); }
  // The content x of an x of the visible area.
  int toContentX(int x) const { return int(getScrollValue() * scale + x); }
  int getScrollValue() const;
  double getScale() const { return scale; }

  int getFrameCount() const { return frameCount; }
  int getCurrentFrame() const { return currentFrame; }
  int getCursorTenths() const { return cursorTenths; }
  int getFps() const { return fps; }
  int getTimeCodeFormat() const { return timeCodeFormat; }
  bool isPlaying() const { return playing; }
  void setPlaying(bool on);
  bool isDropPreview() const { return dropPreview; }
  void setDropPreview(bool on) { dropPreview = on; }
  bool isAltDown() const { return altDown; }
  int getAutoScrollStep() const { return autoScrollStep; }
  int getStripsHeight() const { return stripsHeight; }

  TimeLineRulerHeader *getRuler() const { return ruler; }
  PanelStrip *getPanelStrip() const { return panelStrip; }
  CameraStrip *getCameraStrip() const { return cameraStrip; }
  QWidget *getContentWidget() const { return contentWidget; }
  TransitionSelection *getTransitionSelection() const { return transitionSelection; }
  SoundSelection *getSoundSelection() const { return soundSelection; }

  // Stores the scale without relayout (the storyboard file sets it); announces a changed value.
  void setScaleFactor(double factor);
  double getScaleFactor() const { return scale; }
  void setCurrentStrip(int index, bool emitSignal);
  int getCurrentStrip() const { return currentStripIndex; }
  void selectPanel(int panel);

  void refresh(bool force);
  void updatePanelData(bool force);
  void updateFrameCount();
  void updateContentWidth(bool setRange);
  void updateStripsHeight();
  void updateAnimationStrips();
  void ensureFrameVisible(int tenths);
  void scrollBy(int tenths);

  // The per-panel lists, in the storyboard's global panel order.
  int getPanelCount() const { return panelEnds.size(); }
  int getPanelEnd(int panel) const;
  // Start and exclusive end frame of a panel from the cumulative ends.
  int getPanelStartFrame(int panel) const { return int(getPanelEnd(panel - 1) * 0.1); }
  int getPanelEndFrame(int panel) const { return int(getPanelEnd(panel) * 0.1); }
  Camera *getPanelCamera(int panel) const;
  Transition *getStartTransition(int panel) const;
  Transition *getEndTransition(int panel) const;
  // The first panel whose end x (frameToX of its end frame) is greater than x, or at least x when orEqual;
  // -1 when there is none.
  int panelEndingAfterX(int contentX, bool orEqual) const;
  // The first panel that ends after a position in tenths; the panel count when none does.
  int panelEndingAfterTenths(int tenths) const;

  QImage panelThumbnail(int panel);
  void setThumbnail(int panel, const QImage &image);
  void clearThumbnails();
  bool isThumbnailPending(int panel) const { return pendingThumbnails.contains(panel); }
  // Blocks until the running thumbnail computation finished and its result was stored; for tests and benches.
  void waitForThumbnails();

  // The strip list: audio strips (kind 2) at 0 .. n - 1, then the animation strips (kind 3).
  int countStrips(int kind) const;
  TimeLineStrip *getStrip(int index) const;
  int indexOfStrip(const TimeLineStrip *strip) const;
  TimeLineStrip *getAudioStrip(int n) const;
  int indexOfAudioStrip(const TimeLineStrip *strip) const;
  TimeLineStrip *getCurrentAudioStrip() const { return getAudioStrip(currentStripIndex); }
  AnimationStrip *getAnimationStrip(int n) const;
  bool isFirstAudioStrip(const TimeLineStrip *strip) const;
  bool isLastAudioStrip(const TimeLineStrip *strip) const;
  bool areAllStripsVisible() const;
  // Whether a strip is shown or about to be: false only for a strip that was hidden.
  static bool isStripShown(const TimeLineStrip *strip);
  // The audio index of the strip of a track; -1 for a track without one.
  int indexOfAudioTrack(const SoundTrack *track) const;
  // The current storyboard's tracks; null without a storyboard.
  SoundTrackList *getSoundTracks() const { return soundTracks.data(); }
  // The visible end frame of the last sound clip over every audio track; 0 without clips.
  int getLastSoundEnd() const;
  Layer *getAnimatedLayer(int panel, int n) const;
  void shiftPanelEnds(int firstPanel, int deltaTenths);
  void showToolTip(const QPoint &point, const QString &text);
  void setAutoScroll(int step);
  void autoScrollAt(const QPoint &point);

  // The clips carried by a drag of sound clips, with the track the drag started on and the track and frame
  // shift it would drop them at.
  void addDraggedClip(SoundTrack *track, SoundSequence *clip);
  const SoundClipList &getDraggedClips() const { return draggedClips; }
  // The dragged clips by visible start, the latest first or the earliest first.
  SoundClipList getSortedDraggedClips(bool latestFirst) const;
  void clearDraggedClips();
  AudioStrip *getDragSourceTrack() const;
  void setDragSourceTrack(AudioStrip *strip);
  void setDropTargetTrack(AudioStrip *strip);
  // The audio index of the drop target minus that of the drag's source track.
  int getDropTrackOffset() const;
  int getDropFrameOffset() const { return dropFrameOffset; }
  void setDropFrameOffset(int frames) { dropFrameOffset = frames; }

  // Stops the strips' sound previews; from another thread the stops are posted to the strips' thread.
  void stopSoundPreviews();
  // The sound of the frames from .. to (excluded) of the shown tracks, mixed by the storyboard's tracks; null
  // without a storyboard, tracks or clips. It stops the previews first; its caller keeps the tracks from being
  // edited while it runs.
  TSoundTrackP mixAudio(int from, int to);

signals:
  void currentFrameChanged(int frame);
  void playSinglePanel(int panel);
  void playSingleScene(int panel);
  void stripAdded(int index);
  void stripRemoved(int index);
  void currentStripChanged(int index);
  void audioMoved(int from, int to);
  void scaleFactorChanged(qreal scale);
  void zoomWheel(int delta, int frame);

public slots:
  void setCurrentFrame(int frame, bool emitSignal = false);
  void setZoomFactor(int zoom, int centreFrame = -1);
  void onTimeCodeChanged();
  void onFPSChanged();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  // Follows the current storyboard's tracks: a strip for each, and the scale kept with them.
  void attachSoundTracks();
  void detachSoundTracks();
  void insertAudioStrip(int index);
  void removeAudioStrip(int index);
  void moveAudioStrip(int from, int to);
  void removeAllAudioStrips();
  static int autoScrollSpeed(int distance);
  void relayoutStrips();
  // The visible part of the timeline in its own coordinates; the whole widget while it is not shown.
  QRect visibleArea() const;
  // Moves the cursor and the current frame to the pointer of a ruler press or drag; true when the frame changed.
  bool moveCursorTo(int x);
  void startThumbnail(int panel);
  void onThumbnailReady(int panel, const Halvern::Panel *source, const QImage &image);
  void dropStaleThumbnails(const QList<const Halvern::Panel *> &panels);

  int frameCount = 0;
  int currentFrame = 0;
  double scale = 1.0;
  bool rulerDrag = false;
  bool playing = false;
  bool dropPreview = false;
  bool altDown = false;
  int fps = 24;
  int timeCodeFormat = 0;
  int pressedButton = 0;
  int cursorTenths = 0;
  int pointerContentX = 0;
  int autoScrollTimerId = 0;
  int autoScrollStep = 0;
  TimeLineRulerHeader *ruler = nullptr;
  QList<TimeLineStrip *> strips;
  QList<QImage> thumbnails;
  // The panel each thumbnail shows, so that a kept thumbnail never lands on another panel after a move.
  QList<const Halvern::Panel *> thumbnailPanels;
  QList<int> pendingThumbnails;
  // A superseded job that already runs still finishes and gives its picture back: it is waited for with the
  // current one, so that it never gives back to a timeline that went.
  TMappedTasks<int> thumbnailTasks;
  QList<int> panelEnds;
  CameraStrip *cameraStrip = nullptr;
  PanelStrip *panelStrip = nullptr;
  int panelCount = 0;
  QList<Camera *> panelCameras;
  QList<Transition *> panelStartTransitions;
  QList<Transition *> panelEndTransitions;
  QVBoxLayout *stripLayout = nullptr;
  QWidget *contentWidget = nullptr;
  TransitionSelection *transitionSelection = nullptr;
  int currentStripIndex = -1;
  int stripsHeight = 0;
  QPointer<SoundTrackList> soundTracks;
  SoundSelection *soundSelection = nullptr;
  SoundClipList draggedClips;
  QPointer<AudioStrip> dragSourceTrack;
  QPointer<AudioStrip> dropTargetTrack;
  int dropFrameOffset = 0;
};
