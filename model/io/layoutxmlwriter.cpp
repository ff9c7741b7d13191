#include "layoutxmlwriter.h"

#include "fileprogress.h"
#include "layoutitem.h"
#include "layoutpageview.h"
#include "layoutxmlreader.h"
#include "printlayout.h"
#include "sidefolder.h"
#include "storyboardxmlvalues.h"
#include "tkeyedtasks.h"
#include "tsystem.h"
#include "tthreadpools.h"
#include "wholefile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <QXmlStreamWriter>

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
// Numbers the pictures of every layout saved in this run; lives on the GUI thread, where layouts are saved.
int pictureCounter = 0;

// Ends the progress whatever way the write leaves.
class ProgressScope
{
public:
  ProgressScope(FileProgress *progress, int maximum) : m_progress(progress)
  {
    if (m_progress)
      m_progress->begin(QCoreApplication::translate("QObject", "Saving Layout..."), maximum);
  }
  ~ProgressScope()
  {
    if (m_progress)
      m_progress->end();
  }
  void setValue(int value)
  {
    if (m_progress)
      m_progress->setValue(value);
  }

private:
  FileProgress *m_progress;
};

// The picture frames whose pictures a save writes: those of the class their type code names, with a picture.
const ImageItem *pictureToSave(const LayoutItem *item)
{
  const auto *image = dynamic_cast<const ImageItem *>(item);
  return image && item->type == ImageItemType && !image->getPixmap().isNull() ? image : nullptr;
}

void writeGeometry(QXmlStreamWriter &xml, const LayoutItem *item, bool withHeight)
{
  writeRealElement(xml, QStringLiteral("Scale"), item->getScale());
  writeRealElement(xml, QStringLiteral("Width"), item->getWidth());
  if (withHeight)
    writeRealElement(xml, QStringLiteral("Height"), item->getHeight());
}

void writeSizeAttributes(QXmlStreamWriter &xml, const QString &name, const QString &widthName,
                         const QString &heightName, const QSizeF &size)
{
  xml.writeEmptyElement(name);
  xml.writeAttribute(widthName, realToText(size.width()));
  xml.writeAttribute(heightName, realToText(size.height()));
}
}

LayoutXmlWriter::LayoutXmlWriter(PrintLayout *layout, const LayoutPageView *view, const QFileInfo &file,
                                 FileProgress *progress)
    : m_layout(layout), m_view(view), m_file(file), m_progress(progress)
{
}

QString LayoutXmlWriter::pictureFolder(const QFileInfo &file)
{
  return file.absolutePath() + QLatin1Char('/') + file.baseName();
}

void LayoutXmlWriter::resetPictureCounter()
{
  pictureCounter = 0;
}

bool LayoutXmlWriter::fail(const QString &path, const QString &reason)
{
  m_error = cannotWriteFileText(QDir::toNativeSeparators(path), reason);
  return false;
}

bool LayoutXmlWriter::write(QIODevice *device)
{
  if (!m_layout)
    return false;

  QXmlStreamWriter xml(device);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("Layout"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));

  writeMatrixElement(xml, QStringLiteral("Matrix"), m_view ? m_view->getViewMatrix() : QTransform());
  const LayoutPrinterSettings printer = m_view ? m_view->getPrinterSettings() : LayoutPrinterSettings();
  xml.writeEmptyElement(QStringLiteral("printer"));
  xml.writeAttribute(QStringLiteral("orientation"), QString::number(printer.orientation));
  xml.writeAttribute(QStringLiteral("resolution"), QString::number(printer.resolution));
  xml.writeAttribute(QStringLiteral("pageSize"), QString::number(printer.pageSize));
  writeSizeAttributes(xml, QStringLiteral("pageSize"), QStringLiteral("pageWidth"), QStringLiteral("pageHeight"),
                      m_layout->getPageSize());
  writeSizeAttributes(xml, QStringLiteral("paperSize"), QStringLiteral("paperWidth"), QStringLiteral("paperHeight"),
                      m_layout->getPaperSize());
  xml.writeEmptyElement(QStringLiteral("pageTopLeft"));
  xml.writeAttribute(QStringLiteral("x"), realToText(m_layout->getPageTopLeft().x()));
  xml.writeAttribute(QStringLiteral("y"), realToText(m_layout->getPageTopLeft().y()));

  ProgressScope progress(m_progress, m_layout->getItemCount());
  if (!savePictures())
    return false;
  for (int i = 0; i < m_layout->getItemCount(); ++i) {
    writeItem(xml, m_layout->getItem(i));
    progress.setValue(i);
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  if (xml.hasError())
    return fail(m_file.absoluteFilePath(), device->errorString());
  return true;
}

