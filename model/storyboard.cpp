/*
 * Keeps the ordered scenes of a storyboard, the caption columns and a panel index derived from the
 * scenes. Scene edits change only the scene list; rebuildPanelIndex() then walks scenes and panels
 * to refresh the global numbers and end frames that the frame lookups read. Caption edits change
 * the titles and their keys together and then reach the panels through that index, so it has to be
 * current first. Exposure-sheet pages are counted scene by scene from the durations, and
 * syncXSheetPages() brings each scene's stored pages in line with that count.
 */
#include "storyboard.h"

#include "dialogue.h"
#include "modelcontext.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "soundtrack.h"
#include "xsheetpage.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// One pair for the whole program, shared by all storyboards; an empty function means the edit is
// made directly.
struct CaptionEditHandlers
{
  StoryBoard::CaptionRenameHandler rename;
  StoryBoard::CaptionMoveHandler move;
};

CaptionEditHandlers &captionEditHandlers()
{
  // Built on first use, so handlers can be installed before any storyboard exists.
  static CaptionEditHandlers handlers;
  return handlers;
}
}

// The first key is 1, and the atomic increment gives concurrent callers different keys.
int StoryBoard::newCaptionKey()
{
  static std::atomic<int> lastKey{0};
  return ++lastKey;
}

void StoryBoard::setCaptionEditHandlers(CaptionRenameHandler rename, CaptionMoveHandler move)
{
  captionEditHandlers() = {std::move(rename), std::move(move)};
}

// The sound track list is created in the initializer because setFps() already passes the frame
// rate on to it.
StoryBoard::StoryBoard() : m_soundTracks(std::make_unique<SoundTrackList>())
{
  const ModelContext *context = ModelContext::instance();
  setCanvasSize(context->getCanvasSize());
  m_cameraSize = context->getCameraSize();
  m_verticalFit = context->isCameraVerticalFit();
  setDefaultCameraSize(context->getDefaultCameraSize());
  setFps(context->getFps());
  m_captionTitles << QCoreApplication::translate("QObject", "Dialogue")
                  << QCoreApplication::translate("QObject", "Special FX")
                  << QCoreApplication::translate("QObject", "Notes");
  for (int i = 0; i < m_captionTitles.size(); ++i)
    m_captionKeys.append(newCaptionKey());
  for (int i = 0; i < 3; ++i) {
    auto *dialogue = new Dialogue();
    // This reference is the one the destructor releases.
    dialogue->addRef();
    m_dialogues.append(dialogue);
  }
  rebuildPanelIndex();
}

// Gives back the storyboard's own references; a scene or dialogue that is also referenced
// elsewhere lives on.
StoryBoard::~StoryBoard()
{
  for (Halvern::Scene *scene : std::as_const(m_scenes))
    scene->release();
  for (Dialogue *dialogue : std::as_const(m_dialogues))
    dialogue->release();
}

void StoryBoard::setCanvasSize(const QSize &size)
{
  m_canvasSize = size;
  if (size.height() != 0)
    m_canvasAspectRatio = double(size.width()) / double(size.height());
}

void StoryBoard::setDefaultCameraSize(double size)
{
  // NaN fails both comparisons and is ignored too.
  if (size >= 0.0 && size <= 1.0)
    m_defaultCameraSize = size;
}

void StoryBoard::setFps(int fps)
{
  m_fps = std::max(1, fps);
  m_soundTracks->setFrameRate(m_fps);
}

Halvern::Scene *StoryBoard::getScene(int index) const
{
  return getItemOrNull(m_scenes, index);
}

int StoryBoard::getSceneIndex(const Halvern::Scene *scene) const
{
  // The cast only lets the pointer be compared with the list's elements; an unknown scene gives
  // -1.
  return m_scenes.indexOf(const_cast<Halvern::Scene *>(scene));
}

