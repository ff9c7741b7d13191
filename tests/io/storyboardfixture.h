/*
 * Makes storyboards for tests, sends them through the XML writer and reader, and compares two of
 * them part by part. Model objects are made for the board that testContext() names as current, so
 * building or opening a board first makes it current. The test owns each board through a
 * unique_ptr, while the context keeps only a plain pointer to it. The compare functions use QtTest
 * macros, which on failure return only from the function they stand in; their callers therefore
 * look at QTest::currentTestFailed() to stop as well.
 */
#pragma once

// Helpers shared by the storyboard file tests: sound tracks and clips, a stand-in for the notes window,
// a storyboard with every kind of content (built on StoryBoardBuilder), and field-by-field comparison.

#include "arrow.h"
#include "camera.h"
#include "dialogue.h"
#include "layer.h"
#include "notesstore.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "soundsequence.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "textbox.h"
#include "transition.h"
#include "xsheetpage.h"
#include "xsheetthumb.h"

#include <QDataStream>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

// A track appended to the storyboard's own sound tracks.
inline SoundTrack *addSoundTrack(StoryBoard *sb, const QString &name, bool visible, bool enabled, double volume)
{
  auto *track = new SoundTrack(name, visible, enabled, volume);
  sb->getSoundTracks()->appendTrack(track);
  return track;
}

// A clip of a sound file on the track, read as the file's reader reads it: a sound that cannot be read leaves a
// silent clip naming it.
inline SoundSequence *addSoundClip(SoundTrack *track, int startFrame, const QString &path, int startOffset,
                                   int endOffset)
{
  // The clip is loaded through the track's list, so the track must already belong to one, as a
  // track from addSoundTrack() does.
  SoundPointer clip = track->getList()->loadClip(startFrame, path, startOffset, endOffset);
  if (!clip)
    clip = SoundTrackList::missingClip(startFrame, path, startOffset, endOffset);
  // Inserting at the current count appends the clip.
  track->insertSequence(track->getSoundSequenceCount(), clip.getPointer());
  // The smart pointer ends with this function, so the plain pointer handed back is good only as
  // long as the track keeps the clip.
  return clip.getPointer();
}

// The bytes of a WAV file (8 kHz, 8 bits, mono) of two seconds whose samples repeat the given bytes, so that
// sounds made from different bytes differ.
inline QByteArray wavContent(const QByteArray &pattern)
{
  QByteArray samples;
  // Whole patterns are added until there are 8000 samples a second for two seconds, and the
  // surplus is cut: a pattern of 3 bytes runs to 16002 and loses 2. An empty pattern would never
  // end the loop, so it becomes the byte 128, which is silence in unsigned 8-bit sound.
  while (samples.size() < 16000)
    samples += pattern.isEmpty() ? QByteArray(1, char(128)) : pattern;
  samples.truncate(16000);
  QByteArray out;
  QDataStream stream(&out, QIODevice::WriteOnly);
  // WAV numbers are little-endian, while QDataStream writes big-endian unless told otherwise. The
  // tags go out with writeRawData(), since streaming them with << would put a length in front.
  stream.setByteOrder(QDataStream::LittleEndian);
  stream.writeRawData("RIFF", 4);
  // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
  // data chunk's header, then the samples; 16036 in all.
  stream << quint32(36 + samples.size());
  stream.writeRawData("WAVEfmt ", 8);
  // In order: chunk length 16, format 1 (PCM), one channel, 8000 samples a second, 8000 bytes a
  // second, 1 byte per sample frame, 8 bits per sample. Changing the rate or the width means
  // changing the byte counts with it.
  stream << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1) << quint16(8);
  stream.writeRawData("data", 4);
  stream << quint32(samples.size());
  stream.writeRawData(samples.constData(), int(samples.size()));
  return out;
}

