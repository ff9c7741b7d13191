#include "layer.h"

#include "filechecksum.h"
#include "heldpictures.h"
#include "modelcontext.h"
#include "movingfiles.h"
#include "storyboard.h"
#include "timagecache.h"
#include "timagereader.h"
#include "trop.h"
#include "tsystem.h"
#include "tthreadpools.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QMutexLocker>
#include <QSet>
#include <QPainter>

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
const QString defaultLayerName = QStringLiteral("Layer");

QSize currentCanvasSize()
{
  const StoryBoard *storyBoard = ModelContext::instance()->getCurrentStoryBoard();
  return storyBoard ? storyBoard->getCanvasSize() : QSize(-1, -1);
}

TImageCache *cache()
{
  return TImageCache::instance();
}

QMutex &registryMutex()
{
  static QMutex mutex;
  return mutex;
}

QSet<Layer *> &registry()
{
  static QSet<Layer *> layers;
  return layers;
}

QString pictureKey(const QString &path)
{
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Picture files noted for what their layers could not read from them, by cleaned absolute path; any thread may
// note or ask.
class PictureNotes
{
public:
  void note(const QString &path, bool noted)
  {
    if (path.isEmpty())
      return;
    QMutexLocker locker(&m_mutex);
    if (noted)
      m_paths.insert(pictureKey(path));
    else if (!m_paths.isEmpty())
      m_paths.remove(pictureKey(path));
  }

  bool contains(const QString &path)
  {
    if (path.isEmpty())
      return false;
    QMutexLocker locker(&m_mutex);
    // Asked for every layer of every save, when there is mostly no such picture at all.
    return !m_paths.isEmpty() && m_paths.contains(pictureKey(path));
  }

private:
  QMutex m_mutex;
  QSet<QString> m_paths;
};

// The files at picture names that layers were read from or saves wrote, by cleaned absolute path, with what is known
// of their bytes.
class PictureFileNotes
{
public:
  void note(const QString &path, const Layer::PictureFileNote &known)
  {
    if (path.isEmpty())
      return;
    // Followed through a link, as a reading of its picture follows it.
    const QString identity = TSystem::fileIdentity(TFilePath(path), true);
    const QString key = pictureKey(path);
    const std::lock_guard<std::mutex> locker(m_mutex);
    if (identity.isEmpty()) {
      m_files.remove(key);
      return;
    }
    QByteArray checksum = known.identity.isEmpty() || known.identity == identity ? known.checksum : QByteArray();
    const auto noted = m_files.constFind(key);
    if (checksum.isEmpty() && noted != m_files.cend() && noted->identity == identity)
      checksum = noted->checksum;
    m_files.insert(key, {identity, checksum});
  }

  Layer::PictureFileNote find(const QString &path)
  {
    if (path.isEmpty())
      return {};
    const QString key = pictureKey(path);
    const std::lock_guard<std::mutex> locker(m_mutex);
    return m_files.value(key);
  }

  bool isReplaced(const QString &path)
  {
    const QString noted = find(path).identity;
    if (noted.isEmpty())
      return false;
    const QString now = TSystem::fileIdentity(TFilePath(path), true);
    return !now.isEmpty() && now != noted;
  }

  // Whether the checksum of the bytes of the file of that identity, read at path, tells the note something: the
  // checksum of the file it names, whether a file put there holds the bytes it knows, or, while it knows no bytes
  // yet, the file that is read first.
  bool wantsChecksum(const QString &path, const QString &identity)
  {
    if (identity.isEmpty())
      return false;
    const QString key = pictureKey(path);
    const std::lock_guard<std::mutex> locker(m_mutex);
    const auto noted = m_files.constFind(key);
    return noted != m_files.cend() && (noted->identity != identity || noted->checksum.isEmpty());
  }

  // The bytes of the file of that identity, read at path, have the checksum: the note learns it, or takes that
  // identity where the bytes are those it knows. While it knows no bytes, the file read is the one its layer was read
  // from, whatever file stood there when only its header was looked at.
  void noteRead(const QString &path, const QString &identity, const QByteArray &checksum)
  {
    if (!identity.isEmpty() && !checksum.isEmpty())
      learn(pictureKey(path), identity, checksum);
  }

  QStringList toConfirm(const QString &folder)
  {
    const QString prefix = pictureKey(folder) + QLatin1Char('/');
    QList<QPair<QString, QString>> known;
    {
      const std::lock_guard<std::mutex> locker(m_mutex);
      for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (!it->checksum.isEmpty() && it.key().startsWith(prefix) &&
            it.key().indexOf(QLatin1Char('/'), prefix.size()) < 0)
          known.append({it.key(), it->identity});
      }
    }
    // A look at each file, on the encoding pool's free threads and this one: a folder of a thousand pictures read is
    // a thousand looks, and on a network folder each is a round trip. Not the loading pool's: every save waits for
    // that one as it ends, and its threads, made again as the next save begins, are not free yet.
    std::vector<char> isChanged(size_t(known.size()), 0);
    // A file of another size holds other bytes: it is not read.
    TThreadPools::runOnFreeThreads(TThreadPools::encoding(), int(known.size()), [&known, &isChanged](int i) {
      const QString now = TSystem::fileIdentity(TFilePath(known[i].first), true);
      isChanged[size_t(i)] = !now.isEmpty() && now != known[i].second &&
                             TSystem::identitySize(now) == TSystem::identitySize(known[i].second);
    });
    QStringList changed;
    for (qsizetype i = 0; i < known.size(); ++i) {
      if (isChanged[size_t(i)])
        changed << known[i].first;
    }
    return changed;
  }

  bool confirm(const QString &path)
  {
    const QByteArray expected = find(path).checksum;
    QFile file;
    if (expected.isEmpty() || !TSystem::openRegularFile(file, TFilePath(path)))
      return false;
    const QString identity = TSystem::fileIdentity(file);
    const QByteArray checksum = FileChecksum::ofDevice(&file);
    // A file written while it was read holds neither what was read nor, maybe, what the note knows.
    if (identity.isEmpty() || checksum != expected || TSystem::fileIdentity(file) != identity)
      return false;
    return learn(pictureKey(path), identity, checksum);
  }

private:
  bool learn(const QString &key, const QString &identity, const QByteArray &checksum)
  {
    const std::lock_guard<std::mutex> locker(m_mutex);
    const auto noted = m_files.find(key);
    if (noted == m_files.end())
      return false;
    if (noted->identity == identity || noted->checksum.isEmpty()) {
      if (noted->checksum.isEmpty())
        noted->checksum = checksum;
      noted->identity = identity;
      return noted->checksum == checksum;
    }
    if (noted->checksum != checksum)
      return false;
    noted->identity = identity;
    return true;
  }

  std::mutex m_mutex;
  QHash<QString, Layer::PictureFileNote> m_files;
};

