#pragma once

#include "hvtabbar.h"

class Sketch;

namespace Halvern
{
class Panel;
}

// What a layer tab bar does to a panel, shared by the full-screen frame and the panel views.
namespace LayerTabs
{
// One tab per layer from the background up, the sketch's current layer current; without a sketch no tab, and
// the bar disabled.
void fill(HvTabBar *tabs, const Sketch *sketch);
// Inverts a layer's hidden (or locked) mark. The mark is saved with the storyboard, so it counts as a change to
// save, without an undo step. False when the panel has no such layer.
bool toggleFlag(Halvern::Panel *panel, int index, bool hidden);
// Makes the panel current and its tabs' marks the current layer selection.
void selectMarkedLayers(Halvern::Panel *panel, const HvTabBar *tabs);
// Makes the tabs' marks the current layer selection of the sketch.
void selectLayers(Sketch *sketch, const HvTabBar *tabs);

// Connects what the user does on the tabs to a frame's slots of the same names.
template <class Frame>
void connectTabBar(HvTabBar *tabs, Frame *frame)
{
  QObject::connect(tabs, &HvTabBar::currentIndexChanged, frame, &Frame::onCurrentLayerChanged);
  QObject::connect(tabs, &HvTabBar::lockChanged, frame, &Frame::onLayerLockChanged);
  QObject::connect(tabs, &HvTabBar::hideChanged, frame, &Frame::onLayerHideChanged);
  QObject::connect(tabs, &HvTabBar::tabMoved, frame, &Frame::onLayerMoved);
  QObject::connect(tabs, &HvTabBar::tabTextChanged, frame, &Frame::onLayerNameChanged);
  QObject::connect(tabs, &HvTabBar::tabSelectionChanged, frame, &Frame::onLayerSelectionChanged);
  QObject::connect(tabs, &HvTabBar::addLayer, frame, &Frame::onAddLayer);
}
}
