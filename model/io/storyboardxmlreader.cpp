/*
 * Reads a storyboard's XML into an existing StoryBoard, after an interrupted save of its side
 * folder has been finished or undone. Control follows the element tree: readStoryboard() calls
 * readDocument(), that calls readSections(), and the method for an element passes
 * readChildElements() a function that returns false, with nothing consumed, for a child name it
 * does not know. The current... pointers carry the parent downwards, so a method such as
 * readLayer() needs the one above it to have set them. Children may come in varying order, so
 * values are gathered in locals and applied after the loop. A raised error ends the reading, and
 * readStoryboard() then cleans up. Missing pictures and sounds are no errors: their names are
 * collected for one message.
 */
#include "storyboardxmlreader.h"

#include "animationstripstore.h"
#include "arrow.h"
#include "camera.h"
#include "dialogue.h"
#include "fileprogress.h"
#include "layer.h"
#include "notesstore.h"
#include "panel.h"
#include "scene.h"
#include "sidefolderjournal.h"
#include "sketch.h"
#include "soundsequence.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardxmlvalues.h"
#include "textbox.h"
#include "timagereader.h"
#include "transition.h"
#include "tsystem.h"
#include "wholefile.h"
#include "xsheetpage.h"
#include "xsheetthumb.h"

#include <QDir>
#include <QPixmapCache>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Bounds that no real storyboard reaches; beyond them a file is damaged and would only exhaust memory.
constexpr int maxPanelFrames = 1000000;
// The whole storyboard's bound lies well under the 2147483647 that a 32-bit int holds, so frame
// positions along it still fit one.
constexpr qint64 maxTotalFrames = 500000000;
constexpr int maxPictureSide = 20000;
// Two counts of this size add up to 2000000 in readInfo(), far from overflowing an int.
constexpr int maxCount = 1000000;

bool isAcceptedVersion(const QString &version)
{
  // One letter may follow the number: "3.4" and "3.4b" pass, while "3.1", "3.40" and "3.4bc" do
  // not. A missing version attribute reads as empty text and is refused too. The pattern is static
  // so that it is built once.
  static const QRegularExpression accepted(QStringLiteral("^(1\\.0|3\\.2|3\\.3|3\\.4)[A-Za-z]?$"));
  return accepted.match(version).hasMatch();
}

// Reads a child of a layer or camera into the timing they share when it is one of its six; false otherwise.
// Beyond the longest panel a frame count means nothing and would overflow frame arithmetic, so each is bounded
// as it is read.
bool readTimingChild(QStringView name, QXmlStreamReader &reader, MotionTiming &timing)
{
  if (name == QLatin1String("hasLinearPath")) {
    timing.hasLinearPath = readFlagText(reader);
    return true;
  }
  if (name == QLatin1String("curveControlPoint")) {
    timing.curveControlPoint = readAttributeElement(reader, readPointAttributes);
    return true;
  }
  int *value = name == QLatin1String("StartOffset") ? &timing.StartOffset
               : name == QLatin1String("EndOffset") ? &timing.EndOffset
               : name == QLatin1String("EaseIn")    ? &timing.EaseIn
               : name == QLatin1String("EaseOut")   ? &timing.EaseOut
                                                    : nullptr;
  // Nothing has been taken from the reader at this point, so the caller can still compare the name
  // with its own children.
  if (!value)
    return false;
  *value = qBound(0, readIntText(reader), maxPanelFrames);
  return true;
}

}

// Reads attributes alone and leaves the reader on the start tag; the caller has to finish the
// element. The flags go to a program-wide store, not into the storyboard.
void readAnimationStripAttributes(QXmlStreamReader &reader)
{
  const int index = readIntAttribute(reader, QStringLiteral("index"));
  // The flags are a list indexed by layer; an absurd index in a damaged file must not grow it without bound.
  AnimationStripStore *strips = AnimationStripStore::instance();
  if (strips && index >= 0 && index < 10000)
    strips->setAnimationStripVisible(index, readIntAttribute(reader, QStringLiteral("visible")) != 0);
}

// The values hold what a transition element gives, with defaults for children it lacks. A fade
// uses duration and color; a dissolve or wipe uses startDuration and endDuration, where -1 is
// handed on when the file gives none.
struct StoryboardXmlReader::TransitionValues
{
  int type = 0;
  int duration = 0;
  int startDuration = -1;
  int endDuration = -1;
  QColor color = Qt::black;
};

// The side folder is derived from the file's path, while the XML comes from the device passed to
// readStoryboard(), so both must belong to the same document.
StoryboardXmlReader::StoryboardXmlReader(StoryBoard *storyboard, const QFileInfo &file)
    : storyboard(storyboard), m_sideFolder(file), m_documentPath(file.absoluteFilePath())
{
}

StoryboardXmlReader::~StoryboardXmlReader() = default;

QRect StoryboardXmlReader::readPixelRect(const QXmlStreamReader &reader)
{
  const QRectF rect = readRectAttributes(reader);
  const double values[] = {rect.x(), rect.y(), rect.width(), rect.height()};
  for (double value : values) {
    // Written as a negation so that NaN, for which every comparison is false, is refused as well;
    // testing for "greater than" would let it reach the int conversions below, whose result would
    // be undefined.
    if (!(std::abs(value) <= maxPictureSide))
      return QRect();
  }
  const int left = int(std::round(rect.x())), top = int(std::round(rect.y()));
  // The second corner of a QRect is inclusive, hence the 1 taken off: x 10 and width 5 give left
  // 10 and right 14, which QRect counts as a width of 5 again. A width of 0 puts right before
  // left, which makes the rectangle empty.
  return QRect(QPoint(left, top),
               QPoint(left + int(std::round(rect.width())) - 1, top + int(std::round(rect.height())) - 1));
}

