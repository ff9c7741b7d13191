#include "keptpictures.h"

#include "layer.h"
#include "storyboardxmlreader.h"
#include "timagecache.h"
#include "timagereader.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace
{
// The pictures kept and the names their layers were saved under, as the notice lists them.
QString besideNames(const QList<QPair<QString, QString>> &writtenBeside)
{
  QStringList pairs;
  for (const auto &pair : writtenBeside)
    pairs << QObject::tr("%1 as %2").arg(pair.first, pair.second);
  return shortNameList(pairs);
}
}

QString KeptPictures::writtenBesideText(KeptReason reason, const QString &folder,
                                        const QList<QPair<QString, QString>> &writtenBeside)
{
  // In the order of KeptReason.
  static const char *const texts[] = {
      QT_TRANSLATE_N_NOOP("QObject", "%n picture(s) in %1 cannot be read and were kept as they are; the layers drawn "
                                     "on were saved beside them under new names: %2."),
      QT_TRANSLATE_N_NOOP("QObject", "%n picture(s) in %1 could not be read when the storyboard was opened and were "
                                     "kept as they are; the layers drawn on were saved beside them under new names: "
                                     "%2."),
      QT_TRANSLATE_N_NOOP("QObject", "%n picture(s) in %1 were missing when the storyboard was opened and are back; "
                                     "they were kept as they are, and the layers drawn on were saved beside them under "
                                     "new names: %2."),
      QT_TRANSLATE_N_NOOP("QObject", "%n picture(s) in %1 are other files than the ones their layers were read from "
                                     "or last saved as; they were kept as they are, and the layers were saved beside "
                                     "them under new names: %2.")};
  return QCoreApplication::translate("QObject", texts[int(reason)], nullptr, int(writtenBeside.size()))
      .arg(folder, besideNames(writtenBeside));
}

void KeptPictures::setReplacedDocument(const QString &documentPath)
{
  // A link in the document's place is replaced; what it leads to names no picture of this folder. Anything but a
  // plain file there (a pipe) is not even opened.
  m_ownNames.clear();
  m_replacedDocument.clear();
  m_recordedBoxes.reset();
  const QFileInfo document(documentPath);
  if (!document.isSymLink() && document.isFile()) {
    m_ownNames = SideFolder::filesNamedBy(documentPath);
    m_replacedDocument = documentPath;
  }
}

QRect KeptPictures::recordedBox(const QString &path)
{
  if (!m_folder.contains(path) || m_replacedDocument.isEmpty())
    return QRect();
  if (!m_recordedBoxes) {
    m_recordedBoxes.emplace();
    SideFolder::filesNamedBy(m_replacedDocument, &*m_recordedBoxes);
  }
  return m_recordedBoxes->value(QFileInfo(path).fileName());
}

bool KeptPictures::leaveToOthers(const QSet<QString> &names)
{
  bool left = false;
  for (const QString &name : names)
    left = m_ownNames.remove(name) || left;
  return left;
}

bool KeptPictures::keepsPictureNotRead(Layer *layer)
{
  return layer->imageState != ImageModified && !layer->savedImageFile.isEmpty() &&
         (layer->hasUnreadablePicture() || layer->hasMissingPicture()) &&
         QFileInfo(layer->savedImageFile).isFile();
}

bool KeptPictures::holdsUnreadablePicture(const QString &path)
{
  // Only the header is read: a picture whose header reads and whose pixels did not decode was noted by the layer.
  return QFileInfo(path).isFile() && (Layer::isUnreadablePicture(path) || !TImageReader::getSize(path).isValid());
}

bool KeptPictures::isReplacedPicture(const QString &path)
{
  return Layer::isPictureFileReplaced(path) && !QFileInfo(path).isSymLink();
}

bool KeptPictures::keepsReplacedPicture(Layer *layer) const
{
  const QString saved = layer->savedImageFile;
  return layer->imageState != ImageModified && m_folder.contains(saved) &&
         m_ownNames.contains(QFileInfo(saved).fileName()) && isReplacedPicture(saved) &&
         SideFolder::isSameFile(saved, layer->imageFile.getQString());
}

