#pragma once

#include "layer.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class HeldPictures;
class QPainter;
class Sketch;

// The pictures a canvas shows its sketch from below 1:1: each layer reduced by a power of two with area
// averaging. Drawing the full pictures smoothly at such a scale reads a few of their pixels and loses the lines
// that fall between them; a reduced picture averages every pixel it covers, so a thin line stays a fainter line.
// A layer's reduced picture is made again only when its pixels change, and a stroke's pieces only redo the blocks
// they touched; a layer that moves or is hidden costs nothing. Nor does one whose pixels the image cache let go
// while they are those of its file, which the reduced picture names.
//
// Every picture held here names the pixels it was made from: their cache key, and the file they were then when
// they were the file's. It is shown, taken or handed back as the layer's only while those are the layer's pixels
// now (the cache holds pixels of that key, or the layer still reads that file, unchanged); otherwise it is asked
// for again, and meanwhile stands in for the layer. A read is stamped with what the layer had when it was asked
// for, never with what it has when it arrives.
//
// A paint never reads a layer's pixels on the GUI thread, nor reduces a whole picture there: pixels held only in
// their file or compressed are read (and reduced) on the loading pool, several layers at once, and so are the
// reduced pictures of a new level made from pixels in memory, while the paint shows the layer's last reduced
// picture; the canvas repaints as they arrive.
//
// Each picture is drawn over the part of the canvas that the pixels it was made from covered. A layer cropped to its
// drawing or widened to the canvas (Layer::PictureMoved) shows the same drawing from other pixels: the pictures made
// from the pixels before stand for those after, and the frame says it shows what it showed, so that nothing is read,
// reduced or composed again for it. Only a stroke's blocks are reduced on the GUI thread. The picture of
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

  // What paint() draws at a level, taken on the GUI thread. Its pictures are shared copies, so another thread may
  // draw it while the GUI thread goes on.
  struct Frame
  {
    // A layer's picture reduced by level inside a clear margin of that many reduced pixels, standing for the
    // layer's size from origin, placed by matrix; no picture draws nothing.
    struct Placed
    {
      QImage picture;
      int level = 0;
      int margin = 0;
      QSize size;
      QTransform matrix;
      QPoint origin;
    };
    QSize canvas;
    // The background: white over its size when hidden.
    bool backgroundHidden = false;
    Placed background;
    // The layers above it that show, bottom first.
    std::vector<Placed> layers;
    // Changes whenever the picture drawn would.
    QByteArray shown;
    // The layers' order, placements and pixels, whatever level draws them.
    QByteArray content;
    // Every picture drawn shows its layer's pixels now: none stands in while another is asked for.
    bool current = true;
  };

  // The sketch as edited at this level (each layer at its current placement, the background white when hidden), from
  // the pictures reduced by level; at level 0 from the full pixels where these are at hand. Asks for what it lacks.
  Frame frame(Sketch &sketch, int level, const QSize &canvas);
  // Draws a frame under the painter's world matrix, cut at the canvas's edges as the canvas picture cuts it. Any
  // thread.
  static void draw(QPainter &painter, const Frame &frame);
  // Draws the frame of the sketch at this level.
  void paint(QPainter &painter, Sketch &sketch, int level, const QSize &canvas);

  // For a paint at full size: puts the pixels of every layer the sketch shows into held and returns true when all
  // are at hand. The others are read in the background meanwhile; once read they are kept here until
  // dropFullPictures(), so that the cache's budget does not make every paint read them again.
  bool fullPictures(Sketch &sketch, HeldPictures &held);
  void dropFullPictures();

  // A stroke changed layerRect of the layer's pixels, which had the cache key before and have after now; a
  // picture made from the pixels before then only needs those blocks redone. Any other change of the pixels redoes
  // the whole picture.
  void strokeChanged(const Layer *layer, const QRect &layerRect, qint64 before, qint64 after);
  // A stroke painted the first pixels of a layer that held none (a new layer), changing layerRect only; its
  // pixels have the cache key after now. The next paint reduces only those blocks, onto a clear picture.
  void strokeOnUndrawn(const Layer *layer, const QRect &layerRect, qint64 after);

  // A stroke is about to paint the layer's pixels, which it has not painted yet. The cache may hold them under a
  // new key (brought back from a compressed copy, or read again after it let them go) while they are still its
  // file's: the pictures made from that file take their key, so that the stroke's blocks are redone on them rather
  // than the whole picture reduced again before the stroke shows.
  void strokeStarts(const Layer *layer);

  // A layer's picture was cropped or widened: what was made from the pixels before stands for those after.
  void pictureMoved(const Layer::PictureMoved &moved);

  // A stroke is about to paint the layer: full pixels kept here that the image cache let go (making no copy of
  // pixels kept here) go back to it as the file's, when they are, so that the stroke reads nothing again on the GUI
  // thread. They are then no longer kept here, where a second reference would make every piece of the stroke copy
  // them.
  void handBack(Layer *layer);

  // Forgets every layer, and the reads under way: what they read arrives nowhere and is not stored.
  void clear();
  // The number of layers whose reduced picture or full pixels are kept, for tests.
  int keptCount() const;
  // The full-size pixels read to make reduced pictures so far: what they cost, for tests.
  qint64 reducedPixelCount() const { return m_reducedPixels; }
  // Of those, the pixels reduced on the GUI thread (a stroke's blocks), for tests.
  qint64 guiReducedPixelCount() const { return m_guiReducedPixels; }
  // The bytes of the reduced pictures kept, for tests.
  qint64 reducedBytes() const;
  // The level of the reduced picture the layer is shown from; -1 when there is none.
  int shownLevel(const Layer *layer) const;

  // Whether a canvas keeps the pixels of picture for its paints at full size: the image cache letting them go
  // frees nothing then, so it keeps no compressed copy of them. Any thread.
  static bool keepsPixels(const QImage &picture);

