#include "tlevelwriter.h"

#include "tproperty.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>

namespace
{
const char *kCodec = "Codec";
const char *kQuality = "Quality";
const int kDefaultQuality = 90;
// The alignment of the rows of prepared frames, as the encoders' own frames have them.
const int kFrameAlign = 64;
// The most sound that waits in memory for its frames.
const int kMostSoundAheadSeconds = 30;

QString tr(const char *text)
{
  return QCoreApplication::translate("TLevelWriter", text);
}

QString ffmpegError(int code)
{
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromLocal8Bit(text);
}

void quietLog()
{
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

struct CodecChoice
{
  const char *name; // shown in the settings
  const char *encoder;
  std::initializer_list<AVPixelFormat> formats; // in order of preference
};

const CodecChoice kCodecs[] = {
    {"Motion JPEG", "mjpeg", {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P}},
    {"PNG", "png", {AV_PIX_FMT_RGB24}},
    {"Uncompressed", "rawvideo", {AV_PIX_FMT_BGR24}},
    {"FFV1", "ffv1", {AV_PIX_FMT_0RGB32, AV_PIX_FMT_YUV420P}},
    {"Huffyuv", "huffyuv", {AV_PIX_FMT_RGB24, AV_PIX_FMT_RGB32}},
};

AVPixelFormat pixelFormatFor(const AVCodec *codec, const CodecChoice &choice)
{
  if (!codec->pix_fmts)
    return *choice.formats.begin();
  for (AVPixelFormat wanted : choice.formats)
    for (const AVPixelFormat *f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
      if (*f == wanted)
        return wanted;
  return codec->pix_fmts[0];
}

// 100 is the best picture (quantiser 2), 1 the smallest file (31).
int quantiserFor(int quality)
{
  quality = std::clamp(quality, 1, 100);
  return 2 + int(std::lround((100 - quality) * 29.0 / 99.0));
}
} // namespace

// A file under FFmpeg's output, with the reason the file refused bytes for the message of the FFmpeg call that
// then failed.
struct MovieFileIo
{
  QFileDevice *file = nullptr;
  QString error;
  AVIOContext *context = nullptr;

  ~MovieFileIo() { close(); }

  // Opens FFmpeg's side of the file; false when there is no memory for it.
  bool open()
  {
    const int bufferSize = 1 << 16;
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    context = buffer ? avio_alloc_context(buffer, bufferSize, 1, this, nullptr, writePacket, seekFile) : nullptr;
    if (!context) {
      av_free(buffer);
      return false;
    }
    context->seekable = AVIO_SEEKABLE_NORMAL;
    return true;
  }

  void close()
  {
    if (context) {
      av_freep(&context->buffer);
      avio_context_free(&context);
    }
  }

  static int writePacket(void *opaque, uint8_t *buffer, int size)
  {
    auto *self = static_cast<MovieFileIo *>(opaque);
    // A short write is retried: the system says why only when a write takes nothing at all.
    for (int done = 0; done < size;) {
      const qint64 written = self->file->write(reinterpret_cast<const char *>(buffer) + done, size - done);
      if (written <= 0) {
        self->error = self->file->errorString();
        return AVERROR(EIO);
      }
      done += int(written);
    }
    return size;
  }

  static int64_t seekFile(void *opaque, int64_t offset, int whence)
  {
    auto *self = static_cast<MovieFileIo *>(opaque);
    if (whence & AVSEEK_SIZE)
      return self->file->size();
    qint64 target = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_CUR:
      target = self->file->pos() + offset;
      break;
    case SEEK_END:
      target = self->file->size() + offset;
      break;
    default:
      break;
    }
    if (!self->file->seek(target)) {
      self->error = self->file->errorString();
      return AVERROR(EIO);
    }
    return target;
  }
};

QStringList TMovieFormat::aviCodecNames()
{
  QStringList names;
  for (const CodecChoice &choice : kCodecs)
    names << QString::fromLatin1(choice.name);
  return names;
}

QString TMovieFormat::motionJpegName()
{
  return QString::fromLatin1(kCodecs[0].name);
}

QString TMovieFormat::encoderName(const QString &codecName)
{
  for (const CodecChoice &choice : kCodecs)
    if (codecName == QLatin1String(choice.name))
      return QString::fromLatin1(choice.encoder);
  return QString();
}

std::unique_ptr<TPropertyGroup> TMovieFormat::makeProperties(const QString &format)
{
  if (format != QLatin1String("avi") && format != QLatin1String("mov"))
    return nullptr;
  auto group = std::make_unique<TPropertyGroup>();
  auto *codec = new TEnumProperty(kCodec);
  if (format == QLatin1String("avi"))
    for (const QString &name : aviCodecNames())
      codec->addValue(name.toStdWString());
  else
    codec->addValue(motionJpegName().toStdWString());
  group->add(codec);
  group->add(new TIntProperty(kQuality, 1, 100, kDefaultQuality));
  return group;
}

struct TMovieFrame::Data
{
  AVFrame *frame = nullptr;
  ~Data() { av_frame_free(&frame); }
};

TMovieFrame::TMovieFrame() = default;
TMovieFrame::~TMovieFrame() = default;
TMovieFrame::TMovieFrame(TMovieFrame &&other) noexcept = default;
TMovieFrame &TMovieFrame::operator=(TMovieFrame &&other) noexcept = default;

bool TMovieFrame::isNull() const
{
  return !d || !d->frame;
}

struct TLevelWriter::Private
{
  QString path;
  QString format;
  Settings settings;
  // Made whole beside the path and put there (over a link too) only when the movie is complete.
  WholeFile file;
  MovieFileIo io;
  AVFormatContext *context = nullptr;
  AVCodecContext *video = nullptr;
  AVStream *videoStream = nullptr;
  AVStream *audioStream = nullptr;
  AVPacket *packet = nullptr;
  // Apart from the frames' packet, which may hold a frame while the sound due before it goes out.
  AVPacket *soundPacket = nullptr;
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  // The pictures of prepared frames, handed back when the encoder is done with a frame: the frames in flight
  // reuse the same few buffers instead of taking fresh memory from the system for every frame.
  AVBufferPool *framePool = nullptr;
  int firstNumber = 1;
  int nextNumber = 1;
  int quality = 0; // the encoder's lambda for Motion JPEG, 0 for the others
  // The sound handed over and not yet in the file, 16-bit PCM of the settings in time order, the first track
  // from pendingOffset on: it goes out in packets of a second as the frames reach its time, so that a player
  // reading the file in order finds each second's frames and sound together. The frames never wait for it.
  std::deque<TSoundTrackP> pendingSound;
  qint64 pendingOffset = 0;
  qint64 pendingSamples = 0;
  qint64 soundSamples = 0; // in the file
  bool open = false;
  bool finished = false;
  QString error;