bool KeptPictures::showsReplacedPicture(Layer *layer)
{
  // Pixels not loaded yet are read from the layer's file, whichever it is by then.
  return !TImageCache::instance()->isCached(layer->cacheId);
}

bool KeptPictures::readsNow(const QString &path)
{
  // Its header alone: the whole picture is never decoded on the saving thread, which is the window's.
  return TImageReader::getSize(path).isValid();
}

bool KeptPictures::holdsPictureBack(const QString &path)
{
  return Layer::isMissingPicture(path) && QFileInfo(path).isFile();
}

bool KeptPictures::holdsPictureNotRead(const QString &path)
{
  return holdsPictureBack(path) || holdsUnreadablePicture(path);
}

bool KeptPictures::isTaken(Layer *layer, const QString &path) const
{
  const QFileInfo info(path);
  if (info.isDir())
    return true;
  // A pipe, a socket or a device is never replaced; a link to one is, never what it leads to.
  if (!info.isFile())
    return info.exists() && !info.isSymLink();
  // Another file than the one this process read or wrote there is not the save's either, whoever names it.
  if (isReplacedPicture(path))
    return true;
  // A plain file that the replaced document does not name is not the save's to replace: the layer's own picture
  // is, wherever it came from. A link is replaced, never what it leads to.
  if (!m_ownNames.contains(info.fileName()) && !info.isSymLink() &&
      !SideFolder::isSameFile(path, layer->savedImageFile))
    return true;
  // The layer's own unchanged picture needs no look at its header: it stays the layer's.
  const bool ownUnchanged =
      layer->imageState != ImageModified && SideFolder::isSameFile(path, layer->savedImageFile);
  return !ownUnchanged && holdsPictureNotRead(path);
}

QString KeptPictures::freePicturePath(Layer *layer, const QString &placePath) const
{
  const QString name = QFileInfo(placePath).fileName();
  QString path = placePath;
  for (int number = 2; isTaken(layer, path); ++number)
    path = m_folder.numberedFilePath(name, number);
  return path;
}

QString KeptPictures::keptPicturePath(Layer *layer, const QString &placePath) const
{
  // In its own folder the picture stays where it is, under its name; elsewhere its bytes are copied, under a name
  // with the suffix of what they are.
  const QString saved = layer->savedImageFile;
  if (m_folder.contains(saved) && SideFolder::isSameFile(saved, layer->imageFile.getQString()))
    return saved;
  const QFileInfo place(placePath);
  return freePicturePath(layer, place.absolutePath() + QLatin1Char('/') + place.completeBaseName() +
                                    QLatin1Char('.') + QFileInfo(saved).suffix());
}

void KeptPictures::noteWrittenBeside(Layer *layer, const QString &oldPath)
{
  if (!m_folder.contains(oldPath) || SideFolder::isSameFile(oldPath, layer->nextImageFile))
    return;
  const QPair<QString, QString> names{QFileInfo(oldPath).fileName(), QFileInfo(layer->nextImageFile).fileName()};
  if (layer->imageState == ImageModified) {
    // One that came back unreadable is told as what it is now; one that reads again, as what it was.
    if (holdsUnreadablePicture(oldPath)) {
      m_writtenBeside[readsNow(oldPath) ? KeptReason::NotReadAtOpening : KeptReason::CannotBeRead].append(names);
      return;
    }
    if (holdsPictureBack(oldPath)) {
      m_writtenBeside[KeptReason::MissingAtOpening].append(names);
      return;
    }
  }
  if (isReplacedPicture(oldPath))
    m_writtenBeside[KeptReason::NotReadFrom].append(names);
}

void KeptPictures::noteChangedOnDisk(const QString &path)
{
  const QString name = QFileInfo(path).fileName();
  if (!m_changedOnDisk.contains(name))
    m_changedOnDisk << name;
}