// Finds out whether a layer's picture is there and readable, records that by path in Layer and by
// name in the lists for the user, and returns the picture's size. An invalid size means no path,
// no file or no readable header, so callers check isValid() before using it.
QSize StoryboardXmlReader::noteMissingPicture(Layer *layer, const QString &name)
{
  // Only a plain file is a picture: anything else in its place (a pipe would block the first read) is missing.
  const QString path = layer ? layer->imageFile.getQString() : QString();
  if (path.isEmpty())
    return QSize();
  const bool missing = !TSystem::isRegularFile(TFilePath(path));
  // What this reading finds is what the layers show from now on: a file there again is theirs once more, and a
  // later save replaces only the very file found here.
  Layer::setMissingPicture(path, missing);
  Layer::notePictureFile(path);
  // What this reading finds is told as it ends.
  Layer::setPictureTold(path);
  if (missing) {
    // Several layers may name one file, which is still listed to the user once.
    if (!m_missingPictures.contains(name))
      m_missingPictures << name;
    return QSize();
  }
  // Only the header is read, to tell a picture from a file that cannot be opened or is no picture at all; the
  // pixels are decoded when first shown.
  const QSize size = TImageReader::getSize(path);
  if (size.isValid())
    return size;
  // A file that is there but yields no size is kept apart from a missing one, as the message
  // promises that a save never replaces it.
  Layer::setUnreadablePicture(path, true);
  if (!m_unreadablePictures.contains(name))
    m_unreadablePictures << name;
  return QSize();
}

QString StoryboardXmlReader::missingFilesMessage(const QString &documentPath, const QStringList &pictures,
                                                 const QStringList &sounds, const QStringList &unreadablePictures)
{
  // Empty text tells the caller that there is nothing to report.
  if (pictures.isEmpty() && sounds.isEmpty() && unreadablePictures.isEmpty())
    return QString();
  QStringList lines;
  if (!pictures.isEmpty())
    lines << QObject::tr("%n picture(s) missing: %1", nullptr, int(pictures.size())).arg(shortNameList(pictures));
  if (!unreadablePictures.isEmpty())
    lines << QObject::tr("%n picture(s) cannot be read: %1", nullptr, int(unreadablePictures.size()))
                 .arg(shortNameList(unreadablePictures));
  if (!sounds.isEmpty())
    lines
        << QObject::tr("%n sound(s) missing or unreadable: %1", nullptr, int(sounds.size())).arg(shortNameList(sounds));
  const QFileInfo document(documentPath);
  const QString folder = QDir::toNativeSeparators(SideFolder(document).path());
  // The longer text below is for unreadable pictures, as it adds how a save treats them. In both,
  // the three values go in with a single arg() call, so that a "%1" inside a file name is left as
  // it is.
  if (unreadablePictures.isEmpty())
    return QObject::tr("Some files of %1 are not in its folder %2:\n%3\n"
                       "Their layers show blank and their sound clips are silent; they keep naming the files, so "
                       "that they show and play again once the files are back. A layer is saved anew only when it "
                       "is drawn on.")
        .arg(document.fileName(), folder, lines.join(QLatin1Char('\n')));
  return QObject::tr("Some files of %1 are not in its folder %2 or cannot be read:\n%3\n"
                     "Their layers show blank and their sound clips are silent; they keep naming the files, so that "
                     "they show and play again once the files are back and readable. A layer is saved anew only "
                     "when it is drawn on, and a picture that cannot be read is never replaced: its layer is then "
                     "saved beside it under a new name.")
      .arg(document.fileName(), folder, lines.join(QLatin1Char('\n')));
}

// Serves sounds as well as pictures, as both lie in the side folder.
QString StoryboardXmlReader::sideImagePath(const QString &name) const
{
  return m_sideFolder.filePath(name);
}

bool StoryboardXmlReader::readStoryboard(QIODevice *device)
{
  // Checked before the recovery below, so that without a storyboard to fill nothing on disk is
  // touched.
  if (!storyboard) {
    raiseError(QObject::tr("There is no storyboard to read into."));
    return false;
  }
  // A save of this document that was interrupted is finished or undone before any picture is read; the file
  // itself is already the right one (it is replaced only by the save's last step), so the device reads on.
  // The caller tells the user what was done (interruptedSave()).
  m_ignoredJournalWarning.clear();
  m_missingPictures.clear();
  m_missingSounds.clear();
  m_unreadablePictures.clear();
  SideFolderJournal::LeftJournal left;
  // Recovery can move files of the side folder, so an opening has to hold that folder's lock by
  // now (see StoryboardLocks); this method does not take it.
  m_interruptedSave = SideFolderJournal::recover(m_sideFolder.path(), m_documentPath, &left, &m_recoveryNotice);
  m_ignoredJournalWarning = left.openingText();
  setDevice(device);
  m_foundStoryboard = false;
  sceneCount = 0;
  audioStripCount = 0;
  m_totalFrames = 0;

  readDocument();

  if (hasError()) {
    removeAddedAudioStrips();
    // The caller drops the partly read storyboard, and with it the objects read into it.
    currentScene = nullptr;
    // These pointers are cleared so that none is left pointing at an object that goes with the
    // storyboard.
    currentPanel = nullptr;
    currentPage = nullptr;
    currentSketch = currentSketchNote = currentPageSketch = nullptr;
    currentAudioStrip = nullptr;
    pendingTransition = nullptr;
  } else {
    // The index is built once, when all the panels are in place, not after each of them.
    storyboard->rebuildPanelIndex();
  }
  // Ended after a failure too, so that the display does not stay open, but only where readInfo()
  // began it.
  if (m_progressBegun)
    m_progress->end();
  m_progressBegun = false;
  // The pixmap cache is common to the whole program; emptying it has pictures made anew from what
  // is on disk now.
  QPixmapCache::clear();
  return !hasError();
}

