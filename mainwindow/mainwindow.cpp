#include "mainwindow.h"

#include "aboutpopup.h"
#include "activationreturn.h"
#include "audiostrip.h"
#include "camerapopup.h"
#include "colorchooser.h"
#include "exportanimaticpopup.h"
#include "exportcelactionpopup.h"
#include "exportfinalcutpopup.h"
#include "exportimagepopup.h"
#include "exportquarvpopup.h"
#include "exportxsheetpdfpopup.h"
#include "fullscreenviewframe.h"
#include "horizontalviewframe.h"
#include "hvicons.h"
#include "loadingindicator.h"
#include "mainview.h"
#include "msgbox.h"
#include "panel.h"
#include "panelhandle.h"
#include "preferencespopup.h"
#include "printpreview.h"
#include "psdsettingspopup.h"
#include "rasterbrushtools.h"
#include "selection.h"
#include "selectionhandle.h"
#include "singleviewframe.h"
#include "sketchcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "storyboardsettingspopup.h"
#include "stylepopup.h"
#include "tapp.h"
#include "tenv.h"
#include "thumbnailsscene.h"
#include "thumbviewframe.h"
#include "timeline.h"
#include "timelineheader.h"
#include "timelinesketchviewframe.h"
#include "timelineviewframe.h"
#include "toolhandle.h"
#include "tooloptions.h"
#include "tproperty.h"
#include "tsystem.h"
#include "ttool.h"
#include "updatechecker.h"
#include "verticalviewframe.h"
#include "xsheetwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QDir>
#include <QFileSystemModel>
#include <QMenuBar>
#include <QPixmapCache>
#include <QSettings>
#include <QStackedWidget>
#include <QTextStream>
#include <QToolBar>
#include <QUndoStack>
#include <QUrl>

#include <utility>

namespace
{
bool isSymbolTool(const QByteArray &toolName)
{
  return toolName == "CameraTool" || toolName == "ArrowTool" || toolName == "TextTool";
}
}

MainWindow::MainWindow(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
  QPixmapCache::setCacheLimit(61440);
  setContextMenuPolicy(Qt::NoContextMenu);

  application = TApp::instance();
  application->setAppName(QStringLiteral("Tavorin 3.4.2"));
  setMsgBoxTitle(application->getAppName());

  undoStack = new QUndoStack(this);
  connect(undoStack, &QUndoStack::indexChanged, application->getStoryBoardHandle(),
          &StoryBoardHandle::notifyStoryBoardChanged);

  colorChooser = new ColorChooser(this);
  connect(colorChooser, &ColorChooser::drawingColorChosen, this, &MainWindow::setDrawingColor);
  toolOptions = new ToolOptions(this);

  application->setUndoStack(undoStack);
  application->setMainWindow(this);
  NotesStore::setInstance(this);
  application->loadSettings();
  application->setCurrentColor(colorChooser->getCurrentColor());

  setMinimumSize(1024, 560);

  // The timeline, the thumbnails and the frames read the storyboard while they are built.
  application->getStoryBoardHandle()->setStoryBoard(new StoryBoard);

  application->setTimeLine(new TimeLine);
  application->setTimeLineHeader(new TimeLineHeader);

  thumbnailsScene = new ThumbnailsScene(this);
  StoryBoardHandle *storyBoardHandle = application->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, thumbnailsScene, &ThumbnailsScene::updatePanels);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, thumbnailsScene, &ThumbnailsScene::resetPanels);

  connect(application->getToolHandle(), &ToolHandle::toolSwitched, this, &MainWindow::onToolSwitched);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, this, &MainWindow::onStoryBoardSwitched);

  createActions();

  SelectionHandle *selectionHandle = application->getSelectionHandle();
  connect(selectionHandle, &SelectionHandle::selectionSwitched, this, &MainWindow::onSelectionSwitchedOrChanged);
  connect(selectionHandle, &SelectionHandle::selectionChanged, this, &MainWindow::onSelectionSwitchedOrChanged);

  viewStack = new QStackedWidget(this);
  columnsViewFrame = new VerticalViewFrame(this);
  singleViewFrame = new SingleViewFrame(this);
  rowsViewFrame = new HorizontalViewFrame(this);
  thumbnailsViewFrame = new ThumbViewFrame(this);
  fullScreenViewFrame = new FullScreenViewFrame(this);
  timelinePreviewFrame = new TimeLineViewFrame(this);
  timelineSketchFrame = new TimeLineSketchViewFrame(this);
  viewStack->addWidget(singleViewFrame);
  viewStack->addWidget(columnsViewFrame);
  viewStack->addWidget(rowsViewFrame);
  viewStack->addWidget(thumbnailsViewFrame);
  viewStack->addWidget(fullScreenViewFrame);
  viewStack->addWidget(timelineSketchFrame);
  viewStack->addWidget(timelinePreviewFrame);
  viewStack->setCurrentWidget(columnsViewFrame);
  setCentralWidget(viewStack);

  setWindowTitle(application->getAppName());

  createMenus();
  createToolBars();

  printPreview = new PrintPreview(this);
  application->setPrintPreview(printPreview);
  connect(pageLayoutAct, &QAction::triggered, this, &MainWindow::onPageLayout);
  connect(printAct, &QAction::triggered, this, &MainWindow::onPageLayout);
  xsheetWindow = new XSheetWindow(this);
  createDialogueImport();

  fileSystemModel = new QFileSystemModel;
  fileSystemModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  fileSystemModel->setRootPath(QDir::rootPath());

  newStoryboardPopup = new StoryboardSettingsPopup(true);
  storyboardSettingsPopup = new StoryboardSettingsPopup(false);
  preferencesPopup = new PreferencesPopup;
  aboutPopup = new AboutPopup;
  cameraPopup = new CameraPopup;
  exportQuarvPopup = new ExportQuarvPopup(fileSystemModel);
  exportImagePopup = new ExportImagePopup(fileSystemModel);
  exportQuickTimePopup = new ExportAnimaticPopup(fileSystemModel, ExportAnimaticPopup::QuickTime);
  exportAviPopup = new ExportAnimaticPopup(fileSystemModel, ExportAnimaticPopup::Avi);
  exportFlashPopup = new ExportAnimaticPopup(fileSystemModel, ExportAnimaticPopup::Flash);
  exportCelActionPopup = new ExportCelActionPopup(fileSystemModel);
  exportXSheetPdfPopup = new ExportXSheetPDFPopup(xsheetWindow, fileSystemModel);
  exportFinalCutPopup = new ExportFinalCutPopup(fileSystemModel);
  psdSettingsPopup = new PsdSettingsPopup;
  stylePopup = new StylePopup;
  // A closed dialog gives the keyboard back, so that the shortcuts work on without a click.
  new ActivationReturn(this);
  new LoadingIndicator(this);

  // The size of a first run, which TApp centres as 1024 x 768: wide enough for the whole main tool bar. A stored
  // geometry replaces it.
  resize(std::max(1024, mainToolBar->sizeHint().width()), 768);

  vectorObjectsHidden = !application->getPreferences().hideVectorObject;
  onHideVectorObject();

  // No storyboard until the user makes or opens one; the provisional one goes without a switch.
  storyBoardHandle->setStoryBoard(nullptr);
}

