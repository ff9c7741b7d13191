#pragma once

#include "hvdialog.h"

// The storyboard settings: one instance asks them for a new storyboard, another edits the current one.
class StoryboardSettingsPopup : public HvDialog
{
  Q_OBJECT

public:
  explicit StoryboardSettingsPopup(bool forNewStoryboard) : m_forNewStoryboard(forNewStoryboard) {}

  bool isForNewStoryboard() const { return m_forNewStoryboard; }

private:
  bool m_forNewStoryboard;
};
