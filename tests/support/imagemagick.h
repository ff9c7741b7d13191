#pragma once

// ImageMagick's convert, which makes the layered Photoshop documents of the import tests and benchmarks.

#include "timedwait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace ImageMagick
{
inline bool haveConvert()
{
  return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
}

// Runs convert with the arguments in a folder; false when it fails, or does not finish within the time (which
// fails the running test too).
inline bool convert(const QString &folder, const QStringList &arguments, int timeoutMs = 120000)
{
  QProcess process;
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("convert"), arguments);
  return TimedWait::finished(process, timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// A layered document in folder/psdName: the flattened picture first, then every layer picture (document-sized
// PNG files with transparency), each trimmed to what it shows unless told otherwise and named by its label. type
// is "TrueColorAlpha" or "GrayscaleAlpha"; compression "RLE" or "None".
inline bool makeLayeredPsd(const QString &folder, const QString &psdName, const QString &flattened,
                           const QStringList &layerFiles, const QStringList &labels, const QString &type,
                           const QString &compression, bool trim = true)
{
  QStringList arguments{flattened};
  for (int i = 0; i < layerFiles.size(); ++i) {
    arguments << QStringLiteral("(") << layerFiles.at(i);
    if (trim)
      arguments << QStringLiteral("-trim");
    arguments << QStringLiteral("-set") << QStringLiteral("label") << labels.value(i) << QStringLiteral(")");
  }
  arguments << QStringLiteral("-type") << type << QStringLiteral("-compress") << compression << psdName;
  return convert(folder, arguments);
}
}