PictureFileNotes &pictureFiles()
{
  static PictureFileNotes notes;
  return notes;
}

PictureNotes &unreadablePictures()
{
  static PictureNotes notes;
  return notes;
}

PictureNotes &missingPictures()
{
  static PictureNotes notes;
  return notes;
}

PictureNotes &untoldPictures()
{
  static PictureNotes notes;
  return notes;
}

// The part of a picture inside rect. A crop that keeps most of the picture shares its pixels read-only (whoever
// paints on it gets a copy first) rather than copying them: drawn layers are mostly such crops, and a save crops
// every layer of the board. A small crop is copied, so that the rest of the picture can go.
QImage croppedPicture(const QImage &picture, const QRect &rect)
{
  const bool mostOfIt = qint64(rect.width()) * rect.height() * 2 >= qint64(picture.width()) * picture.height();
  if (!mostOfIt || picture.depth() != 32 || !picture.rect().contains(rect))
    return TRop::copy(picture, rect);
  auto *held = new QImage(picture);
  const uchar *first = held->constBits() + qsizetype(rect.top()) * held->bytesPerLine() + qsizetype(rect.left()) * 4;
  return QImage(
      first, rect.width(), rect.height(), held->bytesPerLine(), held->format(),
      [](void *info) { delete static_cast<QImage *>(info); }, held);
}

