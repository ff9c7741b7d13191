#pragma once

#include "framecomposer.h"
#include "panel.h"
#include "playerthreads.h"
#include "tsmartobject.h"
#include "tstopwatch.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <memory>

class QTimer;
class StoryBoard;
class TSoundOutputDevice;
class Transition;
class Layer;
class Sketch;

// Frame arithmetic of playback, safe for any frame rate: a rate below 1 counts as 1.
namespace PlayerTiming
{
int safeFps(int fps);
// The frame shown after elapsedMs of playing that began offsetMs into the range.
int frameAt(qint64 elapsedMs, double offsetMs, int fps);
// The frames one sound chunk covers: three seconds' worth.
int chunkFrames(int fps);
} // namespace PlayerTiming

// Plays the storyboard as an animatic: one frame of one panel at a time, fitted into the widget with the camera
// move, the layer animation and the transitions of that frame and the information labels over it. While playing,
// a 5 ms timer samples a clock and the player shows the frame the clock has reached, skipping frames it is late
// for. It plays the whole storyboard, the selected panels (jumping over the panels between them) or the current
// panel. With sound on it plays the timeline's mixed sound in chunks of three seconds, the next one mixed ahead
// on a worker thread, and a second worker reads the pictures of the next two panels (with loop on, the range's first
// panels after its last), while playing or stepping: those the image cache keeps compressed are decompressed on its
// own threads, the others read from their files and taken into the cache off the GUI thread. Playing starts the
// clock once the first frame's pictures are in memory.
// The other panel of a dissolve or wipe is rendered for the player's frame between frames, once its pictures are
// in memory, before the transition shows it.
//
// The workers read no model object: each request carries values copied on the GUI thread (the audio tracks'
// snapshot, the pictures' files), so an edit or an undo during playback frees nothing they read; a read picture
// goes to its layer, held by the request, only through the layer's own checked hand-over.
class Previewer : public QWidget
{
  Q_OBJECT

public:
  explicit Previewer(QWidget *parent = nullptr);
  ~Previewer() override;

  void setPlaying(bool on);
  bool isPlaying() const { return playing; }
  void setPanelSelection(const QList<int> &panels);
  void resetPanelSelection();
  // The overlay's time code of a frame: H:MM:SS:FF, the hour wrapping after 8; empty without a storyboard.
  QString timeCodeText(int frame) const;
  // Resizes the "Preview" window around the camera picture as the player shows it.
  void fitDockToCamera();

  // Set directly by the hosts.
  bool loop = false;
  bool panelSelectionMode = false;
  bool soundEnabled = false;

  // Monotonic milliseconds; tests hand in their own clock, the default is QElapsedTimer's.
  void setClock(TStopWatch::Clock clock);
  // The mix of the sound chunks, on the GUI thread for the first and on the mixing thread for the others;
  // SoundMix::mix by default.
  void setMixFunction(MixAudioThread::MixFunction function);

