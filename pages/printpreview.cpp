/*
 * Runs the page-layout window, in which a print layout is edited, loaded, saved, printed and
 * written to PDF. One set of actions feeds the menus, the tool bars and the shortcuts; their slots
 * work on the layout and printer held by the page viewer and leave the XML and the page output to
 * helper classes. While the window is shown, its undo stack stands in for the application's, and
 * that exchange also decides whether the edit commands apply here. New, load, recent, close and
 * quit first pass through maybeSaveLayout, and a successful load or save ends by recording the
 * file in setCurrentLayoutFile.
 */
#include "printpreview.h"

#include "fileprogress.h"
#include "generateddocument.h"
#include "hvdialog.h"
#include "hvicons.h"
#include "hvsliderlineedit.h"
#include "itemview.h"
#include "layoutdialogs.h"
#include "layoutitemselection.h"
#include "layoutprinting.h"
#include "layoutxmlreader.h"
#include "layoutxmlwriter.h"
#include "msgbox.h"
#include "pageviewer.h"
#include "printlayout.h"
#include "selectionhandle.h"
#include "storyboard.h"
#include "storyboardclipboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressDialog>
#include <QSettings>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include <memory>

namespace
{
// Settings key of the list of layout paths, newest first, which setCurrentLayoutFile writes and
// updateRecentLayoutMenu reads.
const char *const recentLayoutKey = "recentLayoutList";

// Counts from the first call, which starts the timer and returns about 0, so just the difference
// between two readings has a meaning. QElapsedTimer uses a monotonic clock where the platform has
// one, so setting the system time does not disturb a measured key press.
qint64 steadyMilliseconds()
{
  static QElapsedTimer clock;
  if (!clock.isValid())
    clock.start();
  return clock.elapsed();
}

PrintPreview::Clock toolKeyClock = steadyMilliseconds;

QString windowTitleText()
{
  return QStringLiteral("Tavorin - Page Layout");
}

// A window-modal progress dialog without a cancel button or close buttons, shown once the work lasts.
std::unique_ptr<QProgressDialog> makeProgressDialog(QWidget *parent, const QString &label, int maximum,
                                                    int showAfterMs)
{
  auto dialog = std::make_unique<QProgressDialog>(label, QString(), 0, maximum, parent,
                                                  Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  dialog->setWindowTitle(TApp::instance()->getAppName());
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumDuration(showAfterMs);
  dialog->setMinimumWidth(300);
  return dialog;
}

// The progress of a layout save, shown only for saves that last longer than 400 ms.
class LayoutSaveProgress : public FileProgress
{
public:
  explicit LayoutSaveProgress(QWidget *parent) : m_parent(parent) {}

  void begin(const QString &label, int maximum) override
  {
    m_dialog = makeProgressDialog(m_parent, label, maximum, 400);
  }
  void setValue(int value) override
  {
    // A value that comes before begin or after end finds no dialog and is dropped.
    if (m_dialog)
      m_dialog->setValue(value);
  }
  void end() override { m_dialog.reset(); }

private:
  QWidget *m_parent;
  std::unique_ptr<QProgressDialog> m_dialog;
};

// What the viewer showed before a layout file was read, put back when the file cannot be read: the frames (the
// same ones, so the undo history stays valid), the printer's page, the view and the modified flag.
class LayoutSnapshot
{
public:
  explicit LayoutSnapshot(PageViewer *viewer)
      : m_viewer(viewer), m_pageLayout(viewer->getPrinter().pageLayout()),
        m_resolution(viewer->getPrinter().resolution()), m_matrix(viewer->getViewMatrix())
  {
    const PrintLayout *layout = viewer->getLayout();
    // The smart pointers hold the frames through the clear that loadLayout does next; without them
    // the layout could be the last owner, and nothing would be left to put back.
    for (int i = 0; i < layout->getItemCount(); ++i)
      m_items.append(TSmartPointerT<LayoutItem>(layout->getItem(i)));
    m_pageSize = layout->getPageSize();
    m_paperSize = layout->getPaperSize();
    m_pageTopLeft = layout->getPageTopLeft();
    m_modified = layout->isModified();
  }

  void restore() const
  {
    PrintLayout *layout = m_viewer->getLayout();
    // Frames that the failed read had already added go first. The old ones then return in their
    // old order, since they were collected by index.
    layout->clear();
    for (const TSmartPointerT<LayoutItem> &item : m_items)
      layout->addItem(item.getPointer());
    m_viewer->getPrinter().setResolution(m_resolution);
    m_viewer->getPrinter().setPageLayout(m_pageLayout);
    m_viewer->setViewMatrix(m_matrix);
    layout->setPageGeometry(m_pageSize, m_paperSize, m_pageTopLeft);
    if (m_modified)
      layout->setModified();
  }

private:
  PageViewer *m_viewer;
  QList<TSmartPointerT<LayoutItem>> m_items;
  QPageLayout m_pageLayout;
  int m_resolution;
  QTransform m_matrix;
  QSizeF m_pageSize;
  QSizeF m_paperSize;
  QPointF m_pageTopLeft;
  bool m_modified = false;
};

void warn(const QString &text)
{
  MsgBox(WARNING, text);
}

// A file dialog's proposal: the name in the folder, so that a folder that does not exist is never taken for the
// file's name.
QString proposedPath(const QString &folder, const QString &name, const QString &suffix)
{
  return folder + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
}

// The page-layout folder, made when it is missing (on a first run): a file dialog started in a folder that does
// not exist opens in the program's working folder instead.
QString madeLayoutFolder()
{
  const QString folder = TApp::instance()->getLayoutFolder();
  // An empty folder name is handed back as it is, with nothing made.
  if (!folder.isEmpty())
    QDir().mkpath(folder);
  return folder;
}
}

PrintPreview::PrintPreview(QWidget *parent) : QMainWindow(parent, Qt::Window)
{
  setWindowTitle(tr("Tavorin - Page Layout"));
  m_undoStack = new QUndoStack(this);
  m_viewer = new PageViewer(this, this);
  m_viewer->setObjectName(QStringLiteral("viewFrame"));

  // The order matters: the undo and redo actions are created by the undo stack, and the menus and
  // tool bars are built from finished actions. So the stack must exist before the actions, and the
  // actions before the menus and bars.
  createActions();
  createMenus();
  createToolBars();

  m_palette = new ItemView(this);
  auto *central = new QWidget(this);
  auto *row = new QHBoxLayout(central);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  auto *column = new QVBoxLayout;
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  // The bar was made by addToolBar, but it stands above the palette in the left column instead of
  // in the window's own tool bar area.
  column->addWidget(m_mainToolBar);
  column->addWidget(m_palette);
  // The column is as wide as the tool bar needs, and the palette fills it, so that no empty strip stands
  // between the palette and the page; the page takes the rest of the width.
  m_palette->setMaximumWidth(QWIDGETSIZE_MAX);
  row->addLayout(column);
  row->addWidget(m_viewer, 1);
  setCentralWidget(central);

  // The Edit tool was checked before the group was connected, and checking an action sends no
  // triggered signal anyway, so the viewer's mode is set by hand here.
  onToolGroupTriggered(m_editToolAct);
  resize(800, 600);
  // The whole page at first, whatever size the window opens at.
  m_viewer->fitPage();

  // The clipboard entries look again whenever what they would act on changes.
  SelectionHandle *selections = TApp::instance()->getSelectionHandle();
  connect(selections, &SelectionHandle::selectionChanged, this, &PrintPreview::updateEditEntries);
  connect(selections, &SelectionHandle::selectionSwitched, this, &PrintPreview::updateEditEntries);
  connect(StoryBoardClipboard::instance(), &StoryBoardClipboard::dataChanged, this, &PrintPreview::updateEditEntries);
  connect(m_viewer->getLayout(), &PrintLayout::layoutModified, this, &PrintPreview::updateEditEntries);
  updateEditEntries();
}

PrintPreview::~PrintPreview()
{
  // The viewer, destroyed after this part of the window, changes the selection and the layout as it goes.
  disconnect(TApp::instance()->getSelectionHandle(), nullptr, this, nullptr);
  disconnect(StoryBoardClipboard::instance(), nullptr, this, nullptr);
  disconnect(m_viewer->getLayout(), nullptr, this, nullptr);
  TApp *application = TApp::instance();
  // The stack is a child of this window and dies with it, so the application must not go on using
  // it. If the window was closed before, the stack has been given back already and nothing
  // happens.
  if (application->getUndoStack() == m_undoStack)
    application->setUndoStack(m_previousUndoStack);
}

void PrintPreview::createActions()
{
  const auto makeAction = [this](const QString &text, const QKeySequence &shortcut, auto slot) {
    auto *action = new QAction(text, this);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, slot);
    // Added to the window as well as to the menus, so that the shortcut belongs to the window
    // itself and does not depend on where else the action is shown.
    addAction(action);
    return action;
  };
  m_newAct = makeAction(tr("&New"), QKeySequence(tr("CTRL+N")), &PrintPreview::doNewLayout);
  m_loadAct = makeAction(tr("&Load..."), QKeySequence(tr("CTRL+L")), &PrintPreview::doLoad);
  m_saveAct = makeAction(tr("&Save"), QKeySequence(tr("CTRL+S")), &PrintPreview::doSave);
  m_saveAsAct = makeAction(tr("Save &As..."), QKeySequence(tr("CTRL+SHIFT+S")), &PrintPreview::doSaveAs);
  m_printAct = makeAction(tr("&Print..."), QKeySequence(tr("CTRL+P")), &PrintPreview::print);
  m_printToPdfAct = makeAction(tr("&Print to PDF..."), QKeySequence(tr("CTRL+ALT+P")), &PrintPreview::printToPDF);
  m_pageSetupAct = makeAction(tr("Page Setup..."), QKeySequence(tr("CTRL+SHIFT+P")), &PrintPreview::pageSetup);
  m_cutAct = makeAction(tr("&Cut"), QKeySequence::Cut, &PrintPreview::doCut);
  m_copyAct = makeAction(tr("&Copy"), QKeySequence::Copy, &PrintPreview::doCopy);
  m_pasteAct = makeAction(tr("&Paste"), QKeySequence::Paste, &PrintPreview::doPaste);
  m_deleteAct = makeAction(tr("&Delete"), QKeySequence::Delete, &PrintPreview::doDelete);
  // Goes through closeEvent, so the shortcut asks about unsaved changes just as the window's close
  // button does.
  m_closeAct = makeAction(tr("&Close"), QKeySequence(tr("CTRL+Q")), &QWidget::close);

