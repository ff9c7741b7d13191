#pragma once

#include "tsound.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTransform>

#include <memory>

// One picture of a Flash movie, compressed for the file: made on any thread by TFlash::preparePicture, so that
// the compression of the next pictures runs beside the writing.
struct TFlashPicture
{
  QSize size;
  // The pixels as 32-bit xRGB rows, zlib-compressed; empty for a null picture.
  QByteArray compressed;
  // A SHA-1 digest of the size and the pixels: equal pictures have equal digests.
  QByteArray digest;
  bool isNull() const { return compressed.isEmpty(); }
};

// Writes an uncompressed ("FWS") Flash movie of version 8, streamed: every picture becomes a lossless bitmap
// (DefineBitsLossless) filling a rectangle shape (DefineShape) centred on the origin, placed on the stage by a
// matrix in every frame (PlaceObject2, ShowFrame); the sound is 16-bit PCM streamed with one block per frame
// (SoundStreamHead2, SoundStreamBlock). The stage is measured in twips (1/20 pixel), y down, origin top-left.
//
// The tags go to a temporary file beside the target; finish() patches the header's file length and frame count
// and renames the file over the target, so a failed, cancelled or unfinished movie leaves a file already at the
// path as it was. The format's 16-bit frame count and character ids and its 32-bit file length are checked, never
// wrapped. Every failure returns false and leaves its reason, with the file's name, in errorText(); after a
// failure the movie takes nothing more.
class TFlash
{
  Q_DECLARE_TR_FUNCTIONS(TFlash)

public:
  struct Settings
  {
    QSize stage;
    // The frames the header announces; finish() writes the number actually written.
    int frameCount = 0;
    double frameRate = 24;
    // 0 for no sound; otherwise 5512, 11025, 22050 or 44100, with 1 or 2 channels.
    int soundRate = 0;
    int soundChannels = 1;
    QColor background = Qt::white;
  };

  static constexpr int maxFrameCount = 0xFFFF;
  // Two character ids (bitmap and shape) a picture, from 1.
  static constexpr int maxPictureCount = 0xFFFF / 2;

  TFlash(const QString &path, const Settings &settings);
  ~TFlash();
  TFlash(const TFlash &) = delete;
  TFlash &operator=(const TFlash &) = delete;

  bool isOpen() const;
  QString errorText() const;
  int framesWritten() const;
  int picturesDefined() const;

  // Safe on any thread: the picture without its alpha channel, compressed.
  static TFlashPicture preparePicture(const QImage &picture);
  // Defines a picture; its id for the frames, 0 on failure.
  int definePicture(const TFlashPicture &picture);
  // The next frame: the picture of that id placed by placement (picture pixels, centred on the origin, to stage
  // pixels) and the frame's block of the sound (16-bit, the settings' rate and channels; null for silence).
  bool writeFrame(int picture, const QTransform &placement, const TSoundTrackP &soundBlock = TSoundTrackP());
  // Ends the movie (also with fewer frames than announced) and puts it at the path.
  bool finish();
  // Ends a movie whose export was cancelled: a file already at the path stays as it was and the temporary file
  // goes; where there is none, the frames written so far are put at the path.
  bool finishCancelled();

private:
  struct Private;
  std::unique_ptr<Private> d;
};