// Who is told of the pictures that crops and widenings move; a standard lock, which race checkers see.
struct MovedObservers
{
  std::mutex mutex;
  int nextId = 0;
  std::vector<std::pair<int, Layer::PictureMovedObserver>> observers;
};

MovedObservers &movedObservers()
{
  static MovedObservers observers;
  return observers;
}

// A placement that no layer owns, returned for positions other than start and end.
const Placement &outOfRangePlacement()
{
  static const Placement placement;
  return placement;
}
}

Layer::Layer(const TFilePath &imageFile, const Placement &placement, bool isBackground)
    : startPlacement(placement), endPlacement(placement), name(defaultLayerName), isBackground(isBackground),
      canvasSize(currentCanvasSize()), imageFile(imageFile), savedImageFile(imageFile.getQString())
{
  registerLayer();
}

Layer::Layer(const QImage &image, const Placement &placement, bool isBackground)
    : startPlacement(placement), endPlacement(placement), name(defaultLayerName), isBackground(isBackground),
      canvasSize(currentCanvasSize()), imageState(ImageLoaded), isFullCanvas(true)
{
  registerLayer();
  cache()->add(cacheId, image, true);
}

Layer::Layer(const QSize &size, bool isBackground)
    : isBackground(isBackground), canvasSize(currentCanvasSize()), imageState(ImageLoaded), isFullCanvas(true)
{
  registerLayer();
  if (!cache()->isCached(cacheId))
    cache()->add(cacheId, blankRaster(size), true);
}

Layer::Layer(bool isBackground)
    : name(defaultLayerName), isBackground(isBackground), canvasSize(currentCanvasSize()), imageState(ImageModified),
      isFullCanvas(true)
{
  registerLayer();
  // A background starts as the white picture every untouched one shares. A drawing layer holds no pixels at
  // all until something asks for them (the first stroke): a canvas-sized picture made now would cost its
  // allocation and a scan for its box on every new layer.
  if (isBackground) {
    cache()->add(cacheId, blankRaster(canvasSize), true);
    describeCacheEntry(false);
  } else {
    cache()->remove(cacheId);
  }
}

bool Layer::isUndrawn() const
{
  return !isBackground && isFullCanvas && imageFile.isEmpty() && !cache()->isCached(cacheId);
}

bool Layer::returnToUndrawn()
{
  if (isBackground || !imageFile.isEmpty())
    return false;
  cache()->remove(cacheId);
  isFullCanvas = true;
  bbox = QRect();
  return true;
}

Layer::~Layer()
{
  {
    QMutexLocker locker(&registryMutex());
    registry().remove(this);
  }
  cache()->remove(cacheId);
}

void Layer::registerLayer()
{
  QMutexLocker locker(&registryMutex());
  registry().insert(this);
}

void Layer::forEachLayer(const std::function<void(Layer *)> &visit)
{
  QMutexLocker locker(&registryMutex());
  for (Layer *layer : std::as_const(registry()))
    visit(layer);
}

QImage Layer::blankBackground(const QSize &size)
{
  static QMutex mutex;
  static QList<QImage> pictures;
  if (size.isEmpty())
    return QImage();
  QMutexLocker locker(&mutex);
  for (const QImage &picture : std::as_const(pictures))
    if (picture.size() == size)
      return picture;
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull())
    return picture;
  picture.fill(Qt::white);
  // Storyboards use one canvas size, or very few: the pictures live as long as the program.
  pictures.append(picture);
  return picture;
}