// Adds up the durations of the scenes before this one: after scenes of 24 and 36 frames the third
// starts at 60. An unknown scene has index -1, so the loop does not run and the result is 0, as
// for the first scene.
int StoryBoard::getSceneStartFrame(const Halvern::Scene *scene) const
{
  const int index = getSceneIndex(scene);
  int start = 0;
  for (int i = 0; i < index; ++i)
    start += m_scenes.at(i)->getDuration();
  return start;
}

void StoryBoard::addScene(Halvern::Scene *scene)
{
  insertScene(m_scenes.size(), scene);
}

void StoryBoard::insertScene(int index, Halvern::Scene *scene)
{
  // An index equal to the scene count is valid and appends. A rejected scene gets no reference.
  if (!scene || index < 0 || index > m_scenes.size())
    return;
  scene->addRef();
  m_scenes.insert(index, scene);
}

void StoryBoard::removeScene(int index)
{
  if (index < 0 || index >= m_scenes.size())
    return;
  // The scene leaves the list before its release, which may destroy it. The panel index still
  // lists its panels until the next rebuild.
  m_scenes.takeAt(index)->release();
}

void StoryBoard::renumberScenes()
{
  for (int i = 0; i < m_scenes.size(); ++i)
    m_scenes.at(i)->setNumber(i + 1);
}

bool StoryBoard::isPanelIndexCurrent() const
{
  int index = 0;
  int total = 0;
  for (const Halvern::Scene *scene : getScenes()) {
    for (Halvern::Panel *panel : scene->getPanels()) {
      total += panel->getDuration();
      // The size test comes first because at() needs a valid position.
      if (index >= m_panels.size() || m_panels.at(index) != panel || panel->getGlobalIndex() != index ||
          getPanelEndFrame(index) != total)
        return false;
      ++index;
    }
  }
  // Catches panels left over in the index after the scenes have run out, for instance when the
  // last scene was removed.
  return index == m_panels.size() && getFrameCount() == total;
}

// Numbers the panels across scene borders and records running totals as exclusive end frames.
// Panels of 10 and 5 frames get the indexes 0 and 1, the end frames 10 and 15, and a frame count
// of 15.
void StoryBoard::rebuildPanelIndex()
{
  m_panelEndFrames.clear();
  m_endFrameOfIndex.clear();
  m_panels.clear();
  int index = 0;
  int total = 0;
  for (const Halvern::Scene *scene : std::as_const(m_scenes)) {
    for (Halvern::Panel *panel : scene->getPanels()) {
      panel->setGlobalIndex(index);
      m_panels.append(panel);
      total += panel->getDuration();
      // A panel without frames repeats the end frame before it, so the map has to accept equal
      // keys.
      m_panelEndFrames.insert(total, index);
      m_endFrameOfIndex.append(total);
      ++index;
    }
  }
  m_frameCount = total;
}

Halvern::Panel *StoryBoard::getPanel(int globalIndex) const
{
  return getItemOrNull(m_panels, globalIndex);
}

int StoryBoard::getPanelEndFrame(int globalIndex) const
{
  return globalIndex >= 0 && globalIndex < m_endFrameOfIndex.size() ? m_endFrameOfIndex.at(globalIndex) : 0;
}

int StoryBoard::getPanelEndFrame(const Halvern::Panel *panel) const
{
  // Relies on the number that the last rebuild stored in the panel.
  return panel ? getPanelEndFrame(panel->getGlobalIndex()) : 0;
}

Halvern::Panel *StoryBoard::getPanelAtFrame(int frame) const
{
  if (m_panelEndFrames.isEmpty())
    return nullptr;
  // Finds the first end frame greater than frame, which makes the ends exclusive. With ends 10 and
  // 15, frame 9 is in panel 0, frame 10 in panel 1, and frame 15 is past the end and gives null.
  const auto it = m_panelEndFrames.upperBound(frame);
  return it == m_panelEndFrames.cend() ? nullptr : getPanel(it.value());
}

