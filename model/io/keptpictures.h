#pragma once

#include "sidefolder.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Layer;

// The files of a side folder that a save leaves as they are, and what the user is told about them. Made for one
// save by the storyboard writer.
//
// A save gives a picture's name to a new picture, or removes it, only when the file there is one of its own: a
// picture that the document it replaces names and, where this process read it or wrote it there, the very file it
// read or wrote, or a file of the same bytes (Layer::notePictureFile): one touched, copied over or written anew as it
// was is the same picture. Any other plain file of the folder keeps its name, whatever it holds and however it came
// there: a picture the program said it kept, a file the user put there, a picture that the undoing of an interrupted
// save put back. So a kept file stays kept across saves and reopens, even once it reads again and nothing names it
// any more. An unchanged layer whose picture's file was replaced so goes on naming it, with the box of that file, and
// the user is told which pictures changed; a layer drawn on, or one whose pixels come from another file, is written
// beside it under a new numbered name, and the user is told both names.
//
// A picture that could not be read is not replaced either, even where the document names it: one that cannot be
// read or decoded, since what it holds cannot be shown again, and one that was missing when the document was read
// and is back, since its layer shows blank rather than what it holds. Its unchanged layer keeps naming it, a layer
// drawn on is written under a new numbered name beside it (the user is told both names), and a save under
// another name copies its bytes when they can be read at all and names it to the user when not. Neither is
// removed, named or not.
class KeptPictures
{
public:
  explicit KeptPictures(const SideFolder &folder) : m_folder(folder) {}

  // Why a picture was kept as it is while its layer was saved beside it under a new name.
  enum class KeptReason
  {
    CannotBeRead,
    NotReadAtOpening,
    MissingAtOpening,
    NotReadFrom
  };
  // What the user is told of the pictures of folder kept for one reason, each with the name its layer was saved
  // under.
  static QString writtenBesideText(KeptReason reason, const QString &folder,
                                   const QList<QPair<QString, QString>> &writtenBeside);

  // The file the save replaces: the pictures it names are the save's own. Without one, no file of the folder is.
  void setReplacedDocument(const QString &documentPath);
  // Names that other storyboards name too, which are not the save's own even where the replaced document names
  // them; true when the replaced document named any of them.
  bool leaveToOthers(const QSet<QString> &names);
  // The box that the replaced document gives the layer picture at path; an empty one when it names none there. The
  // document is read for its boxes when one is first asked for, as it is only for pictures replaced on disk.
  QRect recordedBox(const QString &path);

  // Whether the layer is unchanged and its picture file could not be read: it cannot be read now, or it was
  // missing when the document was read and is back. That file is kept as it is.
  static bool keepsPictureNotRead(Layer *layer);
  // Whether a file of the folder is a picture that cannot be read or decoded.
  static bool holdsUnreadablePicture(const QString &path);
  // Whether a plain file stands at a picture's name that is another than the one this process read or wrote there.
  // A link is not: it is replaced, never what it leads to.
  static bool isReplacedPicture(const QString &path);
  // Whether the layer is unchanged and names a picture of the replaced document in this folder whose file was
  // replaced: nothing is written over the file, and the layer goes on naming it.
  bool keepsReplacedPicture(Layer *layer) const;
  // Whether such a layer shows what that file holds, since it has not read its pixels yet: the file is its own from
  // then on. One that shows what it read before keeps it as a file that is not its own, so that what is drawn on it
  // later goes beside it.
  static bool showsReplacedPicture(Layer *layer);

  // The name a layer's picture kept as it is goes to: where it is, in its own folder; in another folder, its
  // place's name with the picture's own suffix, or a numbered one.
  QString keptPicturePath(Layer *layer, const QString &placePath) const;
  // The name any other layer's picture goes to: its place, or where a folder, a pipe, a device or a file the save
  // keeps stands there (other than the layer's own unchanged picture), the first numbered name free of them.
  QString freePicturePath(Layer *layer, const QString &placePath) const;
  // Notes for the notice a layer drawn on whose picture at oldPath could not be read, or a layer whose picture's
  // file at oldPath was replaced: it goes to its new name.
  void noteWrittenBeside(Layer *layer, const QString &oldPath);
  // Notes for the notice an unchanged layer that goes on naming its picture's file at path, which was replaced.
  void noteChangedOnDisk(const QString &path);
  // Whether a clean-up may remove a file of the folder: only a picture of the save's own that was read, and that
  // is the file read or written there.
  bool mayRemove(const QString &path) const;

  // What this save did with pictures that could not be read: copied as they are into another folder, or not
  // copied since they cannot even be opened.
  void noteCopied(Layer *layer);
  void noteNotCopied(Layer *layer, const QString &picture);
  bool wasCopied(Layer *layer) const { return m_copied.contains(layer); }
  bool wasNotCopied(Layer *layer) const { return m_notCopied.contains(layer); }
  // Once the save is in place: the copy of a layer's picture at copyPath holds the same bytes, which its layer
  // does not show either, so later saves keep it as they keep the picture.
  void noteCopyInPlace(Layer *layer, const QString &copyPath) const;
  // Forgets what an earlier write of the same save noted about copies and about pictures found missing or unreadable.
  void clearCopies();

  // Notes for the notice a layer whose picture a read since the opening found missing or unreadable, which the user
  // has not been told of (Layer::isUntoldPicture): name is what the saved document names it.
  void noteFoundNotRead(Layer *layer, const QString &name);
  // Once the save is in place: the user is told of those pictures by its notice.
  void markFoundNotReadTold() const;

  // What the user is told about the pictures kept, written beside, not copied, or found missing or unreadable since
  // the opening; empty when there were none. documentPath is the document saved.
  QString notice(const QString &documentPath) const;

private:
  // Whether a plain file stands at path that the save must not give to another picture.
  bool isTaken(Layer *layer, const QString &path) const;
  // Whether a file of the folder is a picture that was missing when the document was read and is back.
  static bool holdsPictureBack(const QString &path);
  // Whether a file of the folder is a picture that could not be read: one that cannot be read now, or one back.
  static bool holdsPictureNotRead(const QString &path);
  // Whether a picture noted as one that cannot be read opens now, as its header tells.
  static bool readsNow(const QString &path);

  SideFolder m_folder;
  // The file names that the replaced document gives its pictures and sounds, and the boxes of its layers' pictures.
  QSet<QString> m_ownNames;
  QString m_replacedDocument;
  std::optional<QHash<QString, QRect>> m_recordedBoxes;
  // The pictures that changed on disk whose unchanged layers go on naming them.
  QStringList m_changedOnDisk;
  // Pictures kept whose layers were saved beside them, by why they were kept: the picture's name, and the new one.
  QMap<KeptReason, QList<QPair<QString, QString>>> m_writtenBeside;
  // Layers whose picture was copied, and whether it was one that is back rather than one that cannot be read.
  QHash<Layer *, bool> m_copied;
  QSet<Layer *> m_notCopied;
  QStringList m_notCopiedNames;
  // Pictures that a read since the opening found missing or unreadable: their paths, and the names of those whose
  // unchanged layers show them blank, and of those missing whose layers were drawn on and saved under their names.
  QStringList m_foundNotRead;
  QStringList m_foundMissing;
  QStringList m_foundUnreadable;
  QStringList m_drawnOverMissing;
};