// Keeps the notes in a string and is the installed NotesStore for as long as it lives. Only one
// should exist at a time: a second takes the first one's place, and the end of either leaves no
// store installed.
class TestNotesStore : public NotesStore
{
public:
  TestNotesStore() { NotesStore::setInstance(this); }
  ~TestNotesStore() override { NotesStore::setInstance(nullptr); }
  QString getNotesHtml() const override { return html; }
  void setNotesHtml(const QString &text) override { html = text; }
  QString html;
};

// The storyboard that new panels and layers are made for, owned by the test so that two storyboards can live
// side by side for comparison; installed over the application's own context, which TApp gets first.
inline TestModelContext &testContext()
{
  // The lambda runs on the first call only and every later call returns the same object. A test
  // that changes the canvas size or the rate here therefore changes it for the tests after it in
  // the same process.
  static TestModelContext &context = []() -> TestModelContext & {
    TApp::instance();
    static TestModelContext made;
    made.canvasSize = QSize(320, 240);
    made.fps = 24;
    return made;
  }();
  return context;
}

// A fresh storyboard, made current for the model.
inline std::unique_ptr<StoryBoard> makeCurrentStoryBoard()
{
  // The old board may already be gone, so the pointer is cleared before the constructor runs and
  // set once the new board exists. Nothing clears it when the caller's unique_ptr ends: make or
  // open another board before using the model again.
  testContext().currentStoryBoard = nullptr;
  auto storyboard = std::make_unique<StoryBoard>();
  testContext().currentStoryBoard = storyboard.get();
  return storyboard;
}