void StoryboardXmlReader::removeAddedAudioStrips()
{
  // A failed read leaves the storyboard's tracks as they were: the tracks it added go again, last first.
  SoundTrackList *tracks = storyboard->getSoundTracks();
  // May point at one of the tracks removed below, so it is cleared first.
  currentAudioStrip = nullptr;
  // takeLast() shortens the list and so ends the loop. Tracks that were there before the reading
  // are not in the list and stay.
  while (!m_addedAudioStrips.isEmpty())
    tracks->removeTrack(m_addedAudioStrips.takeLast());
  m_addedAudioStrips.clear();
}

void StoryboardXmlReader::readDocument()
{
  // atEnd() is also true once an error is raised, malformed XML included, so this loop ends on
  // failure and the caller has to ask hasError().
  while (!atEnd()) {
    if (readNext() != StartElement)
      continue;
    // An XML document has a single root, and readSections() reads it through to its end tag, so a
    // good file enters this branch once.
    if (name() == QLatin1String("Storyboard")) {
      m_foundStoryboard = true;
      const QString version = attributes().value(QStringLiteral("version")).toString();
      if (!isAcceptedVersion(version)) {
        raiseError(QObject::tr("The file has the version \"%1\", which this program cannot read.").arg(version));
        return;
      }
      readSections();
    } else {
      raiseError(QObject::tr("The file is not a valid Tavorin file."));
      return;
    }
  }
}

void StoryboardXmlReader::advanceProgress()
{
  ++progressValue;
  // The maximum comes from counts the file states, which need not match what it holds: with a
  // stated total of 3 and 5 elements read, the display stays at 3 for the last two.
  if (m_progressBegun)
    m_progress->setValue(qMin(progressValue, m_progressMaximum));
}

// Sections are taken in the order of the file, and some lean on earlier ones: "Info" begins the
// progress that scenes and audio strips advance, and clips are fitted at the frame rate that
// "Settings" has set by then.
void StoryboardXmlReader::readSections()
{
  readChildElements(*this, [this](QStringView name) {
    if (name == QLatin1String("Captions"))
      readCaptions();
    else if (name == QLatin1String("Notes"))
      readNotes();
    else if (name == QLatin1String("Info"))
      readInfo();
    else if (name == QLatin1String("Settings"))
      readSettings();
    else if (name == QLatin1String("Scene"))
      readScene();
    else if (name == QLatin1String("AudioStrip"))
      readAudioStrip();
    else if (name == QLatin1String("AnimationStrip")) {
      // The attributes have to be read while the reader stands on the start tag; finishing the
      // element moves it on.
      readAnimationStripAttributes(*this);
      finishAttributeElement(*this);
    } else if (name == QLatin1String("Dialogue"))
      readDialogue();
    else
      return false;
    return true;
  });
}

void StoryboardXmlReader::readCaptions()
{
  // Without this, titles the storyboard already had would stay behind those inserted from index 0
  // on.
  storyboard->clearCaptionTitles();
  int index = 0;
  readChildrenNamed(*this, QLatin1String("CaptionTitle"),
                    [&] { storyboard->insertCaptionTitle(index++, readElementText()); });
}

// Gathers all settings first and applies them after the checks, so that an error or an oversized
// picture leaves the storyboard's settings as they were.
void StoryboardXmlReader::readSettings()
{
  QString production, title, episode, episodeCode;
  // The values given here and below stand in for children the file does not have.
  int frameCountOffset = 0, fps = 24, shrink = 1;
  double fieldAR = 4.0 / 3.0, defaultCameraSize = 1.0;
  bool verticalFit = false, printHighRes = false;
  QSize cameraSize(-1, -1), canvasSize(-1, -1);
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("production"))
      production = readElementText();
    else if (name == QLatin1String("title"))
      title = readElementText();
    else if (name == QLatin1String("episode"))
      episode = readElementText();
    else if (name == QLatin1String("episodeCode"))
      episodeCode = readElementText();
    else if (name == QLatin1String("frameCountOffset"))
      frameCountOffset = readIntText(*this);
    else if (name == QLatin1String("FieldAR"))
      fieldAR = readRealText(*this);
    else if (name == QLatin1String("fps"))
      fps = readIntText(*this);
    else if (name == QLatin1String("shrink"))
      shrink = readIntText(*this);
    else if (name == QLatin1String("defaultCameraSize"))
      defaultCameraSize = readRealText(*this);
    else if (name == QLatin1String("verticalFit"))
      verticalFit = readFlagText(*this);
    else if (name == QLatin1String("printHighRes"))
      printHighRes = readFlagText(*this);
    else if (name == QLatin1String("cameraSize"))
      cameraSize = readAttributeElement(*this, readSizeAttributes);
    else if (name == QLatin1String("canvasSize"))
      canvasSize = readAttributeElement(*this, readSizeAttributes);
    else
      return false;
    return true;
  });
  if (hasError())
    return;
  // Just the upper bound is checked: a side of 20000 passes and 20001 ends the reading, while the
  // -1 x -1 of an absent size goes through.
  for (const QSize &size : {cameraSize, canvasSize}) {
    if (size.width() > maxPictureSide || size.height() > maxPictureSide) {
      raiseError(
          QObject::tr("The picture size %1 x %2 in the file is too large.").arg(size.width()).arg(size.height()));
      return;
    }
  }
  storyboard->setProduction(production);
  storyboard->setTitle(title);
  storyboard->setEpisode(episode);
  storyboard->setEpisodeCode(episodeCode);
  storyboard->setFrameCountOffset(frameCountOffset);
  // A frame rate below 1 would divide frame counts by zero everywhere; such a file gets the usual 24.
  storyboard->setFps(fps < 1 ? 24 : fps);
  storyboard->setShrink(shrink < 1 ? 1 : shrink);
  storyboard->setFieldAR(fieldAR);
  storyboard->setVerticalFit(verticalFit);
  storyboard->setPrintHighRes(printHighRes);
  storyboard->setDefaultCameraSize(defaultCameraSize);
  storyboard->setCameraSize(cameraSize);
  // Layers are made at the canvas size, so a file without a usable one keeps the storyboard's own.
  if (canvasSize.width() >= 1 && canvasSize.height() >= 1)
    storyboard->setCanvasSize(canvasSize);
}

