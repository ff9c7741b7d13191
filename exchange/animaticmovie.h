#pragma once

#include "exportrun.h"
#include "framecomposer.h"
#include "generateddocument.h"
#include "panel.h"
#include "soundmix.h"
#include "tlevelwriter.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class HeldPictures;
class Layer;
class StoryBoard;

// The size of a movie's frames: the camera divided by the shrink factor, dropping remainders, never below one
// pixel (a camera smaller than the shrink still gives a picture).
QSize movieFrameSize(const QSize &camera, int shrink);

// The frames of a range of panels as the animatic shows them: the panels under their cameras with their layer
// moves and transitions (FrameComposer) and the information labels. Made on the GUI thread, which copies every
// text and value the frames need; rendered on any thread while nobody edits the storyboard.
class AnimaticFrames
{
public:
  struct Labels
  {
    bool timeCode = false;
    bool panelNumber = false;
    bool episodeCode = false;
    bool sceneTimeCode = false;
    short position = 0;
    bool any() const { return timeCode || panelNumber || episodeCode || sceneTimeCode; }
  };
  struct Options
  {
    Labels labels;
    bool drawObjects = false;
    // The panel number texts of the labels, by panel; the application's scene numbering by default.
    std::function<QString(const Halvern::Panel *)> panelNumber;
  };
  // The labels and objects the application's preferences ask for.
  static Options optionsFromPreferences();
  // The label font of a frame height: 4 % of it in pixels, at least one pixel, bold.
  static QFont labelFont(int frameHeight);

  // The panels firstPanel <= global index < endPanel; missing panels are left out.
  AnimaticFrames(StoryBoard *storyBoard, int firstPanel, int endPanel, const QSize &frameSize, const Options &options);

  int frameCount() const { return m_frameCount; }
  QSize frameSize() const { return m_frameSize; }
  // The storyboard frames the range covers, from .. to (excluded): where its sound lies.
  int storyboardFrom() const { return m_from; }
  int storyboardTo() const { return m_to; }
  // The most bytes the pictures of one panel of the range take: a canvas for each of its visible layers.
  qint64 panelPictureBytes() const { return m_panelPictureBytes; }
  // Frames n .. end - 1 lie in one panel, end at most n + maxFrames.
  int runEnd(int n, int maxFrames) const;
  // The panels of the range in order: panel r shows frames panelFirstFrame(r) .. panelFirstFrame(r + 1) - 1.
  int panelCount() const { return int(m_runs.size()); }
  int panelFirstFrame(int r) const { return r < panelCount() ? m_runs[r].first : m_frameCount; }
  // The panel of the range that shows frame n; panelCount() for a frame past the end.
  int panelOf(int n) const;
  // The layers the frames of panel r read: the visible ones of its sketch and of the other panel of a dissolve or
  // wipe at either of its ends, and each background, whose size a frame takes.
  QList<Layer *> panelLayers(int r) const;
  // Frame n of the range (from 0), composed with the composer of the calling thread.
  QImage render(int n, FrameComposer &composer) const;
  // The same into image, which is made the frame's size and format when it is not, so that the frames of a
  // block reuse one picture.
  void renderInto(QImage &image, int n, FrameComposer &composer) const;
  // The two steps of renderInto: the frame composed without its labels, then the labels drawn over it.
  void composeInto(QImage &image, int n, FrameComposer &composer) const;
  void labelInto(QImage &image, int n) const;
  // Whether every frame of panel r composes the same picture: no camera or layer moves, no transition.
  bool isStillPanel(int r) const { return r >= 0 && r < panelCount() && m_runs[r].still; }

private:
  struct PanelRun
  {
    TSmartPointerT<Halvern::Panel> panel;
    int first = 0; // of the range's frames
    int duration = 0;
    QString number;
    int sceneStart = 0; // storyboard frame
    bool still = false;
  };
  const PanelRun *runOf(int n) const;

  QList<PanelRun> m_runs;
  QSize m_frameSize;
  Options m_options;
  QFont m_font;
  QString m_episodeCode;
  int m_fps = 24;
  int m_timeCodeOffset = 0;
  int m_frameCount = 0;
  qint64 m_panelPictureBytes = 0;
  int m_from = 0;
  int m_to = 0;
};

// One export of animatic frames into a movie writer, off the GUI thread. Its workers, tasks of the program's
// loading pool, never wait for anything: they read the pictures of the panels ahead, and render blocks of frames
// of a panel once all its pictures are in memory, from those pictures, converting them for the encoder. A thread
// of its own, which may wait, hands out that work and hands the frames to the writer in order, with the sound
// mixed in chunks of 250 frames a second ahead of them, and finishes the movie. The frames and panels ahead are
// bounded, so memory does not grow with the movie's length. Cancel stops within a frame: a file already at the
// path stays as it was, else the movie keeps the frames written so far without sound. finished() comes once,
// from the writing thread.
class AnimaticMovieRun : public ExportRun
{
  Q_OBJECT

public:
  // The writer must be open; it and the frames are used until finished(). A snapshot without tracks writes no
  // sound.
  AnimaticMovieRun(const AnimaticFrames &frames, TLevelWriter &writer, const SoundMixSnapshot &sound);
  ~AnimaticMovieRun() override;

  // The sound format a snapshot mixes to; a rate of 0 when it has no sound.
  static TSoundTrackFormat soundFormat(const SoundMixSnapshot &sound);

protected:
  void write() override;

private:
  struct Job;
  struct Panel;
  struct Worker;
  // Runs the jobs waiting, on a thread of the loading pool, until none is left.
  void work();
  // Queues the reads of the pictures of panel r that no panel ahead holds or reads already; m_mutex held.
  void queueReads(int r);
  // Starts workers while jobs wait and the pool has room for them; m_mutex held.
  void startWorkers();

  const AnimaticFrames &m_frames;
  TLevelWriter &m_writer;
  SoundMixSnapshot m_sound;
  // Everything below is guarded by m_mutex; m_ready wakes the writing thread when a job is done.
  std::map<int, TMovieFrame> m_done;
  std::deque<Job> m_jobs;
  std::vector<Panel> m_panels;
  // The panels waiting for each picture being read.
  std::map<const Layer *, std::vector<int>> m_reading;
  // The composers and pictures of workers gone, for the next ones: frame-sized buffers are reused, not made again.
  std::vector<std::unique_ptr<Worker>> m_idle;
  int m_workers = 0;
  int m_maxWorkers = 1;
};

// Writes the panels firstPanel <= index < endPanel of the current storyboard as a QuickTime or AVI movie behind
// a progress dialog with Cancel, reports every failure in a warning, and opens the finished movie with
// showGeneratedDocument. The GUI thread stays responsive while the frames are written.
AnimaticMovieRun::Outcome exportAnimaticMovie(const QString &path, int firstPanel, int endPanel, int shrink,
                                              bool quickTime);