MainWindow::~MainWindow()
{
  // The parentless parts go with the window, so that no one reaches them through TApp afterwards.
  delete newStoryboardPopup;
  delete storyboardSettingsPopup;
  delete preferencesPopup;
  delete aboutPopup;
  delete cameraPopup;
  delete exportQuarvPopup;
  delete exportImagePopup;
  delete exportQuickTimePopup;
  delete exportAviPopup;
  delete exportFlashPopup;
  delete exportCelActionPopup;
  delete exportFinalCutPopup;
  delete psdSettingsPopup;
  delete stylePopup;
  delete application->getTimeLine();
  application->setTimeLine(nullptr);
  delete application->getTimeLineHeader();
  application->setTimeLineHeader(nullptr);
  if (application->getUndoStack() == undoStack)
    application->setUndoStack(nullptr);
  if (application->getMainWindow() == this)
    application->setMainWindow(nullptr);
  if (NotesStore::instance() == this)
    NotesStore::setInstance(nullptr);
  if (application->getPrintPreview() == printPreview)
    application->setPrintPreview(nullptr);
  // The window's children (the exposure-sheet window with its PDF dialog among them) still use the model.
  delete xsheetWindow;
  xsheetWindow = nullptr;
  delete fileSystemModel;
}

ColorSwatches *MainWindow::getColorChooser()
{
  return colorChooser;
}

BrushPresets *MainWindow::getPresetChooser()
{
  return toolOptions ? toolOptions->getPresetChooser() : nullptr;
}

QWidget *MainWindow::getCurrentViewFrame() const
{
  return viewStack ? viewStack->currentWidget() : nullptr;
}

QAction *MainWindow::createAction(const QString &text, const QKeySequence &shortcut, bool enabled, QObject *parent)
{
  auto *action = new QAction(text, parent ? parent : this);
  action->setShortcut(shortcut);
  if (!enabled)
    action->setEnabled(false);
  return action;
}

QAction *MainWindow::createToolAction(const QString &text, const QKeySequence &shortcut, const char *icon,
                                      const char *registrationName, const char *toolName)
{
  QAction *action = createAction(text, shortcut, true, toolGroup);
  action->setIcon(createQIcon(icon, ".png"));
  action->setCheckable(true);
  action->setData(QString::fromLatin1(registrationName));
  toolActionsByToolName.append({QByteArray(toolName), action});
  return action;
}

