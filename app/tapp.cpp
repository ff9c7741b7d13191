/*
 * Builds the single application object on first use, wires its handles together and moves state
 * between the running program and QSettings. The constructor makes the handles, lets the
 * registered factory fill the tool handle, and connects panel, selection, tool and page changes to
 * the work that must follow them. A colour change travels from a chooser through an undo command
 * back into the object, which writes the swatch and the drawing colour. Choosers and windows are
 * reached through the main window pointer, which may be null, so their settings are loaded and
 * saved only while it is set.
 */
#include "tapp.h"

#include "brushpresets.h"
#include "captioncommands.h"
#include "colorswatches.h"
#include "layerselection.h"
#include "mainwindowinterface.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "pictureprefetch.h"
#include "selectionhandle.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tenv.h"
#include "timagecache.h"
#include "toolhandle.h"
#include "toutputproperties.h"
#include "tproperty.h"
#include "ttool.h"
#include "undo.h"
#include "windowplacement.h"
#include "xsheetpagehandle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>

#include <set>

namespace
{
// A function-local static is constructed on first use, so setToolFactory() works whichever source
// file calls it, even during static initialisation.
TApp::ToolFactory &toolFactory()
{
  static TApp::ToolFactory factory;
  return factory;
}

// A colour swatch edited in a chooser: redo puts the new colour on the swatch and makes it the drawing colour,
// undo does the same with the old one.
class UndoSetColor final : public QUndoCommand
{
public:
  // Keeps a flag instead of a chooser pointer, so the step looks the chooser up each time it runs
  // and still sets the drawing colour when the main window pointer is null.
  UndoSetColor(int swatch, const QColor &oldColor, const QColor &newColor, bool xsheet)
      : QUndoCommand(TApp::tr("Set Color")), m_oldColor(oldColor), m_newColor(newColor), m_swatch(swatch),
        m_xsheet(xsheet)
  {
  }

  void undo() override { apply(m_oldColor); }
  void redo() override { apply(m_newColor); }

private:
  // Goes through the store functions, not setCurrentColor() or setXSheetColor(): those would push
  // a new step while the undo stack is still running this one.
  void apply(const QColor &color) const
  {
    if (m_xsheet)
      TApp::instance()->storeXSheetColor(m_swatch, color);
    else
      TApp::instance()->storeCurrentColor(m_swatch, color);
  }

