#pragma once

#include "tsmartobject.h"

#include <QString>

// One sound clip on an audio track: the sound file, the storyboard frame at which the sound's first frame
// lies, and the frames trimmed off its start and its end. Loading and drawing the sound come with the timeline.
class SoundSequence : public TSmartObject
{
public:
  SoundSequence(int startOffset, int endOffset) : startOffset(startOffset), endOffset(endOffset) {}

  QString getFilePath() const { return filePath; }
  void setFilePath(const QString &path) { filePath = path; }
  // The file-name part of the sound's path.
  QString getFileName() const;

  int getStartFrame() const { return startFrame; }
  void setStartFrame(int frame) { startFrame = frame; }
  int getStartOffset() const { return startOffset; }
  int getEndOffset() const { return endOffset; }

  double durationSeconds = 0.0;
  QString filePath;
  int startOffset = 0;
  int endOffset = 0;
  int startFrame = 0;
};