  m_snapAct = new QAction(createQIcon("grid"), tr("Snap to Grid"), this);
  m_snapAct->setCheckable(true);
  connect(m_snapAct, &QAction::toggled, this, &PrintPreview::onSnapToGridToggled);

  m_toolGroup = new QActionGroup(this);
  m_toolGroup->setExclusive(true);
  const auto makeTool = [this](const char *icon, const QString &text, const QKeySequence &shortcut) {
    // An action whose parent is an action group joins that group by itself, which is what makes
    // the tools exclude each other. The group therefore has to exist before the first tool is
    // made.
    auto *action = new QAction(createQIcon(icon), text, m_toolGroup);
    action->setShortcut(shortcut);
    action->setCheckable(true);
    addAction(action);
    return action;
  };
  m_editToolAct = makeTool("select", tr("Edit (E)"), QKeySequence(tr("E")));
  m_handToolAct = makeTool("hand", tr("Hand (H)"), QKeySequence(tr("H")));
  m_zoomToolAct = makeTool("zoom", tr("Zoom (Z)"), QKeySequence(tr("Z")));
  m_editToolAct->setChecked(true);
  connect(m_toolGroup, &QActionGroup::triggered, this, &PrintPreview::onToolGroupTriggered);

  // The stack enables and disables these two by itself as commands come and go, so
  // updateEditEntries leaves them alone.
  m_undoAct = m_undoStack->createUndoAction(this, tr("&Undo"));
  m_undoAct->setShortcut(QKeySequence(tr("Ctrl+Z")));
  m_redoAct = m_undoStack->createRedoAction(this, tr("&Redo"));
  m_redoAct->setShortcut(QKeySequence(tr("Ctrl+Y")));
  addAction(m_undoAct);
  addAction(m_redoAct);