  QColor m_oldColor;
  QColor m_newColor;
  int m_swatch;
  bool m_xsheet;
};

// The brush tools whose presets are stored, by settings group and tool name.
const struct
{
  // Part of the stored key path, as in Presets/PaintBrush/Preset1. Renaming a group would leave
  // the values already saved under it unread.
  const char *group;
  const char *toolName;
} brushPresetTools[] = {
    {"PaintBrush", "PaintBrushTool"}, {"AirBrush", "AirBrushTool"}, {"Pencil", "PencilTool"}, {"Eraser", "EraserTool"}};

// The number of colour swatches and of presets per brush tool that are stored.
const int storedSwatches = 4;
const int storedPresets = 4;

// QSettings returns an invalid QVariant for a missing key. Testing for that first keeps a default
// from being replaced by the 0 or empty text that a conversion would give.
bool hasValue(const QVariant &value)
{
  return value.isValid() && !value.isNull();
}

// A stored tool setting, read as an integer for number ranges and as text for texts; other kinds are skipped.
void readToolProperty(const QSettings &settings, TProperty *property, bool textAllowed)
{
  if (!property)
    return;
  const QVariant value = settings.value(QString::fromStdString(property->getName()));
  if (!hasValue(value))
    return;
  if (auto *range = dynamic_cast<TDoubleProperty *>(property))
    range->setValue(double(value.toInt()), false);
  else if (auto *range = dynamic_cast<TIntProperty *>(property))
    range->setValue(value.toInt(), false);
  else if (auto *text = dynamic_cast<TStringProperty *>(property); text && textAllowed)
    text->setValue(value.toString().toStdWString());
}

// Uses the same key as readToolProperty(), the property's own name. With textAllowed false a text
// property writes nothing, so a value already stored under that key stays as it was.
void writeToolProperty(QSettings &settings, const TProperty *property, bool textAllowed)
{
  if (!property)
    return;
  const QString key = QString::fromStdString(property->getName());
  if (auto *range = dynamic_cast<const TDoubleProperty *>(property))
    settings.setValue(key, range->getValue());
  else if (auto *range = dynamic_cast<const TIntProperty *>(property))
    settings.setValue(key, double(range->getValue()));
  else if (auto *text = dynamic_cast<const TStringProperty *>(property); text && textAllowed)
    settings.setValue(key, QString::fromStdWString(text->getValue()));
}

// The tools of the registry, each once although several names may lead to it, in registration-name order.
std::vector<TTool *> distinctTools(const ToolHandle &handle)
{
  std::vector<TTool *> tools;
  // The set only tests whether a tool was seen before. The result is built in the vector, because
  // a set of pointers would order the tools by address.
  std::set<TTool *> seen;
  const auto registry = handle.getTools();
  for (TTool *tool : registry)
    if (tool && seen.insert(tool).second)
      tools.push_back(tool);
  return tools;
}

// Visits the settings sub-group of every tool with properties, inside the group "Tools"; the first property
// is kept only as a number, the second also as text.
void forEachToolSettings(QSettings &settings, const ToolHandle &handle,
                         const std::function<void(TProperty *first, TProperty *second)> &visit)
{
  settings.beginGroup(QStringLiteral("Tools"));
  for (TTool *tool : distinctTools(handle)) {
    TPropertyGroup *group = tool->propertyGroup();
    if (!group)
      continue;
    // Opened only after the check for a property group, so the continue above cannot leave it
    // open. Each beginGroup needs its endGroup: one too few would put all later keys under the
    // wrong prefix.
    settings.beginGroup(QString::fromLatin1(tool->getName()));
    visit(group->getProperty(0), group->getProperty(1));
    settings.endGroup();
  }
  settings.endGroup();
}

// A missing key or a value that is no colour comes out as an invalid QColor, which loadSettings()
// takes as the sign to leave the swatch alone.
QColor toColor(const QVariant &value)
{
  if (value.canConvert<QColor>())
    return value.value<QColor>();
  return QColor();
}

// False when nothing is stored under the key.
bool restoreWidgetGeometry(QWidget *widget, const QString &key)
{
  if (!widget)
    return false;
  QSettings settings;
  settings.beginGroup(QStringLiteral("Preferences"));
  const QByteArray geometry = settings.value(key).toByteArray();
  settings.endGroup();
  // Also false when Qt rejects the stored bytes, so a caller can fall back to a first-opening
  // placement in that case too.
  return !geometry.isEmpty() && widget->restoreGeometry(geometry);
}

void saveWidgetGeometry(QWidget *widget, const QString &key)
{
  // Without a widget the geometry stored earlier is kept.
  if (!widget)
    return;
  QSettings settings;
  settings.beginGroup(QStringLiteral("Preferences"));
  settings.setValue(key, widget->saveGeometry());
  settings.endGroup();
}
}

// Only keeps the function. The constructor runs it, once, so a factory handed over after the first
// instance() call registers no tools.
void TApp::setToolFactory(ToolFactory factory)
{
  toolFactory() = std::move(factory);
}

// Code that the constructor runs, such as the tool factory, must not call this: entering the
// initialisation of a local static again is undefined behaviour. The factory works with the
// handles passed to it instead.
TApp *TApp::instance()
{
  static TApp app;
  return &app;
}

