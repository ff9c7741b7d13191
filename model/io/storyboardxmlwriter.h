#pragma once

#include "filelock.h"
#include "imagerenameplan.h"
#include "keptpictures.h"
#include "layer.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "tsmartobject.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QXmlStreamWriter>

#include <functional>
#include <memory>

class Camera;
class Dialogue;
class QIODevice;
class FileProgress;
class Sketch;
class SoundSequence;
class StoryBoard;
class Transition;
class VectorObject;
class XSheetPage;
class SoundTrack;

namespace Halvern
{
class Panel;
class Scene;
}

// Writes a storyboard file: the XML document and, in the side folder beside it, the layer pictures and copies
// of the sounds. Made for one save. Constructing it names every picture of the storyboard after its place in
// the side folder; a save over the document's own file then moves the pictures already there to their new
// names (planImageRenames) and writes only the modified ones.
//
// A save is all or nothing, also when it is interrupted: new pictures and the new XML are written under
// temporary names first, and the journal's short final step puts them in place (see SideFolderJournal). When a
// step fails the side folder and the XML file are left as they were, the layers keep their picture bookkeeping
// and errorString() tells the file and the system's reason. Before any file moves, a layer outside the
// document whose picture is in the folder takes its pixels into memory; in the document, a picture file stands
// for one layer only, and a layer whose picture is missing, shared or stale is written from its pixels.
//
// Only files of its own are replaced or removed: a picture that could not be read (one that cannot be read, or
// one missing when the document was read and back since), any file the replaced document does not name, and any
// file other than the one this process read or wrote at its name keep their names (see KeptPictures). A read-only
// file (the document, a picture) is replaced only when the read-only question says so; its owner, group and
// permissions go to the file that replaces it.
class StoryboardXmlWriter : public QXmlStreamWriter
{
public:
  // Before it names the pictures, the writer reads the files of the side folder that were touched, copied over or
  // written anew since this process read or wrote them, to tell those of the same bytes, which are the layers' own
  // (Layer::confirmPictureFile); they are read on workers while progress, when given, shows it and keeps the window
  // answering, as in the save's later stages.
  StoryboardXmlWriter(StoryBoard *storyboard, const QFileInfo &file, FileProgress *progress = nullptr);
  // Undoes renames that no written document followed.
  ~StoryboardXmlWriter();

  StoryboardXmlWriter(const StoryboardXmlWriter &) = delete;
  StoryboardXmlWriter &operator=(const StoryboardXmlWriter &) = delete;

  // Plans the moves of the pictures already in the side folder to their new names, carried out by the save's
  // final step; false when there is no storyboard or the folder is missing.
  bool planImageRenames();
  // Writes the document in the current form to an open device, then the pictures it names.
  bool writeStoryboard(QIODevice *device, bool onlyModifiedImages);
  // The older "3.3" form; leaves the document's own picture bookkeeping as it was.
  bool writeStoryboardV33(QIODevice *device, bool onlyModifiedImages);

  // The whole save to the writer's file, written under a temporary name beside it and put in place by the
  // journal: a save over the document's own file (or its first save) renames and writes only modified pictures;
  // a save under another name writes every picture.
  bool saveToFile(bool onlyModifiedImages);
  // The 3.3 export to the writer's file, in the same way.
  bool exportV33ToFile();

  QString errorString() const { return m_error; }
  // Asked, before anything is replaced, with the paths of the read-only files that the save would replace,
  // rename or remove; false ends the save with every file as it was, and no error. A save without a question
  // refuses such files.
  using ReadOnlyQuestion = std::function<bool(const QStringList &readOnlyFiles)>;
  void setReadOnlyQuestion(ReadOnlyQuestion question) { m_readOnlyQuestion = std::move(question); }
  // Whether the last save ended because the read-only question said no.
  bool wasDeclined() const { return m_declined; }
  // After a save: what the user is told about pictures that could not be read (that cannot be read, or that were
  // missing when the document was read and are back), which the save kept rather than replaced, or could not
  // copy; empty when there were none.
  QString keptPicturesNotice() const;
  // What the user is told of an interrupted save of the folder that was finished or undone before this save, and
  // of files it had set aside that were kept; empty when there was nothing.
  QString recoveryNotice() const { return m_recoveryNotice; }
  // Number of pictures the last write encoded.
  int getWrittenImageCount() const { return m_writtenImageCount; }
  // Progress is reported only when a reporter is given; the caller keeps ownership.
  void setProgress(FileProgress *progress) { m_progress = progress; }
  // Pictures are encoded on every core unless switched off (to compare with a sequential save).
  void setParallelEncoding(bool parallel) { m_parallelEncoding = parallel; }
  // The final step, which moves the files into place, and the recovery of an interrupted save that begins a save run
  // on a thread of their own while the window paints, unless switched off (to compare with a save that holds the
  // window meanwhile).
  void setFinalStepOnOwnThread(bool own) { m_finalStepOnOwnThread = own; }
  // The final step first copies the document it replaces to backupPath (see DocumentBackup), on its own thread
  // and inside its progress, and removes that copy again when it fails; empty, the default, makes no backup.
  void setBackup(const QString &backupPath) { m_backupPath = backupPath; }
  // Pictures are encoded by TPngWriter at its automatic level unless another quality is asked for: any other value
  // is a quality of Qt's own PNG writer (85 is zlib's fastest level, -1 its default), to compare with.
  static constexpr int fastPictureQuality = 85;
  void setPictureQuality(int quality) { m_pictureQuality = quality; }