  explicit Private(const QString &target) : file(target) { io.file = file.device(); }

  bool fail(const QString &reason)
  {
    error = cannotWriteFileText(QDir::toNativeSeparators(path), reason);
    open = false;
    return false;
  }
  bool failCall(int code) { return fail(io.error.isEmpty() ? ffmpegError(code) : io.error); }

  bool openFile(const TPropertyGroup *properties);
  bool addVideo(const TPropertyGroup *properties);
  bool addAudio();
  bool drain(AVCodecContext *codec, AVStream *stream);
  // Writes the sound pending that starts no later than the frame at videoTime (in the encoder's time base); all
  // of it for the largest time.
  bool writeDueSound(int64_t videoTime);
  // Writes the trailer and puts the movie at the path.
  bool close();
  void release();
};

void TLevelWriter::Private::release()
{
  // Frames still held elsewhere keep their buffers; the pool goes with the last of them.
  av_buffer_pool_uninit(&framePool);
  avcodec_free_context(&video);
  av_packet_free(&packet);
  av_packet_free(&soundPacket);
  io.close();
  pendingSound.clear();
  pendingSamples = 0;
  if (context) {
    context->pb = nullptr;
    avformat_free_context(context);
    context = nullptr;
  }
  videoStream = audioStream = nullptr;
}

bool TLevelWriter::Private::addVideo(const TPropertyGroup *properties)
{
  const CodecChoice *choice = &kCodecs[0];
  int qualityValue = kDefaultQuality;
  if (properties) {
    if (auto *codec = dynamic_cast<const TEnumProperty *>(properties->getProperty(kCodec)))
      for (const CodecChoice &c : kCodecs)
        if (codec->getValue() == QString::fromLatin1(c.name).toStdWString())
          choice = &c;
    if (auto *q = dynamic_cast<const TIntProperty *>(properties->getProperty(kQuality)))
      qualityValue = q->getValue();
  }
  // QuickTime movies are always Motion JPEG.
  if (format == QLatin1String("mov"))
    choice = &kCodecs[0];
  const AVCodec *codec = avcodec_find_encoder_by_name(choice->encoder);
  if (!codec)
    return fail(tr("The %1 encoder is missing.").arg(QString::fromLatin1(choice->name)));
  videoStream = avformat_new_stream(context, nullptr);
  video = avcodec_alloc_context3(codec);
  if (!videoStream || !video)
    return fail(ffmpegError(AVERROR(ENOMEM)));
  const AVRational rate = av_d2q(settings.frameRate, 100000);
  video->width = settings.frameSize.width();
  video->height = settings.frameSize.height();
  video->time_base = av_inv_q(rate);
  video->framerate = rate;
  video->pix_fmt = pixelFormat = pixelFormatFor(codec, *choice);
  video->thread_count = 0;
  if (choice == &kCodecs[0]) {
    quality = FF_QP2LAMBDA * quantiserFor(qualityValue);
    video->flags |= AV_CODEC_FLAG_QSCALE;
    video->global_quality = quality;
    // Each frame in slices on several threads: with a thread a frame, every thread would keep buffers of its own
    // for the frames it holds, tens of megabytes at 1280 x 720, for no more speed.
    video->thread_type = FF_THREAD_SLICE;
  }
  if (qstrcmp(choice->encoder, "ffv1") == 0)
    video->thread_count = 1;
  if (context->oformat->flags & AVFMT_GLOBALHEADER)
    video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int code = avcodec_open2(video, codec, nullptr); code < 0)
    return fail(ffmpegError(code));
  if (int code = avcodec_parameters_from_context(videoStream->codecpar, video); code < 0)
    return fail(ffmpegError(code));
  const int pictureBytes = av_image_get_buffer_size(pixelFormat, video->width, video->height, kFrameAlign);
  if (pictureBytes < 0)
    return fail(ffmpegError(pictureBytes));
  // Encoders may read a little past the last row.
  framePool = av_buffer_pool_init(size_t(pictureBytes) + AV_INPUT_BUFFER_PADDING_SIZE, nullptr);
  if (!framePool)
    return fail(ffmpegError(AVERROR(ENOMEM)));
  videoStream->time_base = video->time_base;
  videoStream->avg_frame_rate = rate;
  videoStream->r_frame_rate = rate;
  return true;
}

