#pragma once

#include "motiontiming.h"
#include "placement.h"
#include "tfilepath.h"
#include "tsmartobject.h"

#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QPointF>
#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <atomic>
#include <functional>
#include <string>

class QPainter;
class Sketch;

// Which of a layer's two placements the canvas shows and the edit tool changes.
enum MatrixPos
{
  StartMatrix = 0,
  EndMatrix = 1
};

// Tells the storyboard writer whether a layer's picture must be written.
enum LayerImageState
{
  ImageInFile = 0,  // pixels only in the file, not loaded yet
  ImageLoaded = 1,  // cached pixels equal the file
  ImageModified = 2 // pixels changed since the last save
};

// One raster layer of a sketch. Its pixels live in TImageCache under cacheId and are read from imageFile
// only when first asked for. While drawn on the picture has the canvas size; stored and rendered it may be
// cropped to the bounding box of its drawn pixels (isFullCanvas false), standing for the canvas from bbox's
// top-left on.
//
// Pictures are implicitly shared QImages: getImage() hands out the cached pixels without copying, and
// painting on the returned image detaches it, leaving the cache unchanged. Whoever changes the pixels
// either gives the result back with setRaster() or paints in place through TImageCache::modify(cacheId, ...),
// and sets imageState.
class Layer : public TSmartObject, public MotionTiming
{
public:
  Layer(const TFilePath &imageFile, const Placement &placement, bool isBackground);
  Layer(const QImage &image, const Placement &placement, bool isBackground);
  Layer(const QSize &size, bool isBackground);
  explicit Layer(bool isBackground);
  ~Layer() override;

  Layer(const Layer &) = delete;
  Layer &operator=(const Layer &) = delete;

  // The cached picture, loaded from imageFile (or made blank) on first use; null when the cache holds
  // something unusable. markLoaded false is for workers that must not change imageState.
  QImage getRaster(bool markLoaded = true);
  void setRaster(const QImage &raster);
  // The picture a layer of these values reads from its file: blank for a missing or unreadable file, null without
  // a canvas size. It reads nothing of a layer, so a worker thread can call it. Only a plain file whose header tells
  // a picture the reader takes (TImageReader::Reading) is read past its header. A plain file that it cannot read
  // or decode is noted as an unreadable picture (isUnreadablePicture), and one it reads is no longer; where no plain
  // file stands, the picture is noted missing (isMissingPicture). The first file read in full at a noted name is the
  // one its layer was read from (notePictureFile).
  static QImage readPicture(const TFilePath &file, bool isBackground, const QSize &canvasSize);
  // Picture files that are there but that the program cannot read or decode: their layers show blank, and a save
  // must leave the files as they are, since what they hold cannot be shown again. Any thread may ask.
  static void setUnreadablePicture(const QString &path, bool unreadable);
  static bool isUnreadablePicture(const QString &path);
  // Whether the file this layer's pixels come from is such a picture.
  bool hasUnreadablePicture() const { return !imageFile.isEmpty() && isUnreadablePicture(imageFile.getQString()); }
  // Picture files that the document names but that were missing when it was read (or that a save could not copy
  // into a new folder): their layers show blank and keep naming them, so that the picture shows again once the
  // file is back, and a save leaves a file back at that name as it is, since the layer does not show what it
  // holds. The note goes when a read of the document finds the file there or a save writes a picture of its own
  // under that name. Any thread may ask.
  static void setMissingPicture(const QString &path, bool missing);
  static bool isMissingPicture(const QString &path);
  // Whether the file this layer's pixels come from is such a picture.
  bool hasMissingPicture() const { return !imageFile.isEmpty() && isMissingPicture(imageFile.getQString()); }
  // Looks at the picture file at path as a first read of it would, without reading it: where no plain file stands
  // there, it is noted missing, as readPicture notes it.
  static void lookForPicture(const QString &path);
  // Pictures that a read after the opening found missing or unreadable, of which the user has not been told (the
  // opening tells of those it finds); a save tells of them. Any thread may ask.
  static bool isUntoldPicture(const QString &path);
  static void setPictureTold(const QString &path);
  // The file at a picture's name that this process knows for a layer's own: the one the reading of a document found
  // there, or the one a save last put there. It is known by what a stat tells of it (its identity: its device and
  // number, size and time of change, followed through a link) and, once this process has read or written its bytes,
  // by their checksum (FileChecksum::picture). A save replaces, renames away or removes the file at such a name only
  // while it is that very file, or one of the same bytes.
  struct PictureFileNote
  {
    QString identity;
    QByteArray checksum;
  };
  // Notes the file at path, or forgets the name where no plain file stands. known tells what is known of its bytes:
  // the checksum of the file now at path (with no identity), or the note of the file where it stood before it was
  // moved to path, which counts only while it is that very file. Without either, what is known of the file noted there
  // stays as long as it is the same file. Any thread may note or ask.
  static void notePictureFile(const QString &path, const PictureFileNote &known = {});
  // What is noted of the file at a picture's name; empty for a name without a note.
  static PictureFileNote pictureFileNote(const QString &path);
  // Whether a plain file stands at a noted name that is not the file noted there: put there, or written, since.
  // False for a name without a note, where nothing tells which file is the layer's. A file of the same bytes put there
  // is another file until confirmPictureFile has read it.
  static bool isPictureFileReplaced(const QString &path);
  // The noted names of folder (its own files, not those of folders in it) where another file of the same size stands
  // now than the one noted, whose bytes the note knows: confirmPictureFile tells whether it holds them.
  static QStringList pictureFilesToConfirm(const QString &folder);
  // Reads the whole file at a noted name (any thread but the GUI thread's) and, where it holds the bytes noted, notes
  // it as the file there: a file touched, copied over or written anew with the same bytes is the layer's own. True
  // when it does.
  static bool confirmPictureFile(const QString &path);
  // Takes a picture a worker read from file with readPicture into the image cache, as the first use would have
  // read it, unless the layer reads another file by now, is modified, or has cached pixels. markLoaded false is
  // for workers that must not change imageState.
  bool adoptPicture(const TFilePath &file, const QImage &picture, bool markLoaded = true);