// Members are initialised in the order the header declares them, whatever the order here. The
// handles must stay declared before the two selections, which are built from references to them;
// destruction runs in reverse, so the selections and the tools go before the handles.
TApp::TApp()
    : m_storyBoardHandle(new StoryBoardHandle), m_panelHandle(new PanelHandle), m_selectionHandle(new SelectionHandle),
      m_toolHandle(new ToolHandle), m_xsheetPageHandle(new XSheetPageHandle),
      m_panelSelection(new PanelSelection(*m_selectionHandle, *m_storyBoardHandle, *m_panelHandle)),
      m_layerSelection(new LayerSelection(*m_selectionHandle, *m_panelHandle))
{
  // The handle is both sender and context, so the lambda runs inside the emit on the handle's
  // thread, and the current objects are dropped before the emitting code goes on.
  connect(m_storyBoardHandle.get(), &StoryBoardHandle::storyBoardHasToDelete, m_storyBoardHandle.get(),
          [this] { dropCurrentObjectsOfStoryBoard(); });

  if (toolFactory()) {
    toolFactory()(
        AppHandles{*m_storyBoardHandle, *m_panelHandle, *m_selectionHandle, *m_toolHandle, *m_xsheetPageHandle});
    // From here on m_tools owns the tools. Each may appear only once: a tool registered under two
    // names would otherwise be held by two unique_ptrs and deleted twice.
    for (TTool *tool : distinctTools(*m_toolHandle))
      m_tools.emplace_back(tool);
  }

  // A floating raster selection is confirmed whenever the panel, the selection, the tool or the page changes.
  if (TTool *selectionTool = m_toolHandle->getTool(QStringLiteral("Selection"))) {
    // The captured pointer stays valid as long as m_tools holds the tool. The lookup happens once,
    // so the factory must have registered "Selection" by now for the connections to be made.
    const auto confirm = [selectionTool] { selectionTool->confirmSelection(); };
    connect(m_panelHandle.get(), &PanelHandle::panelSwitched, this, confirm);
    connect(m_selectionHandle.get(), &SelectionHandle::selectionSwitched, this, confirm);
    connect(m_toolHandle.get(), &ToolHandle::toolSwitched, this, confirm);
    connect(m_xsheetPageHandle.get(), &XSheetPageHandle::pageSwitched, this, confirm);
  }

  m_outputProperties.reset(new TOutputProperties);
  // The model asks its questions through these two interface pointers, so they must not outlive
  // this object; the destructor takes them back.
  ModelContext::setInstance(this);
  AnimationStripStore::setInstance(this);
  installCaptionCommands();
  // A starting value: loadSettings() replaces it when an "ImageCacheBudget" is stored.
  TImageCache::instance()->setBudget(TImageCache::defaultBudget());
  TImageCache::instance()->setCompressedBudget(TImageCache::defaultCompressedBudget());
  // Qt calls slots in the order they were connected, so on a panel switch the floating selection
  // is confirmed before the prefetch starts.
  connect(m_panelHandle.get(), &PanelHandle::panelSwitched, this, &TApp::fetchAroundCurrentPanel);
}

void TApp::fetchAroundCurrentPanel()
{
  StoryBoard *storyBoard = m_storyBoardHandle->getStoryBoard();
  Halvern::Panel *panel = m_panelHandle->getPanel();
  // The panel is null after dropCurrentObjectsOfStoryBoard(), for one; there is nothing to fetch
  // around then.
  if (!storyBoard || !panel)
    return;
  const QList<Halvern::Panel *> &panels = storyBoard->getPanels();
  // The result is -1 for a panel that is not in this storyboard, and then nothing is fetched.
  const int current = int(panels.indexOf(panel));
  if (current >= 0)
    PicturePrefetch::instance()->fetchAhead(panels, current);
}

TApp::~TApp()
{
  // Cleared only while it still points here, so an instance that other code has set in the
  // meantime is kept.
  if (ModelContext::instance() == this)
    ModelContext::setInstance(nullptr);
  if (AnimationStripStore::instance() == this)
    AnimationStripStore::setInstance(nullptr);
}

