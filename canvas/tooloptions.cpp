/*
 * Builds the tool strip and the two time read-outs. setToolProperties binds a tool's first two
 * properties to two rows, each showing a slider or a text field. A user's edit is checked, written
 * into the bound property and then announced by name to the current tool; preset values take the
 * same path and also move the slider. The strip keeps plain pointers to properties it does not
 * own, so it has to be bound again whenever the current tool changes. The read-outs store a frame
 * count and turn it into a time code whenever the count or the frame rate changes.
 */
#include "tooloptions.h"

#include "arrow.h"
#include "camera.h"
#include "hvicons.h"
#include "hvsliderlineedit.h"
#include "layer.h"
#include "layerselection.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "rasterbrushtools.h"
#include "tproperty.h"
#include "ttool.h"
#include "vectorobjectselection.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{
// Captions and fields are 14 pixels high, which takes a small font.
QFont smallFont(QFont font)
{
  font.setPointSizeF(7.5);
  return font;
}

QLabel *makeCaption(const QString &text, QWidget *parent)
{
  auto *label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: white"));
  label->setFixedHeight(14);
  label->setMinimumWidth(50);
  label->setFont(smallFont(label->font()));
  // The caption keeps its text whole; the sliders beside it give way.
  label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  return label;
}

// A text field keeps its frame, which sets the two fields apart; the window lets it grow past 14 pixels where its
// framed text needs more.
QLineEdit *makeLineEdit(QWidget *parent)
{
  auto *edit = new QLineEdit(parent);
  edit->setMaximumWidth(80);
  edit->setMaximumHeight(14);
  edit->setFont(smallFont(edit->font()));
  edit->hide();
  return edit;
}

// An action whose parent is a QActionGroup joins that group by itself. Groups are exclusive by
// default, so checking one mode unchecks the others.
QAction *makeModeAction(const QString &text, const char *icon, QActionGroup *group)
{
  auto *action = new QAction(createQIcon(icon, ".png"), text, group);
  action->setCheckable(true);
  return action;
}

// The bar starts hidden and appears when the matching show method is called.
QToolBar *makeModeBar(QWidget *parent, const QList<QAction *> &actions)
{
  auto *bar = new QToolBar(parent);
  bar->setIconSize(QSize(30, 30));
  bar->setObjectName(QStringLiteral("toolOptionsToolBar"));
  bar->addActions(actions);
  bar->hide();
  return bar;
}

// Null when there is no current panel, so callers must test the result.
Sketch *currentSketch()
{
  Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  return panel ? panel->getSketch() : nullptr;
}
}

