#include "mainwindow.h"

#include "aboutpopup.h"
#include "actiontable.h"
#include "activationreturn.h"
#include "audiostrip.h"
#include "camerapopup.h"
#include "colorchooser.h"
#include "docknote.h"
#include "previewwindow.h"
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

#include <algorithm>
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

  timeLine = std::make_unique<TimeLine>();
  timeLineHeader = std::make_unique<TimeLineHeader>(timeLine.get());

  thumbnailsScene = new ThumbnailsScene(this);
  StoryBoardHandle *storyBoardHandle = application->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, thumbnailsScene, &ThumbnailsScene::updatePanels);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, thumbnailsScene, &ThumbnailsScene::resetPanels);

  connect(application->getToolHandle(), &ToolHandle::toolSwitched, this, &MainWindow::onToolSwitched);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, this, &MainWindow::onStoryBoardSwitched);

  createActions();
  // After the actions: a window or dialog of theirs with an action of the same text comes after the window's own.
  fileCommands = std::make_unique<FileMenuCommands>(*this);
  editCommands = std::make_unique<EditMenuCommands>(*this);
  panelCommands = std::make_unique<PanelMenuCommands>(*this);
  viewCommands = std::make_unique<ViewMenuCommands>(*this);
  windowCommands = std::make_unique<WindowMenuCommands>(*this);
  soundCommands = std::make_unique<SoundMenuCommands>(*this);

  SelectionHandle *selectionHandle = application->getSelectionHandle();
  connect(selectionHandle, &SelectionHandle::selectionSwitched, this, &MainWindow::onSelectionSwitchedOrChanged);
  connect(selectionHandle, &SelectionHandle::selectionChanged, this, &MainWindow::onSelectionSwitchedOrChanged);

  viewStack = new QStackedWidget(this);
  columnsViewFrame = new VerticalViewFrame(this);
  singleViewFrame = new SingleViewFrame(this);
  rowsViewFrame = new HorizontalViewFrame(this);
  thumbnailsViewFrame = new ThumbViewFrame(this);
  fullScreenViewFrame = new FullScreenViewFrame(this);
  timelinePreviewFrame = new TimeLineViewFrame(this, timeLine.get(), timeLineHeader.get());
  timelineSketchFrame = new TimeLineSketchViewFrame(this, timeLine.get(), timeLineHeader.get());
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
  connect(undoStack, &QUndoStack::indexChanged, this, &MainWindow::updateTrackEntries);
  connect(timeLine.get(), &TimeLine::currentFrameChanged, this, &MainWindow::updateTrackEntries);

  xsheetWindow = new XSheetWindow(this);
  fileCommands->createDialogueImport(xsheetWindow);
  connectXSheetWindow();

  auto *fileSystemModel = new QFileSystemModel;
  fileSystemModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  fileSystemModel->setRootPath(QDir::rootPath());

  exportCommands = std::make_unique<ExportMenuCommands>(*this, fileSystemModel, xsheetWindow);
  // A closed dialog gives the keyboard back, so that the shortcuts work on without a click.
  new ActivationReturn(this);
  new LoadingIndicator(this);
  // The last child, so that it goes after the dialogs (and the exposure-sheet window) that show it.
  fileSystemModel->setParent(this);

  // The size of a first run, which TApp centres on the screen and shrinks to what the screen holds: wide enough for
  // the whole main tool bar. A stored geometry replaces it.
  resize(std::max(1024, mainToolBar->sizeHint().width()), 768);

  vectorObjectsHidden = !application->getPreferences().hideVectorObject;
  onHideVectorObject();

  // No storyboard until the user makes or opens one; the provisional one goes without a switch.
  storyBoardHandle->setStoryBoard(nullptr);
}

MainWindow::~MainWindow()
{
  // The window's document goes with it, as it goes when another replaces it: first the undo steps that hold parts
  // of it, while what they announce their going to is still here; then the document itself, while the views and
  // their background work that point into it are here to let go of it.
  undoStack->clear();
  application->getStoryBoardHandle()->setStoryBoard(nullptr);
  if (application->getUndoStack() == undoStack)
    application->setUndoStack(nullptr);
  if (application->getMainWindow() == this)
    application->setMainWindow(nullptr);
  if (NotesStore::instance() == this)
    NotesStore::setInstance(nullptr);
  // The stack, a child, clears itself after the actions are gone.
  disconnect(undoStack, nullptr, this, nullptr);
}

ColorSwatches *MainWindow::getColorChooser()
{
  return colorChooser;
}

BrushPresets *MainWindow::getPresetChooser()
{
  return toolOptions ? toolOptions->getPresetChooser() : nullptr;
}

QWidget *MainWindow::getPreviewWindow()
{
  return windowCommands->getPreview();
}

DockNote *MainWindow::getDockNote() const
{
  return windowCommands->existingNotepad();
}

QString MainWindow::getNotesHtml() const
{
  DockNote *notes = windowCommands->existingNotepad();
  return notes ? notes->getHtml() : QString();
}

void MainWindow::setNotesHtml(const QString &html)
{
  windowCommands->notepad()->setHtml(html);
}

QWidget *MainWindow::getCurrentViewFrame() const
{
  return viewStack ? viewStack->currentWidget() : nullptr;
}

