/*
 * Manages the drawing of one exposure-sheet page and the panel thumbnails on it. generateThumbs()
 * takes the box from getThumbRect(), turns its height into rows, lets getThumbPanels() choose the
 * panels that have room, and inserts a thumbnail for each. The page number decides which frames of
 * the scene are covered, so it has to be set before that.
 */
#include "xsheetpage.h"

#include "modelcontext.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "vectorobject.h"
#include "xsheetthumb.h"
#include "xsheetviewerinfo.h"

#include <limits>

XSheetThumbPicture::~XSheetThumbPicture() = default;

// Takes a reference to the drawing but none to the scene.
XSheetPage::XSheetPage(Halvern::Scene *scene) : m_sketch(new Sketch()), m_scene(scene)
{
  m_sketch->addRef();
}

XSheetPage::~XSheetPage()
{
  m_sketch->release();
}

void XSheetPage::destroy() const
{
  // A QObject should be deleted on the thread it belongs to.
  deleteOnOwnThread(this);
}

void XSheetPage::addBackground()
{
  m_sketch->addXSheetBackground(QSize(BackgroundWidth, BackgroundHeight));
}

bool XSheetPage::hasBackground() const
{
  return m_sketch->isXSheetSketch() && m_sketch->getLayerCount() == 1;
}

// Counts all objects on the drawing, arrows and texts included.
int XSheetPage::getThumbCount() const
{
  return m_sketch->getObjectCount();
}

VectorObject *XSheetPage::getThumb(int index) const
{
  return m_sketch->getObject(index);
}

void XSheetPage::insertThumb(int index, VectorObject *object)
{
  m_sketch->insertObject(index, object);
}

void XSheetPage::removeThumb(VectorObject *object)
{
  m_sketch->removeObject(object);
}

void XSheetPage::removeAllThumbs()
{
  // Runs backwards so that a removal does not shift the objects still to be checked.
  for (int i = m_sketch->getObjectCount() - 1; i >= 0; --i)
    if (m_sketch->getObject(i)->getType() == XSheetThumbType)
      m_sketch->removeObjectAt(i);
}

void XSheetPage::releaseThumbImages()
{
  // The cast passes over arrows and texts, which have no rendered picture.
  for (int i = 0; i < m_sketch->getObjectCount(); ++i)
    if (auto *thumb = dynamic_cast<XSheetThumbPicture *>(m_sketch->getObject(i)))
      thumb->releaseImage();
}

void XSheetPage::updateThumbImages()
{
  for (int i = 0; i < m_sketch->getObjectCount(); ++i)
    if (auto *thumb = dynamic_cast<XSheetThumbPicture *>(m_sketch->getObject(i)))
      thumb->updateImage();
}

// Size 50 with aspect ratio 1.5 gives w = 182 and h = 121, with x = 91 when centred and 183 at the
// right. A ratio of 0 or less gives a square.
QRect XSheetPage::getThumbRect(int thumbnailSize, int alignment, double cameraAspectRatio) const
{
  const int w = BackgroundWidth * thumbnailSize / 100;
  const int h = cameraAspectRatio > 0.0 ? int(w / cameraAspectRatio) : w;
  int x = 0;
  if (alignment == 1)
    x = int((BackgroundWidth - w) * 0.5);
  else if (alignment == 2)
    x = BackgroundWidth - w;
  // QRect's corner points are inclusive, hence the - 1.
  return QRect(QPoint(x, 0), QPoint(x + w - 1, h - 1));
}

QList<QPair<int, int>> XSheetPage::getThumbPanels(int thumbRows) const
{
  QList<QPair<int, int>> result;
  if (!m_scene)
    return result;
  // In 64 bits: page numbers and panel lengths read from a file may lie anywhere in the int range.
  const qint64 firstFrame = (m_pageNumber - 1LL) * FramesPerPage;
  const qint64 endFrame = qint64(m_pageNumber) * FramesPerPage;
  // Start frames below endFrame then fit into the int they are returned as.
  if (endFrame > std::numeric_limits<int>::max())
    return result;
  qint64 start = 0;
  qint64 last = 0;
  // The start frame advances in the loop header, so panels skipped by continue still count.
  for (int i = 0; i < m_scene->getPanelCount(); start += m_scene->getPanel(i)->getDuration(), ++i) {
    if (start < firstFrame)
      continue;
    if (start >= endFrame)
      break;
    // On page 1 with 10 rows, panels starting at 0, 8 and 20 give thumbnails at 0 and 20, as 8 is
    // too close to 0.
    if (start == 0 || start - last > thumbRows) {
      result.append(qMakePair(i, int(start)));
      last = start;
    }
  }
  return result;
}

void XSheetPage::generateThumbs()
{
  if (!m_scene || !XSheetViewerInfo::isLaidOut())
    return;
  const ModelContext *context = ModelContext::instance();
  const QRect rect =
      getThumbRect(context->getThumbnailSize(), context->getThumbnailAlignment(), context->getCameraAspectRatio());
  const int rows = rect.height() / XSheetViewerInfo::getRowHeight();
  const qint64 firstFrame = (m_pageNumber - 1LL) * FramesPerPage;
  const QList<QPair<int, int>> panels = getThumbPanels(rows);
  for (const QPair<int, int> &panel : panels) {
    auto *thumb = new XSheetThumb(this);
    thumb->setRect(rect);
    // Turns the scene's frame into a row of this page: start 120 on page 2 becomes row 20.
    thumb->setFrame(int(panel.second - firstFrame));
    thumb->updateImage();
    insertThumb(panel.first, thumb);
  }
}

void XSheetPage::notifySketchModified()
{
  m_sketch->notifySketchModified();
}
