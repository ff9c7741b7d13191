#pragma once

#include "animationstripstore.h"
#include "apphandles.h"
#include "modelcontext.h"
#include "preferences.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ColorSwatches;
class LayerSelection;
class MainWindowInterface;
class PanelHandle;
class PanelSelection;
class QUndoStack;
class QWidget;
class SelectionHandle;
class StoryBoardHandle;
class TOutputProperties;
class TTool;
class ThumbnailsScene;
class ToolHandle;
class XSheetPageHandle;
class XSheetViewerInterface;

// The one application object: the five handles, the panel and layer selections, the tools, the current undo
// stack, the preferences object and the windows the rest of the program reaches through it. It has no signals of its
// own; changes are announced through the handles. It also answers the model's questions about preferences and
// the current storyboard, and keeps the animation rows' flags for the storyboard file.
class TApp : public QObject, public ModelContext, public AnimationStripStore
{
public:
  // Registers the tools in the tool handle; supplied by the canvas library before the first instance() call,
  // since the tools live above this library.
  using ToolFactory = std::function<void(const AppHandles &)>;
  static void setToolFactory(ToolFactory factory);

  // Made on the first call and destroyed at process exit.
  static TApp *instance();

  ~TApp() override;

  StoryBoardHandle *getStoryBoardHandle() const { return m_storyBoardHandle.get(); }
  PanelHandle *getPanelHandle() const { return m_panelHandle.get(); }
  SelectionHandle *getSelectionHandle() const { return m_selectionHandle.get(); }
  ToolHandle *getToolHandle() const { return m_toolHandle.get(); }
  XSheetPageHandle *getXSheetPageHandle() const { return m_xsheetPageHandle.get(); }
  PanelSelection *getPanelSelection() const { return m_panelSelection.get(); }
  LayerSelection *getLayerSelection() const { return m_layerSelection.get(); }
  TOutputProperties *getOutputProperties() const { return m_outputProperties.get(); }

  MainWindowInterface *getMainWindow() const { return m_mainWindow; }
  void setMainWindow(MainWindowInterface *mainWindow) { m_mainWindow = mainWindow; }

  // The user's preferences; the time-code format, the scene numbering and the undo levels change through the
  // setters below.
  Preferences &getPreferences() { return m_preferences; }
  const Preferences &getPreferences() const { return m_preferences; }

  QString getAppName() const { return m_appTitle; }
  void setAppName(const QString &title) { m_appTitle = title; }
  QFont getFont() const { return m_richTextFont; }
  void setFont(const QFont &font) { m_richTextFont = font; }
  QColor getRichTextColor() const { return m_richTextColor; }
  void setRichTextColor(const QColor &color) { m_richTextColor = color; }
  // The current storyboard file's name without its extension.
  QString getStoryName() const;
  // The current storyboard's file, empty while it was never saved.
  QString getStoryFile() const { return m_storyFile; }
  void setStoryFile(const QString &path) { m_storyFile = path; }
  // The folder of the current storyboard's file, empty while it was never saved.
  QString getStoryFolder() const;
  // The name a file dialog proposes for what is made of the storyboard: the story name, "Untitled" without one.
  QString getProposedName() const;
  // The shrink factor of the storyboard last read, the export dialogs' starting value.
  int getShrinkFactor() const { return m_shrinkFactor; }
  void setShrinkFactor(int factor) { m_shrinkFactor = factor; }

  QUndoStack *getUndoStack() const { return m_undoStack; }
  void setUndoStack(QUndoStack *stack);
  int getUndoLevels() const { return m_preferences.undoLevels; }
  // Also the undo limit of the current stack.
  void setUndoLevels(int levels);
  // The image cache's budget in megabytes ("ImageCacheBudget"); the default follows the machine's memory.
  int getImageCacheBudget() const;
  void setImageCacheBudget(int megabytes);
  int getTimeCodeFormat() const override { return m_preferences.timeCode; }
  // A changed format is announced by StoryBoardHandle::timeCodeChanged().
  void setTimeCodeFormat(int format);
  int getSceneNumbering() const { return m_preferences.sceneNumbering; }
  // A changed mode is announced by StoryBoardHandle::sceneNumberingChanged().
  void setSceneNumbering(int mode);

