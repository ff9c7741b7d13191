/*
 * Keeps one replaceable pointer per store type, null until setInstance is called, for any thread
 * to fetch.
 */
#include "animationstripstore.h"
#include "notesstore.h"

#include <atomic>

namespace
{
std::atomic<NotesStore *> installedNotesStore{nullptr};
std::atomic<AnimationStripStore *> installedAnimationStripStore{nullptr};
}

NotesStore *NotesStore::instance()
{
  return installedNotesStore.load(std::memory_order_acquire);
}

void NotesStore::setInstance(NotesStore *store)
{
  // Release pairs with the acquire in instance(), so whoever reads the pointer also sees what was
  // written to the store beforehand.
  installedNotesStore.store(store, std::memory_order_release);
}

AnimationStripStore *AnimationStripStore::instance()
{
  return installedAnimationStripStore.load(std::memory_order_acquire);
}

void AnimationStripStore::setInstance(AnimationStripStore *store)
{
  // Null uninstalls; the store replaced is not deleted.
  installedAnimationStripStore.store(store, std::memory_order_release);
}