void MainWindow::createActions()
{
  quitAct = createAction(tr("&Quit"), QKeySequence(tr("CTRL+Q")));
  connect(quitAct, &QAction::triggered, this, &QWidget::close);
  onlineAct = createAction(tr("Tavorin &Online"));
  connect(onlineAct, &QAction::triggered, this, &MainWindow::onOpenTavorinUrl);
  userGuideAct = createAction(QString(), QKeySequence::HelpContents);
  userGuideAct->setText(tr("Tavorin User &Guide"));
  connect(userGuideAct, &QAction::triggered, this, &MainWindow::onOpenTavorinManual);
  aboutAct = createAction(tr("&About"));
  connect(aboutAct, &QAction::triggered, this, &MainWindow::onOpenAbout);

  viewLayoutGroup = new QActionGroup(this);
  auto layoutAction = [this](const QString &text, const QString &shortcut, const char *icon, bool checked) {
    QAction *action = createAction(text, QKeySequence(shortcut), true, viewLayoutGroup);
    action->setIcon(createQIcon(icon, ".png"));
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
  };
  singleViewAct = layoutAction(tr("&Single Panel"), tr("ALT+1"), "viewsingle", false);
  connect(singleViewAct, &QAction::triggered, this, &MainWindow::setOneViewLayout);
  columnsViewAct = layoutAction(tr("&Columns"), tr("ALT+2"), "viewcolumns", true);
  connect(columnsViewAct, &QAction::triggered, this, &MainWindow::setVerticalLayout);
  rowsViewAct = layoutAction(tr("&Rows"), tr("ALT+3"), "viewrows", false);
  connect(rowsViewAct, &QAction::triggered, this, &MainWindow::setHorizontalLayout);
  thumbnailsViewAct = layoutAction(tr("&Thumbnails"), tr("ALT+4"), "viewthumbnails", false);
  connect(thumbnailsViewAct, &QAction::triggered, this, &MainWindow::setThumbnailsLayout);

  newAct = createAction(tr("&New..."), QKeySequence(tr("CTRL+N")));
  connect(newAct, &QAction::triggered, this, &MainWindow::doNewStoryBoard);
  loadAct = createAction(tr("&Load..."), QKeySequence(tr("CTRL+L")));
  connect(loadAct, &QAction::triggered, this, &MainWindow::doLoad);
  saveAct = createAction(tr("&Save"), QKeySequence(tr("CTRL+S")), false);
  connect(saveAct, &QAction::triggered, this, &MainWindow::doSave);
  saveAsAct = createAction(tr("Save &As..."), QKeySequence(tr("CTRL+SHIFT+S")), false);
  connect(saveAsAct, &QAction::triggered, this, &MainWindow::doSaveAs);
  for (QAction *&recent : recentFileActs) {
    recent = createAction(QString());
    recent->setVisible(false);
    connect(recent, &QAction::triggered, this, &MainWindow::openRecentFile);
  }

  undoAct = undoStack->createUndoAction(this, tr("&Undo"));
  undoAct->setText(tr("&Undo"));
  undoAct->setIcon(QIcon());
  undoAct->setEnabled(false);
  undoAct->setShortcut(QKeySequence(tr("CTRL+Z")));
  redoAct = undoStack->createRedoAction(this, tr("&Redo"));
  redoAct->setText(tr("&Redo"));
  redoAct->setIcon(QIcon());
  redoAct->setEnabled(false);
  redoAct->setShortcut(QKeySequence(tr("CTRL+Y")));
  // A stroke under way becomes a step of its own before undo or redo: otherwise the step in between would
  // rewrite the pixels under the stroke, and the stroke's own step, taken from the picture at its start, would
  // later bring them back.
  const auto finishPendingStroke = [this] {
    if (TTool *tool = application->getToolHandle()->getCurrentTool())
      tool->finishPendingStroke();
  };
  for (QAction *step : {undoAct, redoAct})
    disconnect(step, &QAction::triggered, undoStack, nullptr);
  connect(undoAct, &QAction::triggered, this, [this, finishPendingStroke] {
    finishPendingStroke();
    undoStack->undo();
  });
  connect(redoAct, &QAction::triggered, this, [this, finishPendingStroke] {
    finishPendingStroke();
    undoStack->redo();
  });
  cutAct = createAction(tr("&Cut"), QKeySequence::Cut, false);
  connect(cutAct, &QAction::triggered, this, &MainWindow::doCut);
  copyAct = createAction(tr("&Copy"), QKeySequence::Copy, false);
  connect(copyAct, &QAction::triggered, this, &MainWindow::doCopy);
  pasteAct = createAction(tr("&Paste"), QKeySequence::Paste, false);
  connect(pasteAct, &QAction::triggered, this, &MainWindow::doPaste);
  deleteAct = createAction(tr("&Delete"), QKeySequence::Delete, false);
  connect(deleteAct, &QAction::triggered, this, &MainWindow::doDelete);

  preferencesAct = createAction(tr("&Preferences..."));
  connect(preferencesAct, &QAction::triggered, this, &MainWindow::onOpenPreferences);
  storyboardSettingsAct = createAction(tr("&Storyboard Settings..."), QKeySequence(), false);
  connect(storyboardSettingsAct, &QAction::triggered, this, &MainWindow::openStoryBoardSettings);
  cameraSettingsAct = createAction(tr("&Camera Settings..."), QKeySequence(), false);
  connect(cameraSettingsAct, &QAction::triggered, this, &MainWindow::openCameraSettings);
  addTextCaptionAct = createAction(tr("Add &Text Caption"));
  addSketchCaptionAct = createAction(tr("Add &Sketch Note"));
  removeCaptionAct = createAction(tr("&Remove Caption"));
  clearSketchNoteAct = createAction(tr("&Clear Sketch Note"));
  fitSketchNoteAct = createAction(tr("&Fit Sketch Note"));
  removeSketchNoteAct = createAction(tr("&Remove Sketch Note"));
  auto panelAction = [this](const QString &text, const QString &shortcut, const char *icon) {
    QAction *action = createAction(text, QKeySequence(shortcut), false);
    action->setIcon(createQIcon(icon, ".png"));
    return action;
  };
  addSceneAct = panelAction(tr("&Add Scene"), tr("CTRL+I"), "newpanel");
  addPanelAct = panelAction(tr("&Add Panel"), tr("CTRL+A"), "newscenepanel");
  joinPanelsAct = panelAction(tr("&Join Panels"), tr("CTRL+J"), "joinpanels");
  separatePanelsAct = panelAction(tr("&Separate Panels"), tr("CTRL+T"), "splitpanels");
  addLayerAct = createAction(tr("&Add Layer"), QKeySequence(), false);
  mergeLayersAct = createAction(tr("&Merge Layers"), QKeySequence(), false);
  forwardOnePanelAct = createAction(tr("One Panel Forward"));
  backOnePanelAct = createAction(tr("One Panel Back"));
  forwardOnePageAct = createAction(tr("One Page Forward"));
  backOnePageAct = createAction(tr("One Page Back"));
  notepadAct = createAction(tr("&Notepad"), QKeySequence(), false);
  connect(notepadAct, &QAction::triggered, this, &MainWindow::onOpenDockNote);
  pageLayoutAct = createAction(tr("Page &Layout"), QKeySequence(), false);
  xsheetEditorAct = createAction(tr("&Exposure Sheet Editor"), QKeySequence(), false);
  previewAct = createAction(tr("&Preview"), QKeySequence(tr("ALT+P")), false);
  connect(previewAct, &QAction::triggered, this, &MainWindow::onOpenDockPreview);

  toolGroup = new QActionGroup(this);
  connect(toolGroup, &QActionGroup::triggered, this, &MainWindow::onToolGroupTriggered);
  pencilAct = createToolAction(tr("Pencil (P)"), QKeySequence(tr("P")), "pencil", "Pencil", "PencilTool");
  paintBrushAct =
      createToolAction(tr("Paintbrush (B)"), QKeySequence(tr("B")), "brush", "PaintBrush", "PaintBrushTool");
  airBrushAct = createToolAction(tr("Airbrush (A)"), QKeySequence(tr("A")), "airbrush", "AirBrush", "AirBrushTool");
  eraserAct = createToolAction(tr("Eraser (E)"), QKeySequence(tr("E")), "eraser", "Eraser", "EraserTool");
  pickerAct = createToolAction(tr("Picker (K)"), QKeySequence(tr("K")), "picker", "Pick", "PickTool");
  arrowAct = createToolAction(tr("Arrow (W)"), QKeySequence(tr("W")), "arrow", "Arrow", "ArrowTool");
  cameraAct = createToolAction(tr("Camera (C)"), QKeySequence(tr("C")), "cameratool", "Camera", "CameraTool");
  typeAct = createToolAction(tr("Type (T)"), QKeySequence(tr("T")), "text", "Text", "TextTool");
  handAct = createToolAction(tr("Hand (H)"), QKeySequence(tr("H")), "hand", "Pan", "PanTool");
  rotateAct = createToolAction(tr("Rotate (R)"), QKeySequence(tr("R")), "rotate", "Rotate", "RotateTool");
  zoomAct = createToolAction(tr("Zoom (Z)"), QKeySequence(tr("Z")), "zoom", "Zoom", "ZoomTool");

  hideVectorObjectAct = createAction(tr("Hide Overlaying Symbols"), QKeySequence(tr("CTRL+H")));
  connect(hideVectorObjectAct, &QAction::triggered, this, &MainWindow::onHideVectorObject);
  clearSketchAct = createAction(tr("Clear Sketch"), QKeySequence(), false);
  clearLayerAct = createAction(tr("Clear Layer"), QKeySequence(), false);
  connect(clearSketchAct, &QAction::triggered, this, &MainWindow::onClearSketch);
  connect(clearLayerAct, &QAction::triggered, this, &MainWindow::onClearLayer);
  connect(clearSketchNoteAct, &QAction::triggered, this, &MainWindow::onClearSketchNote);
  connectPanelViewActions();
  splitPanelAct = createAction(tr("&Split Panel"), QKeySequence(), false);
  mergePanelsAct = createAction(tr("&Merge Panels"), QKeySequence(), false);
  fitToCameraAct = createAction(tr("Fit To Camera"), QKeySequence(tr("CTRL+F")), false);
  fitToCanvasAct = createAction(tr("Fit To Canvas"), QKeySequence(tr("CTRL+SHIFT+F")), false);
  resetCanvasRotationAct = createAction(tr("Reset Canvas Rotation"), QKeySequence(tr("CTRL+R")), false);
  reverseAnimationAct = createAction(tr("Reverse Animation"), QKeySequence(), false);
  resetRotationAct = createAction(tr("Reset Rotation"), QKeySequence(), false);
  resetAnimationAct = createAction(tr("Reset &Animation"), QKeySequence(), false);
  captionsStyleAct = createAction(tr("Set Captions &Style..."), QKeySequence(), false);
  connect(captionsStyleAct, &QAction::triggered, this, &MainWindow::onSetCaptionsStyle);

  // The switch runs onToolSwitched, which needs the tool group, the tool options and the animation actions.
  onToolGroupTriggered(pencilAct);

  importImageAsSketchAct = createAction(tr("Image As &Sketch..."), QKeySequence(), false);
  importImageAsLayerAct = createAction(tr("Image As &Layer..."), QKeySequence(), false);
  importFinalDraftAct = createAction(tr("&Final Draft Script..."));
  connectImportActions();
  exportQuickTimeAct = createAction(tr("&Quicktime Animatic..."), QKeySequence(), false);
  exportAviAct = createAction(tr("&AVI Animatic..."), QKeySequence(), false);
  exportFlashAct = createAction(tr("&Flash SWF Animatic..."), QKeySequence(), false);
  exportImagesAct = createAction(tr("&Sketches..."), QKeySequence(), false);
  exportQuarvAct = createAction(tr("&Quarv Project..."), QKeySequence(), false);
  exportCelActionAct = createAction(tr("&CelAction2D..."), QKeySequence(), false);
  exportFinalCutAct = createAction(tr("&Final Cut XML..."), QKeySequence(), false);
  connectExportActions();
  fullScreenAct = createAction(tr("&Full Screen"), QKeySequence(tr("F")), false);
  connect(fullScreenAct, &QAction::triggered, this, &MainWindow::onShowFullScreen);
  printAct = createAction(tr("Print..."), QKeySequence(tr("CTRL+P")), false);
  timelinePreviewAct = layoutAction(tr("&Timeline Preview"), tr("ALT+5"), "viewtimeline", false);
  connect(timelinePreviewAct, &QAction::triggered, this, &MainWindow::setTimelineLayout);
  timelineSketchAct = layoutAction(tr("&Timeline Sketch"), tr("ALT+6"), "viewtimelinesketch", false);
  connect(timelineSketchAct, &QAction::triggered, this, &MainWindow::setTimelineDrawLayout);
  editAct = createToolAction(tr("Edit (D)"), QKeySequence(QStringLiteral("D")), "edit", "Edit", "EditTool");
  selectionAct =
      createToolAction(tr("Selection (S)"), QKeySequence(QStringLiteral("S")), "select", "Selection", "SelectionTool");

  // Four numbered presets on Ctrl + a digit from firstDigit, reachable wherever their widget is.
  auto presetGroup = [this](const QString &text, int firstDigit, QWidget *owner) {
    auto *group = new QActionGroup(this);
    for (int i = 0; i < 4; ++i) {
      QAction *action =
          createAction(text.arg(i + 1), QKeySequence(QStringLiteral("CTRL+%1").arg(firstDigit + i)), true, group);
      action->setData(i);
      owner->addAction(action);
    }
    return group;
  };
  colorPresetGroup = presetGroup(tr("Color Preset %1"), 1, colorChooser);
  connect(colorPresetGroup, &QActionGroup::triggered, this, &MainWindow::onColorPresetTriggered);
  brushPresetGroup = presetGroup(tr("Preset %1"), 5, toolOptions);
  connect(brushPresetGroup, &QActionGroup::triggered, this, &MainWindow::onToolPresetTriggered);

  importClipAct = createAction(tr("Import Clip..."));
  addTrackAct = createAction(tr("Add Track"));
  removeTrackAct = createAction(tr("Remove Track"));
  clearTrackAct = createAction(tr("Clear Track"));
  moveTrackUpAct = createAction(tr("Move Track Up"));
  moveTrackDownAct = createAction(tr("Move Track Down"));
  splitClipAct = createAction(tr("Split Clip"));
  connectAudioActions();
  dissolveAct = createAction(tr("Dissolve"));
  wipeLeftAct = createAction(tr("Wipe Left"));
  wipeRightAct = createAction(tr("Wipe Right"));
  fadeInBlackAct = createAction(tr("Fade In (Black)"));
  fadeInWhiteAct = createAction(tr("Fade In (White)"));
  fadeOutBlackAct = createAction(tr("Fade Out (Black)"));
  fadeOutWhiteAct = createAction(tr("Fade Out (White)"));
  connectEditActions();
}