ToolOptions::ToolOptions(QWidget *parent) : QWidget(parent)
{
  caption1 = makeCaption(tr("Size:"), this);
  caption2 = makeCaption(tr("Opacity:"), this);
  slider1 = new HvSliderLineEdit(this);
  slider2 = new HvSliderLineEdit(this);
  // A narrow number field leaves the slider room to move.
  for (HvSliderLineEdit *slider : {slider1, slider2}) {
    slider->lineEdit()->setFixedWidth(28);
    slider->lineEdit()->setFont(smallFont(slider->lineEdit()->font()));
  }
  lineEdit1 = makeLineEdit(this);
  lineEdit2 = makeLineEdit(this);
  connect(slider1, &HvSliderLineEdit::valueChanged, this, &ToolOptions::onValue1Changed);
  connect(slider2, &HvSliderLineEdit::valueChanged, this, &ToolOptions::onValue2Changed);
  // textEdited is sent for typing but not for setText, so filling a field from code does not write
  // back into the property.
  connect(lineEdit1, &QLineEdit::textEdited, this, &ToolOptions::onText1Changed);
  connect(lineEdit2, &QLineEdit::textEdited, this, &ToolOptions::onText2Changed);

  tabletPressureAct = new QAction(createQIcon("tablet", ".png"), tr("Pen Pressure Sensitivity"), this);
  tabletPressureAct->setCheckable(true);
  // Set before the connection below, so taking over the stored preference does not run the
  // handler.
  tabletPressureAct->setChecked(TApp::instance()->getPreferences().tabletPressure);
  connect(tabletPressureAct, &QAction::toggled, this, &ToolOptions::onTabletPressureClicked);

  presetChooser = new PresetChooser(this, this);
  presetBar = new QToolBar(this);
  presetBar->setIconSize(QSize(40, 30));
  presetBar->setObjectName(QStringLiteral("panelToolBar"));
  presetBar->setFixedHeight(30);
  presetBar->addWidget(presetChooser);
  presetBar->addAction(tabletPressureAct);
  // The strip has a fixed width: the sliders give way rather than the pressure switch.
  presetBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  presetBar->hide();

  movementGroup = new QActionGroup(this);
  startPositionAct = makeModeAction(tr("Starting Position"), "editstart", movementGroup);
  startPositionAct->setChecked(true);
  endPositionAct = makeModeAction(tr("Ending Position"), "editend", movementGroup);
  // The group's triggered signal comes from a user's choice, not from setChecked. The default
  // above and the check methods below therefore never reach the tool.
  connect(movementGroup, &QActionGroup::triggered, this, &ToolOptions::onMovementGroupTriggered);
  movementBar = makeModeBar(this, {startPositionAct, endPositionAct});

  selectionGroup = new QActionGroup(this);
  rectangularAct = makeModeAction(tr("Rectangular"), "select_rect", selectionGroup);
  rectangularAct->setChecked(true);
  freehandAct = makeModeAction(tr("Freehand"), "select_free", selectionGroup);
  polylineAct = makeModeAction(tr("Polyline"), "select_poly", selectionGroup);
  connect(selectionGroup, &QActionGroup::triggered, this, &ToolOptions::onSelectionGroupTriggered);
  selectionModeBar = makeModeBar(this, {rectangularAct, freehandAct, polylineAct});

  auto *captions = new QVBoxLayout;
  captions->setContentsMargins(0, 0, 0, 0);
  captions->setSpacing(0);
  captions->addWidget(caption1, 2);
  captions->addWidget(caption2, 2);

  // Both kinds of field for both rows share this column. Hidden widgets take no space in a layout,
  // and setProperty leaves at most one field of a row visible, so two fields at most are stacked
  // beside the two captions.
  auto *fields = new QVBoxLayout;
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(0);
  fields->addWidget(slider1);
  fields->addWidget(slider2);
  fields->addWidget(lineEdit1);
  fields->addWidget(lineEdit2);

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 0, 0, 0);
  layout->setSpacing(5);
  layout->addLayout(captions);
  layout->addLayout(fields);
  layout->addWidget(movementBar);
  layout->addWidget(selectionModeBar);
  layout->addWidget(presetBar);
  // The empty widget takes up the spare width, which keeps the controls together at the left.
  auto *filler = new QWidget(this);
  filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout->addWidget(filler);
  // Wide enough for sliders that a pen can drag beside the presets and the pressure switch, narrow enough for the
  // main tool bar to fit a 1366-pixel screen.
  setFixedWidth(330);

  connect(TApp::instance()->getSelectionHandle(), &SelectionHandle::selectionChanged, this,
          &ToolOptions::onSelectionChanged);
}

void ToolOptions::setProperty1(TProperty *property, const QStringList &valueNames)
{
  setProperty(property1, caption1, slider1, lineEdit1, property, valueNames);
}

void ToolOptions::setProperty2(TProperty *property, const QStringList &valueNames)
{
  setProperty(property2, caption2, slider2, lineEdit2, property, valueNames);
}