void StoryboardXmlReader::readNotes()
{
  QString html;
  readChildrenNamed(*this, QLatin1String("text"), [&] { html = readElementText(); });
  // A "Notes" element without text clears the notes, as html is then still empty; an error in the
  // element leaves the notes alone.
  if (NotesStore *notes = NotesStore::instance(); notes && !hasError())
    notes->setNotesHtml(html);
}

// The counts size the progress display here; they do not limit how many scenes or strips are read.
void StoryboardXmlReader::readInfo()
{
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("SceneCount"))
      sceneCount = qBound(0, readIntText(*this), maxCount);
    else if (name == QLatin1String("AudioStripCount"))
      audioStripCount = qBound(0, readIntText(*this), maxCount);
    else if (name == QLatin1String("TimeLineScaleFactor")) {
      const double factor = readRealText(*this);
      // A scale of 0 or below in a damaged file would collapse the timeline; the tracks keep the one they have.
      storyboard->getSoundTracks()->setTimeLineScale(factor);
    } else
      return false;
    return true;
  });
  // There may be no progress object, and a second "Info" must not begin the display again. Without
  // counts nothing is begun, and advanceProgress() then just counts.
  if (sceneCount + audioStripCount > 0 && m_progress && !m_progressBegun) {
    m_progressMaximum = sceneCount + audioStripCount;
    m_progress->begin(QObject::tr("Loading Storyboard..."), m_progressMaximum);
    m_progressBegun = true;
  }
}

void StoryboardXmlReader::readScene()
{
  auto *scene = new Halvern::Scene(true);
  currentScene = scene;
  scene->setNumber(readIntAttribute(*this, QStringLiteral("number")));
  // The scene joins the storyboard before its children are read, so that after an error further
  // down it goes away with the storyboard and needs no cleaning up of its own.
  storyboard->addScene(scene);
  storyboard->renumberScenes();
  readChildElements(*this, [this](QStringView name) {
    if (name == QLatin1String("Panel"))
      readPanel();
    else if (name == QLatin1String("XSheetPage"))
      readXSheetPage();
    else
      return false;
    return true;
  });
  // One step for a scene, as for an audio strip, which matches the maximum of both counts added
  // together.
  advanceProgress();
}

void StoryboardXmlReader::giveSketchContent(Sketch *sketch)
{
  // A drawing that has even one layer is left as the file gives it; the background is for a
  // drawing with none.
  if (sketch->getLayerCount() == 0) {
    auto *background = new Layer(true);
    background->name = QStringLiteral("BG");
    sketch->addLayer(background);
  }
  if (!sketch->getCamera())
    sketch->setCamera(new Camera());
}

// currentPanel is set before the children are read, since the methods for drawings, captions and
// transitions write straight into it. Notes and frame count wait in locals until the end.
void StoryboardXmlReader::readPanel()
{
  auto *panel = new Halvern::Panel(currentScene, false);
  currentPanel = panel;
  panel->setNumber(readIntAttribute(*this, QStringLiteral("number")));
  QString note1, note2;
  int frames = 0;
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("Note1"))
      note1 = readElementText();
    else if (name == QLatin1String("Note2"))
      note2 = readElementText();
    else if (name == QLatin1String("Frames"))
      frames = qBound(0, readIntText(*this), maxPanelFrames);
    else if (name == QLatin1String("Sketch"))
      readSketch();
    else if (name == QLatin1String("PanelCaptions"))
      readPanelCaptions();
    else if (name == QLatin1String("SketchNote"))
      readSketchNote();
    else if (name == QLatin1String("StartTransition"))
      readStartTransition();
    else if (name == QLatin1String("EndTransition"))
      readEndTransition();
    else
      return false;
    return true;
  });
  // The rest of the program expects every panel to have a drawing with a background and a camera.
  if (!panel->getSketch())
    panel->setSketch(new Sketch(panel));
  // Runs after the fallback above, so it completes an empty new drawing as well as one from the
  // file that lacks layers or a camera.
  giveSketchContent(panel->getSketch());
  panel->setNote1(note1);
  panel->setNote2(note2);
  // A panel of 0 frames counts as 1 here, so that a huge number of empty panels reaches the bound
  // too; setDuration() below still gets the 0.
  m_totalFrames += qMax(1, frames);
  // Checked after each panel, so reading stops soon after the sum passes the bound instead of at
  // the end of the file.
  if (m_totalFrames > maxTotalFrames) {
    raiseError(QObject::tr("The storyboard in the file is longer than this program can show."));
    return;
  }
  panel->setDuration(frames);
}