  // The loop variable is a reference to the array's element, so the new action is stored there.
  // The entries stay hidden until updateRecentLayoutMenu gives them a path.
  for (QAction *&action : m_recentLayoutActions) {
    action = new QAction(this);
    action->setVisible(false);
    connect(action, &QAction::triggered, this, &PrintPreview::openRecentLayout);
  }
}

void PrintPreview::createMenus()
{
  QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
  fileMenu->addAction(m_newAct);
  fileMenu->addAction(m_loadAct);
  fileMenu->addAction(m_saveAct);
  fileMenu->addAction(m_saveAsAct);
  m_recentMenu = fileMenu->addMenu(tr("&Open Recent"));
  for (QAction *action : m_recentLayoutActions)
    m_recentMenu->addAction(action);
  updateRecentLayoutMenu();
  fileMenu->addSeparator();
  fileMenu->addAction(m_pageSetupAct);
  fileMenu->addAction(m_printAct);
  fileMenu->addAction(m_printToPdfAct);
  fileMenu->addSeparator();
  fileMenu->addAction(m_closeAct);

  QMenu *editMenu = menuBar()->addMenu(tr("&Edit"));
  editMenu->addAction(m_undoAct);
  editMenu->addAction(m_redoAct);
  editMenu->addSeparator();
  editMenu->addAction(m_cutAct);
  editMenu->addAction(m_copyAct);
  editMenu->addAction(m_pasteAct);
  editMenu->addAction(m_deleteAct);
}

