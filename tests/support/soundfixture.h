#pragma once

// Sound files for tests, made by sox in the test's own folder: a sine of a given length in a given form.
//   QString path = SoundFixture::make(dir.path(), "tone.wav", 44100, 2, 16, 1.5);
// The encoding follows the bits: 8-bit WAV unsigned, 32 bits floating point, else signed. Use it through
// MAKE_SOUND, which skips the test when sox is missing and fails it when sox fails.

#include "timedwait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

namespace SoundFixture
{
inline bool haveSox()
{
  return !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

// The sox arguments of a file of that form, for a sine at frequency of the given length.
inline QStringList arguments(const QString &path, int rate, int channels, int bits, double seconds,
                             double frequency = 441.0, double gain = 0.5)
{
  QString encoding = QStringLiteral("signed-integer");
  if (bits == 32)
    encoding = QStringLiteral("floating-point");
  else if (bits == 8 && !path.endsWith(QLatin1String(".aiff")))
    encoding = QStringLiteral("unsigned-integer");
  return {QStringLiteral("-n"),
          QStringLiteral("-r"),
          QString::number(rate),
          QStringLiteral("-c"),
          QString::number(channels),
          QStringLiteral("-b"),
          QString::number(bits),
          QStringLiteral("-e"),
          encoding,
          path,
          QStringLiteral("synth"),
          QString::number(seconds),
          QStringLiteral("sine"),
          QString::number(frequency),
          QStringLiteral("vol"),
          QString::number(gain)};
}

// Makes the file; an empty path when sox failed (or ran past half a minute, which fails the running test too).
inline QString make(const QString &folder, const QString &name, int rate, int channels, int bits, double seconds,
                    double frequency = 441.0, double gain = 0.5)
{
  const QString path = QDir(folder).filePath(name);
  QProcess sox;
  sox.start(QStringLiteral("sox"), arguments(path, rate, channels, bits, seconds, frequency, gain));
  if (!TimedWait::finished(sox, 30000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0 ||
      !QFile::exists(path))
    return QString();
  return path;
}
}

#define MAKE_SOUND(var, ...)                                                                                           \
  if (!SoundFixture::haveSox())                                                                                        \
    QSKIP("sox is not installed (scripts/setup.sh installs it)");                                                      \
  const QString var = SoundFixture::make(__VA_ARGS__);                                                                 \
  QVERIFY2(!var.isEmpty(), "sox could not make the sound file")
