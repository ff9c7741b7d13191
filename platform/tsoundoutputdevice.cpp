/*
 * Plays a range of a sound track on the default output device through Qt Multimedia, or through
 * whatever system setSystem() installed. TSoundOutputDevice makes its backend at the first play()
 * and keeps it until close(), so a system set in between gives no new backend before then.
 * m_backend has no lock: play(), stop() and close() called from another thread post themselves to
 * the owner's thread. Once they have driven the backend there, updatePlaying() copies its state to
 * the atomic m_playing, which other threads read.
 */
#include "tsoundoutputdevice.h"

#include "tthreadpools.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>

namespace
{
// Plays through QAudioSink on the default output device, in 16-bit or the device's preferred form.
class QtSoundBackend : public SoundOutputBackend
{
public:
  bool start(const TSoundTrackP &track, qint64 first, qint64 last, QString *error) override
  {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
      *error = TSoundOutputDevice::tr("There is no sound output device.");
      return false;
    }
    TSoundTrackFormat target(track->getSampleRate(), 16, track->getChannelCount(), true);
    QAudioFormat format;
    format.setSampleRate(target.sampleRate);
    format.setChannelCount(target.channelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    // A mono track at 44100 Hz is first offered as 16-bit mono at 44100 Hz. If the device refuses
    // that and prefers stereo float at 48000 Hz, target becomes 48000 Hz, 32 bits, 2 channels, and
    // the samples are converted below. A preferred form other than float is played as 16-bit.
    if (!device.isFormatSupported(format)) {
      format = device.preferredFormat();
      target.sampleRate = format.sampleRate();
      target.channelCount = std::clamp(format.channelCount(), 1, 8);
      target.bitsPerSample = format.sampleFormat() == QAudioFormat::Float ? 32 : 16;
      format.setChannelCount(target.channelCount);
      format.setSampleFormat(target.bitsPerSample == 32 ? QAudioFormat::Float : QAudioFormat::Int16);
    }
    // Cutting before converting limits the conversion to the samples asked for. Both calls give
    // null when they fail, so one check below serves for both.
    TSoundTrackP part = track->extract(first, last);
    if (part && part->getFormat() != target)
      part = TSop::convert(part, target);
    if (!part) {
      *error = TSoundOutputDevice::tr("There is no sound to play.");
      return false;
    }
    // An open QBuffer refuses setData(), so it is closed first. The bytes are copied, so part may
    // go at the end of this call while the sink still reads.
    m_buffer.close();
    m_buffer.setData(reinterpret_cast<const char *>(part->rawData()),
                     qsizetype(part->getSampleCount()) * part->getSampleSize());
    m_buffer.open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->start(&m_buffer);
    if (m_sink->error() != QAudio::NoError) {
      *error = TSoundOutputDevice::tr("The sound output device could not be opened.");
      m_sink.reset();
      return false;
    }
    return true;
  }

  bool isPlaying() const override { return m_sink && m_sink->state() == QAudio::ActiveState; }

  void stop() override
  {
    if (m_sink)
      m_sink->stop();
    m_sink.reset();
  }

private:
  // Declared before m_sink so that it is destroyed after it: the sink reads from this buffer while
  // it plays.
  QBuffer m_buffer;
  std::unique_ptr<QAudioSink> m_sink;
};

class QtSoundSystem : public SoundOutputSystem
{
public:
  bool installed() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }
  std::unique_ptr<SoundOutputBackend> createBackend() override { return std::make_unique<QtSoundBackend>(); }
};

std::atomic<SoundOutputSystem *> installedSystem{nullptr};

SoundOutputSystem *currentSystem()
{
  static QtSoundSystem qtSystem;
  // The acquire pairs with the release in setSystem(), so an installed system is seen fully built.
  SoundOutputSystem *system = installedSystem.load(std::memory_order_acquire);
  return system ? system : &qtSystem;
}
}

TSoundOutputDevice::TSoundOutputDevice(QObject *parent) : QObject(parent) {}

TSoundOutputDevice::~TSoundOutputDevice()
{
  if (m_backend)
    m_backend->stop();
}

bool TSoundOutputDevice::installed()
{
  return currentSystem()->installed();
}

void TSoundOutputDevice::setSystem(SoundOutputSystem *system)
{
  installedSystem.store(system, std::memory_order_release);
}

bool TSoundOutputDevice::isOwnThread() const
{
  return QThread::currentThread() == thread();
}

bool TSoundOutputDevice::play(const TSoundTrackP &track, qint64 first, qint64 last, bool, bool, QString *error)
{
  if (!track || last < first) {
    if (error)
      *error = tr("There is no sound to play.");
    return false;
  }
  if (!isOwnThread()) {
    // The counted pointer keeps the track alive until the posted call runs. The error pointer
    // stays behind, since the caller's string may be gone by then.
    TThreadPools::handBack(this, [this, track, first, last] { play(track, first, last); });
    return true;
  }
  QString why;
  if (!installed()) {
    if (error)
      *error = tr("There is no sound output device.");
    return false;
  }
  if (!m_backend)
    m_backend = currentSystem()->createBackend();
  // The Qt backend writes its reason without testing the pointer, so it gets a local string even
  // when the caller passed none.
  const bool started = m_backend->start(track, first, last, &why);
  if (!started && error)
    *error = why;
  updatePlaying();
  return started;
}

bool TSoundOutputDevice::isPlaying() const
{
  if (isOwnThread())
    return m_backend && m_backend->isPlaying();
  return m_playing.load();
}

void TSoundOutputDevice::updatePlaying()
{
  m_playing.store(m_backend && m_backend->isPlaying());
}

void TSoundOutputDevice::stop()
{
  if (!isOwnThread()) {
    TThreadPools::handBack(this, [this] { stop(); });
    return;
  }
  if (m_backend)
    m_backend->stop();
  updatePlaying();
}

void TSoundOutputDevice::close()
{
  if (!isOwnThread()) {
    TThreadPools::handBack(this, [this] { close(); });
    return;
  }
  if (m_backend)
    m_backend->stop();
  m_backend.reset();
  updatePlaying();
}
