#include "keptpictures.h"

#include "layer.h"
#include "storyboardxmlreader.h"
#include "timagereader.h"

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
  return StoryboardXmlReader::fileNameList(pairs);
}
}

void KeptPictures::setReplacedDocument(const QString &documentPath)
{
  // A link in the document's place is replaced; what it leads to names no picture of this folder. Anything but a
  // plain file there (a pipe) is not even opened.
  m_ownNames.clear();
  const QFileInfo document(documentPath);
  if (!document.isSymLink() && document.isFile())
    m_ownNames = SideFolder::filesNamedBy(documentPath);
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
  if (!info.isFile())
    return false;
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
  if (layer->imageState != ImageModified || !m_folder.contains(oldPath) ||
      SideFolder::isSameFile(oldPath, layer->nextImageFile))
    return;
  const QPair<QString, QString> names{QFileInfo(oldPath).fileName(), QFileInfo(layer->nextImageFile).fileName()};
  // One that came back unreadable is told as what it is now.
  if (holdsUnreadablePicture(oldPath))
    m_writtenBeside.append(names);
  else if (holdsPictureBack(oldPath))
    m_writtenBesideBack.append(names);
}

bool KeptPictures::mayRemove(const QString &path) const
{
  // A picture that could not be read may hold what nothing else does: it stays, named or not.
  return m_ownNames.contains(QFileInfo(path).fileName()) && !holdsPictureNotRead(path);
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
}

QString KeptPictures::notice(const QString &documentName) const
{
  QStringList parts;
  const QString folder = QDir::toNativeSeparators(m_folder.path());
  if (!m_writtenBeside.isEmpty())
    parts << QObject::tr("%n picture(s) in %1 cannot be read and were kept as they are; the layers drawn on were "
                         "saved beside them under new names: %2.",
                         nullptr, int(m_writtenBeside.size()))
                 .arg(folder, besideNames(m_writtenBeside));
  if (!m_writtenBesideBack.isEmpty())
    parts << QObject::tr("%n picture(s) in %1 were missing when the storyboard was opened and are back; they were "
                         "kept as they are, and the layers drawn on were saved beside them under new names: %2.",
                         nullptr, int(m_writtenBesideBack.size()))
                 .arg(folder, besideNames(m_writtenBesideBack));
  if (!m_notCopiedNames.isEmpty())
    parts << QObject::tr("%n picture(s) cannot be read and were not copied into %1: %2.\nTheir layers show blank in "
                         "%3.",
                         nullptr, int(m_notCopiedNames.size()))
                 .arg(folder, StoryboardXmlReader::fileNameList(m_notCopiedNames), documentName);
  return parts.join(QLatin1Char('\n'));
}
