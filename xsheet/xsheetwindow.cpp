/*
 * Runs the window that edits exposure sheets, with tools and colours above a sheet viewer and
 * scene and page steppers below it. The scene and page indices are zero-based, and page indices
 * count through the whole storyboard. A navigation handler changes both, then showCurrentPage puts
 * the page into the application's page handle and onPageSwitched carries it to the viewer. While
 * shown, the window lends the application its own undo stack and tool; showEvent saves the main
 * window's and closeEvent puts them back. The steppers are bounded by counts that updateNavigation
 * reads, so it has to run first, as showEvent makes it do.
 */
#include "xsheetwindow.h"

#include "colorchooser.h"
#include "hvdialog.h"
#include "hvdoubletoolbutton.h"
#include "hvicons.h"
#include "mainwindowinterface.h"
#include "scene.h"
#include "selection.h"
#include "selectionhandle.h"
#include "sketchcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "thumbnailspopup.h"
#include "tooloptions.h"
#include "toolhandle.h"
#include "ttool.h"
#include "vectorobjectselection.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"
#include "xsheetviewer.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace
{
// Asked for anew on each use, so the window holds no pointer to a storyboard that may be replaced.
// Callers must expect null.
StoryBoard *storyBoard()
{
  return TApp::instance()->getStoryBoardHandle()->getStoryBoard();
}

ToolHandle *toolHandle()
{
  return TApp::instance()->getToolHandle();
}

// A centred field for a one-based number. The validator is the field's child and is handed out as
// well, because updateNavigation lowers or raises its top to the real count; 1 to 100 holds only
// until then.
QLineEdit *numberEdit(QWidget *parent, QIntValidator **validator)
{
  auto *edit = new QLineEdit(QStringLiteral("1"), parent);
  edit->setFixedSize(40, 20);
  edit->setAlignment(Qt::AlignHCenter);
  *validator = new QIntValidator(1, 100, edit);
  edit->setValidator(*validator);
  return edit;
}

QLabel *whiteLabel(const QString &text, const QString &style, QWidget *parent)
{
  auto *label = new QLabel(text, parent);
  label->setStyleSheet(style);
  label->setFixedHeight(22);
  return label;
}

// The name selects three pictures: "scrollpage" gives scrollpage_off.png for the idle button and
// scrollpage_on_lft.png and scrollpage_on_rgt.png for its active halves. The two actions stay
// children of the window.
HvDoubleToolButton *stepper(const QString &name, QAction *left, QAction *right, QWidget *parent)
{
  auto *button = new HvDoubleToolButton(parent);
  button->setIcon(QIcon(QStringLiteral(":Resources/%1_off.png").arg(name)));
  button->setActiveLeftPixmap(QPixmap(QStringLiteral(":Resources/%1_on_lft.png").arg(name)));
  button->setActiveRightPixmap(QPixmap(QStringLiteral(":Resources/%1_on_rgt.png").arg(name)));
  button->leftAction = left;
  button->rightAction = right;
  return button;
}
} // namespace

// A dialog to the window system, though a main window with its menus and buttons to Qt: X11 names the window a
// dialog belongs to (WM_TRANSIENT_FOR) only for a dialog, and without it a window manager lets the window fall
// behind the main window it blocks.
XSheetWindow::XSheetWindow(QWidget *parent)
    : QMainWindow(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
  // Made before createActions, which takes the undo and redo actions from this stack.
  m_undoStack = new QUndoStack(this);
  // Edits of the sheets are edits of the storyboard, which keeps them: a close must ask to save them.
  connect(m_undoStack, &QUndoStack::indexChanged, this, [this] {
    // indexChanged also comes when the stack is emptied, which reset does for a storyboard that
    // goes. The flag keeps that from marking the new storyboard as modified.
    if (!m_clearingStack)
      TApp::instance()->getStoryBoardHandle()->setModified(true);
  });
  setWindowTitle(tr("Tavorin - Exposure Sheet Editor"));
  setWindowModality(Qt::WindowModal);
  m_colorChooser = new ColorChooser(this);
  m_colorChooser->ownedByXSheetWindow = true;
  connect(m_colorChooser, &ColorChooser::drawingColorChosen, this, &XSheetWindow::setDrawingColor);
  m_toolOptions = new ToolOptions(this);
  m_thumbnailsPopup = new ThumbnailsPopup(this);

  // The order matters: the menus and both bars use the actions, and the tool bar also takes the
  // colour chooser and tool options made above.
  createActions();
  createMenus();
  createToolBars();

  auto *central = new QWidget(this);
  auto *layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_viewer = new XSheetViewer(this);
  m_viewer->setObjectName(QStringLiteral("viewFrame"));
  layout->addWidget(m_viewer, 1);
  layout->addWidget(createNavigationBar());
  setCentralWidget(central);

  // The same tool whose button createActions checks, so button and tool agree at the first show.
  // showEvent asks again if the handle has no such tool yet.
  m_ownTool = toolHandle()->getTool(QStringLiteral("Pencil"));
  resize(800, 600);
}