  // Element writers.
  void writeCaptions();
  void writeSettings(bool v33);
  void writeNotes();
  void writeInfo();
  void writeScene(Halvern::Scene *scene);
  void writeSceneV33(Halvern::Scene *scene);
  void writePanel(Halvern::Panel *panel);
  void writePanelV33(Halvern::Panel *panel);
  void writeStartTransition(Transition *transition);
  void writeEndTransition(Transition *transition);
  void writeXSheetPage(XSheetPage *page);
  void writeAudioStrip(const SoundTrack *track);
  void writeSoundSequence(SoundSequence *sequence);
  void writeDialogue(int index, Dialogue *dialogue);
  void writeAnimationStrip(int index, bool visible);
  void writeSketch(Sketch *sketch);
  void writeSketchV33(Sketch *sketch);
  void writeLayer(Layer *layer);
  void writeLayerV33(Layer *layer);
  void writeCamera(Camera *camera, bool v33);
  void writeSketchNote(Sketch *sketchNote);
  void writeSketchNoteLayer(Layer *layer);
  void writeSketchNoteV33(Sketch *sketchNote);
  void writeSketchNoteLayerV33(Layer *layer);
  void writeXSheetSketch(Sketch *sketch);
  void writeXSheetLayer(Layer *layer);

  // Records the layer's picture for writing when needed and returns the name the "pixmap" element holds.
  QString saveLayerImage(Layer *layer);
  // Copies a sound into the side folder when needed; the name to record, empty when it cannot be found.
  QString copySoundFile(const QString &soundPath);

private:
  // A layer whose picture lives in the side folder, with the bookkeeping it had before this save.
  struct PictureSlot
  {
    TSmartPointerT<Layer> layer;
    QString imageFile;
    QString savedImageFile;
    QString nextImageFile;
    int imageState;
    // A layer of a panel's drawing above its background, which the save stores cropped to what is drawn.
    bool croppedOnWrite;
    // The name its place in the storyboard gives the picture, before a numbered one is taken where it is taken.
    QString placePath;
  };
  struct PendingPicture
  {
    TSmartPointerT<Layer> layer;
    QString path;
    // The PNG file that already holds exactly the picture, copied rather than encoded again; empty for none.
    QString encodedFile;
    // The file cannot be decoded: its bytes are copied or the save fails, never the pixels that stand for it.
    bool copyOnly = false;
  };
  // A pending picture encoded and written under its temporary name, or why not.
  struct EncodedPicture
  {
    bool encoded = false;
    bool written = false;
    QString reason;
    // The checksum of the bytes written (FileChecksum::of).
    QByteArray checksum;
  };
  // A layer whose "pixmap" names a picture of this save, and whether the save writes it.
  struct SavedPicture
  {
    TSmartPointerT<Layer> layer;
    QString path;
    bool written;
  };