bool TLevelWriter::Private::addAudio()
{
  audioStream = avformat_new_stream(context, nullptr);
  if (!audioStream)
    return fail(ffmpegError(AVERROR(ENOMEM)));
  AVCodecParameters *p = audioStream->codecpar;
  p->codec_type = AVMEDIA_TYPE_AUDIO;
  p->codec_id = AV_CODEC_ID_PCM_S16LE;
  p->format = AV_SAMPLE_FMT_S16;
  p->sample_rate = settings.soundRate;
  av_channel_layout_default(&p->ch_layout, settings.soundChannels);
  p->bits_per_coded_sample = 16;
  p->block_align = 2 * settings.soundChannels;
  p->bit_rate = qint64(settings.soundRate) * 16 * settings.soundChannels;
  audioStream->time_base = AVRational{1, settings.soundRate};
  return true;
}

bool TLevelWriter::Private::openFile(const TPropertyGroup *properties)
{
  quietLog();
  if (settings.frameSize.width() <= 0 || settings.frameSize.height() <= 0)
    return fail(tr("The movie has no picture (%1 x %2 pixels).")
                    .arg(settings.frameSize.width())
                    .arg(settings.frameSize.height()));
  if (!(settings.frameRate > 0))
    return fail(tr("The frame rate %1 is not valid.").arg(settings.frameRate));
  if (settings.soundRate < 0 || (settings.soundRate > 0 && (settings.soundChannels < 1 || settings.soundChannels > 8)))
    return fail(tr("The sound format is not valid."));
  if (format == QLatin1String("mov"))
    firstNumber = 0;
  else if (format != QLatin1String("avi"))
    return fail(tr("The format \"%1\" is not a movie format.").arg(format));
  nextNumber = firstNumber;

  if (int code = avformat_alloc_output_context2(&context, nullptr, format.toLatin1().constData(), nullptr); code < 0)
    return fail(ffmpegError(code));
  if (!addVideo(properties))
    return false;
  if (settings.soundRate > 0 && !addAudio())
    return false;
  packet = av_packet_alloc();
  soundPacket = av_packet_alloc();
  if (!packet || !soundPacket)
    return fail(ffmpegError(AVERROR(ENOMEM)));

  // The file opens last, so that a setting FFmpeg refuses creates no temporary file.
  // Unbuffered, since FFmpeg buffers already and a write the system refuses then fails at once with its reason.
  if (!file.open(QIODevice::Unbuffered))
    return fail(file.errorReason());
  if (!io.open())
    return fail(ffmpegError(AVERROR(ENOMEM)));
  context->pb = io.context;
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (int code = avformat_write_header(context, nullptr); code < 0)
    return failCall(code);
  open = true;
  return true;
}

