#pragma once

#include <QList>
#include <QMultiMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class Dialogue;
class SoundTrackList;
class XSheetPage;

namespace Halvern
{
class Panel;
class Scene;
}

// The document: production texts, picture settings, the scenes in order, the caption columns, the lip-sync
// tracks, and a derived index that numbers all panels globally and maps storyboard frames to panels.
// The derived index is valid only after rebuildPanelIndex() has run since the last structural change.
class StoryBoard
{
public:
  // Caption renames and moves coming from the views are undoable; the commands layer installs these so that
  // renameCaption() and moveCaption() push its commands. Without them the edit is made directly.
  using CaptionRenameHandler = std::function<void(StoryBoard *, int index, const QString &title)>;
  using CaptionMoveHandler = std::function<void(StoryBoard *, int from, int to)>;
  static void setCaptionEditHandlers(CaptionRenameHandler rename, CaptionMoveHandler move);

  StoryBoard();
  ~StoryBoard();

  StoryBoard(const StoryBoard &) = delete;
  StoryBoard &operator=(const StoryBoard &) = delete;

  QString getProduction() const { return m_production; }
  void setProduction(const QString &text) { m_production = text; }
  QString getTitle() const { return m_title; }
  void setTitle(const QString &text) { m_title = text; }
  QString getEpisode() const { return m_episode; }
  void setEpisode(const QString &text) { m_episode = text; }
  QString getEpisodeCode() const { return m_episodeCode; }
  void setEpisodeCode(const QString &text) { m_episodeCode = text; }

  QSize getCanvasSize() const { return m_canvasSize; }
  // A height of 0 keeps the previous aspect ratio.
  void setCanvasSize(const QSize &size);
  double getCanvasAspectRatio() const { return m_canvasAspectRatio; }
  QSize getCameraSize() const { return m_cameraSize; }
  void setCameraSize(const QSize &size) { m_cameraSize = size; }
  bool isVerticalFit() const { return m_verticalFit; }
  void setVerticalFit(bool verticalFit) { m_verticalFit = verticalFit; }
  bool isPrintHighRes() const { return m_printHighRes; }
  void setPrintHighRes(bool highRes) { m_printHighRes = highRes; }
  double getFieldAR() const { return m_fieldAR; }
  void setFieldAR(double ratio) { m_fieldAR = ratio; }
  double getDefaultCameraSize() const { return m_defaultCameraSize; }
  // Values outside 0 .. 1 are ignored.
  void setDefaultCameraSize(double size);
  int getFps() const { return m_fps; }
  // Frame rates divide frame counts everywhere, so a rate below 1 is stored as 1. The sound tracks count their
  // clips' frames in it.
  void setFps(int fps);
  int getShrink() const { return m_shrink; }
  void setShrink(int shrink) { m_shrink = shrink; }
  int getFrameCountOffset() const { return m_frameCountOffset; }
  void setFrameCountOffset(int offset) { m_frameCountOffset = offset; }

  int getSceneCount() const { return m_scenes.size(); }
  const QList<Halvern::Scene *> &getScenes() const { return m_scenes; }
  Halvern::Scene *getScene(int index) const;
  int getSceneIndex(const Halvern::Scene *scene) const;
  int getSceneStartFrame(const Halvern::Scene *scene) const;
  // The storyboard adds one reference to an inserted scene and releases a removed one; callers rebuild the
  // panel index and renumber the scenes when their edit is done.
  void addScene(Halvern::Scene *scene);
  void insertScene(int index, Halvern::Scene *scene);
  void removeScene(int index);
  void renumberScenes();

  void rebuildPanelIndex();
  // Whether the index lists the scenes' panels in order, numbered and with their end frames, as a rebuild would
  // make it. Only the rebuild writes the index, so its end-frame map agrees with the end frames checked here.
  bool isPanelIndexCurrent() const;
  int getPanelCount() const { return m_panels.size(); }
  const QList<Halvern::Panel *> &getPanels() const { return m_panels; }
  Halvern::Panel *getPanel(int globalIndex) const;
  int getFrameCount() const { return m_frameCount; }
  int getPanelEndFrame(int globalIndex) const;
  int getPanelEndFrame(const Halvern::Panel *panel) const;
  Halvern::Panel *getPanelAtFrame(int frame) const;
  int getFrameInPanel(const Halvern::Panel *panel, int frame) const;
  int getFrameCountOfPanels(int from, int to) const;
  int getMaxAnimatedLayerCount() const;
  const QMultiMap<int, int> &getPanelEndFrames() const { return m_panelEndFrames; }

  QStringList getCaptionTitles() const { return m_captionTitles; }
  int getCaptionTitleCount() const { return m_captionTitles.size(); }
  QString getCaptionTitle(int index) const;
  void insertCaptionTitle(int index, const QString &title);
  void setCaptionTitle(int index, const QString &title);
  void removeCaptionTitle(int index);
  // Moves a caption column and the matching caption of every panel; the move command calls it.
  void moveCaptionTitle(int from, int to);
  void clearCaptionTitles();
  // One key per caption column, in column order. A key stays with its column through moves and renames and is
  // never given to another column while the program runs, so that copied captions find their columns again.
  QList<int> getCaptionColumnKeys() const { return m_captionKeys; }
  // Entry points of the views: undoable through the installed handlers.
  void renameCaption(int index, const QString &title);
  void moveCaption(int from, int to);

  // The sound tracks, beside the scenes; owned by the storyboard.
  SoundTrackList *getSoundTracks() const { return m_soundTracks.get(); }

  int getDialogueCount() const { return m_dialogues.size(); }
  Dialogue *getDialogue(int index) const;

  int getXSheetPageCount(int framesPerPage) const;
  XSheetPage *getXSheetPage(int pageIndex, int framesPerPage) const;
  Halvern::Scene *getSceneOfXSheetPage(int pageIndex, int framesPerPage) const;
  int getFirstXSheetPageOfScene(const Halvern::Scene *scene, int framesPerPage) const;
  bool syncXSheetPages(int framesPerPage);
  // ceil(frames / framesPerPage); 0 for a scene without frames or a page size below 1.
  static int xsheetPageCountOfFrames(int frames, int framesPerPage);

private:
  static int newCaptionKey();
  // Index of the scene holding a global page, with the page's index inside that scene; -1 past the end.
  int findSceneOfXSheetPage(int pageIndex, int framesPerPage, int *pageInScene) const;

  QString m_production;
  QString m_title;
  QString m_episode;
  QString m_episodeCode;
  QSize m_canvasSize;
  double m_canvasAspectRatio = 4.0 / 3.0;
  QSize m_cameraSize;
  bool m_verticalFit = true;
  bool m_printHighRes = false;
  double m_fieldAR = 4.0 / 3.0;
  double m_defaultCameraSize = 1.0;
  int m_fps = 12;
  int m_shrink = 1;
  QList<Halvern::Scene *> m_scenes;
  QStringList m_captionTitles;
  QList<int> m_captionKeys;
  // Exclusive end frame -> global panel index; equal keys (which rising durations avoid) find the newest first.
  QMultiMap<int, int> m_panelEndFrames;
  // The same end frames by global index, for constant-time lookups per frame shown.
  QVector<int> m_endFrameOfIndex;
  QList<Halvern::Panel *> m_panels;
  int m_frameCount = 0;
  int m_frameCountOffset = 0;
  QList<Dialogue *> m_dialogues;
  std::unique_ptr<SoundTrackList> m_soundTracks;
};