// Two scenes of three and two panels with every kind of content the file stores.
inline std::unique_ptr<StoryBoard> buildFullStoryBoard(TestNotesStore &notes, const QString &soundPath)
{
  std::unique_ptr<StoryBoard> owner = makeCurrentStoryBoard();
  StoryBoard *sb = owner.get();
  // The ampersand and the angle brackets have to be escaped in XML, so this title also tests that
  // they come back whole.
  sb->setProduction(QStringLiteral("Prod & <Co>"));
  sb->setTitle(QStringLiteral("Title"));
  sb->setEpisode(QStringLiteral("Ep 3"));
  sb->setEpisodeCode(QStringLiteral("E03"));
  sb->setFrameCountOffset(7);
  sb->setFps(25);
  sb->setShrink(2);
  sb->setFieldAR(16.0 / 9.0);
  sb->setDefaultCameraSize(0.75);
  sb->setVerticalFit(false);
  sb->setPrintHighRes(true);
  sb->setCameraSize(QSize(320, 180));
  sb->setCanvasSize(QSize(320, 240));
  sb->insertCaptionTitle(3, QStringLiteral("Sound"));

  StoryBoardBuilder builder(*sb);
  // The seed runs from 1 to 5 over both scenes, which gives every panel its own notes, captions,
  // drawings and a duration of 11 to 15. Panels read back in the wrong order then do not compare
  // equal.
  int seed = 1;
  for (int s = 0; s < 2; ++s) {
    Halvern::Scene *scene = builder.addSceneOfPanels(s == 0 ? 3 : 2);
    sb->renumberScenes();
    for (int p = 0; p < scene->getPanelCount(); ++p) {
      Halvern::Panel *panel = scene->getPanel(p);
      panel->setNumber(p + 1);
      panel->setNote1(QStringLiteral("note one %1").arg(seed));
      panel->setNote2(QStringLiteral("note two %1").arg(seed));
      panel->setDuration(10 + seed);
      for (int c = 0; c < panel->getCaptionCount(); ++c)
        panel->setCaptionText(c, QStringLiteral("caption %1.%2").arg(seed).arg(c));
      Sketch *sketch = panel->getSketch();
      sketch->viewMatrix = QTransform(1.5, 0, 0, 1.5, 12, -4);
      drawOnLayer(sketch->getLayer(0), seed);
      // This layer moves: its start and end placements differ, and the curved path below gives the
      // control point a use.
      Layer *a = addDrawnLayer(sketch, seed + 100, Placement(10, 5, 3, 4, 1.25, 0.5, 0.3),
                               Placement(40, 20, 3, 4, 1, 1, -0.785398163));
      a->name = QStringLiteral("ink %1").arg(seed);
      a->hasLinearPath = false;
      a->curveControlPoint = QPointF(33.5, 44.25);
      a->currentMatrixPos = EndMatrix;
      a->StartOffset = 1;
      a->EndOffset = 2;
      a->EaseIn = 3;
      a->EaseOut = 1;
      Layer *b =
          addDrawnLayer(sketch, seed + 200, Placement(-7, 3, 0, 0, 2, 2, 1.0), Placement(-7, 3, 0, 0, 2, 2, 1.0));
      // The second layer has equal start and end placements, so it stands still, and it carries
      // the two flags.
      b->hidden = true;
      b->locked = true;
      auto *arrow = new Arrow();
      arrow->setStart(QPointF(10, 10));
      arrow->setMid(QPointF(50, 30));
      arrow->setEnd(QPointF(100, 20));
      arrow->setEdge(QPointF(-12, -18));
      arrow->setStartWidth(6.5);
      arrow->setEndWidth(9);
      arrow->ArrowText = QStringLiteral("PAN %1").arg(seed);
      arrow->BorderSize = 2;
      sketch->appendObject(arrow);
      auto *text = new Text();
      text->setHtml(QStringLiteral("<p>Look <b>left</b> %1</p>").arg(seed));
      text->setRect(QRectF(20.5, 30, 140, 45));
      sketch->appendObject(text);
      Camera *camera = sketch->getCamera();
      camera->setStartScale(0.8);
      camera->setStartAngle(12.5);
      camera->setStartPos(QPointF(150, 110));
      camera->setEndScale(0.5);
      camera->setEndAngle(-30);
      camera->setEndPos(QPointF(170, 130));
      camera->StartLabel = QStringLiteral("S%1").arg(seed);
      camera->EndLabel = QStringLiteral("E%1").arg(seed);
      camera->hasLinearPath = false;
      camera->curveControlPoint = QPointF(160, 100);
      camera->startCameraLinked = true;
      camera->StartOffset = 2;
      camera->EaseOut = 1;
      // Only the second panel of the first scene gets a sketch note, so panels with one and
      // without one are both stored.
      if (seed == 2) {
        panel->createSketchNote();
        drawOnLayer(panel->getSketchNote()->getLayer(0), 77);
        panel->getSketchNote()->viewMatrix = QTransform(2, 0, 0, 2, 1, 1);
      }
      ++seed;
    }
    auto *page = new XSheetPage(scene);
    // The background must exist before the next line draws on layer 0, which is where
    // compareStoryBoards() later looks for its picture.
    page->addBackground();
    drawOnLayer(page->getSketch()->getLayer(0), 300 + s);
    auto *thumb = new XSheetThumb(page);
    thumb->setFrame(12);
    // A QRect made from two corners includes both, so this one is 300 wide and 180 high.
    thumb->setRect(QRect(QPoint(30, 0), QPoint(329, 179)));
    page->getSketch()->appendObject(thumb);
    scene->addXSheetPage(page);
    // The second page stays without background or thumbs, so the empty case is stored too.
    scene->addXSheetPage(new XSheetPage(scene));
  }
  // The transitions below need the three panels of the first scene and, for the fade out, the
  // second panel of the other.
  const QList<Halvern::Panel *> &first = sb->getScene(0)->getPanels();
  auto *fadeIn = new FadeInTransition(first[0], QColor(10, 20, 30));
  fadeIn->setDuration(4);
  first[0]->setStartTransition(fadeIn);
  // A dissolve or wipe lies between two panels and is one object: it is set as the end of the
  // first panel and as the start of the next. Setting one side only would leave the neighbours
  // disagreeing.
  auto *dissolve = new DissolveTransition(first[0], first[1]);
  dissolve->setStartDuration(4);
  dissolve->setEndDuration(6);
  first[0]->setEndTransition(dissolve);
  first[1]->setStartTransition(dissolve);
  auto *wipe = new WipeTransition(first[1], first[2], false);
  wipe->setStartDuration(2);
  wipe->setEndDuration(3);
  first[1]->setEndTransition(wipe);
  first[2]->setStartTransition(wipe);
  Halvern::Panel *last = sb->getScene(1)->getPanel(1);
  auto *fadeOut = new FadeOutTransition(last, QColor(255, 255, 255));
  fadeOut->setDuration(5);
  last->setEndTransition(fadeOut);

  // The three entries cover both texts filled, only the first and only the second. Dialogue 1 gets
  // none, although those on either side of it do.
  sb->getDialogue(0)->setEntry(3, QStringLiteral("AI"), QStringLiteral("Hello"));
  sb->getDialogue(0)->setEntry(9, QStringLiteral("O"), QString());
  sb->getDialogue(2)->setEntry(1, QString(), QStringLiteral("whisper"));
  // Strip visibility belongs to the application object and not to the board, so it outlives this
  // board.
  TApp::instance()->setAnimationStripVisible(0, true);
  TApp::instance()->setAnimationStripVisible(1, false);

  SoundTrack *track = addSoundTrack(sb, QStringLiteral("Voice"), true, false, 0.8);
  addSoundClip(track, 12, soundPath, 2, 3);
  addSoundTrack(sb, QStringLiteral("Empty"), false, true, 1.0);
  sb->getSoundTracks()->setTimeLineScale(2.5);
  notes.html = QStringLiteral("<p>remember the cat</p>");
  builder.finish();
  return owner;
}