void MainWindow::createMenus()
{
  QMenuBar *bar = menuBar();

  QMenu *fileMenu = bar->addMenu(tr("&File"));
  fileMenu->addActions({newAct, loadAct, saveAct, saveAsAct});
  openRecentMenu = fileMenu->addMenu(tr("&Open Recent"));
  for (QAction *recent : recentFileActs)
    openRecentMenu->addAction(recent);
  updateRecentFileActions();
  fileMenu->addSeparator();
  QMenu *importMenu = fileMenu->addMenu(tr("&Import"));
  importMenu->addActions({importImageAsSketchAct, importImageAsLayerAct, importFinalDraftAct});
  exportMenu = fileMenu->addMenu(tr("&Export"));
  exportMenu->addActions(
      {exportQuickTimeAct, exportAviAct, exportFlashAct, exportImagesAct, exportQuarvAct, exportCelActionAct, exportFinalCutAct});
  fileMenu->addSeparator();
  fileMenu->addAction(printAct);
  fileMenu->addSeparator();
  fileMenu->addAction(quitAct);

  QMenu *editMenu = bar->addMenu(tr("&Edit"));
  editMenu->addActions({undoAct, redoAct});
  editMenu->addSeparator();
  editMenu->addActions({cutAct, copyAct, pasteAct, deleteAct});
  editMenu->addSeparator();
  editMenu->addActions({clearSketchAct, addLayerAct, clearLayerAct, mergeLayersAct});
  editMenu->addSeparator();
  editMenu->addActions({reverseAnimationAct, resetRotationAct, resetAnimationAct});
  editMenu->addSeparator();
  editMenu->addAction(preferencesAct);

  QMenu *storyboardMenu = bar->addMenu(tr("&Storyboard"));
  storyboardMenu->addActions(
      {addSceneAct, addPanelAct, joinPanelsAct, separatePanelsAct, splitPanelAct, mergePanelsAct});
  storyboardMenu->addSeparator();
  storyboardMenu->addAction(captionsStyleAct);
  storyboardMenu->addSeparator();
  storyboardMenu->addActions({storyboardSettingsAct, cameraSettingsAct});

  QMenu *viewMenu = bar->addMenu(tr("&View"));
  viewMenu->addActions({fitToCameraAct, fitToCanvasAct, resetCanvasRotationAct});
  viewMenu->addSeparator();
  viewMenu->addAction(hideVectorObjectAct);
  viewMenu->addSeparator();
  viewMenu->addActions(
      {singleViewAct, columnsViewAct, rowsViewAct, thumbnailsViewAct, timelinePreviewAct, timelineSketchAct});
  viewMenu->addSeparator();
  viewMenu->addAction(fullScreenAct);

  QMenu *audioMenu = bar->addMenu(tr("&Audio"));
  audioMenu->addAction(importClipAct);
  audioMenu->addSeparator();
  audioMenu->addActions({addTrackAct, removeTrackAct, clearTrackAct});
  audioMenu->addSeparator();
  audioMenu->addActions({moveTrackUpAct, moveTrackDownAct});
  audioMenu->addSeparator();
  audioMenu->addAction(splitClipAct);

  QMenu *transitionMenu = bar->addMenu(tr("&Transition"));
  transitionMenu->addActions({dissolveAct, wipeLeftAct, wipeRightAct});
  transitionMenu->addSeparator();
  transitionMenu->addActions({fadeInBlackAct, fadeInWhiteAct, fadeOutBlackAct, fadeOutWhiteAct});

  QMenu *windowMenu = bar->addMenu(tr("&Window"));
  windowMenu->addActions({notepadAct, pageLayoutAct, xsheetEditorAct, previewAct});

  QMenu *helpMenu = bar->addMenu(tr("&Help"));
  helpMenu->addActions({onlineAct, userGuideAct, aboutAct});

  captionMenu = new QMenu(this);
  captionMenu->addActions({addTextCaptionAct, addSketchCaptionAct, removeCaptionAct});
  sketchNoteMenu = new QMenu(this);
  sketchNoteMenu->addActions({clearSketchNoteAct, fitSketchNoteAct, removeSketchNoteAct});
}