bool LayoutXmlWriter::isOwnPictureName(const QString &name) const
{
  const QString base = m_file.baseName();
  const QString suffix = QStringLiteral(".png");
  if (!name.startsWith(base) || !name.endsWith(suffix) || name.size() <= base.size() + suffix.size())
    return false;
  const QStringView number = QStringView(name).mid(base.size(), name.size() - base.size() - suffix.size());
  return std::all_of(number.begin(), number.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QSet<QString> LayoutXmlWriter::picturesOfSharingLayouts() const
{
  QSet<QString> names;
  for (const QString &other : SideFolder(m_file).documentsSharingFolder()) {
    const QStringList named = LayoutXmlReader::readPictureNames(other);
    names.unite(QSet<QString>(named.begin(), named.end()));
  }
  return names;
}

void LayoutXmlWriter::removeUnnamedPictures(const QStringList &namedBefore)
{
  const QString folder = pictureFolder(m_file);
  // Only a picture folder of the layout's own: a link in its place may lead to someone else's pictures.
  if (m_file.baseName().isEmpty() || QFileInfo(folder).isSymLink() || !QFileInfo(folder).isDir())
    return;
  QStringList unnamed;
  for (const QString &name : namedBefore) {
    if (!m_writtenNames.contains(name) && isOwnPictureName(name))
      unnamed.append(name);
  }
  if (unnamed.isEmpty())
    return;
  // Layout files named alike share the picture folder: a picture one of them still names stays.
  const QSet<QString> shared = picturesOfSharingLayouts();
  bool removed = false;
  for (const QString &name : std::as_const(unnamed)) {
    if (shared.contains(name))
      continue;
    const QString path = folder + QLatin1Char('/') + name;
    // Only the picture files themselves: a link in their place may lead to a file of someone else.
    if (!QFileInfo(path).isSymLink() && TSystem::isRegularFile(TFilePath(path)))
      removed = QFile::remove(path) || removed;
  }
  // A folder this layout emptied goes with its last picture; rmdir leaves a folder that holds anything.
  if (removed && m_savedPictures.isEmpty())
    QDir(m_file.absolutePath()).rmdir(m_file.baseName());
}

bool LayoutXmlWriter::save()
{
  m_error.clear();
  m_savedPictures.clear();
  m_madeFolder = false;
  const QString path = m_file.absoluteFilePath();
  // The pictures the file being replaced names, which the new file may no longer name.
  const QStringList namedBefore = LayoutXmlReader::readPictureNames(path);
  WholeFile file(path);
  bool saved = false;
  if (file.open(QIODevice::Text) && write(file.device()))
    saved = file.commit();
  if (!file.errorText().isEmpty())
    m_error = file.errorText();
  if (!saved) {
    file.cancel();
    // Nothing refers to the pictures of a save that did not happen.
    for (const QString &picture : std::as_const(m_savedPictures))
      QFile::remove(picture);
    m_savedPictures.clear();
    if (m_madeFolder)
      QDir(m_file.absolutePath()).rmdir(m_file.baseName());
  } else {
    removeUnnamedPictures(namedBefore);
  }
  return saved;
}

void LayoutXmlWriter::writeItem(QXmlStreamWriter &xml, const LayoutItem *item)
{
  xml.writeStartElement(QStringLiteral("Item"));
  writeIntElement(xml, QStringLiteral("Type"), item->type);
  writeRealElement(xml, QStringLiteral("PosX"), item->center.x());
  writeRealElement(xml, QStringLiteral("PosY"), item->center.y());

  const int type = item->type;
  if ((type == SketchItemType && dynamic_cast<const SketchItem *>(item)) ||
      (type == SketchNoteItemType && dynamic_cast<const SketchNoteItem *>(item))) {
    writeGeometry(xml, item, false);
  } else if (const auto *field = dynamic_cast<const StoryBoardItem *>(item); field && type == StoryBoardItemType) {
    writeStringElement(xml, QStringLiteral("Text"), field->getText());
    writeStringElement(xml, QStringLiteral("OldText"), field->getOldText());
    writeIntElement(xml, QStringLiteral("StringType"), field->getStringType());
    writeGeometry(xml, item, true);
  } else if ((type == TextItemType && dynamic_cast<const TextItem *>(item)) ||
             (type == PageItemType && dynamic_cast<const PageItem *>(item))) {
    writeStringElement(xml, QStringLiteral("Text"), item->getText());
    writeGeometry(xml, item, true);
  } else if (const auto *bar = dynamic_cast<const PanelBarItem *>(item);
             bar && type >= PanelNumberItemType && type <= DurationItemType) {
    writeStringElement(xml, QStringLiteral("Text"), bar->getText());
    writeStringElement(xml, QStringLiteral("OldText"), bar->getOldText());
    writeGeometry(xml, item, true);
  } else if (const auto *image = dynamic_cast<const ImageItem *>(item); image && type == ImageItemType) {
    // A frame the user never gave a picture has none saved; one whose picture was missing names it again.
    const QString name = m_pictureNames.value(item, image->getMissingPicture());
    writeGeometry(xml, item, true);
    writeStringElement(xml, QStringLiteral("Pixmap"), name);
    m_writtenNames.insert(name);
  } else if (const auto *note = dynamic_cast<const NoteItem *>(item); note && type >= 1) {
    writeStringElement(xml, QStringLiteral("Text"), note->getText());
    writeIntElement(xml, QStringLiteral("Number"), note->getNumber());
    writeGeometry(xml, item, true);
  }
  xml.writeEndElement();
}

QString LayoutXmlWriter::reservePictureName(const QSet<QString> &keptNames)
{
  // A number whose file exists may be a picture of another layout sharing the folder, saved in an earlier run; a
  // missing picture's name is kept for its file's return.
  const QString folder = pictureFolder(m_file);
  QString name;
  QString path;
  do {
    name = m_file.baseName() + QString::number(pictureCounter++) + QStringLiteral(".png");
    path = folder + QLatin1Char('/') + name;
  } while (keptNames.contains(name) || TSystem::isNameTaken(TFilePath(path)));
  return name;
}

bool LayoutXmlWriter::savePictures()
{
  struct Job
  {
    QImage picture;
    QString path;
    QString error;
  };
  std::vector<Job> jobs;
  m_pictureNames.clear();
  m_writtenNames.clear();
  QSet<QString> keptNames;
  for (int i = 0; i < m_layout->getItemCount(); ++i) {
    if (const auto *image = dynamic_cast<const ImageItem *>(m_layout->getItem(i)))
      keptNames.insert(image->getMissingPicture());
  }
  for (int i = 0; i < m_layout->getItemCount(); ++i) {
    if (const ImageItem *image = pictureToSave(m_layout->getItem(i))) {
      const QString name = reservePictureName(keptNames);
      m_pictureNames.insert(image, name);
      jobs.push_back({image->getPixmap(), pictureFolder(m_file) + QLatin1Char('/') + name, QString()});
    }
  }
  // The folder is made only for a layout that has pictures; a failure shows as the pictures' own. A link in its
  // place would take the pictures into someone else's folder: the save stops before writing any.
  if (!jobs.empty()) {
    const QString folder = pictureFolder(m_file);
    if (QFileInfo(folder).isSymLink()) {
      m_error = cannotCreateFolderText(folder, QObject::tr("A link has that name; nothing is written through it"));
      return false;
    }
    m_madeFolder = QDir(m_file.absolutePath()).mkdir(m_file.baseName());
  }
  // PNG encoding is most of a save's time; the pictures are encoded side by side on the program's encoding pool.
  // Each is made whole beside its name and put there only when complete: a picture that fails leaves no part of
  // itself, and its error names the file with the system's reason.
  TKeyedTasks<const Job *> encodings(TThreadPools::encoding());
  for (Job &job : jobs) {
    encodings.start(&job, [&job] {
      // Encoded in memory, then written: libpng jumps out of a write the disk refuses, passing over the
      // destructor of the copy Qt's writer makes of the picture, which would stay behind for good.
      WholeFile::save(
          job.path,
          [&job](QIODevice *device) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            return QImageWriter(&buffer, "png").write(job.picture) &&
                   device->write(buffer.data()) == buffer.data().size();
          },
          &job.error);
    });
  }
  // The encodings no pool thread has begun are made here.
  encodings.waitForDone();
  for (const Job &job : jobs) {
    if (job.error.isEmpty())
      m_savedPictures.append(job.path);
    else if (m_error.isEmpty())
      m_error = job.error;
  }
  return m_error.isEmpty();
}
