#pragma once

// Whether each row of the animation timeline (one per animated layer index) is shown. The rows belong to the
// application above the file code, which installs itself with setInstance(); without one the file writes every
// row hidden and drops the flags it reads.
class AnimationStripStore
{
public:
  virtual ~AnimationStripStore() = default;

  static AnimationStripStore *instance();
  // The caller keeps ownership; null uninstalls.
  static void setInstance(AnimationStripStore *store);

  virtual bool isAnimationStripVisible(int layerIndex) const = 0;
  virtual void setAnimationStripVisible(int layerIndex, bool visible) = 0;
};