QByteArray Layer::blankBackgroundFile(const QSize &size)
{
  static QMutex mutex;
  static QHash<quint64, QByteArray> files;
  const QImage picture = blankBackground(size);
  if (picture.isNull())
    return QByteArray();
  const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
  QMutexLocker locker(&mutex);
  auto it = files.find(key);
  if (it == files.end()) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The strongest compression: the file is encoded once per size, and white compresses very well.
    writer.setQuality(0);
    if (!writer.write(picture))
      bytes.clear();
    it = files.insert(key, bytes);
  }
  return *it;
}

bool Layer::isBlank() const
{
  if (!isBackground)
    return false;
  // The shared white picture is never dropped for room, so a picture held only compressed is not it.
  const QImage cached = cache()->peek(cacheId);
  // Shared pixels are painted on only after a copy of them is taken, so the same memory means untouched.
  return !cached.isNull() && cached.constBits() == blankBackground(cached.size()).constBits();
}

QImage Layer::blankPicture(const QSize &size, bool isBackground)
{
  if (size.isEmpty())
    return QImage();
  return isBackground ? blankBackground(size) : TRop::transparentImage(size);
}

QImage Layer::blankRaster(const QSize &size) const
{
  return blankPicture(size, isBackground);
}

QImage Layer::getRaster(bool markLoaded)
{
  if (const QImage *held = HeldPictures::find(this))
    return *held;
  // One look, not isCached() then get(): another thread may make the cache let the pixels go in between.
  const QImage cached = cache()->get(cacheId, true);
  if (!cached.isNull())
    return cached;
  return loadRaster(markLoaded);
}

namespace
{
// The checksum of the plain file at path while it is the file of that identity, streamed from its first byte to its
// last; empty where another file stands there by now, or it cannot be read.
QByteArray checksumOfFile(const QString &path, const QString &identity)
{
  QFile file;
  if (identity.isEmpty() || !TSystem::openRegularFile(file, TFilePath(path)) || TSystem::fileIdentity(file) != identity)
    return QByteArray();
  const QByteArray checksum = FileChecksum::ofDevice(&file);
  return TSystem::fileIdentity(file) == identity ? checksum : QByteArray();
}

// Runs decode, which reads file, open at path with that identity, on this thread while the checksum of the file is
// made on a free thread of the loading pool through a file of its own (the first to come takes decode, which this
// thread is, but for a pool thread quicker than it), so that it costs a read no time where a core is free. A small
// file is decoded and then read again through the same open file: handing it over would cost more than its checksum.
// Empty where the file read is not the one of that identity.
QByteArray checksumMeanwhile(QFile &file, const QString &path, const QString &identity,
                             const std::function<void()> &decode)
{
  if (file.size() < 32 * 1024) {
    decode();
    return file.seek(0) ? FileChecksum::ofDevice(&file) : QByteArray();
  }
  QByteArray checksum;
  TThreadPools::runOnFreeThreads(TThreadPools::loading(), 2, [&](int i) {
    if (i == 0)
      decode();
    else
      checksum = checksumOfFile(path, identity);
  });
  return checksum;
}

// Whether the open file holds exactly what an untouched background of the size is saved as, with the checksum of
// its bytes then. Only a file of that many bytes is read, and it is left at its start otherwise.
bool isBlankBackgroundFile(QFile &file, const QSize &size, QByteArray *checksum)
{
  const QByteArray blank = Layer::blankBackgroundFile(size);
  if (blank.isEmpty() || file.size() != blank.size())
    return false;
  if (file.read(blank.size() + 1) == blank) {
    *checksum = FileChecksum::of(blank);
    return true;
  }
  file.seek(0);
  return false;
}
}

