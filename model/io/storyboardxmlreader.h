#pragma once

#include "sidefolder.h"
#include "sidefolderjournal.h"

#include <QFileInfo>
#include <QList>
#include <QRect>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

class SoundTrack;
class FileProgress;
class Layer;
class QIODevice;
class Sketch;
class StoryBoard;
class Transition;
class XSheetPage;

namespace Halvern
{
class Panel;
class Scene;
}

// Hands the "index" and "visible" attributes of an "AnimationStrip" element to the installed AnimationStripStore.
void readAnimationStripAttributes(QXmlStreamReader &reader);

// Reads a storyboard file into a fresh storyboard, made for one read. Pictures are not decoded: each layer
// reads its picture from the side folder when first shown. The file is outside input: names of pictures and
// sounds are accepted only as plain names inside the side folder, and absurd numbers are bounded or refused.
class StoryboardXmlReader : public QXmlStreamReader
{
public:
  StoryboardXmlReader(StoryBoard *storyboard, const QFileInfo &file);
  ~StoryboardXmlReader();

  StoryboardXmlReader(const StoryboardXmlReader &) = delete;
  StoryboardXmlReader &operator=(const StoryboardXmlReader &) = delete;

  // Reads the whole document; true without error. After an error (errorString()) the storyboard holds part of
  // the file and is fit only to be dropped; reporting the error and replacing the storyboard is the caller's.
  bool readStoryboard(QIODevice *device);

  // Progress is reported only when a reporter is given; the caller keeps ownership.
  void setProgress(FileProgress *progress) { m_progress = progress; }

  // What the last read did about an interrupted save of the document it found.
  InterruptedSave interruptedSave() const { return m_interruptedSave; }
  // What the user is told of that, and of files an interrupted save set aside that were kept; empty when nothing.
  QString recoveryNotice() const { return m_recoveryNotice; }
  // Why a save journal found beside the document was left alone; empty when none was.
  QString ignoredJournalWarning() const { return m_ignoredJournalWarning; }
  // The pictures and sounds the document names that are not in its side folder as plain files (or cannot be
  // read, for sounds): their layers and clips are kept, naming them.
  QStringList missingPictures() const { return m_missingPictures; }
  QStringList missingSounds() const { return m_missingSounds; }
  // The pictures that are in the side folder but cannot be read or decoded: their layers show blank and keep
  // naming them, and no save replaces or removes them.
  QStringList unreadablePictures() const { return m_unreadablePictures; }
  // The rectangle of an element's X, Y, W, H rounded to whole pixels, with inclusive corners. A rectangle that
  // lies or reaches beyond any picture this program makes is read as empty, so that no later pixel arithmetic
  // on it can overflow.
  static QRect readPixelRect(const QXmlStreamReader &reader);
  // The one message that tells the user which pictures and sounds of a document are missing or cannot be read;
  // empty when none.
  static QString missingFilesMessage(const QString &documentPath, const QStringList &pictures,
                                     const QStringList &sounds, const QStringList &unreadablePictures = {});
  // Whether the last read found a "Storyboard" root element: false for a picture or any other file given the
  // extension of a storyboard.
  bool foundStoryboard() const { return m_foundStoryboard; }

  // The full path of a picture or sound named in the file; empty for a name that is not a plain file name.
  QString sideImagePath(const QString &name) const;

  // Element readers, each called on the start tag of its element and returning on its end tag.
  void readSections();
  void readCaptions();
  void readSettings();
  void readNotes();
  void readInfo();
  void readScene();
  void readPanel();
  void readPanelCaptions();
  void readStartTransition();
  void readEndTransition();
  void readXSheetPage();
  void readAudioStrip();
  void readSoundSequence();
  void readDialogue();
  void readSketch();
  void readLayer();
  void readArrow();
  void readCamera();
  void readSketchNote();
  void readSketchNoteLayer();
  void readXSheetSketch();
  void readXSheetLayer();
  void readText();
  void readThumb();

private:
  struct TransitionValues;
  TransitionValues readTransitionValues();
  // An arrow or a text box appended to the given sketch: a panel's drawing or an exposure-sheet page.
  void readArrowInto(Sketch *sketch);
  void readTextInto(Sketch *sketch);
  void readDocument();
  void advanceProgress();
  void giveSketchContent(Sketch *sketch);
  void removeAddedAudioStrips();
  void moveOverlappingClipsApart(SoundTrack *track);
  // Notes a layer whose picture file is not in the side folder, or is there but cannot be read as a picture; the
  // picture's size as its header tells, invalid for those.
  QSize noteMissingPicture(Layer *layer, const QString &name);

  StoryBoard *storyboard;
  Halvern::Scene *currentScene = nullptr;
  Halvern::Panel *currentPanel = nullptr;
  XSheetPage *currentPage = nullptr;
  Sketch *currentSketch = nullptr;
  Sketch *currentSketchNote = nullptr;
  Sketch *currentPageSketch = nullptr;
  SoundTrack *currentAudioStrip = nullptr;
  Transition *pendingTransition = nullptr;
  FileProgress *m_progress = nullptr;
  bool m_progressBegun = false;
  int m_progressMaximum = 0;
  int progressValue = 0;
  int sceneCount = 0;
  int audioStripCount = 0;

  SideFolder m_sideFolder;
  QString m_documentPath;
  InterruptedSave m_interruptedSave = InterruptedSave::None;
  QString m_ignoredJournalWarning;
  QString m_recoveryNotice;
  QStringList m_missingPictures;
  QStringList m_missingSounds;
  QStringList m_unreadablePictures;
  bool m_foundStoryboard = false;
  qint64 m_totalFrames = 0;
  // The audio strips this read added to the timeline, removed again when the read fails.
  QList<SoundTrack *> m_addedAudioStrips;
};
