#pragma once

#include "tsmartobject.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QRect>

class Sketch;
class VectorObject;

namespace Halvern
{
class Scene;
}

// The rendered picture of a panel thumbnail on an exposure-sheet page; the thumbnail object implements it so
// that the page can free and renew the pictures of all its thumbnails without knowing their class.
class XSheetThumbPicture
{
public:
  virtual ~XSheetThumbPicture();
  virtual void releaseImage() = 0;
  virtual void updateImage() = 0;
};

// One printed exposure-sheet page of a scene: 100 frame rows with a drawing of its own, on which the panel
// thumbnails and the user's arrows and texts sit. The page holds one reference to its drawing.
class XSheetPage : public QObject, public TSmartObject
{
  Q_OBJECT

public:
  static constexpr int FramesPerPage = 100;
  static constexpr int BackgroundWidth = 365;
  static constexpr int BackgroundHeight = 1300;

  explicit XSheetPage(Halvern::Scene *scene);
  ~XSheetPage() override;

  Sketch *getSketch() const { return m_sketch; }
  Halvern::Scene *getScene() const { return m_scene; }
  void setScene(Halvern::Scene *scene) { m_scene = scene; }
  int getWidth() const { return BackgroundWidth; }
  int getPageNumber() const { return m_pageNumber; }
  void setPageNumber(int number) { m_pageNumber = number; }

  void addBackground();
  bool hasBackground() const;

  int getThumbCount() const;
  VectorObject *getThumb(int index) const;
  void insertThumb(int index, VectorObject *object);
  void removeThumb(VectorObject *object);
  // Removes the panel thumbnails only; the user's arrows and texts stay.
  void removeAllThumbs();

  // Every thumbnail frees its rendered picture (when the page is left) or renders it again (when entered).
  void releaseThumbImages();
  void updateThumbImages();

  void notifySketchModified();

  // Where a new panel thumbnail sits: thumbnailSize is a percentage of the page width, alignment 1 centres it,
  // 2 puts it at the right edge and anything else at the left; its height follows the camera aspect ratio.
  QRect getThumbRect(int thumbnailSize, int alignment, double cameraAspectRatio) const;
  // The panels of this page that get a thumbnail, as (panel index in the scene, scene-relative start frame):
  // the first panel of the scene, and every panel that starts more than thumbRows rows after the last one
  // given a thumbnail.
  QList<QPair<int, int>> getThumbPanels(int thumbRows) const;
  // Places a thumbnail for every panel that getThumbPanels() names, at the panel's row and at the panel's index
  // in the drawing's objects; the caller removes the old ones first. Nothing before the exposure-sheet viewer
  // has laid itself out, since the thumbnails' height in rows depends on its row height.
  void generateThumbs();

protected:
  void destroy() const override;

private:
  Sketch *m_sketch;
  Halvern::Scene *m_scene;
  int m_pageNumber = 0;
};
