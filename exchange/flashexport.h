#pragma once

#include "exportrun.h"
#include "panel.h"
#include "soundmix.h"
#include "tflash.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QTransform>

#include <map>

class StoryBoard;

// The Flash animatic of a range of panels: every frame places the panel's whole canvas picture on the stage,
// as the panel's camera frames it at the camera's size. A panel without moving layers or transitions is one
// picture for all its frames; a live one is composed anew for every frame (FrameComposer, the pixels of the
// movie export). Each distinct picture is defined once in the file, and every frame showing it again places it. The sound is the storyboard's mix at
// 11025 Hz, mixed 250 frames at a time, one block a frame.
//
// The pictures are composed and compressed ahead on the loading pool, a bounded number at a time, and written in
// order by the run's thread, so memory does not grow with the animatic's length. Made on the GUI thread; nobody
// may edit the storyboard until finished().
class FlashAnimaticRun : public ExportRun
{
  Q_OBJECT

public:
  // The panels firstPanel <= global index < endPanel; missing panels and panels without frames are left out.
  FlashAnimaticRun(StoryBoard *storyBoard, int firstPanel, int endPanel, const QString &path, bool drawObjects);
  ~FlashAnimaticRun() override;

  int frameCount() const { return m_frameCount; }
  // Where picture pixels, centred on the origin, lie on the stage in frame n (Sketch's camera of the panel).
  QTransform placement(int n) const;

protected:
  void write() override;

private:
  struct PanelRun
  {
    TSmartPointerT<Halvern::Panel> panel;
    int first = 0;
    int duration = 0;
    bool live = false;
    bool cameraMoves = false;
  };
  // Composes and compresses the pictures of frames first .. end - 1 of one panel (one picture for a still panel).
  void preparePictures(int first, int end);
  TSoundTrackP soundBlock(int n);

  QList<PanelRun> m_runs;
  QString m_path;
  QSize m_camera;
  QSize m_canvas;
  int m_fps = 24;
  int m_frameCount = 0;
  int m_from = 0;
  int m_to = 0;
  bool m_drawObjects = false;
  SoundMixSnapshot m_sound;
  TSoundTrackFormat m_soundFormat;
  TSoundTrackP m_soundChunk;
  int m_soundChunkFrom = 0;
  int m_soundChunkTo = 0;
  std::map<int, TFlashPicture> m_done;
  int m_tasksRunning = 0;
};

// Writes the panels firstPanel <= index < endPanel of the current storyboard as a Flash SWF animatic behind a
// progress dialog with Cancel, reports every failure in a warning with the file and the reason, and opens the
// finished animatic with showGeneratedDocument. A file already at the path stays until the new one replaces it,
// and stays as it was when the export fails or is cancelled.
FlashAnimaticRun::Outcome exportAnimaticSwf(const QString &path, int firstPanel, int endPanel);