XSheetWindow::~XSheetWindow()
{
  // The stack is a child of this window and dies with it, so the application must not keep
  // pointing to it. After a normal close it has been given back already and nothing happens here.
  if (TApp::instance()->getUndoStack() == m_undoStack)
    TApp::instance()->setUndoStack(m_previousUndoStack);
}

// The tool name travels as the action's data: onToolGroupTriggered passes it to the tool handle,
// and onToolSwitched searches for it to find the button to check. It must therefore equal the name
// the handle knows the tool by.
QAction *XSheetWindow::addToolAction(const QString &text, const QString &shortcut, const char *icon,
                                     const QString &toolName)
{
  auto *action = new QAction(createQIcon(icon), text, this);
  action->setShortcut(QKeySequence(shortcut));
  action->setCheckable(true);
  action->setData(toolName);
  m_toolGroup->addAction(action);
  addAction(action);
  return action;
}

void XSheetWindow::createActions()
{
  m_toolGroup = new QActionGroup(this);
  m_toolPresetGroup = new QActionGroup(this);
  m_colorPresetGroup = new QActionGroup(this);

  m_printAct = new QAction(tr("&Print to PDF..."), this);
  m_printAct->setShortcut(QKeySequence(tr("CTRL+ALT+P")));
  connect(m_printAct, &QAction::triggered, this, &XSheetWindow::printToPDF);
  m_closeAct = new QAction(tr("&Close"), this);
  m_closeAct->setShortcut(QKeySequence(tr("CTRL+Q")));
  connect(m_closeAct, &QAction::triggered, this, &QWidget::close);

  addToolAction(tr("Paintbrush (B)"), tr("B"), "brush", QStringLiteral("PaintBrush"));
  addToolAction(tr("Pencil (P)"), tr("P"), "pencil", QStringLiteral("Pencil"))->setChecked(true);
  addToolAction(tr("Eraser (E)"), tr("E"), "eraser", QStringLiteral("Eraser"));
  addToolAction(tr("Selection (S)"), tr("S"), "select", QStringLiteral("Selection"));
  addToolAction(tr("Thumbnails (L)"), tr("L"), "thumbnail", QStringLiteral("Thumbnail"));
  addToolAction(tr("Type (T)"), tr("T"), "text", QStringLiteral("Text"));
  addToolAction(tr("Hand (H)"), tr("H"), "hand", QStringLiteral("Pan"));
  addToolAction(tr("Zoom (Z)"), tr("Z"), "zoom", QStringLiteral("Zoom"));
  m_toolGroup->setExclusive(true);
  connect(m_toolGroup, &QActionGroup::triggered, this, &XSheetWindow::onToolGroupTriggered);

  // Actions made by the stack enable themselves and change their text as its commands change, so
  // nothing else here has to update them.
  m_undoAct = m_undoStack->createUndoAction(this, tr("&Undo"));
  m_undoAct->setShortcut(QKeySequence::Undo);
  m_redoAct = m_undoStack->createRedoAction(this, tr("&Redo"));
  m_redoAct->setShortcut(QKeySequence(tr("Ctrl+Y")));
  // Builds a plain action bound to one of this window's slots. An empty key sequence gives an
  // action without a shortcut.
  const auto edit = [this](const QString &text, const QKeySequence &shortcut, void (XSheetWindow::*slot)()) {
    auto *action = new QAction(QIcon(), text, this);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  m_cutAct = edit(tr("&Cut"), QKeySequence::Cut, &XSheetWindow::doCut);
  m_copyAct = edit(tr("&Copy"), QKeySequence::Copy, &XSheetWindow::doCopy);
  m_pasteAct = edit(tr("&Paste"), QKeySequence::Paste, &XSheetWindow::doPaste);
  m_deleteAct = edit(tr("&Delete"), QKeySequence::Delete, &XSheetWindow::doDelete);
  m_clearSketchAct = edit(tr("&Clear Sketch"), QKeySequence(), &XSheetWindow::onClearSketch);
  m_generateThumbnailsAct = edit(tr("&Generate Thumbnails..."), QKeySequence(), &XSheetWindow::onGenerateThumbnails);
  m_previousSceneAct = edit(tr("Previous Scene"), QKeySequence(), &XSheetWindow::onPreviousSceneTriggered);
  m_nextSceneAct = edit(tr("Next Scene"), QKeySequence(), &XSheetWindow::onNextSceneTriggered);
  m_previousPageAct = edit(tr("Previous Page"), QKeySequence(), &XSheetWindow::onPreviousPageTriggered);
  m_nextPageAct = edit(tr("Next Page"), QKeySequence(), &XSheetWindow::onNextPageTriggered);

  // The data is zero-based while the texts and keys count from 1: i = 0 gives Color Preset 1 on
  // Ctrl+1 and Preset 1 on Ctrl+5, i = 3 gives Ctrl+4 and Ctrl+8. An action created with a group
  // as parent joins that group by itself. Adding it to the window is what makes its shortcut work,
  // as no menu here holds it.
  for (int i = 0; i < 4; ++i) {
    auto *color = new QAction(tr("Color Preset %1").arg(i + 1), m_colorPresetGroup);
    color->setShortcut(QKeySequence(QStringLiteral("CTRL+%1").arg(i + 1)));
    color->setData(i);
    addAction(color);
    auto *preset = new QAction(tr("Preset %1").arg(i + 1), m_toolPresetGroup);
    preset->setShortcut(QKeySequence(QStringLiteral("CTRL+%1").arg(i + 5)));
    preset->setData(i);
    addAction(preset);
  }
  connect(m_colorPresetGroup, &QActionGroup::triggered, this, &XSheetWindow::onColorPresetTriggered);
  connect(m_toolPresetGroup, &QActionGroup::triggered, this, &XSheetWindow::onToolPresetTriggered);
}

void XSheetWindow::createMenus()
{
  m_fileMenu = menuBar()->addMenu(tr("&File"));
  m_fileMenu->addAction(m_printAct);
  m_fileMenu->addSeparator();
  // The second separator closes the place that setDialogueImportAction fills. Until then the menu
  // draws the neighbouring separators as one, which is the default of QMenu.
  m_fileMenu->addSeparator();
  m_fileMenu->addAction(m_closeAct);
  QMenu *edit = menuBar()->addMenu(tr("&Edit"));
  edit->addActions({m_undoAct, m_redoAct});
  edit->addSeparator();
  edit->addActions({m_cutAct, m_copyAct, m_pasteAct, m_deleteAct});
  edit->addSeparator();
  edit->addActions({m_clearSketchAct, m_generateThumbnailsAct});
}

void XSheetWindow::setDialogueImportAction(QAction *action)
{
  // Between the two separators after Print to PDF.
  const QList<QAction *> actions = m_fileMenu->actions();
  // The menu starts as print, separator, separator, close, so inserting before index 2 lands
  // between the separators. With a null position insertAction appends at the end.
  m_fileMenu->insertAction(actions.size() > 2 ? actions.at(2) : nullptr, action);
}

void XSheetWindow::createToolBars()
{
  auto *mainBar = new QToolBar(QStringLiteral("mainToolBar"), this);
  mainBar->setObjectName(QStringLiteral("mainToolBar"));
  mainBar->setMovable(false);
  mainBar->setFloatable(false);
  mainBar->clear();
  mainBar->setIconSize(QSize(40, 30));
  mainBar->setFixedHeight(31);
  auto *tools = new QToolBar(QStringLiteral("toolToolBar"), mainBar);
  tools->setObjectName(QStringLiteral("toolToolBar"));
  tools->setIconSize(QSize(30, 30));
  tools->setFixedHeight(30);
  tools->addWidget(m_colorChooser);
  tools->addSeparator();
  // The slices depend on the order of the addToolAction calls: 0 to 3 are the brush, pencil,
  // eraser and selection, 4 and 5 thumbnails and type, 6 and 7 hand and zoom. A tool added in
  // between shifts the groups.
  const QList<QAction *> toolActions = m_toolGroup->actions();
  tools->addActions(toolActions.mid(0, 4));
  tools->addSeparator();
  tools->addActions(toolActions.mid(4, 2));
  tools->addSeparator();
  tools->addActions(toolActions.mid(6, 2));
  tools->addSeparator();
  tools->addWidget(m_toolOptions);
  mainBar->addWidget(tools);
  addToolBar(mainBar);
  // The heights above are the least ones: the bar grows where the tool options' fields and buttons need more at the
  // user's font and style.
  keepSizeHints(mainBar);
}

QWidget *XSheetWindow::createNavigationBar()
{
  auto *bar = new QToolBar(QStringLiteral("bottomToolBar"), this);
  bar->setObjectName(QStringLiteral("bottomToolBar"));
  bar->setIconSize(QSize(30, 22));
  bar->setFixedHeight(22);
  auto *spacer = new QWidget(bar);
  // Takes up the free width and so pushes the steppers and fields to the right end.
  spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
  bar->addWidget(spacer);
  bar->addSeparator();
  const QString countStyle = QStringLiteral("color: white; margin-right: 4px;");
  const QString slashStyle = QStringLiteral("color: white");

  bar->addWidget(stepper(QStringLiteral("scrollpanel"), m_previousSceneAct, m_nextSceneAct, bar));
  m_sceneLineEdit = numberEdit(bar, &m_sceneValidator);
  m_sceneLineEdit->setObjectName(QStringLiteral("sceneLineEdit"));
  // Return emits both signals, so the handler can run twice for one entry. That does no harm,
  // because it derives its indices from the text and the second run arrives at the same page.
  connect(m_sceneLineEdit, &QLineEdit::editingFinished, this, &XSheetWindow::onSceneLineEditEditingFinished);
  connect(m_sceneLineEdit, &QLineEdit::returnPressed, this, &XSheetWindow::onSceneLineEditEditingFinished);
  bar->addWidget(m_sceneLineEdit);
  bar->addWidget(whiteLabel(QStringLiteral(" / "), slashStyle, bar));
  m_sceneCountLabel = whiteLabel(QStringLiteral("1"), countStyle, bar);
  m_sceneCountLabel->setObjectName(QStringLiteral("sceneCountLabel"));
  bar->addWidget(m_sceneCountLabel);
  bar->addSeparator();

  bar->addWidget(stepper(QStringLiteral("scrollpage"), m_previousPageAct, m_nextPageAct, bar));
  m_pageLineEdit = numberEdit(bar, &m_pageValidator);
  m_pageLineEdit->setObjectName(QStringLiteral("pageLineEdit"));
  connect(m_pageLineEdit, &QLineEdit::editingFinished, this, &XSheetWindow::onPageLineEditEditingFinished);
  connect(m_pageLineEdit, &QLineEdit::returnPressed, this, &XSheetWindow::onPageLineEditEditingFinished);
  bar->addWidget(m_pageLineEdit);
  bar->addWidget(whiteLabel(QStringLiteral(" / "), slashStyle, bar));
  m_pageCountLabel = whiteLabel(QStringLiteral("1"), countStyle, bar);
  m_pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
  bar->addWidget(m_pageCountLabel);
  return bar;
}

// Takes over the shared undo stack, tool and colour after saving the main window's. It can run
// more than once in the life of the window, so connections are unique and the stack is saved only
// when it is a foreign one.
void XSheetWindow::showEvent(QShowEvent *event)
{
  QMainWindow::showEvent(event);
  TApp *application = TApp::instance();
  connect(application->getXSheetPageHandle(), &XSheetPageHandle::pageSwitched, this, &XSheetWindow::onPageSwitched,
          Qt::UniqueConnection);
  application->setXSheetColor(m_colorChooser->getCurrentColor());
  // Without this test a second show event would save the window's own stack as the previous one,
  // and the main window's stack would be lost.
  if (application->getUndoStack() != m_undoStack) {
    m_previousUndoStack = application->getUndoStack();
    application->setUndoStack(m_undoStack);
  }
  m_viewer->setMarkerInterval(application->getPreferences().markerInterval);
  updateNavigation();
  // Read before setTool below replaces it; closeEvent hands it back.
  m_mainWindowTool = toolHandle()->getCurrentTool();
  emit toolSwitchingTaken();
  connect(toolHandle(), &ToolHandle::toolSwitched, this, &XSheetWindow::onToolSwitched, Qt::UniqueConnection);
  if (!m_ownTool)
    m_ownTool = toolHandle()->getTool(QStringLiteral("Pencil"));
  toolHandle()->setTool(m_ownTool);
  // Called directly as well, so that buttons and options match the tool even if setTool announces
  // no switch.
  onToolSwitched();
  MainWindowInterface *mainWindow = application->getMainWindow();
  ColorSwatches *mainColors = mainWindow ? mainWindow->getColorChooser() : nullptr;
  // Without a main window or its colour chooser this stays an invalid colour, and closeEvent then
  // gives none back.
  m_mainWindowColor = mainColors ? mainColors->getCurrentColor() : QColor();
}

// Undoes what showEvent took over. The tool signal is cut first, so that the return of the main
// window's tool does not change the buttons and options here.
void XSheetWindow::closeEvent(QCloseEvent *event)
{
  disconnect(toolHandle(), &ToolHandle::toolSwitched, this, &XSheetWindow::onToolSwitched);
  // Remembered for the next show, and read before the main window's tool becomes current again.
  m_ownTool = toolHandle()->getCurrentTool();
  emit toolSwitchingGivenBack();
  // The colour first: the main window's colour setter may switch to its last brush, and its own tool comes last.
  if (m_mainWindowColor.isValid())
    emit drawingColorGivenBack(m_mainWindowColor);
  toolHandle()->setTool(m_mainWindowTool);
  TApp *application = TApp::instance();
  if (application->getUndoStack() == m_undoStack)
    application->setUndoStack(m_previousUndoStack);
  event->accept();
}

void XSheetWindow::hideEvent(QHideEvent *event)
{
  // While hidden the window ignores page switches; updateNavigation catches up at the next show.
  disconnect(TApp::instance()->getXSheetPageHandle(), &XSheetPageHandle::pageSwitched, this,
             &XSheetWindow::onPageSwitched);
  disconnect(toolHandle(), &ToolHandle::toolSwitched, this, &XSheetWindow::onToolSwitched);
  QMainWindow::hideEvent(event);
}

// Reads the counts anew, brings the sheets in step with the storyboard and shows the page at the
// current index. Without a storyboard the old numbers stay.
void XSheetWindow::updateNavigation()
{
  StoryBoard *board = storyBoard();
  if (!board)
    return;
  const int framesPerPage = m_viewer->getFramesPerPage();
  m_pageCount = board->getXSheetPageCount(framesPerPage);
  m_sceneCount = board->getSceneCount();
  m_pageLineEdit->setText(QString::number(m_pageIndex + 1));
  m_pageCountLabel->setText(QString::number(m_pageCount));
  m_pageValidator->setTop(m_pageCount);
  m_sceneLineEdit->setText(QString::number(m_sceneIndex + 1));
  m_sceneCountLabel->setText(QString::number(m_sceneCount));
  m_sceneValidator->setTop(m_sceneCount);
  // If the sync returns true, navigation starts again at the first page of the first scene. The
  // page count was taken before the sync, so it is read a second time, and the handle lets go of
  // its page before it gets another.
  if (board->syncXSheetPages(framesPerPage)) {
    m_pageIndex = 0;
    m_sceneIndex = 0;
    TApp::instance()->getXSheetPageHandle()->clearPage();
    m_pageCount = board->getXSheetPageCount(framesPerPage);
    m_pageCountLabel->setText(QString::number(m_pageCount));
    m_pageValidator->setTop(m_pageCount);
  }
  XSheetPage *page = board->getXSheetPage(m_pageIndex, framesPerPage);
  if (!page)
    return;
  if (!page->hasBackground())
    page->addBackground();
  TApp::instance()->getXSheetPageHandle()->setPage(page);
  // The handle announces no switch for the page it holds already.
  onPageSwitched();
}

// Brings viewer and number fields in line with the page in the handle. It can run twice for one
// switch, by signal and by direct call, so it must stay repeatable; the background is added only
// where it is lacking.
void XSheetWindow::onPageSwitched()
{
  StoryBoard *board = storyBoard();
  XSheetPage *page = TApp::instance()->getXSheetPageHandle()->getPage();
  if (!board || !page)
    return;
  if (!page->hasBackground())
    page->addBackground();
  m_viewer->setPage(page);
  m_pageLineEdit->setText(QString::number(m_pageIndex + 1));
  m_sceneLineEdit->setText(QString::number(m_sceneIndex + 1));
}

// Pages come into being when first visited. Returns null only without a storyboard or scene.
XSheetPage *XSheetWindow::getOrCreatePage(Halvern::Scene *scene, int pageIndex)
{
  StoryBoard *board = storyBoard();
  if (!board || !scene)
    return nullptr;
  // From a storyboard-wide index to one within the scene: if the scene begins at page index 4,
  // page index 6 gives 2, and a page created there gets the number 3.
  const int index = pageIndex - board->getFirstXSheetPageOfScene(scene, m_viewer->getFramesPerPage());
  if (XSheetPage *page = scene->getXSheetPage(index))
    return page;
  auto *page = new XSheetPage(scene);
  page->setPageNumber(index + 1);
  scene->insertXSheetPage(index, page);
  return page;
}

// The last step of all navigation handlers. They must set m_pageIndex to a page of this scene
// beforehand, as the index within the scene is computed from it.
void XSheetWindow::showCurrentPage(Halvern::Scene *scene)
{
  if (!storyBoard() || !scene)
    return;
  if (XSheetPage *page = getOrCreatePage(scene, m_pageIndex)) {
    if (!page->hasBackground())
      page->addBackground();
    TApp::instance()->getXSheetPageHandle()->setPage(page);
    onPageSwitched();
  }
}

// Goes to the first page of the scene before, whichever page of the present scene is shown.
void XSheetWindow::onPreviousSceneTriggered()
{
  StoryBoard *board = storyBoard();
  if (!board || m_sceneIndex == 0)
    return;
  --m_sceneIndex;
  Halvern::Scene *scene = board->getScene(m_sceneIndex);
  m_pageIndex = board->getFirstXSheetPageOfScene(scene, m_viewer->getFramesPerPage());
  showCurrentPage(scene);
}

// The bound is the count read by updateNavigation: with 5 scenes index 4 is the last, and with
// none the test stops at index 0.
void XSheetWindow::onNextSceneTriggered()
{
  StoryBoard *board = storyBoard();
  if (!board || m_sceneIndex >= m_sceneCount - 1)
    return;
  ++m_sceneIndex;
  Halvern::Scene *scene = board->getScene(m_sceneIndex);
  m_pageIndex = board->getFirstXSheetPageOfScene(scene, m_viewer->getFramesPerPage());
  showCurrentPage(scene);
}

// Here the scene follows from the page, the reverse of the scene steppers, so stepping back can
// cross into the scene before. At page 0 the same page is shown again.
void XSheetWindow::onPreviousPageTriggered()
{
  StoryBoard *board = storyBoard();
  if (!board)
    return;
  if (m_pageIndex > 0)
    --m_pageIndex;
  Halvern::Scene *scene = board->getSceneOfXSheetPage(m_pageIndex, m_viewer->getFramesPerPage());
  // A negative index, for a scene the storyboard does not find, becomes 0; for a null scene
  // showCurrentPage then leaves the shown page alone.
  m_sceneIndex = std::max(0, board->getSceneIndex(scene));
  showCurrentPage(scene);
}

void XSheetWindow::onNextPageTriggered()
{
  StoryBoard *board = storyBoard();
  if (!board)
    return;
  if (m_pageIndex < m_pageCount - 1)
    ++m_pageIndex;
  Halvern::Scene *scene = board->getSceneOfXSheetPage(m_pageIndex, m_viewer->getFramesPerPage());
  m_sceneIndex = std::max(0, board->getSceneIndex(scene));
  showCurrentPage(scene);
}

void XSheetWindow::onSceneLineEditEditingFinished()
{
  StoryBoard *board = storyBoard();
  // Text that is no number converts to 0 and so becomes -1, which the test below rejects. With 12
  // scenes, 12 gives index 11 and passes, 13 gives 12 and does not.
  const int n = m_sceneLineEdit->text().toInt() - 1;
  if (!board || n < 0 || n >= m_sceneCount)
    return;
  m_sceneIndex = n;
  Halvern::Scene *scene = board->getScene(n);
  m_pageIndex = board->getFirstXSheetPageOfScene(scene, m_viewer->getFramesPerPage());
  showCurrentPage(scene);
}

void XSheetWindow::onPageLineEditEditingFinished()
{
  StoryBoard *board = storyBoard();
  const int n = m_pageLineEdit->text().toInt() - 1;
  // Checked here too, since the validator's top and this count are only as fresh as the last
  // updateNavigation.
  if (!board || n < 0 || n >= m_pageCount)
    return;
  m_pageIndex = n;
  Halvern::Scene *scene = board->getSceneOfXSheetPage(n, m_viewer->getFramesPerPage());
  m_sceneIndex = std::max(0, board->getSceneIndex(scene));
  showCurrentPage(scene);
}

// Only asks the handle for the tool; the options follow when toolSwitched reaches onToolSwitched.
void XSheetWindow::onToolGroupTriggered(QAction *action)
{
  const QString name = action ? action->data().toString() : QString();
  if (!name.isEmpty())
    toolHandle()->setTool(name);
}

// Follows a switch from any source, a button or a call elsewhere: checks the matching button and
// shows the options that fit the kind of tool.
void XSheetWindow::onToolSwitched()
{
  TTool *tool = toolHandle()->getCurrentTool();
  if (!tool)
    return;
  // Tools report names that differ from those they are requested by. A tool missing here gives an
  // empty name, which no button carries, so the checked button stays as it was.
  static const QMap<QByteArray, QString> registration = {
      {"PaintBrushTool", QStringLiteral("PaintBrush")}, {"PencilTool", QStringLiteral("Pencil")},
      {"EraserTool", QStringLiteral("Eraser")},         {"SelectionTool", QStringLiteral("Selection")},
      {"ThumbnailTool", QStringLiteral("Thumbnail")},   {"TextTool", QStringLiteral("Text")},
      {"PanTool", QStringLiteral("Pan")},               {"ZoomTool", QStringLiteral("Zoom")}};
  const QByteArray name = tool->getName();
  const QString registered = registration.value(name);
  for (QAction *action : m_toolGroup->actions())
    if (action->data().toString() == registered) {
      // Checked, not triggered: the tool is current already.
      action->setChecked(true);
      break;
    }
  m_toolOptions->setToolProperties(tool);
  // Presets belong to raster brushes and selection modes to the selection tool. Each branch also
  // hides what the previous tool may have left visible.
  if (tool->toolKind() == ToolKind::RasterBrush) {
    m_toolOptions->showPresets(QString::fromLatin1(name));
    m_toolOptions->hideSelectionModes();
  } else {
    m_toolOptions->hidePresets();
    if (tool->toolKind() == ToolKind::Selection)
      m_toolOptions->showSelectionModes();
    else
      m_toolOptions->hideSelectionModes();
  }
}

// The colour shortcuts work only while a raster brush is current; with other tools the key press
// has no effect.
void XSheetWindow::onColorPresetTriggered(QAction *action)
{
  TTool *tool = toolHandle()->getCurrentTool();
  if (!action || !tool || tool->toolKind() != ToolKind::RasterBrush)
    return;
  m_colorChooser->setCurrentIndex(action->data().toInt());
}

void XSheetWindow::onToolPresetTriggered(QAction *action)
{
  TTool *tool = toolHandle()->getCurrentTool();
  if (!action || !tool || tool->toolKind() != ToolKind::RasterBrush)
    return;
  m_toolOptions->selectPreset(QString::fromLatin1(tool->getName()), action->data().toInt());
}

// The application gets the colour before the tool is told, so a tool that reads it back in
// propertyEdited finds the new one.
void XSheetWindow::setDrawingColor(const QColor &color)
{
  TApp::instance()->setXSheetColor(color);
  if (TTool *tool = toolHandle()->getCurrentTool())
    tool->propertyEdited(QString());
}

void XSheetWindow::printToPDF()
{
  // The page is restored right after this line, so the printing has to be done when emit returns.
  // That holds for a direct connection, not for a queued one.
  emit printToPdfRequested();
  // Printing painted other pages through the viewer: it shows the current one again.
  m_viewer->clearPage();
  m_viewer->setPage(TApp::instance()->getXSheetPageHandle()->getPage());
}

// Guards cut, copy and paste: the current selection is shared by the whole application, and these
// commands act on it only while edits go to this window's stack.
bool XSheetWindow::isOwnStackCurrent() const
{
  return TApp::instance()->getUndoStack() == m_undoStack;
}

void XSheetWindow::doCut()
{
  if (Selection *selection = TApp::instance()->getSelectionHandle()->getSelection(); selection && isOwnStackCurrent())
    selection->cutSelection();
}

void XSheetWindow::doCopy()
{
  if (Selection *selection = TApp::instance()->getSelectionHandle()->getSelection(); selection && isOwnStackCurrent())
    selection->copySelection();
}

void XSheetWindow::doPaste()
{
  if (Selection *selection = TApp::instance()->getSelectionHandle()->getSelection(); selection && isOwnStackCurrent())
    selection->pasteSelection();
}

void XSheetWindow::doDelete()
{
  // The cast yields null for no selection and for one of another type, so only vector objects are
  // deleted here.
  if (auto *selection = dynamic_cast<VectorObjectSelection *>(TApp::instance()->getSelectionHandle()->getSelection()))
    selection->deleteSelection();
}

void XSheetWindow::onClearSketch()
{
  if (XSheetPage *page = TApp::instance()->getXSheetPageHandle()->getPage())
    clearXSheetSketch(page);
}

void XSheetWindow::onGenerateThumbnails()
{
  // The popup is kept for the life of the window, so the entries of its last use are reset before
  // it opens again.
  m_thumbnailsPopup->resetFields();
  m_thumbnailsPopup->exec();
}

// For a change of storyboard. The counts and number fields keep their old values until
// updateNavigation reads the new storyboard.
void XSheetWindow::reset()
{
  m_sceneIndex = 0;
  m_pageIndex = 0;
  m_viewer->clearPage();
  // Its steps act on the storyboard that goes; emptying it is no edit of the new one.
  m_clearingStack = true;
  // The signal is delivered within this call, so the flag has to be set only around it.
  m_undoStack->clear();
  m_clearingStack = false;
}