bool TLevelWriter::Private::drain(AVCodecContext *codec, AVStream *stream)
{
  for (;;) {
    const int code = avcodec_receive_packet(codec, packet);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
      return true;
    if (code < 0)
      return failCall(code);
    // The sound due by this frame goes before it; the frame itself never waits.
    if (!writeDueSound(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts))
      return false;
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    const int written = av_write_frame(context, packet);
    av_packet_unref(packet);
    if (written < 0)
      return failCall(written);
  }
}

bool TLevelWriter::Private::writeDueSound(int64_t videoTime)
{
  const int rate = settings.soundRate;
  const AVRational soundBase{1, rate};
  // Sound far ahead of the frames goes in at once: what waits for them stays small.
  const qint64 mostPending = qint64(kMostSoundAheadSeconds) * rate;
  while (pendingSamples > 0 &&
         (pendingSamples > mostPending || videoTime == std::numeric_limits<int64_t>::max() ||
          av_compare_ts(soundSamples, soundBase, videoTime, video->time_base) <= 0)) {
    const qint64 count = std::min<qint64>(rate, pendingSamples);
    const int sampleSize = pendingSound.front()->getSampleSize();
    if (av_new_packet(soundPacket, int(count * sampleSize)) < 0)
      return fail(ffmpegError(AVERROR(ENOMEM)));
    for (qint64 copied = 0; copied < count;) {
      const TSoundTrackP &track = pendingSound.front();
      const qint64 take = std::min(count - copied, track->getSampleCount() - pendingOffset);
      std::copy_n(track->rawData() + pendingOffset * sampleSize, take * sampleSize,
                  soundPacket->data + copied * sampleSize);
      copied += take;
      pendingOffset += take;
      if (pendingOffset == track->getSampleCount()) {
        pendingSound.pop_front();
        pendingOffset = 0;
      }
    }
    pendingSamples -= count;
    soundPacket->stream_index = audioStream->index;
    soundPacket->pts = soundPacket->dts = soundSamples;
    soundPacket->duration = count;
    soundPacket->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(soundPacket, soundBase, audioStream->time_base);
    const int code = av_write_frame(context, soundPacket);
    av_packet_unref(soundPacket);
    if (code < 0)
      return failCall(code);
    soundSamples += count;
  }
  return true;
}

bool TLevelWriter::Private::close()
{
  int code = avcodec_send_frame(video, nullptr);
  if (code < 0)
    return failCall(code);
  if (!drain(video, videoStream))
    return false;
  if (!writeDueSound(std::numeric_limits<int64_t>::max()))
    return false;
  if ((code = av_write_trailer(context)) < 0)
    return failCall(code);
  avio_flush(io.context);
  if (io.context->error < 0)
    return failCall(io.context->error);
  release();
  if (!file.commit())
    return fail(file.errorReason());
  open = false;
  finished = true;
  return true;
}

TLevelWriter::TLevelWriter(const QString &path, const QString &format, const TPropertyGroup *properties,
                           const Settings &settings)
    : d(std::make_unique<Private>(path))
{
  d->path = path;
  d->format = format;
  d->settings = settings;
  if (!d->openFile(properties))
    d->release();
}

TLevelWriter::~TLevelWriter()
{
  // An unfinished movie is dropped with its temporary file; the target keeps what it held.
  d->release();
  d->file.cancel();
}

bool TLevelWriter::isOpen() const
{
  return d->open;
}

QString TLevelWriter::errorText() const
{
  return d->error;
}

bool TLevelWriter::failedOnBusyFile() const
{
  return d->file.isBusy();
}

QString TLevelWriter::path() const
{
  return d->path;
}

int TLevelWriter::firstFrameNumber() const
{
  return d->firstNumber;
}

double TLevelWriter::frameRate() const
{
  return d->settings.frameRate;
}

QString TLevelWriter::codecName() const
{
  return d->video && d->video->codec ? QString::fromLatin1(d->video->codec->name) : QString();
}

