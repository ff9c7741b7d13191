#pragma once

#include "presetchooser.h"

#include <QStringList>
#include <QWidget>

class HvSliderLineEdit;
class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QToolBar;
class TProperty;
class TTool;
class VectorObjectSelection;

// The strip of controls for the current tool: up to two of its properties (a slider for a number range, a line
// edit for a text), the brush presets with the pen-pressure switch for the raster brushes, the start or end
// placement for the edit tool and the selection mode for the selection tool. The owning window fills it from
// its tool-switch handler; every edit is written into the property and then told to the current tool.
class ToolOptions : public QWidget, public PresetValuesReceiver
{
  Q_OBJECT

public:
  explicit ToolOptions(QWidget *parent = nullptr);

  // Shows the property in row 1 or 2: a slider (with the value names, when given) for a number range, a line
  // edit for a text; null hides the row, another kind of property changes nothing.
  void setProperty1(TProperty *property, const QStringList &valueNames = QStringList());
  void setProperty2(TProperty *property, const QStringList &valueNames = QStringList());
  TProperty *getProperty1() const { return property1; }
  // The first two properties of a tool (the pencil's second with its hardness names); none for a tool without
  // properties or for null.
  void setToolProperties(TTool *tool);
  TProperty *getProperty2() const { return property2; }

  void showPresets(const QString &toolName);
  void hidePresets();
  void showMovementModes();
  void hideMovementModes();
  void showSelectionModes();
  void hideSelectionModes();
  // Check one movement action without telling the tool.
  void checkStartPosition();
  void checkEndPosition();
  // Checks the movement action of the position the current panel's current layer shows, if any.
  void checkCurrentLayerPosition();

  void selectPreset(const QString &toolName, int index);
  // A preset's values into the two properties, each only when it lies within that property's range.
  void setValues(int size, int opacity) override;

  PresetChooser *getPresetChooser() const { return presetChooser; }
  HvSliderLineEdit *slider(int row) const { return row == 1 ? slider1 : slider2; }
  QLineEdit *lineEdit(int row) const { return row == 1 ? lineEdit1 : lineEdit2; }
  QLabel *caption(int row) const { return row == 1 ? caption1 : caption2; }
  QToolBar *presetToolBar() const { return presetBar; }
  QToolBar *movementToolBar() const { return movementBar; }
  QToolBar *selectionModeToolBar() const { return selectionModeBar; }
  QAction *tabletPressureAction() const { return tabletPressureAct; }
  QAction *startPositionAction() const { return startPositionAct; }
  QAction *endPositionAction() const { return endPositionAct; }

protected slots:
  void onValue1Changed(int value);
  void onValue2Changed(int value);
  void onText1Changed(const QString &text);
  void onText2Changed(const QString &text);
  void onTabletPressureClicked(bool checked);
  void onSelectionGroupTriggered(QAction *action);
  void onMovementGroupTriggered(QAction *action);
  void onSelectionChanged();

private:
  void setProperty(TProperty *&target, QLabel *caption, HvSliderLineEdit *slider, QLineEdit *lineEdit,
                   TProperty *property, const QStringList &valueNames);
  // A user's slider value into a range property; false when there is no such property or v lies outside.
  bool takeSliderValue(TProperty *property, int value);
  // A preset value into a range property and its slider, when it lies within the range.
  void takePresetValue(TProperty *property, HvSliderLineEdit *slider, int value);
  void takeText(TProperty *property, const QString &text);
  void notifyPropertyEdited(const QString &propertyName);
  // The selected arrow's border and text, or the selected camera's labels, in the rows' widgets while the
  // arrow or camera tool is current; the properties keep their values until the user edits.
  void showSelectedObjectValues(const VectorObjectSelection *selection);

  TProperty *property1 = nullptr;
  TProperty *property2 = nullptr;
  QLabel *caption1 = nullptr;
  QLabel *caption2 = nullptr;
  HvSliderLineEdit *slider1 = nullptr;
  HvSliderLineEdit *slider2 = nullptr;
  QLineEdit *lineEdit1 = nullptr;
  QLineEdit *lineEdit2 = nullptr;
  QActionGroup *movementGroup = nullptr;
  QActionGroup *selectionGroup = nullptr;
  QAction *tabletPressureAct = nullptr;
  QAction *startPositionAct = nullptr;
  QAction *endPositionAct = nullptr;
  QAction *rectangularAct = nullptr;
  QAction *freehandAct = nullptr;
  QAction *polylineAct = nullptr;
  QToolBar *presetBar = nullptr;
  QToolBar *movementBar = nullptr;
  QToolBar *selectionModeBar = nullptr;
  PresetChooser *presetChooser = nullptr;
};

// The storyboard's total running time as a time code "H:MM:SS:FF".
class TotalTime : public QWidget
{
  Q_OBJECT

public:
  explicit TotalTime(QWidget *parent = nullptr);

  // Stores a frame count and shows it.
  void setFrames(int frames);
  int getFrames() const { return frames; }
  QString text() const;

protected slots:
  void onStoryBoardChanged();
  void onFPSChanged();

protected:
  TotalTime(QWidget *parent, const QString &caption, bool stretch);

private:
  int frames = 0;
  QLabel *valueLabel = nullptr;
};

// The time at which the current panel ends, in the same format.
class CurrentTime : public TotalTime
{
  Q_OBJECT

public:
  explicit CurrentTime(QWidget *parent = nullptr);

public slots:
  void updateCurrentTime();
};