// A picture that does not compress: its PNG file is about as large as its pixels, enough to fill a small disk.
inline QImage noisePicture(const QSize &size, int seed)
{
  QImage noise(size, QImage::Format_ARGB32_Premultiplied);
  // The same seed gives the same picture, so a test can make the expected one again.
  QRandomGenerator random{quint32(seed)};
  // The mask sets alpha to 255 in every pixel, so premultiplied and straight values agree and
  // comparePictures() demands an exact match.
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, random.generate() | 0xff000000u);
  return noise;
}

// A file that cannot be opened and an empty one both give empty bytes, so a caller that must tell
// them apart has to check for the file itself.
inline QByteArray fileContent(const QString &file)
{
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a file's content; false when the file cannot be opened.
inline bool writeFileContent(const QString &file, const QByteArray &bytes)
{
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  f.write(bytes);
  return true;
}

// Equal when both print the same with six significant digits: 1.2345678 and 1.2345681 both give
// 1.23457. The tolerance goes with the size of the number, so 0 and 1e-9 still differ.
inline bool sameReal(double a, double b)
{
  return QString::number(a, 'g', 6) == QString::number(b, 'g', 6);
}

// A macro, so that a failure names the line of the comparison and returns from the function it
// stands in. The arguments are repeated in the expansion, so pass expressions without side
// effects.
#define COMPARE_REAL(a, b) QVERIFY2(sameReal((a), (b)), qPrintable(QStringLiteral("%1 != %2").arg(a).arg(b)))

// Opaque pixels exactly, translucent ones within 1 per channel (premultiplied pixels pass through PNG's
// straight alpha).
inline void comparePictures(const QImage &actual, const QImage &expected)
{
  // The loops below take their bounds from the expected picture, so the sizes must match before
  // the other one is indexed.
  QCOMPARE(actual.size(), expected.size());
  // Both are brought to one format of 32 bits a pixel, without which the casts to QRgb would
  // misread the lines.
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < e.height(); ++y) {
    const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
    const QRgb *re = reinterpret_cast<const QRgb *>(e.constScanLine(y));
    for (int x = 0; x < e.width(); ++x) {
      if (qAlpha(re[x]) == 255) {
        QCOMPARE(ra[x], re[x]);
      } else {
        // The largest of the four channel differences counts: with an expected red of 64, 65
        // passes and 66 fails. The expected pixel's alpha decides whether this rule or the exact
        // one applies.
        const int d = qMax(qMax(qAbs(qRed(ra[x]) - qRed(re[x])), qAbs(qGreen(ra[x]) - qGreen(re[x]))),
                           qMax(qAbs(qBlue(ra[x]) - qBlue(re[x])), qAbs(qAlpha(ra[x]) - qAlpha(re[x]))));
        QVERIFY2(d <= 1, qPrintable(QStringLiteral("pixel %1,%2 differs by %3").arg(x).arg(y).arg(d)));
      }
    }
  }
}