void TApp::dropCurrentObjectsOfStoryBoard()
{
  m_panelHandle->setPanel(nullptr);
  m_xsheetPageHandle->setPage(nullptr);
  m_selectionHandle->selectNone(true);
  // The layer selection holds a sketch of its own, which clearing the handles does not replace, so
  // it is reset separately.
  m_layerSelection->setSketch(nullptr);
}

// The stack is not owned. It gets its limit only through setUndoLevels(), so it has to be set
// before that or loadSettings() is called.
void TApp::setUndoStack(QUndoStack *stack)
{
  m_undoStack = stack;
}

void TApp::setUndoLevels(int levels)
{
  // Kept even when the stack cannot take the limit now; a later call on an empty stack applies it.
  m_preferences.undoLevels = levels;
  // Qt takes a limit only while the stack is empty and warns otherwise.
  if (m_undoStack && m_undoStack->count() == 0)
    m_undoStack->setUndoLimit(levels);
}

int TApp::getImageCacheBudget() const
{
  // Integer division rounds down: 1572864 bytes, one and a half megabytes, are reported as 1.
  return int(TImageCache::instance()->getBudget() / (1024 * 1024));
}

void TApp::setImageCacheBudget(int megabytes)
{
  m_preferences.imageCacheBudget = megabytes;
  // Widened before multiplying, because 2048 megabytes are 2147483648 bytes, one more than a
  // 32-bit int can hold.
  TImageCache::instance()->setBudget(qint64(megabytes) * 1024 * 1024);
}

void TApp::setTimeCodeFormat(int format)
{
  if (format == m_preferences.timeCode)
    return;
  // Stored before the announcement, so a listener that asks for the format gets the new one.
  m_preferences.timeCode = format;
  m_storyBoardHandle->notifyTimeCodeChanged();
}

void TApp::setSceneNumbering(int mode)
{
  if (mode == m_preferences.sceneNumbering)
    return;
  m_preferences.sceneNumbering = mode;
  m_storyBoardHandle->notifySceneNumberingChanged();
}

QString TApp::getTranslationsFolder() const
{
  // The closing slash lets a caller append a file name directly.
  return (TEnv::getStuffDir() + "config" + "loc").getQString() + QLatin1Char('/');
}

QString TApp::getDefaultOutputsFolder() const
{
  return (TEnv::getStuffDir() + "outputs").getQString();
}

QString TApp::getUserFolder(const QStringList &folders) const
{
  const QString programData = QDir(TEnv::getStuffDir().getQString()).absolutePath();
  for (const QString &folder : folders) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
      continue;
    const QString path = info.absoluteFilePath();
    // The slash added to the prefix limits the match to real subfolders. With the data folder
    // /opt/stuff, /opt/stuff/outputs is passed over, while its neighbour /opt/stuff2 is accepted.
    if (path != programData && !path.startsWith(programData + QLatin1Char('/')))
      return path;
  }
  // The location may be empty or name a folder that does not exist, so both are checked before the
  // home folder takes over.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString TApp::getStoryName() const
{
  // Only the last extension is cut off: "film.v2.abc" gives "film.v2".
  return m_storyFile.isEmpty() ? QString() : QFileInfo(m_storyFile).completeBaseName();
}

QString TApp::getStoryFolder() const
{
  return m_storyFile.isEmpty() ? QString() : QFileInfo(m_storyFile).absolutePath();
}

QString TApp::getProposedName() const
{
  const QString story = getStoryName();
  return story.isEmpty() ? tr("Untitled") : story;
}

ThumbnailsScene *TApp::getThumbnailsScene() const
{
  return m_mainWindow ? m_mainWindow->getThumbnailsScene() : nullptr;
}

XSheetViewerInterface *TApp::getXSheetViewer() const
{
  return m_mainWindow ? m_mainWindow->getXSheetViewer() : nullptr;
}