// Binds one row: target is a reference to property1 or property2, so assigning it changes which
// property the row's handlers write to. Null clears the binding and hides the row. A property that
// is neither text nor a number range leaves both the old binding and the old widgets in place.
void ToolOptions::setProperty(TProperty *&target, QLabel *caption, HvSliderLineEdit *slider, QLineEdit *lineEdit,
                              TProperty *property, const QStringList &valueNames)
{
  if (!property) {
    target = nullptr;
    caption->hide();
    slider->hide();
    lineEdit->hide();
    return;
  }
  if (auto *text = dynamic_cast<TStringProperty *>(property)) {
    target = property;
    caption->setText(property->getQStringName());
    lineEdit->setText(QString::fromStdWString(text->getValue()));
    slider->hide();
    lineEdit->show();
    caption->show();
    return;
  }
  if (auto *range = dynamic_cast<TDoubleProperty *>(property)) {
    // Bound before the slider is filled, so a value change reported during the filling is checked
    // against the new property and not the previous one.
    target = property;
    lineEdit->hide();
    caption->setText(property->getQStringName());
    slider->setValueNames(valueNames);
    // The slider works in whole numbers, and int() cuts off the fraction: a range of 1 to 10 with
    // value 2.7 shows 2, while the property keeps 2.7 until a new value is written.
    slider->setRange(int(range->getMinValue()), int(range->getMaxValue()));
    slider->setValue(int(range->getValue()));
    slider->setEnabled(true);
    slider->show();
    caption->show();
  }
}

// The switch is read from the preferences again at each showing. If that changes its state, the
// toggled handler runs and merely stores the same value back.
void ToolOptions::showPresets(const QString &toolName)
{
  tabletPressureAct->setChecked(TApp::instance()->getPreferences().tabletPressure);
  presetChooser->setTool(toolName);
  presetBar->show();
}

void ToolOptions::hidePresets()
{
  presetBar->hide();
}

void ToolOptions::showMovementModes()
{
  movementBar->show();
}

void ToolOptions::hideMovementModes()
{
  movementBar->hide();
}

void ToolOptions::showSelectionModes()
{
  selectionModeBar->show();
}

void ToolOptions::hideSelectionModes()
{
  selectionModeBar->hide();
}

void ToolOptions::checkStartPosition()
{
  startPositionAct->setChecked(true);
}

void ToolOptions::checkEndPosition()
{
  endPositionAct->setChecked(true);
}

// With no panel, no current layer or a position other than 0 and 1, the checked action stays as it
// was.
void ToolOptions::checkCurrentLayerPosition()
{
  Sketch *sketch = currentSketch();
  const Layer *layer = sketch ? sketch->getCurrentLayer() : nullptr;
  if (layer && layer->currentMatrixPos == 0)
    checkStartPosition();
  else if (layer && layer->currentMatrixPos == 1)
    checkEndPosition();
}

void ToolOptions::selectPreset(const QString &toolName, int index)
{
  presetChooser->selectPreset(toolName, index);
}

// The cast gives null for a null property as well as for a text one, so both return false. The
// limits themselves are accepted: with a range of 1 to 100, 1 and 100 are stored while 0 and 101
// are refused and change nothing.
bool ToolOptions::takeSliderValue(TProperty *property, int value)
{
  auto *range = dynamic_cast<TDoubleProperty *>(property);
  if (!range || value < range->getMinValue() || value > range->getMaxValue())
    return false;
  range->setValue(value, true);
  return true;
}

// A true result from takeSliderValue also proves that property1 is not null, which the last line
// relies on. The order matters: the property holds the new value before the tool hears of the
// edit.
void ToolOptions::onValue1Changed(int value)
{
  if (!takeSliderValue(property1, value))
    return;
  // isVisibleTo asks whether the bar would show if the strip did, so the selected preset follows
  // the slider even while the strip itself is hidden. With the preset bar hidden, presets are left
  // alone.
  if (presetBar->isVisibleTo(this))
    presetChooser->setSelectedPresetSize(value);
  notifyPropertyEdited(QString::fromStdString(property1->getName()));
}

void ToolOptions::onValue2Changed(int value)
{
  if (!takeSliderValue(property2, value))
    return;
  if (presetBar->isVisibleTo(this))
    presetChooser->setSelectedPresetOpacity(value);
  notifyPropertyEdited(QString::fromStdString(property2->getName()));
}