inline void comparePlacements(const Placement &a, const Placement &b)
{
  COMPARE_REAL(a.posX, b.posX);
  COMPARE_REAL(a.posY, b.posY);
  COMPARE_REAL(a.centerX, b.centerX);
  COMPARE_REAL(a.centerY, b.centerY);
  COMPARE_REAL(a.scaleX, b.scaleX);
  COMPARE_REAL(a.scaleY, b.scaleY);
  COMPARE_REAL(a.angle, b.angle);
}

// The timing a layer and a camera share, the control point within the file's precision.
inline void compareTimings(const MotionTiming &a, const MotionTiming &b)
{
  QCOMPARE(a.hasLinearPath, b.hasLinearPath);
  COMPARE_REAL(a.curveControlPoint.x(), b.curveControlPoint.x());
  COMPARE_REAL(a.curveControlPoint.y(), b.curveControlPoint.y());
  QCOMPARE(a.StartOffset, b.StartOffset);
  QCOMPARE(a.EndOffset, b.EndOffset);
  QCOMPARE(a.EaseIn, b.EaseIn);
  QCOMPARE(a.EaseOut, b.EaseOut);
}

// Compares the two layers' placements and timing first, then name, flags and box. The pixels come
// last and only on request; b's picture is the expected one there, so its alpha decides which
// pixels must match exactly.
inline void compareLayers(Layer *a, Layer *b, bool withPixels)
{
  QCOMPARE(a->isBackground, b->isBackground);
  comparePlacements(a->startPlacement, b->startPlacement);
  comparePlacements(a->endPlacement, b->endPlacement);
  QCOMPARE(a->currentMatrixPos, b->currentMatrixPos);
  compareTimings(a->motionTiming(), b->motionTiming());
  // A failure inside the helpers above ends only the helper, so it is picked up here, before the
  // rest is compared.
  if (QTest::currentTestFailed())
    return;
  QCOMPARE(a->name, b->name);
  QCOMPARE(a->hidden, b->hidden);
  QCOMPARE(a->locked, b->locked);
  // The box of a background layer is left out of the comparison.
  if (!a->isBackground)
    QCOMPARE(a->bbox, b->bbox);
  if (withPixels)
    comparePictures(a->getImage(), b->getImage());
}