  int getCurrentFrame() const { return currentFrame; }
  int getFrameInPanel() const { return frameInPanel; }
  int getStartFrame() const { return startFrame; }
  int getEndFrame() const { return endFrame; }
  int getRangeLength() const { return rangeLength; }
  Halvern::Panel *getCurrentPanel() const { return currentPanel; }
  QList<int> getPanelSelection() const { return panelSelection; }
  QTransform getFitMatrix() const { return fitMatrix; }
  // The chunk being played and the one the mixing thread delivered last.
  SoundChunk getCurrentChunk() const { return currentChunk; }
  SoundChunk getNextChunk();
  // Partner pictures rendered for dissolves and wipes since the player was made, ahead or when shown.
  int getPartnerRenderCount() const { return composer.getPartnerRenderCount(); }
  // Runs of still layers whose picture is kept for the frames to come.
  int getStillPictureCount() const { return composer.getStillPictureCount(); }
  const LoadPanelImagesThread *getLoadThread() const { return loadThread.get(); }

signals:
  void playStarted();
  void playFinished();
  void currentFrameChanged(int frame);
  // The animatic's sound is about to play: whatever else plays sound (the timeline's clip previews) stops.
  void soundStarting();

public slots:
  void goToNextFrame();
  void goToPreviousFrame();
  void goToStartFrame();
  void goToEndFrame();
  void setCurrentFrame(int frame);
  void init(bool resetFrame = true);
  void onTimeOut();
  void onComputedBuffer();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  // Drops the chunk the mixing thread delivered, under the hand-over lock.
  void clearNextChunk();
  StoryBoard *currentStoryBoard() const;
  void updateFitMatrix();
  void reloadPanelSelection();
  // Start, range length and end of the selected panels.
  void setRangeToSelection();
  void advance(int frames);
  // Plays on from currentFrame: the sound mixed afresh from there and the clock started again at it.
  void restart();
  // Moves to the range's start after its end: restarts with loop, stops without.
  void endOfRange();
  // Moves to the first frame of the next selected panel; false after the last one.
  bool jumpToNextSelectedPanel();
  int indexInSelection() const;
  int panelStartFrame(int globalIndex) const;
  void showPanelAt(int frame);
  // Starts the loading thread once; it lives as long as the player.
  void ensureLoadThread();
  void preloadAfter(Halvern::Panel *panel);
  // The global indices of the two panels that follow the one of that index: the storyboard's next two, except
  // that with loop on the range's first panels follow its last one.
  QList<int> panelsAfter(int index) const;
  // Reads ahead after the current panel whenever the current panel changed since the last request.
  void readAhead();
  // The reads that bring the pictures of panel's shown layers into memory: the compressed ones are decompressed
  // on the image cache's threads right away, the others are returned to be read from their files.
  QList<PanelPictureRequest> picturesToRead(Halvern::Panel *panel) const;
  // Brings the pictures of the current frame, the other panel of its transition included, into memory, read side
  // by side while the GUI thread waits.
  void readCurrentPictures();
  void prepareSound();
  void playSoundChunk();
  void switchSoundChunk();
  // What the mix reads of the storyboard's tracks now, at the storyboard's frame rate.
  SoundMixSnapshot soundSnapshot() const;
  void requestChunk(const SoundMixSnapshot &snapshot, int from, int to);
  void forgetStoryBoard();
  void paintFrame(QPainter &painter);
  // Between frames: renders a partner picture of the transition that ends the current panel, for either of its
  // sides, once the other panel's pictures are in memory, so that no frame of the transition waits for it.
  void preparePartners();
  qint64 now() const;

  QTimer *timer = nullptr;
  StoryBoard *storyboard = nullptr;
  bool playing = false;
  int currentFrame = 0;
  int frameInPanel = 0;
  QPointer<Halvern::Panel> currentPanel;
  int lastPreloadedPanel = -1;
  // Whether loop was on at the last request to the loading thread.
  bool preloadedForLoop = false;
  QFont overlayFont;
  QSize cameraSize = QSize(-1, -1);
  int rangeLength = 0;
  int fps = 1;
  int startFrame = 0;
  int endFrame = 0;
  QTransform fitMatrix;
  QList<int> panelSelection;
  SoundChunk currentChunk;
  // Written by the mixing thread, guarded by its hand-over mutex.
  SoundChunk nextChunk;
  int soundFps = 1;
  // The frames of the last chunk asked of the mixing thread.
  int requestedChunkFrom = 0;
  int requestedChunkTo = 0;
  MixAudioThread mixThread;
  MixAudioThread::MixFunction mixFunction;
  std::unique_ptr<TSoundOutputDevice> soundDevice;
  bool partnersScheduled = false;
  // How the last frame was placed, which the partner pictures made between frames follow.
  QTransform lastToFrame;
  QSize lastFrameSize;
  bool lastDrawObjects = false;
  std::unique_ptr<LoadPanelImagesThread> loadThread;
  double msPerFrame = 1000;
  TStopWatch::Clock clock;
  qint64 clockStart = 0;
  double clockOffset = 0;
  // The picture the frame is composed into, kept between frames.
  QImage frameImage;
  FrameComposer composer;
};