void PrintPreview::createToolBars()
{
  m_mainToolBar = addToolBar(tr("Print"));
  m_mainToolBar->setMovable(false);
  m_mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
  m_mainToolBar->setFixedHeight(31);

  auto *toolToolBar = new QToolBar(m_mainToolBar);
  toolToolBar->setObjectName(QStringLiteral("toolToolBar"));
  toolToolBar->setIconSize(QSize(30, 30));
  toolToolBar->setFixedHeight(30);
  toolToolBar->addAction(m_editToolAct);
  toolToolBar->addAction(m_handToolAct);
  toolToolBar->addAction(m_zoomToolAct);
  toolToolBar->addSeparator();

  auto *panelToolBar = new QToolBar(m_mainToolBar);
  panelToolBar->setObjectName(QStringLiteral("panelToolBar"));
  panelToolBar->setIconSize(QSize(40, 30));
  panelToolBar->addAction(m_snapAct);

  m_gridStepField = new HvSliderLineEdit(m_mainToolBar);
  m_gridStepField->setObjectName(QStringLiteral("gridStepField"));
  m_gridStepField->setRange(2, 100);
  m_gridStepField->setValue(50);
  connect(m_gridStepField, &HvSliderLineEdit::valueChanged, this, &PrintPreview::onSnapToGridChanged);

  // The tool buttons keep their size, without padding; the grid step's slider takes what the bar has beyond them.
  m_mainToolBar->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; margin: 0px; } "
                                              "QToolButton { padding: 0px; margin: 0px; }"));
  for (QToolBar *bar : {toolToolBar, panelToolBar})
    bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_gridStepField->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  m_mainToolBar->addWidget(toolToolBar);
  m_mainToolBar->addWidget(panelToolBar);
  m_mainToolBar->addWidget(m_gridStepField);
  // At least as wide as its tools at the user's font and style and the grid step at its least, so that no tool
  // goes into the overflow menu and the left column makes room for the bar beside the page: the slider gives way.
  followStyle(m_mainToolBar, QStringLiteral("toolBarWidth"), [this, toolToolBar, panelToolBar] {
    // The two inner bars get their widths first, because the main bar's size hint read below is
    // made up from its contents.
    for (QToolBar *bar : {toolToolBar, panelToolBar})
      bar->setFixedWidth(bar->sizeHint().width());
    // The width the slider can give up. If it would like 200 but can do with 120, the room is 80,
    // and a bar with a size hint of 300 gets a minimum of 220. A negative room counts as 0, so
    // that it cannot push the minimum above the hint.
    const int sliderRoom = m_gridStepField->sizeHint().width() - m_gridStepField->minimumSizeHint().width();
    m_mainToolBar->setMinimumWidth(m_mainToolBar->sizeHint().width() - std::max(0, sliderRoom));
  });
}

QList<QAction *> PrintPreview::getRecentLayoutActions() const
{
  return QList<QAction *>(std::begin(m_recentLayoutActions), std::end(m_recentLayoutActions));
}

// Without a viewer, snapping counts as off, and getGridStep gives a step of 1.
bool PrintPreview::isSnapToGrid() const
{
  return m_viewer && m_viewer->isSnapToGrid();
}

int PrintPreview::getGridStep() const
{
  return m_viewer ? m_viewer->getGridStep() : 1;
}

void PrintPreview::clearPaletteSelection()
{
  if (m_palette)
    m_palette->clearSelection();
}

// The clock is shared by all windows of this class. An empty one puts the steady clock back, so
// the key handlers can call it without a test.
void PrintPreview::setToolKeyClock(Clock clock)
{
  toolKeyClock = clock ? std::move(clock) : Clock(steadyMilliseconds);
}

// Has to run before the key's shortcut changes the tool: the action checked at this moment is the
// one onToolKeyReleased may go back to.
void PrintPreview::onToolKeyPressed()
{
  m_heldToolAction = m_toolGroup->checkedAction();
  m_toolKeyPressedAt = toolKeyClock();
}