// A row without a text property ignores the input. Otherwise each keystroke is stored and
// announced, and an empty text counts as a value like any other.
void ToolOptions::takeText(TProperty *property, const QString &text)
{
  auto *textProperty = dynamic_cast<TStringProperty *>(property);
  if (!textProperty)
    return;
  textProperty->setValue(text.toStdWString());
  notifyPropertyEdited(QString::fromStdString(property->getName()));
}

void ToolOptions::onText1Changed(const QString &text)
{
  takeText(property1, text);
}

void ToolOptions::onText2Changed(const QString &text)
{
  takeText(property2, text);
}

// Connected to toggled, so it runs for changes made by setChecked as well as for clicks.
void ToolOptions::onTabletPressureClicked(bool checked)
{
  TApp::instance()->getPreferences().tabletPressure = checked;
}

// Modes have no property behind them here. The tool receives the mode word through propertyEdited,
// where other edits pass a property name, so these words must match what the tool compares.
void ToolOptions::onMovementGroupTriggered(QAction *action)
{
  notifyPropertyEdited(action == startPositionAct ? QStringLiteral("start") : QStringLiteral("end"));
}

void ToolOptions::onSelectionGroupTriggered(QAction *action)
{
  if (action == rectangularAct)
    notifyPropertyEdited(QStringLiteral("rectangular"));
  else if (action == freehandAct)
    notifyPropertyEdited(QStringLiteral("freehand"));
  else if (action == polylineAct)
    notifyPropertyEdited(QStringLiteral("polyline"));
}

// A refused value leaves the property, the slider and the tool untouched. An accepted one is in
// the property before the slider moves.
void ToolOptions::takePresetValue(TProperty *property, HvSliderLineEdit *slider, int value)
{
  if (!takeSliderValue(property, value))
    return;
  slider->setValue(value);
  notifyPropertyEdited(QString::fromStdString(property->getName()));
}

// The two values are judged separately. If the size range ends at 100, a preset with size 300 and
// opacity 50 keeps the old size but still applies the opacity.
void ToolOptions::setValues(int size, int opacity)
{
  takePresetValue(property1, slider1, size);
  takePresetValue(property2, slider2, opacity);
}

// The first branch needs no null test, since a successful cast implies a selection. An empty layer
// or panel selection falls through to the object branch, which does nothing for it. That branch
// runs only while at least one row is bound.
void ToolOptions::onSelectionChanged()
{
  Selection *selection = TApp::instance()->getSelectionHandle()->getSelection();
  const bool layersOrPanels = dynamic_cast<LayerSelection *>(selection) || dynamic_cast<PanelSelection *>(selection);
  if (layersOrPanels && !selection->isEmpty()) {
    checkCurrentLayerPosition();
    return;
  }
  if (property1 || property2)
    showSelectedObjectValues(dynamic_cast<VectorObjectSelection *>(selection));
}

// Only the first object of the selection is shown. Its type and the current tool must agree: a
// camera selected while the arrow tool is current leaves the widgets alone.
void ToolOptions::showSelectedObjectValues(const VectorObjectSelection *selection)
{
  if (!selection || selection->isEmpty() || !selection->getSketch())
    return;
  const VectorObject *object = selection->getFirstObject();
  const TTool *tool = TApp::instance()->getToolHandle()->getCurrentTool();
  if (!object || !tool)
    return;
  // Writes the field only if the row is bound to a text property, since otherwise that field is
  // not the one in use; a null property fails the cast as well.
  const auto showText = [](TProperty *property, QLineEdit *edit, const QString &text) {
    if (dynamic_cast<TStringProperty *>(property))
      edit->setText(text);
  };
  if (const auto *arrow = dynamic_cast<const Arrow *>(object); arrow && tool->getName() == "ArrowTool") {
    if (dynamic_cast<TDoubleProperty *>(property1))
      slider1->setValue(arrow->BorderSize);
    showText(property2, lineEdit2, arrow->ArrowText);
  } else if (const auto *camera = dynamic_cast<const Camera *>(object); camera && tool->getName() == "CameraTool") {
    showText(property1, lineEdit1, camera->StartLabel);
    showText(property2, lineEdit2, camera->EndLabel);
  }
}

