#pragma once

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class FileProgress;
class LayoutItem;
class LayoutPageView;
class PrintLayout;
class QIODevice;
class QXmlStreamWriter;

// Writes a page layout as a ".qly" file: the view's matrix and printer, the page geometry and every frame in list
// order, with the pictures of the picture frames as PNG files in the folder named like the file (its name up to
// the first dot) beside it. The folder is made only when there is a picture to save.
class LayoutXmlWriter
{
public:
  // The view gives the matrix and printer saved with the layout (the identity and default settings without one).
  // The progress, when given, follows the frames written.
  LayoutXmlWriter(PrintLayout *layout, const LayoutPageView *view, const QFileInfo &file,
                  FileProgress *progress = nullptr);

  // Writes the file to an open device and the pictures into the picture folder; false without a layout, or when
  // a picture cannot be saved or the device fails, with the reason in errorString().
  bool write(QIODevice *device);
  // The whole save to the writer's file: the file is replaced only once everything was written, so a failed save
  // leaves the previous layout whole; the pictures a failed save wrote are removed again. A save that replaced the
  // file removes the pictures the replaced file named and neither the new one nor another layout file sharing the
  // folder names: only names of the file's own picture naming, regular files in its picture folder; the folder goes
  // too when that emptied it.
  bool save();
  QString errorString() const { return m_error; }

  // The picture files this writer saved, full paths.
  QStringList getSavedPictures() const { return m_savedPictures; }

  // The folder of the pictures of a layout file.
  static QString pictureFolder(const QFileInfo &file);
  // Picture names are numbered across every layout saved in a run; a new run starts again from 0 and skips the
  // numbers whose files exist. Tests use this to start a new run.
  static void resetPictureCounter();

private:
  void writeItem(QXmlStreamWriter &xml, const LayoutItem *item);
  // The next picture name of the run whose file does not exist yet and that no frame keeps for a missing picture.
  QString reservePictureName(const QSet<QString> &keptNames);
  // Whether a name is one this file's picture naming makes: its base name, a decimal number and ".png".
  bool isOwnPictureName(const QString &name) const;
  void removeUnnamedPictures(const QStringList &namedBefore);
  // The pictures the other layout files sharing this file's picture folder name.
  QSet<QString> picturesOfSharingLayouts() const;
  // Saves the pictures of the picture frames under names of their own, remembered for their "Pixmap" elements;
  // false, with the reason in m_error, when one cannot be saved.
  bool savePictures();
  bool fail(const QString &path, const QString &reason);

  PrintLayout *m_layout;
  const LayoutPageView *m_view;
  QFileInfo m_file;
  FileProgress *m_progress;
  QString m_error;
  QStringList m_savedPictures;
  QHash<const LayoutItem *, QString> m_pictureNames;
  // The names the "Pixmap" elements of the file written give.
  QSet<QString> m_writtenNames;
  // Whether this save made the picture folder.
  bool m_madeFolder = false;
};