void StoryboardXmlReader::readPanelCaptions()
{
  int index = 0;
  // Captions go by place, not by name: the first "Text" gets index 0, as the first title does in
  // readCaptions().
  readChildrenNamed(*this, QLatin1String("Text"), [&] { currentPanel->setCaptionText(index++, readElementText()); });
}

StoryboardXmlReader::TransitionValues StoryboardXmlReader::readTransitionValues()
{
  TransitionValues values;
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("Type"))
      values.type = readIntText(*this);
    else if (name == QLatin1String("Duration"))
      values.duration = readIntText(*this);
    else if (name == QLatin1String("StartDuration"))
      values.startDuration = readIntText(*this);
    else if (name == QLatin1String("EndDuration"))
      values.endDuration = readIntText(*this);
    else if (name == QLatin1String("Color"))
      values.color = readAttributeElement(*this, readColorAttributes);
    else
      return false;
    return true;
  });
  return values;
}

namespace
{
// A fade of a panel with its colour and duration; null for a type that is no fade.
Transition *makeFade(int type, Halvern::Panel *panel, const QColor &color, int duration)
{
  Transition *fade = nullptr;
  if (type == FadeInType)
    fade = new FadeInTransition(panel, color);
  else if (type == FadeOutType)
    fade = new FadeOutTransition(panel, color);
  if (fade)
    fade->setDuration(duration);
  return fade;
}
}

// A dissolve or wipe joins two panels but is written in both. It is made here at the first panel,
// with no second one yet, and kept in pendingTransition until readStartTransition() of a later
// panel completes it. A fade belongs to one panel and is finished at once.
void StoryboardXmlReader::readEndTransition()
{
  const TransitionValues values = readTransitionValues();
  Transition *transition = nullptr;
  switch (values.type) {
  case FadeInType:
  case FadeOutType:
    transition = makeFade(values.type, currentPanel, values.color, values.duration);
    break;
  case DissolveType:
  case WipeType:
  case WipeReverseType:
    // The cast gives both branches the type Transition *. The wipe's last argument tells the two
    // directions apart: true for WipeType, false for WipeReverseType.
    transition = values.type == DissolveType ? static_cast<Transition *>(new DissolveTransition(currentPanel, nullptr))
                                             : new WipeTransition(currentPanel, nullptr, values.type == WipeType);
    transition->setStartDuration(values.startDuration);
    transition->setEndDuration(values.endDuration);
    pendingTransition = transition;
    break;
  default:
    break;
  }
  // A second "EndTransition" in one panel releases the first; a pending dissolve must not outlive it.
  if (currentPanel->getEndTransition() == pendingTransition && transition != pendingTransition)
    pendingTransition = nullptr;
  // Null for a type that is not known here, which leaves the panel without an end transition.
  currentPanel->setEndTransition(transition);
}

void StoryboardXmlReader::readStartTransition()
{
  const TransitionValues values = readTransitionValues();
  Transition *transition = nullptr;
  switch (values.type) {
  case FadeInType:
  case FadeOutType:
    transition = makeFade(values.type, currentPanel, values.color, values.duration);
    break;
  case DissolveType:
  case WipeType:
  case WipeReverseType:
    // A transition cannot join a panel to itself, so a start written in the panel that made the
    // pending one does not take it. With nothing pending the start stays null. The durations read
    // here go unused for a dissolve or wipe, as those of the end element count.
    if (pendingTransition && pendingTransition->getFromPanel() != currentPanel) {
      // Just readEndTransition() sets a pending transition, and then it is a dissolve or a wipe;
      // the cast relies on both being a DissolveTransition.
      static_cast<DissolveTransition *>(pendingTransition)->setToPanel(currentPanel);
      transition = pendingTransition;
      // Cleared so that one dissolve joins one pair of panels and a later start cannot take it
      // again.
      pendingTransition = nullptr;
    }
    break;
  default:
    break;
  }
  currentPanel->setStartTransition(transition);
}

void StoryboardXmlReader::readXSheetPage()
{
  auto *page = new XSheetPage(currentScene);
  // Holds the page while its children are read. The reference is given back after the scene has
  // been handed the page; released earlier, the page could be freed while still in use.
  page->addRef();
  currentPage = page;
  page->setPageNumber(readIntAttribute(*this, QStringLiteral("number")));
  readChildrenNamed(*this, QLatin1String("XSheetSketch"), [this] { readXSheetSketch(); });
  currentScene->addXSheetPage(page);
  page->release();
}

void StoryboardXmlReader::readAudioStrip()
{
  // The attributes are at hand only while the reader stands on the start tag, so all four are read
  // before the children.
  const QString name = readTextAttribute(*this, QStringLiteral("name"));
  const bool visible = readIntAttribute(*this, QStringLiteral("visible")) != 0;
  const bool enabled = readIntAttribute(*this, QStringLiteral("enabled")) != 0;
  const double volume = readRealAttribute(*this, QStringLiteral("volume"));
  SoundTrackList *tracks = storyboard->getSoundTracks();
  // A track without a name is named after its place, as a new track is.
  currentAudioStrip =
      new SoundTrack(name.isEmpty() ? SoundTrack::defaultName(tracks->getTrackCount()) : name, visible, enabled, volume);
  tracks->appendTrack(currentAudioStrip);
  // Noted so that removeAddedAudioStrips() can take the track out again if the reading fails
  // further on.
  m_addedAudioStrips.append(currentAudioStrip);
  readChildrenNamed(*this, QLatin1String("SoundSequence"), [this] { readSoundSequence(); });
  // Waits until all clips of the track are in, since each is compared with the one ahead of it.
  moveOverlappingClipsApart(currentAudioStrip);
  advanceProgress();
}