  // Tells the files of the side folder of the bytes this process read or wrote from the others, before any name is
  // given (see the constructor).
  void confirmRewrittenPictures();
  void assignImagePaths();
  // Gives the export's pictures new names where another storyboard of its folder names the ones they have.
  void leaveOtherStoryboardsPictures();
  // Whether every name the save makes from the document's name fits the file system; otherwise the error says
  // the name is too long, before anything is made.
  bool namesFit();
  // Whether something the save cannot replace stands at the document's path (a folder, a pipe); the error then
  // says so, before anything is made.
  bool documentPathRefused();
  void addPictureSlot(Layer *layer, const QString &nextPath, bool croppedOnWrite = false);
  // Crops the layer as it is stored; false, with the layer noted in m_croppedAnew, when that changed its picture.
  bool cropKeepsStoredPicture(Layer *layer);
  // Crops the layers the save stores cropped whose pixels still cover the canvas: the boxes of what is drawn are
  // found on the encoding pool, several layers at once, and each layer is cropped as its box comes.
  void cropCanvasWideLayers();
  // The file the layer's unchanged picture is in, when the save can copy it as it is; empty otherwise.
  QString reusableFile(Layer *layer) const;
  // The box the document gives the layer's picture: where the picture it names stands, and its size, which a file put
  // at its name since it was read, or pixels the layer read from such a file, may have made another than the box's.
  // The size of a file is read from its header; the layer takes the box when it shows that picture.
  QRect storedBox(Layer *layer);
  void restoreBookkeeping();
  void keepPixelsOfLayersOutsideTheDocument();
  void removeUnnamedPictures();
  // The picture name a layer whose picture is missing keeps: its old name, unless another picture of this save
  // takes that name.
  QString keptNameOfMissingPicture(Layer *layer, const QString &newPath);
  // Fails the save when it would change or remove a file that another document sharing the side folder names.
  bool leavesSharingDocumentsWhole();
  // Fails the save where the commit would rename, replace or remove a file that a folder shared with the sticky bit
  // keeps from this user (another user's), naming each with its owner, before anything moves.
  bool othersFilesMayBeMoved();
  // Asks the read-only question about the read-only files the commit would change; false when the save must
  // not go on.
  bool readOnlyFilesMayBeReplaced();
  // Puts the side folder and the layers' picture bookkeeping back as they were before this save.
  void undoSave();
  // A side folder this writer made goes again when no save of it is in place: a failed save leaves nothing it
  // made.
  void removeMadeFolder();
  // Adds to what the user is told of the pictures that went back to their names before this save what the save did
  // with them.
  void tellWhatBecameOfPicturesBack();
  // Ends a write that succeeded (ok) or failed: commits or undoes the side folder's changes.
  bool finishSave(bool ok, bool v33);
  // Makes the document's backup and runs the journal's commit, on a thread of its own unless switched off, keeping
  // the progress moving meanwhile.
  bool commitJournal();
  // Runs work on a thread of its own unless switched off, while this thread calls tick and keeps the window answering
  // through the progress every few milliseconds; what work returns.
  bool runOnOwnThread(const std::function<bool()> &work, const std::function<void()> &tick = {});
  bool writeDocument(QIODevice *device, bool onlyModifiedImages, bool v33);
  bool writePendingPictures();
  // Reads and encodes a pending picture and writes it to the journal's temporary file; safe on any thread.
  EncodedPicture encodePicture(int index, const QString &temp) const;
  // Records a written picture in the journal, or fails the save.
  bool finishPicture(int index, const QString &temp, const EncodedPicture &result);
  bool fail(const QString &text);
  void advanceProgress(int value);
  void writeTransition(const QString &name, Transition *transition);
  void writeSceneElement(Halvern::Scene *scene, bool v33);
  void writePanelElement(Halvern::Panel *panel, bool v33);
  void writeSketchElement(Sketch *sketch, bool v33);
  // An arrow or a text box as its element; false for any other object.
  bool writeDrawnObject(VectorObject *object);
  void writeSketchObjects(Sketch *sketch, bool v33);
  void writeLayerElement(Layer *layer, bool v33, const QRect &box);
  void writeSketchNoteElement(Sketch *sketchNote);
  void writeSketchNoteLayerElement(Layer *layer);
  bool saveThroughFile(bool onlyModifiedImages, bool v33);

  StoryBoard *m_storyboard;
  QFileInfo m_fileInfo;
  SideFolder m_sideFolder;
  ImageRenamePlan m_renamePlan;
  bool m_onlyModifiedImages = false;
  bool m_v33 = false;

  // Held from the writer's making to the end of its save; declared before the journal, which goes first.
  FileLock m_folderLock;
  std::unique_ptr<SideFolderJournal> m_journal;
  QList<PictureSlot> m_slots;
  QList<PendingPicture> m_pendingPictures;
  QList<SavedPicture> m_savedPictures;
  // Layers whose unchanged picture the renames brought to its new name, so that it need not be written.
  QSet<Layer *> m_picturesInPlace;
  // Layers whose picture this save's crop changed: their file no longer holds it.
  QSet<Layer *> m_croppedAnew;
  // Layers that go on naming a file put at their picture's name since they were read (KeptPictures).
  QSet<Layer *> m_keptReplaced;
  // The checksums of the pictures written, by their paths.
  QHash<QString, QByteArray> m_writtenChecksums;
  // The boxes found on the pool for the canvas-wide layers, stamped with the pixels they were found from.
  QHash<const Layer *, Layer::DrawnCrop> m_drawnCrops;
  KeptPictures m_keptPictures;
  // The new picture names of this save, and the names that other documents sharing the side folder use.
  QSet<QString> m_nextNames;
  QSet<QString> m_sharedNames;
  QStringList m_sharingDocuments;
  QString m_error;
  QString m_recoveryNotice;
  // The pictures that went back to their names, found without the record of the save that set them aside, before
  // this save.
  QStringList m_picturesBack;
  int m_writtenImageCount = 0;
  bool m_parallelEncoding = true;
  bool m_finalStepOnOwnThread = true;
  QString m_backupPath;
  int m_pictureQuality = fastPictureQuality;
  bool m_folderReady = false;
  // This writer made the side folder, and no save of it is in place yet.
  bool m_madeFolder = false;
  ReadOnlyQuestion m_readOnlyQuestion;
  bool m_declined = false;
  FileProgress *m_progress = nullptr;
};
