#pragma once

// The plain way of saving a board's pictures, which the benchmarks measure the storyboard writer against: every
// layer's picture written as a PNG file by QImageWriter at Qt's default quality, on every core with QtConcurrent.
// Header-only; the program links Qt6::Concurrent.

#include "layer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QList>
#include <QString>
#include <QtConcurrent>

#include <cstdio>

namespace PlainPngSave
{
// Writes every layer's picture into folder as <index>.png; the seconds it took.
inline double save(const QList<Layer *> &layers, const QString &folder)
{
  QDir().mkpath(folder);
  QElapsedTimer timer;
  timer.start();
  QList<int> indexes;
  for (int i = 0; i < layers.size(); ++i)
    indexes << i;
  QtConcurrent::blockingMap(indexes, [&](int i) {
    QImageWriter writer(folder + QStringLiteral("/%1.png").arg(i), "png");
    if (!writer.write(layers[i]->getRaster(false)))
      std::fprintf(stderr, "plain save failed: %s\n", qPrintable(writer.errorString()));
  });
  return timer.nsecsElapsed() / 1e9;
}

// The bytes of the files in a folder.
inline qint64 folderBytes(const QString &folder)
{
  qint64 bytes = 0;
  for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files))
    bytes += info.size();
  return bytes;
}
} // namespace PlainPngSave