void StoryboardXmlReader::moveOverlappingClipsApart(SoundTrack *track)
{
  // Clips on a track never overlap: a clip that begins before the clip ahead of it ends is moved later, to begin
  // where that one ends (at the file's frame rate), so that every sound stays; one that this would move past the
  // frames a clip can hold is left out.
  const int fps = storyboard->getFps();
  QList<SoundSequence *> leftOut;
  // The lowest value there is, so that the first clip never counts as overlapping, wherever it
  // begins.
  qint64 end = std::numeric_limits<qint64>::min();
  bool moved = false;
  for (int i = 0; i < track->getSoundSequenceCount(); ++i) {
    SoundSequence *clip = track->getSoundSequence(i);
    // A clip is heard from its start frame plus its start trim, and that is the position compared.
    // The sum is made in 64 bits, where two ints cannot overflow.
    const qint64 start = qint64(clip->getStartFrame()) + clip->getStartOffset();
    if (start < end) {
      // With the clip ahead ending at 120, a clip at start frame 90 with a start trim of 5 is
      // heard from 95; it moves by 25 to start frame 115 and is then heard from 120.
      const qint64 startFrame = clip->getStartFrame() + (end - start);
      if (startFrame > SoundSequence::frameLimit) {
        // Removed after the loop, as taking it out now would shift the indexes still to be walked.
        // By skipping the rest it also leaves end as it was, so the next clip is measured against
        // the last one kept.
        leftOut.append(clip);
        continue;
      }
      clip->setStartFrame(int(startFrame));
      moved = true;
    }
    // Uses the start frame after a move, so that one shift carries on to the clips behind: start
    // frame 115, length 60 and an end trim of 10 give an end of 165.
    end = qint64(clip->getStartFrame()) + clip->getLengthAt(fps) - clip->getEndOffset();
  }
  for (SoundSequence *clip : std::as_const(leftOut))
    track->removeSequence(clip);
  // Trims differ from clip to clip, so after a move the start frames need not rise in list order
  // any more.
  if (moved)
    track->sortSequences();
}

void StoryboardXmlReader::readSoundSequence()
{
  int startFrame = 0, startOffset = 0, endOffset = 0;
  QString fileName;
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("startFrame"))
      startFrame = readIntText(*this);
    else if (name == QLatin1String("startOffset"))
      startOffset = readIntText(*this);
    else if (name == QLatin1String("endOffset"))
      endOffset = readIntText(*this);
    else if (name == QLatin1String("fileName"))
      fileName = readElementText();
    else
      return false;
    return true;
  });
  const QString path = sideImagePath(fileName);
  // Leaves before a clip is made when there is no file to name, no track to hold it, or an error
  // has ended the reading.
  if (path.isEmpty() || !currentAudioStrip || hasError())
    return;
  // The clip keeps its start frame and trims within the frames a clip can hold (the clip bounds its start).
  startOffset = std::clamp(startOffset, 0, SoundSequence::frameLimit);
  endOffset = std::clamp(endOffset, 0, SoundSequence::frameLimit);
  // A sound that cannot be read stays as a silent clip naming it, and is reported once with the other files.
  SoundPointer clip = storyboard->getSoundTracks()->loadClip(startFrame, path, startOffset, endOffset);
  if (!clip) {
    clip = SoundTrackList::missingClip(startFrame, path, startOffset, endOffset);
    if (!m_missingSounds.contains(fileName))
      m_missingSounds << fileName;
  }
  // The frames in the file count at the file's own frame rate.
  clip->fitOffsetsAt(storyboard->getFps());
  // Appended at the end, so clips enter the track in the order of the file; readAudioStrip() sorts
  // out overlaps afterwards.
  currentAudioStrip->insertSequence(currentAudioStrip->getSoundSequenceCount(), clip.getPointer());
}

void StoryboardXmlReader::readDialogue()
{
  Dialogue *dialogue = storyboard->getDialogue(readIntAttribute(*this, QStringLiteral("index")));
  if (!dialogue) {
    // readSections() counts this element as handled, so it has to be consumed here even though the
    // storyboard has no dialogue at this index.
    skipUnknownElement(*this);
    return;
  }
  readChildrenNamed(*this, QLatin1String("Row"), [&] {
    dialogue->setEntry(readIntAttribute(*this, QStringLiteral("Frame")),
                       readTextAttribute(*this, QStringLiteral("Phoneme")),
                       readTextAttribute(*this, QStringLiteral("Comment")));
    finishAttributeElement(*this);
  });
}

void StoryboardXmlReader::readSketch()
{
  auto *sketch = new Sketch(currentPanel);
  // Keeps the drawing alive while its children are read into it through currentSketch; the
  // reference is given back once the panel has the drawing.
  sketch->addRef();
  currentSketch = sketch;
  readChildElements(*this, [this](QStringView name) {
    if (name == QLatin1String("MainMatrix"))
      currentSketch->viewMatrix = readAttributeElement(*this, readMatrixAttributes);
    else if (name == QLatin1String("Layer"))
      readLayer();
    else if (name == QLatin1String("Arrow"))
      readArrow();
    else if (name == QLatin1String("Camera"))
      readCamera();
    else if (name == QLatin1String("Text"))
      readText();
    else
      return false;
    return true;
  });
  // The drawing may still lack a layer or a camera here; readPanel() adds those after all its
  // children are read.
  currentPanel->setSketch(sketch);
  sketch->release();
}

