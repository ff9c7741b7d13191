#include "soundsequence.h"

#include <QFileInfo>

QString SoundSequence::getFileName() const
{
  return QFileInfo(filePath).fileName();
}
