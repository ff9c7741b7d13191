#include "qtofflinegl.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

namespace
{
// Creation fails now and then on a busy display connection; beyond a few tries the machine has no usable GL.
const int contextAttempts = 3;
} // namespace

QtOfflineGL::QtOfflineGL(int width, int height) : TOfflineGL::Imp(qMax(1, width), qMax(1, height))
{
  createContext(QSize(m_width, m_height));
}

QtOfflineGL::~QtOfflineGL()
{
  // The framebuffer object's GL names belong to the context: release them while it is current.
  if (m_context && m_framebuffer && m_context->makeCurrent(m_surface.get())) {
    m_framebuffer.reset();
    m_context->doneCurrent();
  }
  m_framebuffer.reset();
  m_context.reset();
  m_surface.reset();
}

void QtOfflineGL::createContext(const QSize &size)
{
  QSurfaceFormat format;
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);

  for (int attempt = 0; attempt < contextAttempts && !m_context; ++attempt) {
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(format);
    surface->create();
    if (!surface->isValid())
      continue;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!context->create() || !context->makeCurrent(surface.get()))
      continue;
    QOpenGLFramebufferObjectFormat framebufferFormat;
    framebufferFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    framebufferFormat.setInternalTextureFormat(0x8058); // GL_RGBA8
    auto framebuffer = std::make_unique<QOpenGLFramebufferObject>(size, framebufferFormat);
    if (!framebuffer->isValid()) {
      framebuffer.reset();
      context->doneCurrent();
      continue;
    }
    framebuffer->bind();
    context->doneCurrent();
    m_surface = std::move(surface);
    m_context = std::move(context);
    m_framebuffer = std::move(framebuffer);
  }
}

void QtOfflineGL::makeCurrent()
{
  if (!m_context)
    return;
  if (m_context->makeCurrent(m_surface.get()))
    m_framebuffer->bind();
}

void QtOfflineGL::doneCurrent()
{
  if (!m_context)
    return;
  m_context->doneCurrent();
}

bool QtOfflineGL::readPixels(QImage &raster)
{
  if (!m_context || raster.width() != m_width || raster.height() != m_height ||
      raster.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  makeCurrent();
  if (QOpenGLContext::currentContext() != m_context.get())
    return false;
  QOpenGLFunctions *gl = m_context->functions();
  gl->glFlush();
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);

  // GL rows run bottom-up in RGBA byte order; the raster is upright and holds BGRA bytes (ARGB32 words on
  // little-endian machines), so rows are flipped and red and blue exchanged.
  QImage glPixels(m_width, m_height, QImage::Format_RGBA8888_Premultiplied);
  gl->glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, glPixels.bits());
  for (int y = 0; y < m_height; ++y) {
    const uchar *source = glPixels.constScanLine(m_height - 1 - y);
    uchar *target = raster.scanLine(y);
    for (int x = 0; x < m_width; ++x) {
      const uchar *in = source + 4 * x;
      uchar *out = target + 4 * x;
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  return true;
}

TOfflineGL::Imp *QtOfflineGL::create(const QSize &size)
{
  return new QtOfflineGL(size.width(), size.height());
}

void *QtOfflineGL::currentContext()
{
  return QOpenGLContext::currentContext();
}