// Makes a tool key held down a temporary choice and a short press a lasting one. With Edit
// checked, pressing H at 1000 ms and releasing it at 1600 gives 600, more than 500, so Edit comes
// back; released at 1400, Hand stays, and exactly 500 still counts as short. If the key did not
// change the tool there is nothing to go back to. The old tool is activated, not just checked, so
// that the group's triggered signal reaches onToolGroupTriggered and the viewer's mode follows.
void PrintPreview::onToolKeyReleased()
{
  if (m_heldToolAction && m_heldToolAction != m_toolGroup->checkedAction() && m_toolKeyPressedAt >= 0 &&
      toolKeyClock() - m_toolKeyPressedAt > 500)
    m_heldToolAction->activate(QAction::Trigger);
}

// An action that is none of the three tools leaves the mode as it is. Checking a tool in code does
// not come through here, so whoever does that has to call this too.
void PrintPreview::onToolGroupTriggered(QAction *action)
{
  if (action == m_editToolAct)
    m_viewer->setViewMode(LayoutEditMode);
  else if (action == m_zoomToolAct)
    m_viewer->setViewMode(LayoutZoomMode);
  else if (action == m_handToolAct)
    m_viewer->setViewMode(LayoutHandMode);
}

void PrintPreview::onSnapToGridToggled(bool on)
{
  m_viewer->setSnapToGrid(on);
}

void PrintPreview::onSnapToGridChanged(int step)
{
  m_viewer->setGridStep(step);
}

// Called by loadLayout and saveLayout after they have succeeded, so a file that could not be read
// or written gets neither the title nor a recent entry. A path already on the list moves to the
// front instead of standing there twice: with a, b, c on it, saving c gives c, a, b. What goes
// beyond maxRecentLayouts falls off the end.
void PrintPreview::setCurrentLayoutFile(const QString &path)
{
  m_currentLayoutFile = path;
  if (path.isEmpty())
    setWindowTitle(tr("Tavorin - Page Layout"));
  else
    setWindowTitle(tr("%1 - %2").arg(QFileInfo(path).fileName(), windowTitleText()));

  QSettings settings;
  QStringList files = settings.value(QLatin1String(recentLayoutKey)).toStringList();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > maxRecentLayouts)
    files.removeLast();
  settings.setValue(QLatin1String(recentLayoutKey), files);
  updateRecentLayoutMenu();
}

// Fills the fixed set of actions from the stored list and hides those left over. It reads the
// settings itself, so createMenus can call it before a layout has been loaded or saved, but
// m_recentMenu must exist by then.
void PrintPreview::updateRecentLayoutMenu()
{
  const QStringList files = QSettings().value(QLatin1String(recentLayoutKey)).toStringList();
  const int shown = std::min(int(files.size()), int(maxRecentLayouts));
  for (int k = 0; k < maxRecentLayouts; ++k) {
    QAction *action = m_recentLayoutActions[k];
    if (k < shown) {
      // The ampersand makes the number the entry's access key. The text holds the file name alone,
      // so the whole path travels as the action's data, where openRecentLayout finds it.
      action->setText(tr("&%1 %2").arg(QString::number(k + 1), QFileInfo(files.at(k)).fileName()));
      action->setData(files.at(k));
      action->setVisible(true);
    } else {
      action->setVisible(false);
    }
  }
  // Without a recent layout the submenu would open on nothing.
  m_recentMenu->setEnabled(shown > 0);
}

// Opening comes before any change, so a file that cannot be opened leaves the layout, its undo
// history and the window title as they were. After that the reader fills the viewer's own layout
// directly, which is why a snapshot is taken first and put back when the read fails. This does not
// ask about unsaved changes; doLoad and openRecentLayout do so before they call it.
bool PrintPreview::loadLayout(const QString &path)
{
  QFile file;
  QString reason;
  if (!TSystem::openRegularFile(file, TFilePath(path), &reason)) {
    warn(tr("Cannot read file %1:\n%2.").arg(QDir::toNativeSeparators(path), failureReason(reason)));
    return false;
  }
  TApp *application = TApp::instance();
  // The folder is remembered as soon as the file opens, even if reading its contents then fails.
  if (!path.isEmpty())
    application->getPreferences().layoutPath = QFileInfo(path).absolutePath();
  // Must be taken before the clear below, while the layout still holds the old frames.
  const LayoutSnapshot before(m_viewer);
  PrintLayout *layout = m_viewer->getLayout();
  layout->clear();
  // The pictures lie beside the file named by path: the file opened from a descriptor carries no name of its own.
  LayoutXmlReader reader(layout, m_viewer, QFileInfo(path));
  if (!reader.read(&file)) {
    const QString error = reader.errorString();
    before.restore();
    warn(tr("Cannot read file %1:\n%2").arg(QDir::toNativeSeparators(path), error));
    return false;
  }
  file.close();
  m_viewer->getSelection()->selectNone(true);
  setCurrentLayoutFile(path);
  // The commands on the stack belong to the frames of the layout just replaced, so undoing one now
  // would act on frames the page no longer shows.
  m_undoStack->clear();
  layout->setSaved();
  m_viewer->viewport()->update();
  reportReadNotices(reader);
  return true;
}

