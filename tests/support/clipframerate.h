#pragma once

#include "soundsequence.h"

// Sets the frame rate that sound clips are measured in for a scope, and puts the previous one back after it.
class ClipFrameRate
{
public:
  explicit ClipFrameRate(int fps) : m_old(SoundSequence::getFrameRate()) { SoundSequence::setFrameRate(fps); }
  ~ClipFrameRate() { SoundSequence::setFrameRate(m_old); }
  ClipFrameRate(const ClipFrameRate &) = delete;
  ClipFrameRate &operator=(const ClipFrameRate &) = delete;

private:
  int m_old;
};
