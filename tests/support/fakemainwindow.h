#pragma once

#include "brushpresets.h"
#include "colorswatches.h"
#include "mainwindowinterface.h"

#include <QMap>

// Stand-ins for the main window and its choosers, for the tests of the libraries below the window folders: a test
// registers a FakeMainWindow with TApp::setMainWindow and reads or sets the swatches and presets directly.
class FakeSwatches : public ColorSwatches
{
public:
  QColor colors[4] = {Qt::black, Qt::white, Qt::red, Qt::blue};
  int current = 2;

  QColor getColor(int swatch) const override { return swatch >= 0 && swatch < 4 ? colors[swatch] : QColor(); }
  void setColor(int swatch, const QColor &color) override
  {
    if (swatch >= 0 && swatch < 4)
      colors[swatch] = color;
  }
  QColor getCurrentColor() const override { return colors[current]; }
  int getCurrentIndex() const override { return current; }
};

class FakePresets : public BrushPresets
{
public:
  QMap<QString, QPoint> presets;
  QMap<QString, int> selected;

  QPoint getPreset(const QString &toolName, int index) const override
  {
    return presets.value(toolName + QString::number(index));
  }
  void setPreset(const QString &toolName, int index, const QPoint &preset) override
  {
    presets[toolName + QString::number(index)] = preset;
  }
  int getSelectedPreset(const QString &toolName) const override { return selected.value(toolName); }
  void selectPreset(const QString &toolName, int index) override { selected[toolName] = index; }
};

class FakeMainWindow : public MainWindowInterface
{
public:
  FakeSwatches swatches;
  FakeSwatches xsheetSwatches;
  FakePresets presets;
  QWidget *widget = nullptr;
  // A real chooser to hand out instead of the stand-in swatches, for tests of the chooser itself.
  ColorSwatches *colorChooser = nullptr;

  QWidget *getWidget() override { return widget; }
  ColorSwatches *getColorChooser() override { return colorChooser ? colorChooser : &swatches; }
  BrushPresets *getPresetChooser() override { return &presets; }
  ColorSwatches *getXSheetColorChooser() override { return &xsheetSwatches; }
  // The exposure-sheet viewer a test made, for the code that prints through it.
  XSheetViewerInterface *xsheetViewer = nullptr;
  XSheetViewerInterface *getXSheetViewer() override { return xsheetViewer; }
  ThumbnailsScene *getThumbnailsScene() override { return nullptr; }
  QWidget *getPreviewWindow() override { return nullptr; }
  void setAudioActionsEnabled(bool) override {}
  void setTransitionActionsEnabled(bool) override {}
  void setAddTrackEnabled(bool) override {}
};
