#pragma once

#include "tofflinegl.h"

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

// The program's off-screen GL context: a Qt OpenGL context on an off-screen surface, drawing into a framebuffer
// object of the requested size with a 24-bit depth and an 8-bit stencil buffer. Made on the GUI thread.
class QtOfflineGL : public TOfflineGL::Imp
{
public:
  QtOfflineGL(int width, int height);
  ~QtOfflineGL() override;

  void makeCurrent() override;
  void doneCurrent() override;
  void createContext(const QSize &size) override;
  bool readPixels(QImage &raster) override;

  // Whether a context could be made (no window system or no usable OpenGL leaves it without).
  bool hasContext() const { return m_context != nullptr; }

  // The factory and the current-context getter that start-up registers with TOfflineGL.
  static TOfflineGL::Imp *create(const QSize &size);
  static void *currentContext();

private:
  std::unique_ptr<QOffscreenSurface> m_surface;
  std::unique_ptr<QOpenGLContext> m_context;
  std::unique_ptr<QOpenGLFramebufferObject> m_framebuffer;
};