bool KeptPictures::mayRemove(const QString &path) const
{
  // A picture that could not be read may hold what nothing else does: it stays, named or not. So does a file that
  // is not the one read or written there.
  return m_ownNames.contains(QFileInfo(path).fileName()) && !holdsPictureNotRead(path) && !isReplacedPicture(path);
}

void KeptPictures::noteCopied(Layer *layer)
{
  m_copied.insert(layer, !layer->hasUnreadablePicture());
}

void KeptPictures::noteCopyInPlace(Layer *layer, const QString &copyPath) const
{
  const auto copied = m_copied.constFind(layer);
  if (copied == m_copied.cend())
    return;
  if (*copied)
    Layer::setMissingPicture(copyPath, true);
  else
    Layer::setUnreadablePicture(copyPath, true);
}

void KeptPictures::noteNotCopied(Layer *layer, const QString &picture)
{
  m_notCopied.insert(layer);
  m_notCopiedNames << QFileInfo(picture).fileName();
}

void KeptPictures::clearCopies()
{
  m_copied.clear();
  m_notCopied.clear();
  m_notCopiedNames.clear();
  m_foundNotRead.clear();
  m_foundMissing.clear();
  m_foundUnreadable.clear();
  m_drawnOverMissing.clear();
}

void KeptPictures::noteFoundNotRead(Layer *layer, const QString &name)
{
  const QString path = layer->imageFile.getQString();
  if (!Layer::isUntoldPicture(path) || m_foundNotRead.contains(path))
    return;
  m_foundNotRead << path;
  const QString fileName = QFileInfo(name).fileName();
  // A layer drawn on shows what was drawn: one whose picture cannot be read is saved beside it, which the notice
  // tells as for any picture that cannot be read.
  if (layer->imageState != ImageModified)
    (layer->hasMissingPicture() ? m_foundMissing : m_foundUnreadable) << fileName;
  else if (layer->hasMissingPicture())
    m_drawnOverMissing << fileName;
}

void KeptPictures::markFoundNotReadTold() const
{
  for (const QString &path : m_foundNotRead)
    Layer::setPictureTold(path);
}

QString KeptPictures::notice(const QString &documentPath) const
{
  QStringList parts;
  const QString documentName = QFileInfo(documentPath).fileName();
  const QString folder = QDir::toNativeSeparators(m_folder.path());
  // Told as the opening tells of the pictures it finds missing or unreadable.
  if (!m_foundMissing.isEmpty() || !m_foundUnreadable.isEmpty())
    parts << StoryboardXmlReader::missingFilesMessage(documentPath, m_foundMissing, {}, m_foundUnreadable);
  if (!m_drawnOverMissing.isEmpty())
    parts << QObject::tr("%n picture(s) in %1 were missing when their layers first needed them, after the storyboard "
                         "was opened; those layers showed blank, and were saved with what was drawn on them: %2.",
                         nullptr, int(m_drawnOverMissing.size()))
                 .arg(folder, shortNameList(m_drawnOverMissing));
  if (!m_changedOnDisk.isEmpty())
    parts << QObject::tr("%n picture(s) in %1 changed on disk since the storyboard was opened: %2.\nTheir layers were "
                         "not drawn on, so the storyboard was saved naming the pictures as they are now, and shows "
                         "them so when it is opened again.",
                         nullptr, int(m_changedOnDisk.size()))
                 .arg(folder, shortNameList(m_changedOnDisk));
  for (auto kept = m_writtenBeside.cbegin(); kept != m_writtenBeside.cend(); ++kept)
    parts << writtenBesideText(kept.key(), folder, kept.value());
  if (!m_notCopiedNames.isEmpty())
    parts << QObject::tr("%n picture(s) cannot be read and were not copied into %1: %2.\nTheir layers show blank in "
                         "%3.",
                         nullptr, int(m_notCopiedNames.size()))
                 .arg(folder, shortNameList(m_notCopiedNames), documentName);
  return parts.join(QLatin1Char('\n'));
}