// Tells what the reader had to work around in a file it could read. Both notices go into one
// message, so the user has a single box to close, and with nothing to tell none appears.
void PrintPreview::reportReadNotices(const LayoutXmlReader &reader)
{
  QStringList notices;
  const QStringList missing = reader.getMissingPictures();
  if (!missing.isEmpty())
    notices << tr("%n picture(s) of this layout cannot be read and show as missing: %1.", nullptr, int(missing.size()))
                   .arg(shortNameList(missing, 3));
  if (const int adjusted = reader.getAdjustedValueCount())
    notices << tr("%n value(s) of this layout lay beyond what a page can hold and were brought within it.", nullptr,
                  adjusted);
  if (!notices.isEmpty())
    warn(notices.join(QLatin1Char('\n')));
}

// The title, the recent list and the saved flag change after a successful write alone. After a
// failure a modified layout stays modified, and the false travels through doSave to
// maybeSaveLayout, which then stops the closing or loading that asked for the save.
bool PrintPreview::saveLayout(const QString &path)
{
  LayoutSaveProgress progress(this);
  LayoutXmlWriter writer(m_viewer->getLayout(), m_viewer, QFileInfo(path), &progress);
  if (!writer.save()) {
    warn(writer.errorString());
    return false;
  }
  setCurrentLayoutFile(path);
  m_viewer->getLayout()->setSaved();
  return true;
}

bool PrintPreview::doSave()
{
  if (m_currentLayoutFile.isEmpty())
    return doSaveAs();
  return saveLayout(m_currentLayoutFile);
}

bool PrintPreview::doSaveAs()
{
  TApp *application = TApp::instance();
  // completeBaseName cuts off just the last suffix, so a layout stored as a.b.qly is proposed as
  // a.b, and proposedPath adds the .qly again.
  const QString name =
      m_currentLayoutFile.isEmpty() ? tr("Untitled") : QFileInfo(m_currentLayoutFile).completeBaseName();
  QString path = LayoutDialogs::getFileName(this, true, tr("Save Layout"),
                                            proposedPath(madeLayoutFolder(), name, QStringLiteral("qly")),
                                            tr("Layout Files (*.qly)"));
  if (path.isEmpty())
    return false;
  application->getPreferences().layoutPath = QFileInfo(path).absolutePath();
  // A name without a suffix gets one, so page becomes page.qly, while page.v2 already counts as
  // having a suffix and stays as typed.
  if (QFileInfo(path).suffix().isEmpty())
    path += QStringLiteral(".qly");
  return saveLayout(path);
}

void PrintPreview::doLoad()
{
  if (!maybeSaveLayout())
    return;
  const QString path = LayoutDialogs::getFileName(this, false, tr("Load Layout"), madeLayoutFolder(),
                                                  tr("Layout Files (*.qly)"));
  if (!path.isEmpty())
    loadLayout(path);
}

// The recent entries share this slot: sender tells which one was chosen. Called directly, without
// a signal behind it, it does nothing.
void PrintPreview::openRecentLayout()
{
  auto *action = qobject_cast<QAction *>(sender());
  if (action && maybeSaveLayout())
    loadLayout(action->data().toString());
}

void PrintPreview::doNewLayout()
{
  if (!maybeSaveLayout())
    return;
  PrintLayout *layout = m_viewer->getLayout();
  layout->clear();
  // The application's current selection may belong to something other than a layout, and then it
  // is left alone. The viewer's own selection is emptied in any case, as it need not be the
  // current one.
  Selection *selection = TApp::instance()->getSelectionHandle()->getSelection();
  if (dynamic_cast<LayoutItemSelection *>(selection))
    selection->selectNone(true);
  m_viewer->getSelection()->selectNone(false);
  // A new layout is seen as a new window sees it, whatever view the last one had.
  m_viewer->fitPage();
  layout->setModified();
  layout->setSaved();
  // As after a load, the old commands refer to frames that have left the layout.
  m_undoStack->clear();
  m_currentLayoutFile.clear();
  setWindowTitle(tr("Tavorin - Page Layout"));
}