QImage Layer::readPicture(const TFilePath &file, bool isBackground, const QSize &canvasSize)
{
  // The reader turns pictures of any depth into the one form layers draw with; a missing, unreadable or
  // oversized file is shown blank rather than failing.
  QImage raster;
  // A save may be moving the file meanwhile: it is read where it stands now.
  bool there = false;
  const QString path = file.getQString();
  if (!file.isEmpty()) {
    there = MovingFiles::read(path, [&](const QString &at) {
      QFile opened;
      if (!TSystem::openRegularFile(opened, TFilePath(at)))
        return TSystem::isRegularFile(TFilePath(at));
      const QString identity = TSystem::fileIdentity(opened);
      // What was read tells of the file at the layer's own name only: a save's final step may have moved it.
      const bool noting = at == path && pictureFiles().wantsChecksum(path, identity);
      QByteArray checksum;
      if (isBackground && isBlankBackgroundFile(opened, canvasSize, &checksum)) {
        raster = blankBackground(canvasSize);
      } else {
        // Only a file whose header tells a picture the reader takes is read further.
        TImageReader::Reading reading(&opened, at);
        if (!reading.isTaken())
          return true;
        const auto decode = [&] { raster = reading.decode(); };
        if (!noting)
          decode();
        else
          checksum = checksumMeanwhile(opened, at, identity, decode);
      }
      // A file written while it was read holds neither what was read nor, maybe, what the checksum tells.
      if (noting && !checksum.isEmpty() && TSystem::fileIdentity(opened) == identity)
        pictureFiles().noteRead(path, identity, checksum);
      return true;
    });
  }
  if (!file.isEmpty())
    notePictureRead(path, there, !raster.isNull());
  if (raster.isNull()) {
    raster = blankPicture(canvasSize, isBackground);
  } else if (isBackground && !canvasSize.isEmpty() && raster.size() != canvasSize) {
    // The sketch takes its size from the background: a picture of another size would clip every stroke and
    // layer to it, so it is put at the origin of a white canvas-sized one.
    QImage fitted = blankPicture(canvasSize, isBackground);
    QPainter painter(&fitted);
    painter.drawImage(0, 0, raster);
    painter.end();
    raster = fitted;
  }
  return raster;
}

void Layer::notePictureRead(const QString &path, bool there, bool read)
{
  // A missing file is not unreadable: it may come back as it was. One that was there at the opening and is missing
  // now is as one missing then, which the opening told of; the user has not been told of this one yet.
  if (!there) {
    if (!missingPictures().contains(path)) {
      missingPictures().note(path, true);
      untoldPictures().note(path, true);
    }
    return;
  }
  if (!read && !unreadablePictures().contains(path))
    untoldPictures().note(path, true);
  setUnreadablePicture(path, !read);
}

void Layer::lookForPicture(const QString &path)
{
  if (!path.isEmpty() && !TSystem::isRegularFile(TFilePath(path)))
    notePictureRead(path, false, false);
}

bool Layer::isUntoldPicture(const QString &path)
{
  return untoldPictures().contains(path);
}

void Layer::setPictureTold(const QString &path)
{
  untoldPictures().note(path, false);
}

void Layer::setUnreadablePicture(const QString &path, bool unreadable)
{
  unreadablePictures().note(path, unreadable);
}

bool Layer::isUnreadablePicture(const QString &path)
{
  return unreadablePictures().contains(path);
}

void Layer::setMissingPicture(const QString &path, bool missing)
{
  missingPictures().note(path, missing);
}

bool Layer::isMissingPicture(const QString &path)
{
  return missingPictures().contains(path);
}

void Layer::notePictureFile(const QString &path, const PictureFileNote &known)
{
  pictureFiles().note(path, known);
}

Layer::PictureFileNote Layer::pictureFileNote(const QString &path)
{
  return pictureFiles().find(path);
}

bool Layer::isPictureFileReplaced(const QString &path)
{
  return pictureFiles().isReplaced(path);
}

QStringList Layer::pictureFilesToConfirm(const QString &folder)
{
  return pictureFiles().toConfirm(folder);
}

bool Layer::confirmPictureFile(const QString &path)
{
  return pictureFiles().confirm(path);
}

