#pragma once

// A sound output system that plays nothing and records what it was asked to play, for tests of what reaches the
// sound device. Install it for a test with TSoundOutputDevice::setSystem and remove it again with null:
//   RecordingSoundOutput output;
//   TSoundOutputDevice::setSystem(&output);

#include "tsoundoutputdevice.h"

#include <QList>
#include <QThread>

class RecordingSoundOutput : public SoundOutputSystem
{
public:
  struct Start
  {
    TSoundTrackP track;
    qint64 first = 0;
    qint64 last = 0;
    QThread *thread = nullptr;
  };

  bool installed() const override { return true; }
  std::unique_ptr<SoundOutputBackend> createBackend() override { return std::make_unique<Backend>(*this); }

  QList<Start> starts;
  int stops = 0;
  // How a device behaves that is not a plain one: its sound finished at once (idle at the end of a short
  // buffer), or it cannot play at all.
  bool idleAtOnce = false;
  bool cannotPlay = false;

private:
  class Backend : public SoundOutputBackend
  {
  public:
    explicit Backend(RecordingSoundOutput &output) : output(output) {}
    bool start(const TSoundTrackP &track, qint64 first, qint64 last, QString *error) override
    {
      if (output.cannotPlay) {
        *error = QStringLiteral("no device");
        return false;
      }
      output.starts.append({track, first, last, QThread::currentThread()});
      playing = !output.idleAtOnce;
      return true;
    }
    bool isPlaying() const override { return playing; }
    void stop() override
    {
      ++output.stops;
      playing = false;
    }

  private:
    RecordingSoundOutput &output;
    bool playing = false;
  };
};