// Subtracts the end of the previous panel: with ends 10 and 15, frame 12 is frame 2 of panel 1.
// The result is not limited to the panel's length, so the caller passes a frame that lies in the
// panel.
int StoryBoard::getFrameInPanel(const Halvern::Panel *panel, int frame) const
{
  if (!panel || panel->getDuration() == 0)
    return 0;
  const int index = panel->getGlobalIndex();
  if (index == 0)
    return frame;
  if (!getPanel(index - 1))
    return 0;
  return frame - getPanelEndFrame(index - 1);
}

// Counts the panels from from up to but not including to: for lengths 10, 5 and 8, the range 1 to
// 3 gives 13. A negative start counts as 0, and a range past the last panel ends there.
int StoryBoard::getFrameCountOfPanels(int from, int to) const
{
  int total = 0;
  for (int i = std::max(0, from); i < to; ++i) {
    const Halvern::Panel *panel = getPanel(i);
    if (!panel)
      break;
    total += panel->getDuration();
  }
  return total;
}

int StoryBoard::getMaxAnimatedLayerCount() const
{
  int most = 0;
  for (const Halvern::Panel *panel : m_panels)
    if (const Sketch *sketch = panel->getSketch())
      most = std::max(most, sketch->getAnimatedLayerCount());
  return most;
}

QString StoryBoard::getCaptionTitle(int index) const
{
  return index >= 0 && index < m_captionTitles.size() ? m_captionTitles.at(index) : QString();
}

void StoryBoard::insertCaptionTitle(int index, const QString &title)
{
  // An index equal to the column count adds the column at the end.
  if (index < 0 || index > m_captionTitles.size())
    return;
  m_captionTitles.insert(index, title.isEmpty() ? QCoreApplication::translate("QObject", "Text") : title);
  m_captionKeys.insert(index, newCaptionKey());
  // Only panels listed in the index get the new caption, so a panel added since the last rebuild
  // would miss it.
  for (Halvern::Panel *panel : std::as_const(m_panels))
    panel->insertCaption(index, title);
}

void StoryBoard::setCaptionTitle(int index, const QString &title)
{
  if (index < 0 || index >= m_captionTitles.size())
    return;
  // The column's key is left alone, which lets copied captions find the column under its new name.
  m_captionTitles[index] = title;
  for (Halvern::Panel *panel : std::as_const(m_panels))
    panel->setCaptionTitle(index, title);
}

void StoryBoard::removeCaptionTitle(int index)
{
  if (index < 0 || index >= m_captionTitles.size())
    return;
  m_captionTitles.removeAt(index);
  // Titles and keys are parallel lists, so each change of position is made in both.
  m_captionKeys.removeAt(index);
  for (Halvern::Panel *panel : std::as_const(m_panels))
    panel->removeCaption(index);
}

// The target to is the column's position after the move: moving 0 to 2 turns A, B, C into B, C, A.
void StoryBoard::moveCaptionTitle(int from, int to)
{
  const int count = m_captionTitles.size();
  if (from < 0 || from >= count || to < 0 || to >= count)
    return;
  m_captionTitles.move(from, to);
  m_captionKeys.move(from, to);
  for (Halvern::Panel *panel : std::as_const(m_panels))
    panel->moveCaption(from, to);
}

void StoryBoard::clearCaptionTitles()
{
  m_captionTitles.clear();
  m_captionKeys.clear();
  for (Halvern::Panel *panel : std::as_const(m_panels))
    panel->clearCaptions();
}

void StoryBoard::renameCaption(int index, const QString &title)
{
  // A handler has to apply its edit with setCaptionTitle(); calling renameCaption() again would
  // lead straight back into the handler.
  if (const auto &rename = captionEditHandlers().rename)
    rename(this, index, title);
  else
    setCaptionTitle(index, title);
}

void StoryBoard::moveCaption(int from, int to)
{
  if (const auto &move = captionEditHandlers().move)
    move(this, from, to);
  else
    moveCaptionTitle(from, to);
}