QImage Layer::loadRaster(bool markLoaded)
{
  QMutexLocker locker(&m_loadMutex);
  // Another thread may have loaded the pixels while this one waited; pixels the cache let go since are read again.
  const QImage cached = cache()->get(cacheId, true);
  if (!cached.isNull())
    return cached;
  const QImage raster = readPicture(imageFile, isBackground, canvasSize);
  storeFilePicture(raster, markLoaded);
  return raster;
}

bool Layer::adoptPicture(const TFilePath &file, const QImage &picture, bool markLoaded)
{
  QMutexLocker locker(&m_loadMutex);
  // Pixels that equal the file (never read, or read and dropped for room since) may come from it.
  if (picture.isNull() || !(file == imageFile) || imageState.load() == ImageModified || cache()->isCached(cacheId))
    return false;
  storeFilePicture(picture, markLoaded);
  return true;
}

void Layer::storeFilePicture(const QImage &raster, bool markLoaded)
{
  cache()->add(cacheId, raster, true);
  describeCacheEntry(true);
  // Without a canvas size there is not even a blank picture, and nothing was loaded.
  // Only pixels that were in the file alone become loaded: a layer marked modified stays so, even when its
  // pixels had to be read again after the image cache let them go.
  int inFile = ImageInFile;
  if (markLoaded && !raster.isNull())
    imageState.compare_exchange_strong(inFile, ImageLoaded);
}

void Layer::setRaster(const QImage &raster)
{
  cache()->add(cacheId, raster, true);
}

std::function<bool()> Layer::reloadableWhileUnmodified()
{
  return [this] { return imageState.load() != ImageModified; };
}

void Layer::describeCacheEntry(bool fromFile)
{
  if (isBlank()) {
    cache()->setShared(cacheId);
  } else if (fromFile) {
    // Pixels read from a file (or blank for a missing one) are read the same again, until they change.
    cache()->setReloadable(cacheId, reloadableWhileUnmodified());
  }
}

void Layer::pixelsInFile(const QList<Layer *> &layers)
{
  std::vector<std::pair<std::string, std::function<bool()>>> reloadable;
  for (Layer *layer : layers) {
    if (layer->isBlank())
      cache()->setShared(layer->cacheId);
    else if (!layer->imageFile.isEmpty())
      reloadable.emplace_back(layer->cacheId, layer->reloadableWhileUnmodified());
  }
  cache()->setReloadable(reloadable);
}

QImage Layer::getImage()
{
  return getRaster(true);
}

QPixmap Layer::getPixmap()
{
  return QPixmap::fromImage(getImage());
}

QImage Layer::getImageCopy()
{
  return getImage().copy();
}

void Layer::clear()
{
  // The picture itself tells whether there are pixels: the cache may already have let go of the ones just read.
  const QImage raster = getRaster(true);
  if (raster.isNull())
    return;
  // A cleared picture is blank again: a background goes back to the shared white one, and a layer to pixels
  // that cost nothing until painted.
  cache()->add(cacheId, blankRaster(raster.size()), true);
  describeCacheEntry(false);
}

QSize Layer::getImageSize() const
{
  if (const QImage *held = HeldPictures::find(this))
    return held->size();
  const QSize cachedSize = cache()->getSize(cacheId);
  if (cachedSize.isValid())
    return cachedSize;
  if (isBackground || isUndrawn())
    return canvasSize;
  const QString path = imageFile.getQString();
  QSize size;
  // A save may be moving the file meanwhile: it is read where it stands now.
  if (!path.isEmpty()) {
    MovingFiles::read(path, [&size](const QString &at) {
      if (!QFile::exists(at))
        return false;
      size = TImageReader::getSize(at);
      return true;
    });
  }
  return size.isValid() ? size : QSize(0, 0);
}

QPoint Layer::bboxCenter() const
{
  // Summed in 64 bits: a box read from a damaged file may lie near the ends of the int range.
  return QPoint(int((qint64(bbox.left()) + bbox.right()) / 2), int((qint64(bbox.top()) + bbox.bottom()) / 2));
}