inline void compareSketches(Sketch *a, Sketch *b, bool withPixels)
{
  QVERIFY(a && b);
  QCOMPARE(a->viewMatrix, b->viewMatrix);
  // The counts are compared first, here and for the objects, because the loops use a's count to
  // index b.
  QCOMPARE(a->getLayerCount(), b->getLayerCount());
  for (int j = 0; j < a->getLayerCount(); ++j) {
    compareLayers(a->getLayer(j), b->getLayer(j), withPixels);
    if (QTest::currentTestFailed())
      return;
  }
  QCOMPARE(a->getObjectCount(), b->getObjectCount());
  for (int i = 0; i < a->getObjectCount(); ++i) {
    // Once the types are known to be equal, one test on a's object justifies the casts of both.
    // Objects other than arrows and texts are compared by type alone.
    QCOMPARE(a->getObject(i)->getType(), b->getObject(i)->getType());
    if (a->getObject(i)->getType() == ArrowType) {
      auto *x = static_cast<Arrow *>(a->getObject(i));
      auto *y = static_cast<Arrow *>(b->getObject(i));
      QCOMPARE(x->getStart(), y->getStart());
      QCOMPARE(x->getMid(), y->getMid());
      QCOMPARE(x->getEnd(), y->getEnd());
      QCOMPARE(x->getEdge(), y->getEdge());
      COMPARE_REAL(x->getStartWidth(), y->getStartWidth());
      COMPARE_REAL(x->getEndWidth(), y->getEndWidth());
      QCOMPARE(x->ArrowText, y->ArrowText);
      QCOMPARE(x->BorderSize, y->BorderSize);
    } else if (a->getObject(i)->getType() == TextType) {
      auto *x = static_cast<Text *>(a->getObject(i));
      auto *y = static_cast<Text *>(b->getObject(i));
      QCOMPARE(y->getRect(), x->getRect());
      // Words are compared, not formatting: the bold in the text from buildFullStoryBoard() plays
      // no part.
      QCOMPARE(y->getDocument()->toPlainText(), x->getDocument()->toPlainText());
    }
  }
  // Either both sketches have a camera or neither has, so b's camera can be used below without a
  // check of its own.
  QCOMPARE(bool(a->getCamera()), bool(b->getCamera()));
  if (Camera *x = a->getCamera()) {
    Camera *y = b->getCamera();
    QCOMPARE(x->StartLabel, y->StartLabel);
    QCOMPARE(x->EndLabel, y->EndLabel);
    QCOMPARE(x->startPlaced, y->startPlaced);
    QCOMPARE(x->endPlaced, y->endPlaced);
    QCOMPARE(x->getStartPos(), y->getStartPos());
    QCOMPARE(x->getEndPos(), y->getEndPos());
    COMPARE_REAL(x->getStartScale(), y->getStartScale());
    COMPARE_REAL(x->getEndScale(), y->getEndScale());
    COMPARE_REAL(x->getStartAngle(), y->getStartAngle());
    COMPARE_REAL(x->getEndAngle(), y->getEndAngle());
    compareTimings(x->motionTiming(), y->motionTiming());
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(x->startCameraLinked, y->startCameraLinked);
    QCOMPARE(x->endCameraLinked, y->endCameraLinked);
  }
}

inline void compareTransitions(Transition *a, Transition *b)
{
  // This settles the mixed case, so after the null test on a, b is known to exist too.
  QCOMPARE(bool(a), bool(b));
  if (!a)
    return;
  QCOMPARE(a->getType(), b->getType());
  // A dissolve or wipe has a share of its time in each of two panels and so two durations; the
  // other kinds have one duration and a colour.
  if (a->isDissolveOrWipe()) {
    QCOMPARE(a->getStartDuration(), b->getStartDuration());
    QCOMPARE(a->getEndDuration(), b->getEndDuration());
  } else {
    QCOMPARE(a->getDuration(), b->getDuration());
    QCOMPARE(a->getColor(), b->getColor());
  }
}