  QString getImportImagesPath() const { return m_preferences.importImagesPath; }
  QString getImportSoundPath() const { return m_preferences.importSoundPath; }
  QString getStoryBoardPath() const { return m_preferences.storyBoardPath; }
  QString getLayoutFolder() const { return m_preferences.layoutPath; }
  QString getLastQrvExportFolder() const { return m_preferences.lastQrvExportFolder; }
  QString getLastImageExportFolder() const { return m_preferences.lastImageExportFolder; }
  QString getLastMovieExportFolder() const { return m_preferences.lastMovieExportFolder; }
  QString getLastFinalCutExportFolder() const { return m_preferences.lastFinalCutExportFolder; }
  QString getLastMagpieImportFolder() const { return m_preferences.lastMagpieImportFolder; }
  QString getTranslationsFolder() const;
  QString getDefaultOutputsFolder() const;
  // The folder a file dialog proposes for the user's own files: the first of the folders given that exists
  // outside the program's own data folder (where the remembered folders start out, out of the user's sight), else
  // the documents folder, else the home folder.
  QString getUserFolder(const QStringList &folders) const;

  ThumbnailsScene *getThumbnailsScene() const;
  XSheetViewerInterface *getXSheetViewer() const;
  bool isMainWindowActive() const;
  void setAudioActionsEnabled(bool enabled);
  void setTransitionActionsEnabled(bool enabled);
  void setAddTrackEnabled(bool enabled);

  void retranslateTools();

  // The colour the drawing tools paint with: the one last handed over by either colour chooser.
  QColor getCurrentColor() const { return m_drawingColor; }
  // A colour handed over by the main window's chooser; a changed swatch colour is an undoable step.
  void setCurrentColor(const QColor &color);
  // The same for the exposure-sheet window's chooser.
  void setXSheetColor(const QColor &color);
  // What the colour change step applies: the swatch of the chooser, then the drawing colour.
  void storeCurrentColor(int swatch, const QColor &color);
  void storeXSheetColor(int swatch, const QColor &color);

  bool isAnimationStripVisible(int layerIndex) const override;
  void setAnimationStripVisible(int layerIndex, bool visible) override;
  void clearAnimationStripVisibility() { m_animationStripVisible.clear(); }

  void loadSettings();
  void saveSettings();
  void restoreMainWindowGeometry();
  void restorePreviewerGeometry();
  void savePreviewerGeometry();
  // The page-layout window's place and size; nothing for no window.
  void restorePrintPreviewGeometry(QWidget *printPreview);
  void savePrintPreviewGeometry(QWidget *printPreview);

  QSize getCanvasSize() const override { return m_preferences.canvasSize; }
  QSize getCameraSize() const override { return m_preferences.cameraSize; }
  bool isCameraVerticalFit() const override { return m_preferences.cameraVerticalFit; }
  double getDefaultCameraSize() const override { return m_preferences.defaultCameraSize; }
  int getFps() const override { return m_preferences.fps; }
  int getDefaultPanelDuration() const override { return m_preferences.defaultPanelDuration; }
  StoryBoard *getCurrentStoryBoard() const override;
  QString getCameraStartLabel() const override;
  QString getCameraEndLabel() const override;
  int getThumbnailSize() const override { return m_preferences.thumbnailSize; }
  int getThumbnailAlignment() const override { return m_preferences.thumbnailAlignment; }
  bool isExportObject() const override { return m_preferences.exportObject; }
  QColor getCameraAColor() const override { return m_preferences.cameraAColor; }
  QColor getCameraBColor() const override { return m_preferences.cameraBColor; }

private:
  TApp();

  void storeColor(ColorSwatches *chooser, int swatch, const QColor &color);
  void pushColorChange(ColorSwatches *chooser, const QColor &color, bool xsheet);
  QString getCameraLabel(int propertyIndex, const QString &fallback) const;
  // When the storyboard is replaced, nothing current may point into the document about to be deleted.
  void dropCurrentObjectsOfStoryBoard();
  // Brings the pictures of the panels around the current one into memory on the loading pool, so that stepping
  // to them finds them ready.
  void fetchAroundCurrentPanel();

  MainWindowInterface *m_mainWindow = nullptr;
  std::unique_ptr<StoryBoardHandle> m_storyBoardHandle;
  std::unique_ptr<PanelHandle> m_panelHandle;
  std::unique_ptr<SelectionHandle> m_selectionHandle;
  std::unique_ptr<ToolHandle> m_toolHandle;
  std::unique_ptr<XSheetPageHandle> m_xsheetPageHandle;
  Preferences m_preferences;
  QString m_appTitle;
  QString m_storyFile;
  QColor m_richTextColor = Qt::black;
  QFont m_richTextFont;
  int m_shrinkFactor = 1;
  std::unique_ptr<PanelSelection> m_panelSelection;
  std::unique_ptr<LayerSelection> m_layerSelection;
  std::unique_ptr<TOutputProperties> m_outputProperties;
  std::vector<std::unique_ptr<TTool>> m_tools;
  QColor m_drawingColor;
  QUndoStack *m_undoStack = nullptr;
  QList<bool> m_animationStripVisible;
};

// The storyboard the application has open; null when there is none.
inline StoryBoard *currentStoryBoard()
{
  return TApp::instance()->getCurrentStoryBoard();
}