Dialogue *StoryBoard::getDialogue(int index) const
{
  return getItemOrNull(m_dialogues, index);
}

int StoryBoard::xsheetPageCountOfFrames(int frames, int framesPerPage)
{
  if (frames <= 0 || framesPerPage < 1)
    return 0;
  // Divides as doubles because integer division would drop the partly filled last page: 250 frames
  // at 100 per page need 3 pages, 200 need 2.
  return int(std::ceil(double(frames) / double(framesPerPage)));
}

// Every scene starts on a fresh page, so rounding is done per scene: scenes of 150 and 50 frames
// at 100 per page take 2 + 1 = 3 pages, not 2.
int StoryBoard::getXSheetPageCount(int framesPerPage) const
{
  int count = 0;
  for (const Halvern::Scene *scene : m_scenes)
    count += xsheetPageCountOfFrames(scene->getDuration(), framesPerPage);
  return count;
}

int StoryBoard::findSceneOfXSheetPage(int pageIndex, int framesPerPage, int *pageInScene) const
{
  if (pageIndex < 0)
    return -1;
  int before = 0;
  for (int i = 0; i < m_scenes.size(); ++i) {
    const int pages = xsheetPageCountOfFrames(m_scenes.at(i)->getDuration(), framesPerPage);
    // With scenes of 2 and 1 pages, global page 2 fails 0 + 2 > 2 and passes 2 + 1 > 2, giving
    // page 0 of the second scene. A scene without pages cannot match.
    if (before + pages > pageIndex) {
      if (pageInScene)
        *pageInScene = pageIndex - before;
      return i;
    }
    before += pages;
  }
  return -1;
}

// The position is worked out from durations but the page comes from the scene's stored list, so
// syncXSheetPages() should have run with the same page size.
XSheetPage *StoryBoard::getXSheetPage(int pageIndex, int framesPerPage) const
{
  int pageInScene = 0;
  const int sceneIndex = findSceneOfXSheetPage(pageIndex, framesPerPage, &pageInScene);
  return sceneIndex < 0 ? nullptr : m_scenes.at(sceneIndex)->getXSheetPage(pageInScene);
}

Halvern::Scene *StoryBoard::getSceneOfXSheetPage(int pageIndex, int framesPerPage) const
{
  return getScene(findSceneOfXSheetPage(pageIndex, framesPerPage, nullptr));
}

// Zero-based global index of the scene's first page; an unknown scene gives 0.
int StoryBoard::getFirstXSheetPageOfScene(const Halvern::Scene *scene, int framesPerPage) const
{
  const int index = getSceneIndex(scene);
  int pages = 0;
  for (int i = 0; i < index; ++i)
    pages += xsheetPageCountOfFrames(m_scenes.at(i)->getDuration(), framesPerPage);
  return pages;
}

bool StoryBoard::syncXSheetPages(int framesPerPage)
{
  // Without a page size every scene would count no pages and lose its drawn pages.
  if (framesPerPage < 1)
    return false;
  bool changed = false;
  for (Halvern::Scene *scene : std::as_const(m_scenes)) {
    const int count = xsheetPageCountOfFrames(scene->getDuration(), framesPerPage);
    const int oldCount = scene->getXSheetPageCount();
    // A scene whose count already fits is skipped whole, page numbers included.
    if (oldCount == count)
      continue;
    for (int j = 0; j < count; ++j) {
      // Existing pages keep their drawings and are only renumbered from 1.
      if (XSheetPage *page = scene->getXSheetPage(j))
        page->setPageNumber(j + 1);
      else
        scene->insertXSheetPage(j, new XSheetPage(scene));
    }
    // Runs from the end so that a removal does not shift the pages still to be removed.
    for (int j = scene->getXSheetPageCount() - 1; j >= count; --j)
      scene->removeXSheetPage(j);
    changed = true;
  }
  return changed;
}
