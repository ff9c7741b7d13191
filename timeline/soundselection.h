#pragma once

#include "audiostrip.h"
#include "selection.h"
#include "storyboardclipboard.h"

#include <QPair>

#include <set>

class TimeLine;

// Copied sound clips with the tracks they were on.
class SoundGroupData : public ClipboardData
{
public:
  explicit SoundGroupData(const SoundClipList &sounds) : m_sounds(sounds) {}
  ClipboardData *clone() const override { return new SoundGroupData(cloneSoundClipList(m_sounds)); }
  // The same tracks with fresh clones of the clips.
  SoundClipList getSounds() const { return cloneSoundClipList(m_sounds); }

private:
  SoundClipList m_sounds;
};

// The clips picked on the timeline's audio tracks, as (track index, clip index) pairs ordered by track, then
// clip. The pairs are places, not clips: a track keeps its clips ordered, so a pair names whatever clip stands
// there.
class SoundSelection : public Selection
{
public:
  using Pair = QPair<int, int>;

  SoundSelection(SelectionHandle &handle, TimeLine *timeLine) : Selection(handle), m_timeLine(timeLine) {}

  bool isEmpty() const override { return m_pairs.empty(); }
  void selectNone(bool notify) override;
  bool isSelected(int track, int clip) const { return m_pairs.count({track, clip}) > 0; }
  // Adds or removes the pair and announces the change.
  void select(int track, int clip, bool on);
  // The greatest selected pair; (-1, -1) when empty.
  Pair lastSelected() const { return m_pairs.empty() ? Pair(-1, -1) : *m_pairs.rbegin(); }
  const std::set<Pair> &getPairs() const { return m_pairs; }
  // The selected clips with their tracks, in pair order, skipping pairs that name no clip; cloned on request.
  SoundClipList getSelectedSounds(bool clone) const;

  void copySelection() override;
  void pasteSelection() override;
  void deleteSelection() override;
  void cutSelection() override;

private:
  TimeLine *m_timeLine;
  std::set<Pair> m_pairs;
};
