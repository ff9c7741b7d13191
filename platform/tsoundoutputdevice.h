#pragma once

#include "tsound.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

// What plays a sound: Qt Multimedia's QAudioSink on the default output of QMediaDevices, or a stand-in that a
// test installs through TSoundOutputDevice::setSystem.
class SoundOutputBackend
{
public:
  virtual ~SoundOutputBackend() = default;
  // Starts playing the samples first .. last of the track and returns at once; false with why when it cannot.
  virtual bool start(const TSoundTrackP &track, qint64 first, qint64 last, QString *error) = 0;
  virtual bool isPlaying() const = 0;
  virtual void stop() = 0;
};

class SoundOutputSystem
{
public:
  virtual ~SoundOutputSystem() = default;
  // Whether there is an output device at all.
  virtual bool installed() const = 0;
  virtual std::unique_ptr<SoundOutputBackend> createBackend() = 0;
};

// A sound output for the previews and the player. The output device belongs to the thread that made this object
// (the GUI thread): a call of play, stop or close from any other thread is posted to that thread and runs there,
// so a mixing thread never touches the device. Without an output device nothing plays and nothing fails hard.
class TSoundOutputDevice : public QObject
{
  Q_OBJECT

public:
  explicit TSoundOutputDevice(QObject *parent = nullptr);
  ~TSoundOutputDevice() override;

  // False when the machine has no sound output: the callers then play nothing.
  static bool installed();
  // Installs a stand-in output system (the caller keeps it); null restores Qt Multimedia's.
  static void setSystem(SoundOutputSystem *system);

  // Starts playing the samples first .. last of the track and returns at once. False with why when no device
  // can play it; from another thread the call is posted and true means only that it was.
  bool play(const TSoundTrackP &track, qint64 first, qint64 last, bool loop = false, bool scrubbing = false,
            QString *error = nullptr);
  bool isPlaying() const;
  void stop();
  // Stops and lets the device go.
  void close();

private:
  bool isOwnThread() const;
  void updatePlaying();

  std::unique_ptr<SoundOutputBackend> m_backend;
  std::atomic<bool> m_playing{false};
};
