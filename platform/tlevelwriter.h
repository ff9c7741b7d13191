#pragma once

#include "tsound.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class TPropertyGroup;

// The settings of the movie formats. "avi" has the codec as its property 0 ("Codec", one of aviCodecNames())
// and the Motion JPEG quality as property 1 ("Quality", 1 to 100); "mov" is Motion JPEG with its "Quality".
namespace TMovieFormat
{
QStringList aviCodecNames();
QString motionJpegName();
// A new group with the defaults of the format ("avi" or "mov"); null for another format.
std::unique_ptr<TPropertyGroup> makeProperties(const QString &format);
// The FFmpeg name of a codec of the list ("mjpeg", "png", "rawvideo", "ffv1", "huffyuv"); empty for another name.
QString encoderName(const QString &codecName);
} // namespace TMovieFormat

// One frame converted into the encoder's pixel format; made on any thread by TLevelWriter::prepareFrame.
class TMovieFrame
{
public:
  TMovieFrame();
  ~TMovieFrame();
  TMovieFrame(TMovieFrame &&other) noexcept;
  TMovieFrame &operator=(TMovieFrame &&other) noexcept;
  bool isNull() const;

private:
  friend class TLevelWriter;
  struct Data;
  std::unique_ptr<Data> d;
};

// Writes an AVI or QuickTime movie through FFmpeg: AVI with the codec of its properties (Motion JPEG, PNG,
// uncompressed, FFV1 or Huffyuv), QuickTime as Motion JPEG; the sound as 16-bit PCM. Frames are premultiplied
// ARGB32 pictures of the movie's size, numbered from firstFrameNumber() up without gaps (AVI from 1, QuickTime
// from 0); the sound comes in chunks in time order, before, between or after the frames. The file interleaves
// them: each second of sound goes in before the first frame of its second, the frames as they come; sound handed
// over ahead of its frames waits in memory for them, up to 30 seconds of it, so it is best given a little ahead.
//
// Everything goes to a temporary file beside the target, which finish() renames over it: a writer that fails, is
// cancelled or is destroyed unfinished leaves a file already at the path as it was. Every failure returns false and leaves
// its reason, with the file's name, in errorText(); after a failure the writer takes nothing more.
class TLevelWriter
{
public:
  struct Settings
  {
    QSize frameSize;
    double frameRate = 24;
    // The sound that will follow the frames: rate and channels; a rate of 0 writes no sound track.
    int soundRate = 0;
    int soundChannels = 0;
  };

  // format is "avi" or "mov"; properties may be null for the format's defaults.
  TLevelWriter(const QString &path, const QString &format, const TPropertyGroup *properties,
               const Settings &settings);
  ~TLevelWriter();
  TLevelWriter(const TLevelWriter &) = delete;
  TLevelWriter &operator=(const TLevelWriter &) = delete;

  bool isOpen() const;
  QString errorText() const;
  // Whether the writer failed because another program holds the file at the path, as a player may.
  bool failedOnBusyFile() const;
  QString path() const;
  int firstFrameNumber() const;
  double frameRate() const;
  // The FFmpeg name of the video codec in use.
  QString codecName() const;

  // Safe on any thread and alongside the writer's other calls.
  TMovieFrame prepareFrame(const QImage &frame) const;
  bool writeFrame(int number, const TMovieFrame &frame);
  bool writeFrame(int number, const QImage &frame);
  // A chunk of the mixed sound in any format; it is converted to the rate and channels of the settings.
  bool writeSound(const TSoundTrackP &chunk);
  // Ends the movie (a finished movie may hold fewer frames than planned, and no sound) and puts it at the path.
  bool finish();
  // Ends a movie whose export was cancelled: a file already at the path stays as it was and the temporary file
  // goes; where there is none, the frames written so far are put at the path, with the sound already written
  // beside them and none after.
  bool finishCancelled();

private:
  struct Private;
  std::unique_ptr<Private> d;
};