void MainWindow::createToolBars()
{
  mainToolBar = new QToolBar(this);
  mainToolBar->setMovable(false);
  mainToolBar->setFloatable(false);
  buildToolBars();
  addToolBar(mainToolBar);
}

void MainWindow::buildToolBars()
{
  mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
  mainToolBar->clear();
  mainToolBar->setIconSize(QSize(40, 30));
  mainToolBar->setFixedHeight(31);

  auto *spacer = new QWidget(mainToolBar);
  spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  spacer->setFixedHeight(30);

  auto *toolsBar = new QToolBar(QStringLiteral("Tools"), this);
  toolsBar->setIconSize(QSize(30, 30));
  toolsBar->setObjectName(QStringLiteral("toolToolBar"));
  toolsBar->setFixedHeight(30);
  toolsBar->addWidget(colorChooser);
  toolsBar->addSeparator();
  toolsBar->addActions({paintBrushAct, airBrushAct, pencilAct, eraserAct, pickerAct, selectionAct});
  toolsBar->addSeparator();
  toolsBar->addActions({arrowAct, typeAct});
  toolsBar->addSeparator();
  toolsBar->addActions({cameraAct, editAct});
  toolsBar->addSeparator();
  toolsBar->addActions({handAct, zoomAct, rotateAct});
  toolsBar->addSeparator();

  mainToolBar->addWidget(toolsBar);
  mainToolBar->addWidget(toolOptions);

  auto *panelBar = new QToolBar(QStringLiteral("Panel"), this);
  panelBar->setIconSize(QSize(40, 30));
  panelBar->setObjectName(QStringLiteral("panelToolBar"));
  panelBar->setFixedHeight(30);
  panelBar->addSeparator();

  mainToolBar->addWidget(spacer);
  panelBar->addActions({addSceneAct, addPanelAct, joinPanelsAct, separatePanelsAct});
  mainToolBar->addWidget(panelBar);
}