void StoryboardXmlReader::readLayer()
{
  Placement startPlacement, endPlacement;
  QTransform oldStart, oldEnd;
  // A layer's position comes in two forms, as matrices or as placements; this tells that at least
  // one matrix was met.
  bool oldForm = false;
  int currentMatrixPos = 0;
  bool locked = false, hidden = false;
  QString pixmap, name;
  QRect box;
  MotionTiming timing;

  readChildElements(*this, [&](QStringView child) {
    if (readTimingChild(child, *this, timing))
      return true;
    if (child == QLatin1String("matrix") || child == QLatin1String("startMatrix") ||
        child == QLatin1String("endMatrix")) {
      const QTransform matrix = readAttributeElement(*this, readMatrixAttributes);
      // A plain "matrix" passes both tests and sets start and end alike, while "startMatrix" and
      // "endMatrix" each fail one and set their own side.
      if (child != QLatin1String("endMatrix"))
        oldStart = matrix;
      if (child != QLatin1String("startMatrix"))
        oldEnd = matrix;
      oldForm = true;
    } else if (child == QLatin1String("startPlacement"))
      startPlacement = readAttributeElement(*this, readPlacementAttributes);
    else if (child == QLatin1String("endPlacement"))
      endPlacement = readAttributeElement(*this, readPlacementAttributes);
    else if (child == QLatin1String("locked"))
      locked = readFlagText(*this);
    else if (child == QLatin1String("hidden"))
      hidden = readFlagText(*this);
    else if (child == QLatin1String("currentMatrixPos"))
      currentMatrixPos = readIntText(*this) == EndMatrix ? EndMatrix : StartMatrix;
    else if (child == QLatin1String("pixmap"))
      pixmap = readElementText();
    else if (child == QLatin1String("name"))
      name = readElementText();
    else if (child == QLatin1String("bbox"))
      box = readAttributeElement(*this, &StoryboardXmlReader::readPixelRect);
    else
      return false;
    return true;
  });
  // Decided after the loop, as the children's order is not fixed: where a layer has both forms,
  // the matrices win. A side without a matrix is then the identity, even if a placement was read
  // for it.
  if (oldForm) {
    startPlacement = Placement::fromMatrix(oldStart);
    endPlacement = Placement::fromMatrix(oldEnd);
  }
  auto *layer = new Layer(TFilePath(sideImagePath(pixmap)), startPlacement, false);
  // The name as written in the file goes along for the message to the user, while the check itself
  // uses the layer's full path.
  const QSize pictureSize = noteMissingPicture(layer, pixmap);
  layer->setPlacement(startPlacement, StartMatrix);
  layer->setPlacement(endPlacement, EndMatrix);
  layer->currentMatrixPos = currentMatrixPos;
  layer->setMotionTiming(timing);
  // A layer without a name in the file keeps the one it was made with.
  if (!name.isEmpty())
    layer->name = name;
  layer->hidden = hidden;
  layer->locked = locked;
  // The box is empty when the file gives none or readPixelRect() refused it; the layer then keeps
  // its own.
  if (!box.isEmpty())
    layer->bbox = box;
  // A picture of another size than its box (another file put at its name) has its box where it is shown.
  if (!box.isEmpty() && pictureSize.isValid() && pictureSize != box.size())
    layer->bbox = QRect(layer->pictureOrigin(pictureSize), pictureSize);
  currentSketch->addLayer(layer);
}

void StoryboardXmlReader::readArrow()
{
  readArrowInto(currentSketch);
}

void StoryboardXmlReader::readArrowInto(Sketch *sketch)
{
  QPointF start, mid, end, edge;
  QString text;
  int borderSize = 1;
  double startWidth = 10.0, endWidth = 10.0;
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("Start"))
      start = readAttributeElement(*this, readPointAttributes);
    else if (name == QLatin1String("Mid"))
      mid = readAttributeElement(*this, readPointAttributes);
    else if (name == QLatin1String("End"))
      end = readAttributeElement(*this, readPointAttributes);
    else if (name == QLatin1String("Edge"))
      edge = readAttributeElement(*this, readPointAttributes);
    else if (name == QLatin1String("StartWidth"))
      startWidth = readRealText(*this);
    else if (name == QLatin1String("EndWidth"))
      endWidth = readRealText(*this);
    else if (name == QLatin1String("ArrowText"))
      text = readElementText();
    else if (name == QLatin1String("BorderSize"))
      borderSize = readIntText(*this);
    else
      return false;
    return true;
  });
  // Tested after the children are read, not before, so that the element is consumed and the reader
  // stays in step even with no sketch to add to.
  if (!sketch)
    return;
  auto *arrow = new Arrow();
  arrow->setStart(start);
  arrow->setMid(mid);
  arrow->setEnd(end);
  arrow->setEdge(edge);
  // A start width of 1 or less is passed over and the arrow keeps the one it was made with; the
  // end width is taken as read.
  if (startWidth > 1)
    arrow->setStartWidth(startWidth);
  arrow->setEndWidth(endWidth);
  arrow->ArrowText = text;
  arrow->BorderSize = borderSize;
  sketch->appendObject(arrow);
}