void Layer::computeBBox()
{
  // A layer never drawn on has nothing in its box, and no pixels to make for finding that out.
  const QImage raster = isUndrawn() ? QImage() : getRaster(true);
  if (isFullCanvas)
    setBox(raster.isNull() ? QRect() : TRop::computeBBox(raster));
  else
    // A cropped raster is drawn from where it stands, so its box is there with the raster's size.
    setBox(QRect(pictureOrigin(raster.size()), raster.size()));
}

QPoint Layer::PictureBox::origin(const QSize &pictureSize) const
{
  if (fullCanvas)
    return QPoint(0, 0);
  if (pictureSize.isValid() && pictureSize != box.size() && pictureSize == canvasSize)
    return QPoint(0, 0);
  return box.topLeft();
}

void Layer::setBox(const QRect &box)
{
  bbox = QRect(box.topLeft(), QSize(qMax(0, box.width()), qMax(0, box.height())));

  const QPointF center(bboxCenter());
  startPlacement.setCenter(center, true);
  endPlacement.setCenter(center, true);
}

Layer::DrawnCrop Layer::findDrawnCrop(const QImage &picture, const std::function<void()> &partDone)
{
  DrawnCrop found;
  const int height = picture.height();
  for (int part = 0; part < drawnCropParts; ++part) {
    // Each band is scanned where it lies in the picture, without a copy.
    const int top = int(qint64(height) * part / drawnCropParts);
    const int bottom = int(qint64(height) * (part + 1) / drawnCropParts);
    if (bottom > top) {
      const QImage band(picture.constBits() + qsizetype(top) * picture.bytesPerLine(), picture.width(), bottom - top,
                        picture.bytesPerLine(), picture.format());
      const QRect drawn = TRop::computeBBox(band);
      if (!drawn.isEmpty())
        found.box |= drawn.translated(0, top);
    }
    if (partDone)
      partDone();
  }
  if (picture.isNull())
    return found;
  found.pictureKey = picture.cacheKey();
  if (!found.box.isEmpty() && found.box.size() != picture.size())
    found.cropped = croppedPicture(picture, found.box);
  return found;
}

bool Layer::needsDrawnCrop() const
{
  return isFullCanvas && !isUndrawn();
}

void Layer::cropToBBox()
{
  cropToBBox(DrawnCrop());
}

void Layer::cropToBBox(const DrawnCrop &found)
{
  if (!isFullCanvas)
    return;
  const QImage raster = isUndrawn() ? QImage() : getRaster(true);
  const QRect from(pictureOrigin(raster.size()), raster.size());
  // Found from other pixels (painted since, or read again), the crop is found anew.
  const bool measured = !raster.isNull() && found.pictureKey == raster.cacheKey();
  setBox(raster.isNull() ? QRect() : measured ? found.box : TRop::computeBBox(raster));
  const QSize size = bbox.size();
  if (size.width() <= 0 || size.height() <= 0)
    return;
  if (size == canvasSize) {
    // Drawn from edge to edge, the picture is its own crop, drawn from the canvas origin. Left marked as full
    // canvas, every later crop (each save) would read and scan the whole picture again.
    if (!isBackground)
      isFullCanvas = false;
    return;
  }
  cache()->add(cacheId, measured && !found.cropped.isNull() ? found.cropped : croppedPicture(raster, bbox), true);
  isFullCanvas = false;
  tellPictureMoved(raster, from);
}

int Layer::addPictureMovedObserver(PictureMovedObserver observer)
{
  MovedObservers &moved = movedObservers();
  const std::lock_guard<std::mutex> locker(moved.mutex);
  moved.observers.emplace_back(++moved.nextId, std::move(observer));
  return moved.nextId;
}

void Layer::removePictureMovedObserver(int id)
{
  MovedObservers &moved = movedObservers();
  const std::lock_guard<std::mutex> locker(moved.mutex);
  moved.observers.erase(std::remove_if(moved.observers.begin(), moved.observers.end(),
                                       [id](const auto &observer) { return observer.first == id; }),
                        moved.observers.end());
}

