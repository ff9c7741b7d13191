#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

// An off-screen OpenGL drawing of a fixed size. The GL context itself is made by the program (it needs the
// window system), through a generator registered at start-up; code below the widgets only uses this class.
class TOfflineGL
{
public:
  // The program's GL context for one off-screen drawing.
  class Imp
  {
  public:
    Imp(int width, int height) : m_width(width), m_height(height) {}
    virtual ~Imp() = default;
    Imp(const Imp &) = delete;
    Imp &operator=(const Imp &) = delete;

    // Both do nothing without a context.
    virtual void makeCurrent() = 0;
    virtual void doneCurrent() = 0;
    virtual void createContext(const QSize &size) = 0;
    // Copies the drawing into the raster (premultiplied ARGB32, upright); false, leaving the raster untouched,
    // when there is no context or the raster has another size or format.
    virtual bool readPixels(QImage &raster) = 0;
    virtual int width() const { return m_width; }
    virtual int height() const { return m_height; }

  protected:
    int m_width;
    int m_height;
  };

  using ImpGenerator = std::function<Imp *(const QSize &size)>;

  // Without a registered generator, or when it gives nothing, the drawing has no context: isValid() is false.
  explicit TOfflineGL(const QSize &size)
  {
    if (generator())
      m_imp.reset(generator()(size));
  }

  static void defineImpGenerator(ImpGenerator impGenerator) { generator() = std::move(impGenerator); }

  bool isValid() const { return m_imp != nullptr; }
  void makeCurrent()
  {
    if (m_imp)
      m_imp->makeCurrent();
  }
  void doneCurrent()
  {
    if (m_imp)
      m_imp->doneCurrent();
  }
  // The drawing as a new premultiplied ARGB32 image; a null image without a context.
  QImage getRaster()
  {
    if (!m_imp)
      return QImage();
    QImage raster(m_imp->width(), m_imp->height(), QImage::Format_ARGB32_Premultiplied);
    if (!m_imp->readPixels(raster))
      return QImage();
    return raster;
  }
  int width() const { return m_imp ? m_imp->width() : 0; }
  int height() const { return m_imp ? m_imp->height() : 0; }
  Imp *getImp() const { return m_imp.get(); }

private:
  static ImpGenerator &generator()
  {
    static ImpGenerator impGenerator;
    return impGenerator;
  }

  std::unique_ptr<Imp> m_imp;
};

// The GL context current on this thread as an opaque handle, as the program's getter reports it.
using TGLContextGetter = std::function<void *()>;

inline TGLContextGetter &tglCurrentContextGetter()
{
  static TGLContextGetter getter;
  return getter;
}

inline void tglSetCurrentContextGetter(TGLContextGetter getter)
{
  tglCurrentContextGetter() = std::move(getter);
}

inline void *tglGetCurrentContext()
{
  return tglCurrentContextGetter() ? tglCurrentContextGetter()() : nullptr;
}