void MainWindow::showLayout(int layout, QWidget *frame, bool showToolBar)
{
  currentLayout = layout;
  if (mainToolBar->isHidden() == showToolBar)
    mainToolBar->setVisible(showToolBar);
  viewStack->setCurrentWidget(frame);
  // The timeline frames set the Audio and Transition entries as they show and hide; a window not shown yet gets
  // no such events.
  setTransitionActionsEnabled(true);
  setAudioActionsEnabled(true);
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
  if (!application->getStoryBoardHandle()->getStoryBoard())
    actions->setState(ActionState::NoDocument);
  else
    actions->setState(isFullScreen ? ActionState::FullScreen : ActionState::Document);
  actions->applyState();
}

void MainWindow::onSelectionSwitchedOrChanged()
{
  Selection *selection = application->getSelectionHandle()->getSelection();
  if (!selection || selection->isEmpty())
    return;
  actions->action(MainAction::Cut)->setEnabled(true);
}

void MainWindow::onToolSwitched()
{
  TTool *tool = application->getToolHandle()->getCurrentTool();
  if (!tool)
    return;
  const QByteArray name = tool->getName();

  if (QAction *action = toolAction(name))
    action->activate(QAction::Trigger);

  toolOptions->setToolProperties(tool);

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
  for (MainAction id : {MainAction::ReverseAnimation, MainAction::ResetRotation, MainAction::ResetAnimation})
    actions->action(id)->setEnabled(animationTool);

  if (vectorObjectsHidden && isSymbolTool(name))
    onHideVectorObject();
}

void MainWindow::switchBackToLastBrush()
{
  TTool *current = application->getToolHandle()->getCurrentTool();
  if ((current && current->toolKind() == ToolKind::RasterBrush) || !lastBrushTool)
    return;
  // The eraser is a brush too, but no way back to drawing.
  const QByteArray name = lastBrushTool->getName();
  if (name == "PencilTool" || name == "PaintBrushTool" || name == "AirBrushTool")
    toolAction(name)->trigger();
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
  actions->action(MainAction::HideVectorObjects)->setText(vectorObjectsHidden ? tr("Hide Overlaying Symbols") : tr("Show Overlaying Symbols"));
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

// The timeline frames ask; an entry is enabled only where its own condition also holds (mainwindowactions.cpp),
// since the frames ask whether shown or not.
void MainWindow::setAudioActionsEnabled(bool enabled)
{
  actions->update({MainAction::AddTrack, MainAction::RemoveTrack, MainAction::ClearTrack, MainAction::SplitClip,
                   MainAction::MoveTrackUp, MainAction::MoveTrackDown, MainAction::ImportClip},
                  enabled);
}

void MainWindow::updateTrackEntries()
{
  actions->update({MainAction::MoveTrackUp, MainAction::MoveTrackDown, MainAction::SplitClip});
}

void MainWindow::setTransitionActionsEnabled(bool enabled)
{
  actions->update({MainAction::FadeInBlack, MainAction::FadeOutBlack, MainAction::FadeInWhite, MainAction::FadeOutWhite,
                   MainAction::Dissolve, MainAction::WipeLeft, MainAction::WipeRight},
                  enabled);
}

void MainWindow::setAddTrackEnabled(bool enabled)
{
  actions->update({MainAction::AddTrack}, enabled);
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
  // Asked while a stroke is drawn, the window closes once the stroke has ended, so that the question about the
  // document, and its save, take the whole stroke.
  if (queuedForStrokeRelease(this, "close", [this] { close(); })) {
    event->ignore();
    return;
  }
  if (!fileCommands->askToSaveChanges() || !windowCommands->getPageLayout()->closeForQuit()) {
    event->ignore();
    return;
  }
  // The stored geometry is that of the layout under full screen, so that the next start shows a storyboard view.
  if (isFullScreen)
    onShowFullScreen();
  application->saveSettings();
  event->accept();
}

void MainWindow::updateOpenRecentMenu()
{
  const QList<QAction *> entries = fileCommands->recentFileActions();
  const bool anyEntry =
      std::any_of(entries.begin(), entries.end(), [](const QAction *entry) { return entry->isVisible(); });
  // Without a recent file the submenu would open on nothing; full screen leaves the documents alone.
  openRecentMenu->setEnabled(anyEntry && !isFullScreen);
}

void MainWindow::onShowFullScreen()
{
  const bool entering = !isFullScreen;
  if (entering) {
    const QList<QWidget *> layoutFrames = {singleViewFrame,     columnsViewFrame,     rowsViewFrame,
                                           thumbnailsViewFrame, timelinePreviewFrame, timelineSketchFrame};
    viewBeforeFullScreen = layoutFrames.value(currentLayout, columnsViewFrame);
    // The timeline preview hides the main tool bar; full screen needs it for the tools.
    if (viewBeforeFullScreen == timelinePreviewFrame)
      mainToolBar->show();
    wasMaximized = isMaximized();
    fullScreenViewFrame->setPanel(application->getPanelHandle()->getPanel());
    viewStack->setCurrentWidget(fullScreenViewFrame);
  } else {
    if (viewBeforeFullScreen == timelinePreviewFrame)
      mainToolBar->hide();
    viewStack->setCurrentWidget(viewBeforeFullScreen ? viewBeforeFullScreen : columnsViewFrame);
  }
  exportMenu->setEnabled(!entering);
  actions->setState(entering ? ActionState::FullScreen : ActionState::Document);
  isFullScreen = entering;
  updateOpenRecentMenu();
  if (entering)
    showFullScreen();
  else if (wasMaximized)
    showMaximized();
  else
    showNormal();
}