bool TApp::isMainWindowActive() const
{
  // False while a dialog of the program is active, and while no window of the program is, since
  // activeWindow() is then another widget or null.
  return m_mainWindow && m_mainWindow->getWidget() && QApplication::activeWindow() == m_mainWindow->getWidget();
}

void TApp::setAudioActionsEnabled(bool enabled)
{
  if (m_mainWindow)
    m_mainWindow->setAudioActionsEnabled(enabled);
}

void TApp::setTransitionActionsEnabled(bool enabled)
{
  if (m_mainWindow)
    m_mainWindow->setTransitionActionsEnabled(enabled);
}

void TApp::setAddTrackEnabled(bool enabled)
{
  if (m_mainWindow)
    m_mainWindow->setAddTrackEnabled(enabled);
}

void TApp::retranslateTools()
{
  for (TTool *tool : distinctTools(*m_toolHandle))
    tool->retranslate();
}

void TApp::setCurrentColor(const QColor &color)
{
  pushColorChange(m_mainWindow ? m_mainWindow->getColorChooser() : nullptr, color, false);
}

void TApp::setXSheetColor(const QColor &color)
{
  pushColorChange(m_mainWindow ? m_mainWindow->getXSheetColorChooser() : nullptr, color, true);
}

void TApp::pushColorChange(ColorSwatches *chooser, const QColor &color, bool xsheet)
{
  // Without a chooser there is no swatch to change: the colour only becomes the drawing colour.
  if (!chooser || chooser->getCurrentColor() == color) {
    // An unchanged swatch makes no undo step but still sets the drawing colour, because the other
    // chooser may have been the last to set it.
    m_drawingColor = color;
    return;
  }
  // Nothing is stored here: QUndoStack runs redo() when a step is pushed, and that writes the
  // swatch and the drawing colour. The old colour has to be read before the push, while the
  // chooser still shows it.
  pushUndo(new UndoSetColor(chooser->getCurrentIndex(), chooser->getCurrentColor(), color, xsheet));
}

void TApp::storeCurrentColor(int swatch, const QColor &color)
{
  storeColor(m_mainWindow ? m_mainWindow->getColorChooser() : nullptr, swatch, color);
}

void TApp::storeXSheetColor(int swatch, const QColor &color)
{
  storeColor(m_mainWindow ? m_mainWindow->getXSheetColorChooser() : nullptr, swatch, color);
}

void TApp::storeColor(ColorSwatches *chooser, int swatch, const QColor &color)
{
  if (chooser)
    chooser->setColor(swatch, color);
  // Undo comes through here as well, so it makes the swatch's old colour the drawing colour, even
  // if the other chooser's colour was in use before the change.
  m_drawingColor = color;
}

bool TApp::isAnimationStripVisible(int layerIndex) const
{
  // A layer that has had no flag set counts as hidden, so callers need not size the list first.
  if (layerIndex < 0 || layerIndex >= m_animationStripVisible.size())
    return false;
  return m_animationStripVisible.at(layerIndex);
}

void TApp::setAnimationStripVisible(int layerIndex, bool visible)
{
  if (layerIndex < 0)
    return;
  if (layerIndex < m_animationStripVisible.size()) {
    m_animationStripVisible[layerIndex] = visible;
    return;
  }
  // Fills the gap with hidden rows so that the new flag lands on its own index. With 2 flags and
  // index 5, three false values go to 2, 3 and 4, and the flag becomes entry 5.
  while (m_animationStripVisible.size() < layerIndex)
    m_animationStripVisible.append(false);
  m_animationStripVisible.append(visible);
}

StoryBoard *TApp::getCurrentStoryBoard() const
{
  return m_storyBoardHandle->getStoryBoard();
}