// Without a current tool the notice is dropped, though a property written beforehand keeps its new
// value.
void ToolOptions::notifyPropertyEdited(const QString &propertyName)
{
  if (TTool *tool = TApp::instance()->getToolHandle()->getCurrentTool())
    tool->propertyEdited(propertyName);
}

// Delegates to the protected constructor, which makes no connections. They are made here so that
// CurrentTime, built on that constructor too, does not have its count replaced by the storyboard's
// total.
TotalTime::TotalTime(QWidget *parent) : TotalTime(parent, tr("  Total:   "), false)
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  connect(handle, &StoryBoardHandle::storyBoardChanged, this, &TotalTime::onStoryBoardChanged);
  connect(handle, &StoryBoardHandle::FPSChanged, this, &TotalTime::onFPSChanged);
}

TotalTime::TotalTime(QWidget *parent, const QString &caption, bool stretch) : QWidget(parent)
{
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *captionLabel = new QLabel(caption, this);
  valueLabel = new QLabel(this);
  for (QLabel *label : {captionLabel, valueLabel}) {
    label->setStyleSheet(QStringLiteral("color: white"));
    label->setFixedHeight(22);
  }
  valueLabel->setFixedWidth(70);
  layout->addWidget(captionLabel);
  layout->addWidget(valueLabel);
  if (stretch)
    layout->addStretch();
  // Fills the label at once, with the time code of 0 frames.
  onFPSChanged();
}

QString TotalTime::text() const
{
  return valueLabel->text();
}

// onFPSChanged serves as the general text refresh, so it must run after the count is stored.
void TotalTime::setFrames(int count)
{
  frames = count;
  onFPSChanged();
  update();
}

// Without a storyboard the last count stays on display.
void TotalTime::onStoryBoardChanged()
{
  if (StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard())
    setFrames(storyBoard->getFrameCount());
}

// Works from the stored frame count, so a new frame rate changes the text without counting the
// frames again.
void TotalTime::onFPSChanged()
{
  // The read-outs always use format 0, whatever the time-code preference.
  valueLabel->setText(TApp::instance()->getStoryBoardHandle()->frameToTimeCode(frames, 0));
}

CurrentTime::CurrentTime(QWidget *parent) : TotalTime(parent, tr("  Current:   "), true)
{
  connect(TApp::instance()->getPanelHandle(), &PanelHandle::panelSwitched, this, &CurrentTime::updateCurrentTime);
  // The slot is protected in TotalTime, so its address has to be taken through CurrentTime.
  connect(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::FPSChanged, this, &CurrentTime::onFPSChanged);
}

// Adds the length of the panels before the current one to its own duration. With panels of 24, 36
// and 12 frames and the second one current, that is 24 + 36 = 60. Without a panel or storyboard
// the previous time stays.
void CurrentTime::updateCurrentTime()
{
  Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!panel || !storyBoard)
    return;
  setFrames(storyBoard->getFrameCountOfPanels(0, panel->getGlobalIndex()) + panel->getDuration());
}

// Call this at each tool switch: the handlers write through the stored pointers but notify the
// tool handle's current tool, so both must belong to the same tool. A null tool, or one without a
// property group, clears both rows, leaving no pointer to the previous tool's properties.
void ToolOptions::setToolProperties(TTool *tool)
{
  TPropertyGroup *group = tool ? tool->propertyGroup() : nullptr;
  if (!group) {
    setProperty1(nullptr);
    setProperty2(nullptr);
    return;
  }
  setProperty1(group->getProperty(0), QStringList());
  setProperty2(group->getProperty(1), tool->getName() == "PencilTool" ? PencilTool::getHardnessNames() : QStringList());
}