void MainWindow::showLayout(int layout, QWidget *frame, bool showToolBar)
{
  currentLayout = layout;
  if (mainToolBar->isHidden() == showToolBar)
    mainToolBar->setVisible(showToolBar);
  viewStack->setCurrentWidget(frame);
}

void MainWindow::setOneViewLayout()
{
  showLayout(SingleLayout, singleViewFrame, true);
}

void MainWindow::setVerticalLayout()
{
  showLayout(ColumnsLayout, columnsViewFrame, true);
}

void MainWindow::setHorizontalLayout()
{
  showLayout(RowsLayout, rowsViewFrame, true);
}

void MainWindow::setThumbnailsLayout()
{
  showLayout(ThumbnailsLayout, thumbnailsViewFrame, true);
}

void MainWindow::setTimelineLayout()
{
  showLayout(TimelineLayout, timelinePreviewFrame, false);
}

void MainWindow::setTimelineDrawLayout()
{
  showLayout(TimelineDrawLayout, timelineSketchFrame, true);
}

void MainWindow::onStoryBoardSwitched()
{
  const bool hasStoryBoard = application->getStoryBoardHandle()->getStoryBoard() != nullptr;
  const QList<QAction *> documentActions = {saveAct,
                                            saveAsAct,
                                            undoAct,
                                            redoAct,
                                            cutAct,
                                            copyAct,
                                            pasteAct,
                                            deleteAct,
                                            storyboardSettingsAct,
                                            cameraSettingsAct,
                                            addPanelAct,
                                            addSceneAct,
                                            separatePanelsAct,
                                            joinPanelsAct,
                                            addLayerAct,
                                            mergeLayersAct,
                                            notepadAct,
                                            previewAct,
                                            pageLayoutAct,
                                            xsheetEditorAct,
                                            hideVectorObjectAct,
                                            clearSketchAct,
                                            clearLayerAct,
                                            splitPanelAct,
                                            mergePanelsAct,
                                            fitToCanvasAct,
                                            resetCanvasRotationAct,
                                            fitToCameraAct,
                                            reverseAnimationAct,
                                            importImageAsSketchAct,
                                            importImageAsLayerAct,
                                            printAct,
                                            exportQuarvAct,
                                            exportQuickTimeAct,
                                            exportAviAct,
                                            exportFlashAct,
                                            exportImagesAct,
                                            exportCelActionAct,
                                            exportFinalCutAct,
                                            fullScreenAct,
                                            captionsStyleAct};
  for (QAction *action : documentActions)
    action->setEnabled(hasStoryBoard);
  // A storyboard made or opened in full screen leaves the actions of the other layouts off until it ends.
  if (isFullScreen)
    for (QAction *action : actionsOffInFullScreen())
      action->setEnabled(false);
}