private:
  // The file a layer's pixels were those of: its path, time and size then.
  struct FileStamp
  {
    QString path;
    QDateTime time;
    qint64 size = -1;
    // The file the layer's pixels equal while it is unmodified, as it is now; an empty path when none.
    static FileStamp of(const Layer *layer);
    bool isValid() const { return !path.isEmpty(); }
    bool operator==(const FileStamp &other) const
    {
      return path == other.path && time == other.time && size == other.size;
    }
  };
  // Which pixels a picture was made from: their cache key (0 when unknown), and the file they were the pixels of
  // then (none when they were not a file's).
  struct Source
  {
    qint64 key = 0;
    FileStamp file;
    // Whether a picture made from these pixels shows those of now; when it does, it takes the key or file they have
    // now as well, which name the same pixels.
    bool follow(const Source &now);
    // The same pixels give the same value, whichever of their names they are known by.
    QByteArray identity() const;
  };
  // The layer's pixels as they are now: the cache's when it holds them uncompressed, what names them, and where on
  // the canvas their top-left corner stands (at the box's corner while their size is not known), placed by box.
  struct Pixels
  {
    QImage held;
    Source source;
    QPoint origin;
    Layer::PictureBox box;
  };
  // A layer's pixels reduced by level inside a clear margin of that many reduced pixels; size and origin are those
  // of the pixels it was made from.
  struct Reduction
  {
    QImage picture;
    int level = -1;
    int margin = 0;
    QSize size;
    QPoint origin;
    Source source;
  };
  // What the last frame said of a layer: the pixels it found (their key and where they stood), the picture it drew
  // them from under matrix, and what it put in the frame's keys for the picture and the pixels.
  struct Said
  {
    qint64 pixels = 0;
    QPoint origin;
    qint64 picture = 0;
    QTransform matrix;
    QByteArray shown;
    QByteArray content;
  };
  // The blocks of a layer a stroke changed since a picture was made: the pixels of key from (or no pixels at all)
  // become those of key to once they are redone.
  struct Blocks
  {
    QRect rect;
    qint64 from = 0;
    bool fromClear = false;
    qint64 to = 0;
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
    // What a stroke changed since.
    Blocks pending;
    // The full pixels kept for paints at full size, and what they are.
    KeptPixels full;
    Source fullSource;
    // The file whose read gave no picture, not read again.
    QString unreadable;
    Said said;
    // What a frame says of the pixels a crop or a widening made of those it said: pixels and origin are theirs,
    // picture (those pixels themselves, or a reduced picture cut from the one drawn then) looks as the picture said
    // before, and matrix, shown and content are what was said of that.
    Said moved;
    // A read under way of the pixels of key from arrives as one of those of key to.
    qint64 renamedFrom = 0;
    qint64 renamedTo = 0;
  };

  // What a layer is drawn from: a picture reduced by level inside a clear margin of that many reduced pixels, the
  // full pixels at level 0, or nothing yet; size and origin are those of the full pixels it shows. current tells
  // whether it shows the layer's pixels now, rather than standing in for them.
  struct Shown
  {
    const QImage *picture = nullptr;
    int level = 0;
    int margin = 0;
    QSize size;
    QPoint origin;
    bool current = false;
  };
  // A layer's pixels read in the background, with their reduced picture when one was asked for.
  struct Request;
  struct Loaded;

  // The layer's pixels now, looked up without reading or decompressing them.
  static Pixels pixelsOf(const Layer *layer);
  // The reduced picture of the layer's pixels, made or brought up to date only when they changed since; while the
  // pixels are being read or reduced, the layer's last reduced picture at whatever level it has. pixels are the
  // layer's as looked up by pixelsOf(), looked up again when they are fetched here.
  Shown current(Layer *layer, Pixels &pixels, int level, int margin);
  // The layer's last reduced picture, whatever its level, standing in; nothing when it has none.
  static Shown lastShown(const Entry &entry);
  // The layer's pixels when they are held in memory: by the image cache, or here for a paint at full size (all but
  // the current layer's).
  const QImage *fullPixels(Layer *layer, Entry &entry, const Pixels &pixels);
  // The layer's pixels are held only in their file or compressed: a paint would have to read them.
  static bool needsReading(const Layer *layer);
  // Asks for the layer's pixels to be read in the background (reduced by level when above 0), or for the pixels held
  // to be reduced there; the reads asked for during a paint start together after it. False when its file gave no
  // picture before.
  bool requestRead(Layer *layer, int level, int margin, const Pixels &pixels);
  // Starts the reads asked for, from the event loop once the paint that asked for them has ended.
  void startReadsLater();
  void startReads();
  static Loaded read(const Request &request);
  void arrived(const Loaded &loaded);
  // Keeps of a reduced picture only the blocks over extent (on the canvas), inside their margin: it shows the same
  // there, and the rest of it, clear, goes.
  static void cutTo(Reduction &reduction, const QRect &extent);
  // Brings the picture up to date with the stroke's blocks on the GUI thread, when the pixels differ from those it
  // was made from by those alone.
  bool redoBlocks(Entry &entry, Reduction &reduction, const Pixels &pixels);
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
  class Reads;
  std::unique_ptr<Reads> m_reads;
  // The reads queued to start after the paint run on this object's thread, and go with it.
  QObject m_context;
  bool m_startQueued = false;
  int m_movedObserver = 0;
};