  QImage getImage();
  QPixmap getPixmap();
  QImage getImageCopy();
  void clear();
  // The picture's size without decoding it.
  QSize getImageSize() const;
  // A background nobody has drawn on: its pixels are the one white picture of its size that every untouched
  // background shares, until something paints on it.
  bool isBlank() const;
  // A drawing layer nobody has drawn on yet: it holds no pixels (they are made, transparent and canvas-sized,
  // when first asked for), and renders as nothing.
  bool isUndrawn() const;
  // Lets a drawing layer that has no file go back to holding no pixels, as when it was new (the undo of its first
  // stroke). False, changing nothing, for a background or a layer whose file its pixels stand for.
  bool returnToUndrawn();
  // The white picture that untouched backgrounds of this size share.
  static QImage blankBackground(const QSize &size);
  // The layers' pixels are now those of their imageFile (just written to it, as a save says of the layers it
  // wrote): the image cache may drop them when it needs room, for as long as a layer is not marked modified, and
  // they are read again on demand. The cache keeps its budget in one pass over them.
  static void pixelsInFile(const QList<Layer *> &layers);

  // The PNG file an untouched background of this size is saved as: always the same bytes, so that reading
  // recognises it without decoding it.
  static QByteArray blankBackgroundFile(const QSize &size);

  void computeBBox();
  // Sets the box of the drawn pixels and centres the placements on it, the layer staying where it is shown.
  void setBox(const QRect &box);
  void cropToBBox();
  void expandToCanvas();
  // What cropToBBox makes of a canvas-wide picture: the box of its drawn pixels and the picture cut to it.
  // Scanning a whole picture takes long, so a save finds it on a worker (findDrawnCrop, any thread) and the layer
  // takes it only while it still holds the very pixels found from.
  struct DrawnCrop
  {
    qint64 pictureKey = 0;
    QRect box;
    QImage cropped;
  };
  // It is found in drawnCropParts parts, a band of rows each, and partDone, when given, is called after each one
  // (on the scanning thread), so that a save can show how far it is through one large picture.
  static constexpr int drawnCropParts = 16;
  static DrawnCrop findDrawnCrop(const QImage &picture, const std::function<void()> &partDone = {});
  // Whether the layer is canvas-wide with pixels drawn, so that cropToBBox would scan the whole of them.
  bool needsDrawnCrop() const;
  // cropToBBox with found, when found was made from the layer's pixels now; otherwise as cropToBBox().
  void cropToBBox(const DrawnCrop &found);
  QPoint getBBoxTopLeft() const { return bbox.topLeft(); }
  // What places a layer's picture on the canvas, taken on the thread that edits the layer, for work that learns the
  // picture's size only as it reads it.
  struct PictureBox
  {
    QRect box;
    bool fullCanvas = false;
    QSize canvasSize;
    // Where a picture of this size has its top-left corner on the canvas: the origin while the layer is canvas-wide,
    // the box's corner once cropped. A picture whose size is not the box's (another file put at its name) is shown
    // whole: a canvas-sized one covers the canvas, any other stands at the box's corner.
    QPoint origin(const QSize &pictureSize) const;
  };
  PictureBox pictureBox() const { return {bbox, isFullCanvas, canvasSize}; }
  QPoint pictureOrigin(const QSize &pictureSize) const { return pictureBox().origin(pictureSize); }