// Walks both boards in step: settings, then scenes with their panels and sheet pages, then
// dialogues. Each count is compared before its loop, since b is indexed with a's count. Sound
// tracks, notes and strip visibility are not looked at, so a test that cares about them compares
// them itself.
inline void compareStoryBoards(StoryBoard *a, StoryBoard *b, bool withPixels)
{
  QCOMPARE(a->getProduction(), b->getProduction());
  QCOMPARE(a->getTitle(), b->getTitle());
  QCOMPARE(a->getEpisode(), b->getEpisode());
  QCOMPARE(a->getEpisodeCode(), b->getEpisodeCode());
  QCOMPARE(a->getFrameCountOffset(), b->getFrameCountOffset());
  QCOMPARE(a->getFps(), b->getFps());
  QCOMPARE(a->getShrink(), b->getShrink());
  COMPARE_REAL(a->getFieldAR(), b->getFieldAR());
  COMPARE_REAL(a->getDefaultCameraSize(), b->getDefaultCameraSize());
  QCOMPARE(a->isVerticalFit(), b->isVerticalFit());
  QCOMPARE(a->isPrintHighRes(), b->isPrintHighRes());
  QCOMPARE(a->getCameraSize(), b->getCameraSize());
  QCOMPARE(a->getCanvasSize(), b->getCanvasSize());
  QCOMPARE(a->getCaptionTitles(), b->getCaptionTitles());
  QCOMPARE(a->getSceneCount(), b->getSceneCount());
  for (int s = 0; s < a->getSceneCount(); ++s) {
    Halvern::Scene *x = a->getScene(s), *y = b->getScene(s);
    QCOMPARE(x->getNumber(), y->getNumber());
    QCOMPARE(x->getPanelCount(), y->getPanelCount());
    for (int p = 0; p < x->getPanelCount(); ++p) {
      Halvern::Panel *u = x->getPanel(p), *v = y->getPanel(p);
      QCOMPARE(u->getNumber(), v->getNumber());
      QCOMPARE(u->getNote1(), v->getNote1());
      QCOMPARE(u->getNote2(), v->getNote2());
      QCOMPARE(u->getDuration(), v->getDuration());
      QCOMPARE(u->getCaptionCount(), v->getCaptionCount());
      for (int c = 0; c < u->getCaptionCount(); ++c)
        QCOMPARE(u->getCaption(c)->text, v->getCaption(c)->text);
      compareSketches(u->getSketch(), v->getSketch(), withPixels);
      if (QTest::currentTestFailed())
        return;
      QCOMPARE(u->hasSketchNote(), v->hasSketchNote());
      if (u->hasSketchNote())
        compareSketches(u->getSketchNote(), v->getSketchNote(), withPixels);
      compareTransitions(u->getStartTransition(), v->getStartTransition());
      compareTransitions(u->getEndTransition(), v->getEndTransition());
      // One check serves the sketch note and both transitions; without it the loop would go on to
      // the next panel after a failure.
      if (QTest::currentTestFailed())
        return;
    }
    QCOMPARE(x->getXSheetPageCount(), y->getXSheetPageCount());
    for (int g = 0; g < x->getXSheetPageCount(); ++g) {
      XSheetPage *m = x->getXSheetPage(g), *n = y->getXSheetPage(g);
      QCOMPARE(m->getPageNumber(), n->getPageNumber());
      QCOMPARE(m->hasBackground(), n->hasBackground());
      QCOMPARE(m->getThumbCount(), n->getThumbCount());
      for (int t = 0; t < m->getThumbCount(); ++t) {
        auto *u = static_cast<XSheetThumb *>(m->getThumb(t));
        auto *v = static_cast<XSheetThumb *>(n->getThumb(t));
        QCOMPARE(v->getType(), int(XSheetThumbType));
        QCOMPARE(v->getFrame(), u->getFrame());
        QCOMPARE(v->getRect(), u->getRect());
      }
      if (m->hasBackground() && withPixels)
        comparePictures(n->getSketch()->getLayer(0)->getImage(), m->getSketch()->getLayer(0)->getImage());
    }
  }
  QCOMPARE(a->getDialogueCount(), b->getDialogueCount());
  for (int d = 0; d < a->getDialogueCount(); ++d) {
    // The order in which frames are listed does not matter: sorted copies make 9, 3 and 3, 9
    // equal. The entries are then looked up by frame, which both sides are known to have.
    QList<int> fa = a->getDialogue(d)->getFrames(), fb = b->getDialogue(d)->getFrames();
    std::sort(fa.begin(), fa.end());
    std::sort(fb.begin(), fb.end());
    QCOMPARE(fa, fb);
    for (int f : fa)
      QCOMPARE(a->getDialogue(d)->getEntry(f), b->getDialogue(d)->getEntry(f));
  }
}