void Layer::tellPictureMoved(const QImage &before, const QRect &from) const
{
  const QImage after = cache()->peek(cacheId);
  if (before.isNull() || after.isNull())
    return;
  const PictureMoved moved{this, before, from, after.cacheKey(), QRect(pictureOrigin(after.size()), after.size())};
  MovedObservers &observers = movedObservers();
  const std::lock_guard<std::mutex> locker(observers.mutex);
  for (const auto &observer : observers.observers)
    observer.second(moved);
}

void Layer::expandToCanvas()
{
  if (isBackground || isFullCanvas)
    return;
  // Drawn from edge to edge, the picture is its own crop already, unless another file of another size was put at its
  // name.
  if (!bbox.isEmpty() && bbox.size() == canvasSize && getImageSize() == canvasSize)
    return;
  const QImage raster = getRaster(true);
  if (!raster.isNull() && raster.size() == canvasSize) {
    // A canvas-sized raster (a blank stand-in for a missing file) is drawn from the origin, whatever box the
    // file recorded, so that strokes land where they are drawn.
    bbox = QRect(QPoint(0, 0), canvasSize);
    isFullCanvas = true;
    return;
  }
  if (raster.isNull() || canvasSize.isEmpty())
    return;
  // The picture is widened from where it is shown (the canvas origin for one read without its box, from an older or
  // damaged file), so that the strokes drawn on it stay where they are drawn.
  const QPoint origin = pictureOrigin(raster.size());
  QImage canvas = TRop::transparentImage(canvasSize);
  TRop::copy(canvas, origin, raster, raster.rect());
  bbox = QRect(QPoint(0, 0), canvasSize);
  cache()->add(cacheId, canvas, true);
  isFullCanvas = true;
  tellPictureMoved(raster, QRect(origin, raster.size()));
}

const Placement &Layer::getPlacement(int which) const
{
  if (which == StartMatrix)
    return startPlacement;
  if (which == EndMatrix)
    return endPlacement;
  return outOfRangePlacement();
}

QTransform Layer::getCurrentMatrix() const
{
  const bool valid = currentMatrixPos == StartMatrix || currentMatrixPos == EndMatrix;
  return valid ? getPlacement(currentMatrixPos).getMatrix() : QTransform();
}

Placement *Layer::editablePlacement(int which)
{
  if (which == StartMatrix)
    return &startPlacement;
  if (which == EndMatrix)
    return &endPlacement;
  return nullptr;
}

void Layer::setPlacement(const Placement &placement, int which)
{
  if (Placement *target = editablePlacement(which))
    *target = placement;
}

void Layer::translatePlacement(const QPointF &delta, int which)
{
  if (Placement *placement = editablePlacement(which)) {
    placement->posX += delta.x();
    placement->posY += delta.y();
    placement->updateMatrix();
  }
}

void Layer::setPlacementScale(double scaleX, double scaleY, int which)
{
  if (Placement *placement = editablePlacement(which)) {
    placement->scaleX = scaleX;
    placement->scaleY = scaleY;
    placement->updateMatrix();
  }
}

void Layer::rotatePlacement(double angle, int which)
{
  if (Placement *placement = editablePlacement(which)) {
    placement->angle += angle;
    placement->updateMatrix();
  }
}

Layer *Layer::clone()
{
  auto *copy = new Layer(getRaster(true).copy(), Placement(), false);
  copy->name = name;
  copy->isFullCanvas = isFullCanvas;
  copy->currentMatrixPos = currentMatrixPos;
  copy->startPlacement = startPlacement;
  copy->endPlacement = endPlacement;
  copy->hidden = hidden;
  copy->locked = locked;
  copy->bbox = bbox;
  copy->setMotionTiming(motionTiming());
  copy->imageState = ImageModified;
  return copy;
}