void MainWindow::onSelectionSwitchedOrChanged()
{
  Selection *selection = application->getSelectionHandle()->getSelection();
  if (!selection || selection->isEmpty())
    return;
  cutAct->setEnabled(true);
}

void MainWindow::onToolSwitched()
{
  TTool *tool = application->getToolHandle()->getCurrentTool();
  if (!tool)
    return;
  const QByteArray name = tool->getName();

  for (const auto &entry : std::as_const(toolActionsByToolName)) {
    if (entry.first == name) {
      entry.second->activate(QAction::Trigger);
      break;
    }
  }

  if (TPropertyGroup *group = tool->propertyGroup()) {
    toolOptions->setProperty1(group->getProperty(0), QStringList());
    toolOptions->setProperty2(group->getProperty(1),
                              name == "PencilTool" ? PencilTool::getHardnessNames() : QStringList());
  } else {
    toolOptions->setProperty1(nullptr);
    toolOptions->setProperty2(nullptr);
  }

  const int kind = tool->toolKind();
  if (kind == ToolKind::RasterBrush) {
    lastBrushTool = tool;
    toolOptions->showPresets(QString::fromLatin1(name));
  } else {
    toolOptions->hidePresets();
  }
  if (kind == ToolKind::Edit) {
    toolOptions->showMovementModes();
    toolOptions->checkCurrentLayerPosition();
  } else {
    toolOptions->hideMovementModes();
  }
  if (kind == ToolKind::Selection)
    toolOptions->showSelectionModes();
  else
    toolOptions->hideSelectionModes();

  const bool animationTool = name == "CameraTool" || name == "EditTool";
  reverseAnimationAct->setEnabled(animationTool);
  resetRotationAct->setEnabled(animationTool);
  resetAnimationAct->setEnabled(animationTool);

  if (vectorObjectsHidden && isSymbolTool(name))
    onHideVectorObject();
}

void MainWindow::onToolGroupTriggered(QAction *action)
{
  const QString registrationName = action ? action->data().toString() : QString();
  if (!registrationName.isEmpty())
    application->getToolHandle()->setTool(registrationName);
}

void MainWindow::switchBackToLastBrush()
{
  TTool *current = application->getToolHandle()->getCurrentTool();
  if ((current && current->toolKind() == ToolKind::RasterBrush) || !lastBrushTool)
    return;
  const QByteArray name = lastBrushTool->getName();
  if (name == "PencilTool")
    pencilAct->trigger();
  else if (name == "PaintBrushTool")
    paintBrushAct->trigger();
  else if (name == "AirBrushTool")
    airBrushAct->trigger();
}

void MainWindow::onColorPresetTriggered(QAction *action)
{
  switchBackToLastBrush();
  colorChooser->setCurrentIndex(action->data().toInt());
}

void MainWindow::setDrawingColor(const QColor &color)
{
  if (!application->getStoryBoardHandle()->getStoryBoard())
    return;
  application->setCurrentColor(color);
  TTool *tool = application->getToolHandle()->getCurrentTool();
  switchBackToLastBrush();
  if (tool)
    tool->propertyEdited(QString());
}

void MainWindow::onToolPresetTriggered(QAction *action)
{
  TTool *tool = application->getToolHandle()->getCurrentTool();
  if (!tool || tool->toolKind() != ToolKind::RasterBrush)
    return;
  toolOptions->selectPreset(QString::fromLatin1(tool->getName()), action->data().toInt());
}

