/*
 * Keeps one pointer per thread to the held set in use: a Use swaps its set in and restores the
 * earlier one when destroyed, so nested ones must end innermost first.
 */
#include "heldpictures.h"

namespace
{
thread_local const HeldPictures *t_current = nullptr;
}

HeldPictures::Use::Use(const HeldPictures &pictures) : m_previous(t_current)
{
  t_current = &pictures;
}

HeldPictures::Use::~Use()
{
  t_current = m_previous;
}

const HeldPictures *HeldPictures::current()
{
  return t_current;
}

const QImage *HeldPictures::find(const Layer *layer)
{
  if (!t_current)
    return nullptr;
  auto found = t_current->m_pictures.constFind(layer);
  // Points into the set itself, so it holds only while that set lives and is unchanged.
  return found == t_current->m_pictures.constEnd() ? nullptr : &found.value();
}
