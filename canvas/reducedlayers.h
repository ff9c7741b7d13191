#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class HeldPictures;
class Layer;
class QPainter;
class Sketch;

// The pictures a canvas shows its sketch from below 1:1: each layer reduced by a power of two with area
// averaging. Drawing the full pictures smoothly at such a scale reads a few of their pixels and loses the lines
// that fall between them; a reduced picture averages every pixel it covers, so a thin line stays a fainter line.
// A layer's reduced picture is made again only when its pixels change, and a stroke's pieces only redo the blocks
// they touched; a layer that moves or is hidden costs nothing. Nor does one whose pixels the image cache let go:
// they are those of its file, which the reduced picture was made from while the file is unchanged, so a paint
// reads no picture that it does not need.
//
// A paint never reads a layer's pixels on the GUI thread, nor reduces a whole picture there: pixels held only in
// their file or compressed are read (and reduced) on the loading pool, several layers at once, and so are the
// reduced pictures of a new level made from pixels in memory, while the paint shows the layer's last reduced
// picture; the canvas repaints as they arrive. Only a stroke's blocks are reduced on the GUI thread. The picture of
// the level shown before is kept beside the current one, so that zooming back or leaving full screen finds it.
// What a paint finds to read starts after the paint, from the event loop: starting it may end earlier reads, whose
// progress the window shows, and nothing may repaint the window inside a paint.
class ReducedLayers
{
public:
  ReducedLayers();
  ~ReducedLayers();
  ReducedLayers(const ReducedLayers &) = delete;
  ReducedLayers &operator=(const ReducedLayers &) = delete;

  // Called on the GUI thread whenever pictures read or reduced in the background have arrived.
  void setArrivalHandler(std::function<void()> arrived) { m_arrived = std::move(arrived); }
  // Pictures are being read in the background for the canvas.
  bool isLoading() const { return !m_loading.empty(); }

  // The reduction to draw a view of this scale from: the largest level whose pictures, 2^level times smaller,
  // are still at least the view's size; 0 from 1/2 up, where the full pictures lose no line.
  static int levelFor(double scale);

  // Paints the sketch as edited (each layer at its current placement, the background white when hidden) under
  // the painter's world matrix, from the pictures reduced by level, cut at the canvas's edges as the canvas
  // picture cuts them. At level 0 the layers are drawn from their full pixels where these are at hand.
  void paint(QPainter &painter, Sketch &sketch, int level, const QSize &canvas);

  // For a paint at full size: puts the pixels of every layer the sketch shows into held and returns true when all
  // are at hand. The others are read in the background meanwhile; once read they are kept here until
  // dropFullPictures(), so that the cache's budget does not make every paint read them again.
  bool fullPictures(Sketch &sketch, HeldPictures &held);
  void dropFullPictures();

  // A stroke changed layerRect of the layer's pixels, which had the cache key before and have after now; the
  // next paint then redoes only those blocks. Any other change of the pixels redoes the whole picture.
  void strokeChanged(const Layer *layer, const QRect &layerRect, qint64 before, qint64 after);
  // A stroke painted the first pixels of a layer that held none (a new layer), changing layerRect only; its
  // pixels have the cache key after now. The next paint reduces only those blocks, onto a clear picture.
  void strokeOnUndrawn(const Layer *layer, const QRect &layerRect, qint64 after);

  // A stroke is about to paint the layer's pixels, which it has not painted yet. The cache may hold them under a
  // new key (brought back from a compressed copy, or read again after it let them go): while the layer is
  // unmodified they are still its file's, so a reduced picture made from that file shows them, and the stroke's
  // blocks are redone on it rather than the whole picture reduced again before the stroke shows.
  void strokeStarts(const Layer *layer, const QImage &pixels);

  // A stroke is about to paint the layer: full pixels kept here that the image cache let go (making no copy of
  // pixels kept here) go back to it as the file's, so that the stroke reads nothing again on the GUI thread. They
  // are then no longer kept here, where a second reference would make every piece of the stroke copy them.
  void handBack(Layer *layer);

  // What paint() draws at this level as one value, which changes whenever the picture it paints would: the layers'
  // order, placements and reduced pictures, brought up to date first (reading only the pixels that changed).
  QByteArray shownState(Sketch &sketch, int level, const QSize &canvas);

  // Forgets every layer, and the reads under way: what they read arrives nowhere and is not stored.
  void clear();
  // The number of layers whose reduced picture is kept, for tests.
  int keptCount() const { return int(m_entries.size()); }
  // The full-size pixels read to make reduced pictures so far: what they cost, for tests.
  qint64 reducedPixelCount() const { return m_reducedPixels; }
  // Of those, the pixels reduced on the GUI thread (a stroke's blocks), for tests.
  qint64 guiReducedPixelCount() const { return m_guiReducedPixels; }
  // The level of the reduced picture the layer is shown from; -1 when there is none.
  int shownLevel(const Layer *layer) const;

