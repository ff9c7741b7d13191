#pragma once

#include <QColor>
#include <QSize>
#include <QString>

class QObject;
class StoryBoard;

// Deletes a reference-counted model object that is also a QObject: at once on its own thread, otherwise on that
// thread's event loop, since worker threads may drop the last reference to a GUI-thread object.
void deleteOnOwnThread(const QObject *object);

// What the model needs to know about the running application: the preferences that seed a new storyboard,
// panel or camera, and the storyboard that is current. The application object implements it and installs
// itself with setInstance(); without one (tests, tools) the defaults below stand in, so the model never
// depends on the application layer above it.
class ModelContext
{
public:
  virtual ~ModelContext();

  // The installed context, or a built-in one returning the defaults; never null.
  static ModelContext *instance();
  // Installs a context (null restores the defaults). The caller keeps ownership.
  static void setInstance(ModelContext *context);

  // Preferences read by a new storyboard.
  virtual QSize getCanvasSize() const { return QSize(640, 480); }
  virtual QSize getCameraSize() const { return QSize(640, 480); }
  virtual bool isCameraVerticalFit() const { return true; }
  virtual double getDefaultCameraSize() const { return 1.0; }
  virtual int getFps() const { return 12; }

  // Preference read by a new panel.
  virtual int getDefaultPanelDuration() const { return 5; }

  // The storyboard that new panels, layers and cameras are made for; null when there is none.
  virtual StoryBoard *getCurrentStoryBoard() const { return nullptr; }

  // The camera tool's two label properties; a new camera uses them only when they differ.
  virtual QString getCameraStartLabel() const { return QStringLiteral("A"); }
  virtual QString getCameraEndLabel() const { return QStringLiteral("B"); }

  // Preferences read by the exposure-sheet thumbnails: their width as a percentage of the page width, their
  // alignment (1 centred, 2 right, anything else left) and whether their pictures show the vector objects.
  virtual int getThumbnailSize() const { return 50; }
  virtual int getThumbnailAlignment() const { return 0; }
  virtual bool isExportObject() const { return false; }

  // The preferred time-code format (TimeCodeFormat), in which the page layout shows a panel's duration.
  virtual int getTimeCodeFormat() const { return 0; }

  // Colours of a camera's start and end frames on the canvas.
  virtual QColor getCameraAColor() const { return QColor(Qt::red); }
  virtual QColor getCameraBColor() const { return QColor(Qt::red); }

  // The current storyboard's camera width over height; 1.33333 without a storyboard.
  double getCameraAspectRatio() const { return cameraAspectRatioOf(getCurrentStoryBoard()); }
  // A storyboard's camera width over height; 1.33333 without one, or for a camera without height, which a
  // damaged file may give and which cannot divide.
  static double cameraAspectRatioOf(const StoryBoard *storyBoard);
};