TMovieFrame TLevelWriter::prepareFrame(const QImage &image) const
{
  TMovieFrame result;
  if (!d->video || image.size() != d->settings.frameSize)
    return result;
  QImage source = image;
  if (source.format() != QImage::Format_ARGB32_Premultiplied && source.format() != QImage::Format_ARGB32 &&
      source.format() != QImage::Format_RGB32)
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  AVFrame *frame = av_frame_alloc();
  if (!frame)
    return result;
  frame->width = source.width();
  frame->height = source.height();
  frame->format = d->pixelFormat;
  frame->buf[0] = d->framePool ? av_buffer_pool_get(d->framePool) : nullptr;
  if (!frame->buf[0] || av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, d->pixelFormat,
                                             frame->width, frame->height, kFrameAlign) < 0) {
    av_frame_free(&frame);
    return result;
  }
  // One conversion context per thread, kept for the next frame of the same shape and freed when the thread ends
  // (the export's pool ends its threads after every export).
  struct ThreadScaler
  {
    SwsContext *context = nullptr;
    QSize size;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    ~ThreadScaler() { sws_freeContext(context); }
  };
  thread_local ThreadScaler threadScaler;
  // Kept by its own record of shape: sws_getCachedContext never keeps one for a full-range format (Motion JPEG's),
  // which the context records as its limited-range twin, and makes the context anew for every frame.
  const AVPixelFormat format = AVPixelFormat(frame->format);
  if (!threadScaler.context || threadScaler.size != source.size() || threadScaler.format != format) {
    sws_freeContext(threadScaler.context);
    threadScaler.context = sws_getContext(frame->width, frame->height, AV_PIX_FMT_RGB32, frame->width, frame->height,
                                          format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    threadScaler.size = source.size();
    threadScaler.format = format;
  }
  SwsContext *scaler = threadScaler.context;
  if (!scaler) {
    av_frame_free(&frame);
    return result;
  }
  // Premultiplied pixels are their colour over black, which is what a movie without alpha shows.
  const uint8_t *planes[] = {source.constBits()};
  const int strides[] = {int(source.bytesPerLine())};
  sws_scale(scaler, planes, strides, 0, frame->height, frame->data, frame->linesize);
  result.d = std::make_unique<TMovieFrame::Data>();
  result.d->frame = frame;
  return result;
}

bool TLevelWriter::writeFrame(int number, const QImage &image)
{
  if (!d->open)
    return false;
  if (image.size() != d->settings.frameSize)
    return d->fail(tr("A frame of %1 x %2 pixels does not fit the movie's %3 x %4.")
                       .arg(image.width())
                       .arg(image.height())
                       .arg(d->settings.frameSize.width())
                       .arg(d->settings.frameSize.height()));
  const TMovieFrame frame = prepareFrame(image);
  if (frame.isNull())
    return d->fail(ffmpegError(AVERROR(ENOMEM)));
  return writeFrame(number, frame);
}

bool TLevelWriter::writeFrame(int number, const TMovieFrame &prepared)
{
  if (!d->open)
    return false;
  if (prepared.isNull())
    return d->fail(tr("The frame %1 has no picture.").arg(number));
  if (number != d->nextNumber)
    return d->fail(tr("The frame %1 came where the frame %2 was due.")
                       .arg(QString::number(number), QString::number(d->nextNumber)));
  AVFrame *frame = av_frame_clone(prepared.d->frame);
  if (!frame)
    return d->fail(ffmpegError(AVERROR(ENOMEM)));
  frame->pts = number - d->firstNumber;
  frame->quality = d->quality;
  const int code = avcodec_send_frame(d->video, frame);
  av_frame_free(&frame);
  if (code < 0)
    return d->failCall(code);
  if (!d->drain(d->video, d->videoStream))
    return false;
  ++d->nextNumber;
  return true;
}

bool TLevelWriter::writeSound(const TSoundTrackP &chunk)
{
  if (!d->open)
    return false;
  if (!chunk)
    return true;
  if (!d->audioStream)
    return d->fail(tr("The movie was opened without a sound track."));
  const TSoundTrackFormat format(d->settings.soundRate, 16, d->settings.soundChannels, true);
  const TSoundTrackP sound = chunk->getFormat() == format ? chunk : TSop::convert(chunk, format);
  if (!sound)
    return d->fail(tr("The sound cannot be converted to 16-bit PCM."));
  if (sound->getSampleCount() <= 0)
    return true;
  d->pendingSound.push_back(sound);
  d->pendingSamples += sound->getSampleCount();
  // What is due by the next frame goes now: sound handed over after its frames waits for nothing.
  return d->writeDueSound(d->nextNumber - d->firstNumber);
}

bool TLevelWriter::finish()
{
  if (!d->open)
    return false;
  return d->close();
}

bool TLevelWriter::finishCancelled()
{
  if (!d->open)
    return false;
  if (TSystem::isNameTaken(TFilePath(d->path))) {
    d->release();
    d->file.cancel();
    d->open = false;
    return true;
  }
  // The movie is closed where it stands, with the sound already beside its frames: copying it again without
  // that sound would take as long again as the export and twice its size on the disk. The sound still waiting
  // for frames that will not come is dropped.
  d->pendingSound.clear();
  d->pendingSamples = 0;
  return d->close();
}