QString TApp::getCameraLabel(int propertyIndex, const QString &fallback) const
{
  TTool *camera = m_toolHandle->getTool(QStringLiteral("Camera"));
  TPropertyGroup *group = camera ? camera->propertyGroup() : nullptr;
  // A missing tool, group or property and a property of another type all end as null here, since
  // dynamic_cast passes null through, and give the fallback. An empty label text is returned as it
  // is.
  auto *label = group ? dynamic_cast<TStringProperty *>(group->getProperty(propertyIndex)) : nullptr;
  return label ? QString::fromStdWString(label->getValue()) : fallback;
}

QString TApp::getCameraStartLabel() const
{
  return getCameraLabel(0, QStringLiteral("A"));
}

QString TApp::getCameraEndLabel() const
{
  return getCameraLabel(1, QStringLiteral("B"));
}

// Swatches and presets are restored only if the main window is already set; an earlier call reads
// just the tools and the preferences.
void TApp::loadSettings()
{
  QSettings settings;

  forEachToolSettings(settings, *m_toolHandle, [&settings](TProperty *first, TProperty *second) {
    readToolProperty(settings, first, false);
    readToolProperty(settings, second, true);
  });

  settings.beginGroup(QStringLiteral("Preferences"));
  // Copied before load() overwrites the members, so that only real changes are announced. The
  // setters cannot do this afterwards: they would find the value already equal and return without
  // a notice.
  const Preferences previous = m_preferences;
  const QStringList taken = m_preferences.load(settings);
  settings.endGroup();
  // The loaded values announce themselves as the setters would; a stored undo count also limits the stack.
  if (m_preferences.timeCode != previous.timeCode)
    m_storyBoardHandle->notifyTimeCodeChanged();
  if (m_preferences.sceneNumbering != previous.sceneNumbering)
    m_storyBoardHandle->notifySceneNumberingChanged();
  // The member already holds the loaded value; the call is there to hand it to the undo stack.
  if (taken.contains(QStringLiteral("UndoLevels")))
    setUndoLevels(m_preferences.undoLevels);
  // Without a stored budget the image cache keeps the one given to it in the constructor.
  if (taken.contains(QStringLiteral("ImageCacheBudget")))
    setImageCacheBudget(m_preferences.imageCacheBudget);

  settings.beginGroup(QStringLiteral("Presets"));
  if (ColorSwatches *colors = m_mainWindow ? m_mainWindow->getColorChooser() : nullptr) {
    settings.beginGroup(QStringLiteral("Colors"));
    for (int i = 0; i < storedSwatches; ++i) {
      // A swatch without a valid colour would draw with nothing; it keeps its default.
      const QColor color = toColor(settings.value(QStringLiteral("Color%1").arg(i)));
      if (color.isValid())
        colors->setColor(i, color);
    }
    settings.endGroup();
  }
  if (BrushPresets *presets = m_mainWindow ? m_mainWindow->getPresetChooser() : nullptr) {
    for (const auto &brush : brushPresetTools) {
      const QString toolName = QString::fromLatin1(brush.toolName);
      settings.beginGroup(QLatin1String(brush.group));
      // Keys count from 1 and the chooser's presets from 0: Preset1 is preset 0 and Preset4 is
      // preset 3. saveSettings() uses the same shift.
      for (int n = 1; n <= storedPresets; ++n) {
        const QVariant value = settings.value(QStringLiteral("Preset%1").arg(n));
        if (hasValue(value))
          presets->setPreset(toolName, n - 1, value.toPoint());
      }
      // Applied after the loop, so the preset it selects already holds its stored value.
      const QVariant selected = settings.value(QStringLiteral("SelectedIndex"));
      if (hasValue(selected))
        presets->selectPreset(toolName, selected.toInt());
      settings.endGroup();
    }
  }
  settings.endGroup();
}

