#pragma once

// The one model context stand-in of the tests and benchmarks: every preference the model asks for and the current
// storyboard are plain fields, seeded with the model's own defaults. It installs itself for its lifetime and then
// gives back the context that was installed before (TApp's, in a test that made TApp first).

#include "modelcontext.h"

#include <QColor>
#include <QSize>
#include <QString>

class TestModelContext : public ModelContext
{
public:
  TestModelContext() : m_previous(ModelContext::instance()) { ModelContext::setInstance(this); }
  ~TestModelContext() override { ModelContext::setInstance(m_previous); }
  TestModelContext(const TestModelContext &) = delete;
  TestModelContext &operator=(const TestModelContext &) = delete;

  QSize getCanvasSize() const override { return canvasSize; }
  QSize getCameraSize() const override { return cameraSize; }
  bool isCameraVerticalFit() const override { return cameraVerticalFit; }
  double getDefaultCameraSize() const override { return defaultCameraSize; }
  int getFps() const override { return fps; }
  int getDefaultPanelDuration() const override { return defaultPanelDuration; }
  StoryBoard *getCurrentStoryBoard() const override { return currentStoryBoard; }
  QString getCameraStartLabel() const override { return cameraStartLabel; }
  QString getCameraEndLabel() const override { return cameraEndLabel; }
  int getThumbnailSize() const override { return thumbnailSize; }
  int getThumbnailAlignment() const override { return thumbnailAlignment; }
  bool isExportObject() const override { return exportObject; }
  int getTimeCodeFormat() const override { return timeCodeFormat; }
  QColor getCameraAColor() const override { return cameraAColor; }
  QColor getCameraBColor() const override { return cameraBColor; }

  QSize canvasSize = QSize(640, 480);
  QSize cameraSize = QSize(640, 480);
  bool cameraVerticalFit = true;
  double defaultCameraSize = 1.0;
  int fps = 12;
  int defaultPanelDuration = 5;
  StoryBoard *currentStoryBoard = nullptr;
  QString cameraStartLabel = QStringLiteral("A");
  QString cameraEndLabel = QStringLiteral("B");
  int thumbnailSize = 50;
  int thumbnailAlignment = 0;
  bool exportObject = false;
  int timeCodeFormat = 0;
  QColor cameraAColor = Qt::red;
  QColor cameraBColor = Qt::red;

private:
  ModelContext *m_previous;
};