// True means the caller may go on: there were no changes, they were saved, or the user gave them
// up. False stops the caller, and that includes a Yes whose save failed or whose file dialog was
// cancelled, because the result of doSave is passed on. Yes is answer 1 and No is answer 2;
// whatever else comes back counts as a cancel.
bool PrintPreview::maybeSaveLayout()
{
  if (!m_viewer->getLayout()->isModified())
    return true;
  const int answer = MsgBox(tr("You modified the current layout.\nDo you want to save changes?", "WARNING"),
                            tr("Yes"), tr("No"), tr("Cancel"), 0);
  if (answer == 1)
    return doSave();
  if (answer != 2)
    return false;
  // No gives up these changes: the layout stays on the page, but neither closing again nor quitting asks about
  // them; a later change is asked about again.
  m_viewer->getLayout()->setSaved();
  return true;
}

bool PrintPreview::closeForQuit()
{
  if (!maybeSaveLayout())
    return false;
  // Hiding sends no close event, so the steps closeEvent would take have to be called here, while
  // the window still has its place on the screen.
  if (isVisible()) {
    finishShowing();
    hide();
  }
  return true;
}

bool PrintPreview::layoutSelectionIsCurrent() const
{
  return currentLayoutSelection() != nullptr;
}

// The application's undo stack tells whether this window is in charge: showEvent puts m_undoStack
// there and finishShowing takes it away. With another stack in place, or a selection of another
// kind, the result is null, and the edit commands do nothing.
LayoutItemSelection *PrintPreview::currentLayoutSelection() const
{
  if (TApp::instance()->getUndoStack() != m_undoStack)
    return nullptr;
  return dynamic_cast<LayoutItemSelection *>(TApp::instance()->getSelectionHandle()->getSelection());
}

// Cut, Copy and Delete need picked frames; Paste needs copied frames and a selection that knows
// its layout, but no picked frame. Besides the signals connected in the constructor, showEvent and
// finishShowing call this by hand, since the exchange of undo stacks also changes the answer.
void PrintPreview::updateEditEntries()
{
  const LayoutItemSelection *selection = currentLayoutSelection();
  const bool framesPicked = selection && !selection->getSelectedItems(false).isEmpty();
  const bool framesCopied = StoryBoardClipboard::instance()->getDataAs<LayoutItemGroupData>() != nullptr;
  for (QAction *action : {m_cutAct, m_copyAct, m_deleteAct})
    action->setEnabled(framesPicked);
  // A paste goes into the layout the selection picked its frames on.
  m_pasteAct->setEnabled(selection && selection->getLayout() && framesCopied);
}

// The check is made again here although the entry is disabled when it does not apply, because the
// selection fetched is the whole application's: without it a cut could fall on something selected
// elsewhere. Copy, paste and delete below keep the same rule.
void PrintPreview::doCut()
{
  if (layoutSelectionIsCurrent())
    TApp::instance()->getSelectionHandle()->getSelection()->cutSelection();
}

void PrintPreview::doCopy()
{
  if (layoutSelectionIsCurrent())
    TApp::instance()->getSelectionHandle()->getSelection()->copySelection();
}

void PrintPreview::doPaste()
{
  if (layoutSelectionIsCurrent())
    TApp::instance()->getSelectionHandle()->getSelection()->pasteSelection();
}

void PrintPreview::doDelete()
{
  if (layoutSelectionIsCurrent())
    TApp::instance()->getSelectionHandle()->getSelection()->deleteSelection();
}

// No storyboard and a storyboard without panels both give 0. print and printToPDF leave on 0
// before they fetch the storyboard, which is why they use it there without a null test.
int PrintPreview::panelCount() const
{
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  return storyBoard ? storyBoard->getPanelCount() : 0;
}

void PrintPreview::pageSetup()
{
  // A cancelled dialog leaves the page geometry as it is.
  if (LayoutDialogs::execPageSetupDialog(this, m_viewer->getPrinter()))
    m_viewer->updatePageGeometry();
}