  // Whether a canvas keeps the pixels of picture for its paints at full size: the image cache letting them go
  // frees nothing then, so it keeps no compressed copy of them. Any thread.
  static bool keepsPixels(const QImage &picture);

private:
  // The file a layer's pixels were those of when something was made from them: its path, time and size then.
  struct FileStamp
  {
    QString path;
    QDateTime time;
    qint64 size = -1;
    // The file the layer's pixels equal while it is unmodified, as it is now; an empty path when none.
    static FileStamp of(const Layer *layer);
    // The layer, unmodified, still reads this file, unchanged since.
    bool stillRead(const Layer *layer) const;
  };
  // A layer's pixels reduced by level inside a clear margin of that many reduced pixels, made from the pixels of
  // the cache key (or of the file) given.
  struct Reduction
  {
    QImage picture;
    int level = -1;
    int margin = 0;
    QSize size;
    qint64 key = 0;
    FileStamp file;
  };
  // Full pixels a canvas keeps, known to keepsPixels() while kept.
  class KeptPixels
  {
  public:
    KeptPixels() = default;
    KeptPixels(const KeptPixels &other) { set(other.m_image); }
    KeptPixels &operator=(const KeptPixels &other);
    ~KeptPixels() { set(QImage()); }
    void set(const QImage &image);
    const QImage &image() const { return m_image; }

  private:
    QImage m_image;
  };
  struct Entry
  {
    // The picture shown, and the one of the level shown before it.
    Reduction reduced;
    Reduction before;
    // Blocks a stroke changed since the last paint, and the key of the pixels once they are changed.
    QRect pending;
    qint64 pendingKey = 0;
    // The pending blocks lie on a layer that was clear before them: no reduced picture was made from it yet.
    bool clearBeforePending = false;
    // The full pixels kept for paints at full size, and the file they are those of (empty when none).
    KeptPixels full;
    FileStamp fullFile;
    // The file whose read gave no picture, not read again.
    QString unreadable;
  };

  // What a layer is drawn from: a picture reduced by level inside a clear margin of that many reduced pixels, the
  // full pixels at level 0, or nothing yet; size is the layer's full size.
  struct Shown
  {
    const QImage *picture = nullptr;
    int level = 0;
    int margin = 0;
    QSize size;
  };
  // A layer's pixels read in the background, with their reduced picture when one was asked for.
  struct Request;
  struct Loaded;

  // The reduced picture of the layer's pixels, made or brought up to date only when they changed since; while the
  // pixels are being read or reduced, the layer's last reduced picture at whatever level it has.
  Shown current(Layer *layer, int level, int margin);
  // The layer's last reduced picture, whatever its level; nothing when it has none.
  Shown lastShown(const Layer *layer, int level, int margin) const;
  // The layer's pixels when they are held in memory: by the image cache, or here for a paint at full size (all but
  // the current layer's).
  const QImage *fullPixels(Layer *layer);
  // The layer's pixels are held only in their file or compressed: a paint would have to read them.
  static bool needsReading(const Layer *layer);
  // Asks for the layer's pixels to be read in the background (reduced by level when above 0), or for pixels in
  // memory to be reduced there; the reads asked for during a paint start together after it. False when its file
  // gave no picture before.
  bool requestRead(Layer *layer, int level, int margin, const QImage &pixels = QImage());
  // Starts the reads asked for, from the event loop once the paint that asked for them has ended.
  void startReadsLater();
  void startReads();
  static Loaded read(const Request &request);
  void arrived(const Loaded &loaded);
  // The layer's reduced picture brought up to date with a stroke's blocks on the GUI thread, when the pixels differ
  // from it by those alone; null when the whole picture must be reduced.
  const QImage *redoneInPart(const Layer *layer, const QImage &image, int level, int margin);
  // Whether the reduction shows the layer's pixels at this level and margin, found without asking for the pixels.
  static bool showsPixels(const Reduction &reduction, const Layer *layer, int level, int margin);
  // Forgets the layers the sketch no longer holds.
  void keepOnly(const Sketch &sketch);

  // Reduces area of image into picture and counts its pixels.
  void reduceArea(QImage &picture, const QImage &image, int level, const QRect &area);

  std::unordered_map<const Layer *, Entry> m_entries;
  qint64 m_reducedPixels = 0;
  qint64 m_guiReducedPixels = 0;
  std::function<void()> m_arrived;
  // The layers being read, and the reads asked for that have not started yet.
  std::unordered_set<const Layer *> m_loading;
  std::vector<Request> m_requests;
  // The cache's pixels a paint at full size draws, held only for that paint, and the sketch's current layer then.
  std::list<QImage> m_atHand;
  const Layer *m_currentLayer = nullptr;
  // What each layer is drawn from during a paint, kept between paints only for its room.
  std::unordered_map<const Layer *, Shown> m_shown;
  class Reads;
  std::unique_ptr<Reads> m_reads;
  // The reads queued to start after the paint run on this object's thread, and go with it.
  QObject m_context;
  bool m_startQueued = false;
};