  // A crop or a widening gave the layer another picture of the same drawing: the pixels before stood on the canvas
  // over from, those after (of cache key after) over to, and each is clear wherever the other does not reach, so
  // the layer shows what it showed. What a view made from the pixels before may go on standing for them.
  struct PictureMoved
  {
    const Layer *layer = nullptr;
    QImage before;
    QRect from;
    qint64 after = 0;
    QRect to;
  };
  using PictureMovedObserver = std::function<void(const PictureMoved &)>;
  // Observers are told on the thread that moved the picture, as it is moved; they may not add or remove observers
  // then. The id returned removes the observer.
  static int addPictureMovedObserver(PictureMovedObserver observer);
  static void removePictureMovedObserver(int id);

  const Placement &getPlacement(int which) const;
  const Placement &getCurrentPlacement() const { return getPlacement(currentMatrixPos); }
  QTransform getCurrentMatrix() const;
  void setPlacement(const Placement &placement, int which);
  void translatePlacement(const QPointF &delta, int which);
  void setPlacementScale(double scaleX, double scaleY, int which);
  void rotatePlacement(double angle, int which);

  QString getName() const { return name; }
  // Calls visit for every layer alive, wherever it is held (a document, an undo step, a copy); no layer is made
  // or destroyed meanwhile. A save uses it to keep the pixels of layers outside the document it writes.
  static void forEachLayer(const std::function<void(Layer *)> &visit);
  // A new layer with this one's pixels, placements, flags and timing, but no file and not background.
  Layer *clone();

  // Animation within a panel of the given duration; frames count from 0.
  QTransform getMatrixAtFrame(int frame, int duration) const;
  bool isAnimated() const;
  bool hasEqualPlacements() const { return startPlacement == endPlacement; }
  bool isControlPointOnPath() const;
  void resetAnimation();
  void drawMotionPath(QPainter *painter, Sketch *sketch) const;

  std::string cacheId = "LAYER#" + std::to_string(reinterpret_cast<quintptr>(this));
  int currentMatrixPos = StartMatrix;
  Placement startPlacement;
  Placement endPlacement;
  QString name;
  bool isBackground = false;
  bool hidden = false;
  bool locked = false;
  QRect bbox; // inclusive, canvas pixels; empty is QRect(), with corners (0, 0) and (-1, -1)
  QSize canvasSize;
  TFilePath imageFile;
  QString savedImageFile;
  QString nextImageFile;
  // Atomic because the player's loading thread may mark a background layer loaded.
  std::atomic<int> imageState{ImageInFile};
  bool isFullCanvas = false;

private:
  // Notes what a read of the picture at path found: no plain file there, or one it could read or not.
  static void notePictureRead(const QString &path, bool there, bool read);
  QImage loadRaster(bool markLoaded);
  // Caches pixels read from the file; the caller holds m_loadMutex.
  void storeFilePicture(const QImage &raster, bool markLoaded);
  static QImage blankPicture(const QSize &size, bool isBackground);
  // Tells the image cache what it may do with the picture under cacheId: share it or drop it for room.
  void describeCacheEntry(bool fromFile);
  // What the image cache asks before it drops the pixels: they are the file's while the layer is unmodified.
  std::function<bool()> reloadableWhileUnmodified();
  QImage blankRaster(const QSize &size) const;
  QPoint bboxCenter() const;
  // Tells the observers that the picture before, which stood over from, was replaced by the one cached now.
  void tellPictureMoved(const QImage &before, const QRect &from) const;
  Placement *editablePlacement(int which);
  void registerLayer();

  // Serialises the lazy load so that the GUI thread and a worker do not both read the file.
  QMutex m_loadMutex;
};