void TApp::saveSettings()
{
  QSettings settings;

  forEachToolSettings(settings, *m_toolHandle, [&settings](TProperty *first, TProperty *second) {
    writeToolProperty(settings, first, false);
    writeToolProperty(settings, second, true);
  });

  settings.beginGroup(QStringLiteral("Preferences"));
  if (QWidget *window = m_mainWindow ? m_mainWindow->getWidget() : nullptr)
    settings.setValue(QStringLiteral("MainWindowGeometry"), window->saveGeometry());
  // The budget lives in the image cache, which anything may have changed since.
  m_preferences.imageCacheBudget = getImageCacheBudget();
  m_preferences.save(settings);
  settings.endGroup();

  // Works on a QSettings object of its own, so the groups opened and closed here do not affect its
  // keys.
  savePreviewerGeometry();

  settings.beginGroup(QStringLiteral("Presets"));
  // Without a main window the swatches and presets stored earlier stay as they are.
  if (ColorSwatches *colors = m_mainWindow ? m_mainWindow->getColorChooser() : nullptr) {
    settings.beginGroup(QStringLiteral("Colors"));
    for (int i = 0; i < storedSwatches; ++i)
      settings.setValue(QStringLiteral("Color%1").arg(i), colors->getColor(i));
    settings.endGroup();
  }
  if (BrushPresets *presets = m_mainWindow ? m_mainWindow->getPresetChooser() : nullptr) {
    for (const auto &brush : brushPresetTools) {
      const QString toolName = QString::fromLatin1(brush.toolName);
      settings.beginGroup(QLatin1String(brush.group));
      for (int n = 1; n <= storedPresets; ++n)
        settings.setValue(QStringLiteral("Preset%1").arg(n), presets->getPreset(toolName, n - 1));
      settings.setValue(QStringLiteral("SelectedIndex"), presets->getSelectedPreset(toolName));
      settings.endGroup();
    }
  }
  settings.endGroup();
}

void TApp::restoreMainWindowGeometry()
{
  QWidget *window = m_mainWindow ? m_mainWindow->getWidget() : nullptr;
  if (!window)
    return;
  QSettings settings;
  settings.beginGroup(QStringLiteral("Preferences"));
  const QByteArray geometry = settings.value(QStringLiteral("MainWindowGeometry")).toByteArray();
  settings.endGroup();
  // The corrections further down are for restored geometry only, so a first start returns after
  // centring.
  if (geometry.isEmpty()) {
    WindowPlacement::centreFrameOnScreen(window);
    return;
  }
  window->restoreGeometry(geometry);
  // Full screen is a view of one panel entered by the user; a start always shows a storyboard layout.
  window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
  // Stored on another screen, or without the frame's title bar, the window may not fit this one.
  WindowPlacement::keepFrameOnScreen(window);
}

void TApp::restorePreviewerGeometry()
{
  // A missing preview window is ignored by the helper. The result is not used: with nothing
  // stored, the window keeps the place it has.
  restoreWidgetGeometry(m_mainWindow ? m_mainWindow->getPreviewWindow() : nullptr, QStringLiteral("PreviewerGeometry"));
}

void TApp::savePreviewerGeometry()
{
  saveWidgetGeometry(m_mainWindow ? m_mainWindow->getPreviewWindow() : nullptr, QStringLiteral("PreviewerGeometry"));
}

void TApp::restorePrintPreviewGeometry(QWidget *printPreview)
{
  if (!printPreview)
    return;
  if (!restoreWidgetGeometry(printPreview, QStringLiteral("PrintPreviewGeometry"))) {
    // A first opening goes over the main window it opens from, not where the window system puts new windows.
    if (QWidget *mainWindow = m_mainWindow ? m_mainWindow->getWidget() : nullptr)
      WindowPlacement::centreFrameOver(printPreview, mainWindow);
    return;
  }
  // Stored on another screen, or without the frame's title bar, the window may not fit this one.
  WindowPlacement::keepFrameOnScreen(printPreview);
}

void TApp::savePrintPreviewGeometry(QWidget *printPreview)
{
  // saveSettings() does not cover this window, so its geometry is stored only when this is called.
  saveWidgetGeometry(printPreview, QStringLiteral("PrintPreviewGeometry"));
}