void MainWindow::onHideVectorObject()
{
  hideVectorObjectAct->setText(vectorObjectsHidden ? tr("Hide Overlaying Symbols") : tr("Show Overlaying Symbols"));
  vectorObjectsHidden = !vectorObjectsHidden;
  application->getPreferences().hideVectorObject = vectorObjectsHidden;
  fullScreenViewFrame->setVectorObjectsHidden(vectorObjectsHidden);
  for (int i = 0; i < viewStack->count(); ++i)
    if (auto *view = qobject_cast<MainView *>(viewStack->widget(i)))
      view->setVectorObjectsHidden(vectorObjectsHidden);
  if (vectorObjectsHidden) {
    TTool *tool = application->getToolHandle()->getCurrentTool();
    if (tool && isSymbolTool(tool->getName()))
      QApplication::setOverrideCursor(Qt::ForbiddenCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

template <class Function>
void MainWindow::withSelection(Function function)
{
  if (application->getUndoStack() != undoStack)
    return;
  if (Selection *selection = application->getSelectionHandle()->getSelection())
    function(selection);
}

void MainWindow::doCut()
{
  withSelection([](Selection *selection) { selection->cutSelection(); });
}

void MainWindow::doCopy()
{
  withSelection([](Selection *selection) { selection->copySelection(); });
}

void MainWindow::doPaste()
{
  withSelection([](Selection *selection) { selection->pasteSelection(); });
}

void MainWindow::doDelete()
{
  withSelection([](Selection *selection) { selection->deleteSelection(); });
}

void MainWindow::setAudioActionsEnabled(bool enabled)
{
  for (QAction *action :
       {addTrackAct, removeTrackAct, clearTrackAct, splitClipAct, moveTrackUpAct, moveTrackDownAct, importClipAct})
    action->setEnabled(enabled);
}

void MainWindow::setTransitionActionsEnabled(bool enabled)
{
  for (QAction *action :
       {fadeInBlackAct, fadeOutBlackAct, fadeInWhiteAct, fadeOutWhiteAct, dissolveAct, wipeLeftAct, wipeRightAct})
    action->setEnabled(enabled);
}

void MainWindow::setAddTrackEnabled(bool enabled)
{
  addTrackAct->setEnabled(enabled);
}

void MainWindow::startUpdateChecker()
{
  QString host = QSettings().value(QStringLiteral("Preferences/UpdateHost")).toString();
  host.remove(QLatin1Char(' '));
  // The setting names a host and nothing else: a path, a user or a port in it would change where the query goes.
  QUrl query;
  query.setScheme(QStringLiteral("https"));
  query.setHost(host, QUrl::StrictMode);
  if (host.isEmpty() || !query.isValid() || query.host().isEmpty())
    return;
  query.setPath(QStringLiteral("/cgi-shl/update/update.asp"));
  query.setQuery(QStringLiteral("Application_Name=") + TEnv::getApplicationName().remove(QLatin1Char(' ')) +
                 QStringLiteral("&Version=3.4"));
  updateChecker = new UpdateChecker(query);
  connect(updateChecker, &UpdateChecker::done, this, &MainWindow::onUpdateCheckerDone);
}

void MainWindow::onUpdateCheckerDone(bool failed)
{
  if (!updateChecker)
    return;
  if (!failed) {
    const QString dateFormat = QStringLiteral("MM/dd/yyyy");
    QFile file((TEnv::getConfigDir() + "lastUpdate.dat").getQString());
    QDate told;
    if (file.open(QIODevice::ReadOnly)) {
      // A date is ten characters; a damaged file is read no further than that.
      QTextStream stream(file.read(64));
      QString word;
      stream >> word;
      file.close();
      told = QDate::fromString(word, dateFormat);
    }
    const QDate release = updateChecker->getLatestVersionDate();
    const QUrl page = updateChecker->getUpdateUrl();
    const QString releaseText = release.toString(dateFormat);
    if (!releaseText.isEmpty() && !page.toString().isEmpty() && (!told.isValid() || release > told)) {
      const int answer =
          MsgBox(INFORMATION,
                 QObject::tr("An update is available for this software.\nVisit the Web site for more information."),
                 {tr("Visit Web Site"), tr("Cancel")}, 0);
      if (answer == 1)
        QDesktopServices::openUrl(page);
      if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream stream(&file);
        stream << releaseText;
        stream.flush();
        file.close();
      }
    }
  }
  updateChecker->disconnect(this);
  updateChecker->deleteLater();
  updateChecker = nullptr;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
  if (!askToSaveChanges() || !printPreview->closeForQuit()) {
    event->ignore();
    return;
  }
  // The stored geometry is that of the layout under full screen, so that the next start shows a storyboard view.
  if (isFullScreen)
    onShowFullScreen();
  application->saveSettings();
  event->accept();
}

void MainWindow::openStoryBoardSettings()
{
  // The dialog edits the current storyboard: without one it has nothing to show.
  if (!storyboardSettingsPopup || !application->getStoryBoardHandle()->getStoryBoard())
    return;
  storyboardSettingsPopup->resetFields(false);
  storyboardSettingsPopup->exec();
}

void MainWindow::openCameraSettings()
{
  // The dialog edits the current storyboard's camera: without one it has nothing to show.
  if (!cameraPopup || !application->getStoryBoardHandle()->getStoryBoard())
    return;
  cameraPopup->updateFields();
  cameraPopup->exec();
}

void MainWindow::onOpenPreferences()
{
  preferencesPopup->updateFields();
  preferencesPopup->exec();
}

void MainWindow::onSetCaptionsStyle()
{
  if (!application->getStoryBoardHandle()->getStoryBoard())
    return;
  if (stylePopup->exec() == QDialog::Accepted)
    updateCurrentView();
}

void MainWindow::onOpenAbout()
{
  aboutPopup->exec();
}

void MainWindow::onOpenTavorinUrl()
{
  // A fixed address: a translation must not be able to send the user elsewhere.
  QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.halvern.com/tavorin")));
}

void MainWindow::onOpenTavorinManual()
{
  const TFilePath guide = TEnv::getStuffDir() + "User Guide" + "Tavorin_userguide.pdf";
  if (TFileStatus(guide).doesExist()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(guide.getQString()));
    return;
  }
  MsgBox(WARNING, tr("The User Guide file cannot be retrieved\nbecause it was not properly installed."));
}

void MainWindow::onClearLayer()
{
  if (Halvern::Panel *panel = application->getPanelHandle()->getPanel())
    clearLayer(panel);
}

void MainWindow::onClearSketch()
{
  if (Halvern::Panel *panel = application->getPanelHandle()->getPanel())
    clearSketch(panel);
}

void MainWindow::onClearSketchNote()
{
  Halvern::Panel *panel = application->getPanelHandle()->getPanel();
  if (panel && panel->hasSketchNote())
    clearSketchNote(panel);
}