// Saves the current storyboard to a file as the main window does: to its own file (or a first save) with
// renames, else writing every picture. What the window would tell the user goes to told: what the recovery that
// begins the save did, then the notice of the save, or its error.
inline bool saveStoryBoard(StoryBoard *sb, const QString &path, bool ownFile, int *written = nullptr,
                           QString *error = nullptr, QStringList *told = nullptr)
{
  StoryboardXmlWriter writer(sb, QFileInfo(path));
  const bool ok = writer.saveToFile(ownFile);
  // The three outputs are optional and are filled on failure as well as on success.
  if (written)
    *written = writer.getWrittenImageCount();
  if (error)
    *error = writer.errorString();
  // Exactly two strings are added, and either may be empty when there is nothing to tell;
  // saveOverTelling() drops the empty ones.
  if (told)
    *told << writer.recoveryNotice() << (ok ? writer.keptPicturesNotice() : writer.errorString());
  return ok;
}

// One scene of two panels, each with a background and one drawn layer, saved to file.
inline bool saveTwoPanelBoard(const QString &file)
{
  std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
  StoryBoardBuilder builder(*sb);
  builder.canvas(QSize(320, 240));
  Halvern::Scene *scene = builder.addSceneOfPanels(2);
  for (int i = 0; i < 2; ++i) {
    // The seeds are 1 and 2 for the first panel and 11 and 12 for the second, so no two of the
    // four pictures share one.
    drawOnLayer(scene->getPanel(i)->getSketch()->getLayer(0), 10 * i + 1);
    addDrawnLayer(scene->getPanel(i)->getSketch(), 10 * i + 2);
  }
  builder.finish();
  return saveStoryBoard(sb.get(), file, true);
}

// Saves the storyboard over its own file; notice is what the user is told of pictures kept (or why the save
// failed, which is also warned of).
inline bool saveOverTelling(StoryBoard *sb, const QString &file, QString *notice)
{
  QStringList told;
  const bool saved = saveStoryBoard(sb, file, true, nullptr, nullptr, &told);
  // Without this the empty strings would turn into blank lines in the joined notice. Unlike the
  // outputs of saveStoryBoard(), notice must not be null.
  told.removeAll(QString());
  *notice = told.join(QLatin1Char('\n'));
  if (!saved)
    qWarning("%s", qPrintable(*notice));
  return saved;
}

// Opens a file into a fresh storyboard; null with the reader's error text on failure. What the window would tell
// the user goes to told: what the recovery did, a journal left alone, missing and unreadable files.
inline std::unique_ptr<StoryBoard> openStoryBoard(const QString &path, QString *error = nullptr,
                                                  QStringList *told = nullptr)
{
  QFile file(path);
  // A file that does not open returns before a new board is made, so the board that was current
  // stays so.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    if (error)
      *error = file.errorString();
    return nullptr;
  }
  // The new board must be current before the reader starts, because the panels and layers it makes
  // are made for the current board.
  std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
  StoryboardXmlReader reader(sb.get(), QFileInfo(path));
  const bool ok = reader.readStoryboard(&file);
  if (error)
    *error = reader.errorString();
  // The messages are collected only when reading succeeded; after a failure the error text is all
  // the caller gets.
  if (told && ok)
    *told << reader.recoveryNotice() << reader.ignoredJournalWarning()
          << StoryboardXmlReader::missingFilesMessage(path, reader.missingPictures(), reader.missingSounds(),
                                                      reader.unreadablePictures());
  // A board read only in part is dropped rather than returned, so a non-null result means the
  // whole file was read.
  if (!ok)
    sb.reset();
  return sb;
}