void PrintPreview::print()
{
  const int count = panelCount();
  if (count == 0)
    return;
  const int pages = LayoutPrinting::pageCount(m_viewer->getLayout(), count);
  // A reference, not a copy: what the user picks in the dialog stays with the viewer's printer,
  // while the pages go to a second printer made from it below.
  QPrinter &chosen = m_viewer->getPrinter();
  if (!LayoutDialogs::execPrintDialog(this, chosen, pages))
    return;
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const std::unique_ptr<QPrinter> printer = LayoutPrinting::makeOutputPrinter(chosen, storyBoard->isPrintHighRes());
  int from = 1;
  int to = pages;
  // A range from 0 to 0 means that none was given, and all pages are printed. Otherwise both ends
  // are brought within the document, the second no lower than the first: with 5 pages, 3 to 9
  // prints 3 to 5, and 4 to 2 prints page 4 alone.
  if (chosen.printRange() == QPrinter::PageRange && (chosen.fromPage() != 0 || chosen.toPage() != 0)) {
    from = std::clamp(chosen.fromPage(), 1, pages);
    to = std::clamp(chosen.toPage(), from, pages);
  }
  QString error;
  if (!LayoutPrinting::printPages(m_viewer, *printer, from, to, &error))
    warn(error);
}

void PrintPreview::printToPDF()
{
  const int count = panelCount();
  if (count == 0)
    return;
  // Beside the storyboard's file, or in the documents folder for a storyboard never saved.
  TApp *application = TApp::instance();
  const QString folder = application->getUserFolder({application->getStoryFolder()});
  QString path = LayoutDialogs::getFileName(this, true, tr("Print to PDF"),
                                            proposedPath(folder, application->getProposedName(), QStringLiteral("pdf")),
                                            tr("PDF Files (*.pdf)"));
  if (path.isEmpty())
    return;
  const QString chosen = path;
  if (QFileInfo(path).suffix().isEmpty())
    path += QStringLiteral(".pdf");
  // The file dialog asks about a file it sees there; a dangling link, or a name taken once the suffix is added,
  // is asked about here.
  const bool dialogAsked = path == chosen && QFileInfo::exists(path);
  // Typing board gives board.pdf, a name the dialog did not check, so path differs from chosen and
  // the question is asked here if that name is taken. An answer other than Yes, the first button,
  // leaves without writing.
  if (!dialogAsked && TSystem::isNameTaken(TFilePath(path)) &&
      MsgBox(QUESTION, tr("File %1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
             {tr("Yes"), tr("Cancel")}, -1) != 1)
    return;
  const int pages = LayoutPrinting::pageCount(m_viewer->getLayout(), count);
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const std::unique_ptr<QPrinter> printer =
      LayoutPrinting::makePdfPrinter(m_viewer->getPrinter(), storyBoard->isPrintHighRes(), path);
  // The callback below borrows this pointer by reference, so the dialog has to live until
  // printPages returns.
  const std::unique_ptr<QProgressDialog> progress = makeProgressDialog(this, tr("Printing..."), pages, 200);
  QString error;
  const bool written = LayoutPrinting::printPages(m_viewer, *printer, 1, pages, &error,
                                                  [&progress](int done) { progress->setValue(done); });
  // Takes the progress dialog down before a warning or the finished document comes up.
  progress->reset();
  if (!written) {
    warn(error);
    return;
  }
  showGeneratedDocument(path, LayoutDialogs::openDocument);
}

void PrintPreview::showEvent(QShowEvent *event)
{
  QMainWindow::showEvent(event);
  TApp *application = TApp::instance();
  application->restorePrintPreviewGeometry(this);
  // A window can get a show event while it is already in use, for instance when it is restored
  // after being minimised. Without this test its own stack would be noted as the previous one, and
  // finishShowing could not give the application its old stack back.
  if (application->getUndoStack() != m_undoStack) {
    m_previousUndoStack = application->getUndoStack();
    application->setUndoStack(m_undoStack);
  }
  m_palette->updateItems();
  // Comes after the exchange of stacks, because currentLayoutSelection goes by the application's
  // stack.
  updateEditEntries();
}

// Undoes the exchange made in showEvent, for both ways out: closeEvent and closeForQuit. The old
// stack goes back just when the application still uses this window's, so a stack set by other code
// in the meantime is kept. The entries are updated last, when the exchange is done.
void PrintPreview::finishShowing()
{
  TApp *application = TApp::instance();
  application->savePrintPreviewGeometry(this);
  if (application->getUndoStack() == m_undoStack)
    application->setUndoStack(m_previousUndoStack);
  updateEditEntries();
}

void PrintPreview::closeEvent(QCloseEvent *event)
{
  // An unsaved layout is never lost silently: closing asks, as quitting does.
  if (!maybeSaveLayout()) {
    // Ignoring the event keeps the window open, with its undo stack still in place.
    event->ignore();
    return;
  }
  finishShowing();
  event->accept();
}