void StoryboardXmlReader::readCamera()
{
  QPointF startPos, endPos;
  // A key is there when its element is, wherever it lies: a frame centred on the canvas origin is a key too.
  bool hasStart = false, hasEnd = false;
  bool startLinked = false, endLinked = false;
  QString startLabel, endLabel;
  double startScale = 0, endScale = 0, startAngle = 0, endAngle = 0;
  MotionTiming timing;
  readChildElements(*this, [&](QStringView name) {
    if (readTimingChild(name, *this, timing))
      return true;
    if (name == QLatin1String("StartPos")) {
      startPos = readAttributeElement(*this, readPointAttributes);
      hasStart = true;
    } else if (name == QLatin1String("EndPos")) {
      endPos = readAttributeElement(*this, readPointAttributes);
      hasEnd = true;
    } else if (name == QLatin1String("startCameraLinked"))
      startLinked = readFlagText(*this);
    else if (name == QLatin1String("endCameraLinked"))
      endLinked = readFlagText(*this);
    else if (name == QLatin1String("StartLabel"))
      startLabel = readElementText();
    else if (name == QLatin1String("EndLabel"))
      endLabel = readElementText();
    else if (name == QLatin1String("StartScale"))
      startScale = readRealText(*this);
    else if (name == QLatin1String("EndScale"))
      endScale = readRealText(*this);
    else if (name == QLatin1String("StartAngle"))
      startAngle = readRealText(*this);
    else if (name == QLatin1String("EndAngle"))
      endAngle = readRealText(*this);
    else
      return false;
    return true;
  });
  auto *camera = new Camera();
  currentSketch->setCamera(camera);
  camera->setMotionTiming(timing);
  camera->StartLabel = startLabel;
  camera->EndLabel = endLabel;
  // The position element decides whether there is a key: a scale or angle without "StartPos" is
  // dropped. The end key below follows the same rule with "EndPos".
  if (hasStart) {
    camera->setStartScale(startScale);
    camera->setStartAngle(startAngle);
    camera->setStartPos(startPos);
  }
  if (hasEnd) {
    camera->setEndScale(endScale);
    camera->setEndAngle(endAngle);
    camera->setEndPos(endPos);
  }
  // The links are set as read, whether or not the key beside them exists.
  camera->startCameraLinked = startLinked;
  camera->endCameraLinked = endLinked;
}

void StoryboardXmlReader::readSketchNote()
{
  auto *note = new Sketch(currentPanel);
  // The same hold as in readSketch(): the note is kept by this reference until the panel has it.
  note->addRef();
  currentSketchNote = note;
  readChildElements(*this, [this](QStringView name) {
    if (name == QLatin1String("MainMatrix"))
      currentSketchNote->viewMatrix = readAttributeElement(*this, readMatrixAttributes);
    else if (name == QLatin1String("SketchNoteLayer"))
      readSketchNoteLayer();
    else
      return false;
    return true;
  });
  currentPanel->setSketchNote(note);
  note->release();
}

void StoryboardXmlReader::readSketchNoteLayer()
{
  QTransform matrix;
  QString pixmap;
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("matrix"))
      matrix = readAttributeElement(*this, readMatrixAttributes);
    else if (name == QLatin1String("pixmap"))
      pixmap = readElementText();
    else
      return false;
    return true;
  });
  auto *layer = new Layer(TFilePath(sideImagePath(pixmap)), Placement::fromMatrix(matrix), false);
  // Called for what it records about the file; the size is not needed, since a note's layer has no
  // box in the file to compare it with.
  noteMissingPicture(layer, pixmap);
  currentSketchNote->addLayer(layer);
}

void StoryboardXmlReader::readXSheetSketch()
{
  // The page brings its own sketch, so nothing is made or reference counted here, and a second
  // "XSheetSketch" in one page adds to the same sketch.
  currentPageSketch = currentPage->getSketch();
  readChildElements(*this, [this](QStringView name) {
    if (name == QLatin1String("XSheetLayer"))
      readXSheetLayer();
    else if (name == QLatin1String("Thumb"))
      readThumb();
    else if (name == QLatin1String("Arrow"))
      readArrowInto(currentPageSketch);
    else if (name == QLatin1String("Text"))
      readTextInto(currentPageSketch);
    else
      return false;
    return true;
  });
}

void StoryboardXmlReader::readXSheetLayer()
{
  QString pixmap;
  readChildrenNamed(*this, QLatin1String("pixmap"), [&] { pixmap = readElementText(); });
  // A page has one background; a further "XSheetLayer" in a damaged file would leave the page without a
  // background picture that a save could name.
  if (currentPageSketch && currentPageSketch->getLayerCount() == 0) {
    currentPageSketch->addXSheetBackgroundFromFile(sideImagePath(pixmap));
    // Layer 0 is the background just added, as the sketch had no layers before.
    noteMissingPicture(currentPageSketch->getLayer(0), pixmap);
  }
}

void StoryboardXmlReader::readText()
{
  readTextInto(currentSketch);
}

void StoryboardXmlReader::readTextInto(Sketch *sketch)
{
  QRectF rect;
  QString html;
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("Rect"))
      rect = readAttributeElement(*this, readRectAttributes);
    else if (name == QLatin1String("Html"))
      html = readElementText();
    else
      return false;
    return true;
  });
  // As with arrows, the element has been consumed by now, so leaving here keeps the reader in
  // step.
  if (!sketch)
    return;
  auto *text = new Text();
  text->setHtml(html);
  // The stored box wins over the size the document would take.
  text->setRect(rect);
  sketch->appendObject(text);
}

void StoryboardXmlReader::readThumb()
{
  int frame = 0;
  QRect rect;
  readChildElements(*this, [&](QStringView name) {
    if (name == QLatin1String("Frame"))
      frame = readIntText(*this);
    else if (name == QLatin1String("Rect"))
      rect = readAttributeElement(*this, &StoryboardXmlReader::readPixelRect);
    else
      return false;
    return true;
  });
  // Both are needed: the thumb is made for the page and then put into the page's sketch.
  if (!currentPageSketch || !currentPage)
    return;
  auto *thumb = new XSheetThumb(currentPage);
  thumb->setFrame(frame);
  // A rectangle with a value beyond the picture bound arrives here as a null one, as
  // readPixelRect() returns it.
  thumb->setRect(rect);
  currentPageSketch->appendObject(thumb);
}
