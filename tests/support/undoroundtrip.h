/*
 * Writes a storyboard as a list of text lines and judges an undoable edit by comparing such lists.
 * The small text helpers feed appendSketch and snapshot, which walk the scenes, panels, sketches
 * and sound tracks in index order, so equal lists mean equal recorded state held by objects at the
 * same addresses. The check functions return lists of problems instead, where an empty list means
 * that the model keeps its rules. roundTrip and noChange put the two together around a callback
 * that makes the edit. They report through Qt Test, whose macros leave just the function they
 * stand in, so the macros at the end carry a failure on to the test function.
 */
#pragma once

// The one undo round trip of every command test: snapshot the model, run the edit, check the expected change,
// undo (the model equals the snapshot), redo (the model equals the change), exactly one new history entry
// with the expected text, and the model's consistency, timing and sound-track checks after each step. The model
// includes the sound tracks and their clips.
//
// Use it through VERIFY_ROUND_TRIP so that a failure inside ends the test function:
//   VERIFY_ROUND_TRIP(stack, storyBoard, "Move Panel", [&] { movePanel(...); }, [&] { QCOMPARE(...); });

#include "camera.h"
#include "layer.h"
#include "modelcheck.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "transition.h"
#include "vectorobject.h"
#include "xsheetpage.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QTest>
#include <QUndoStack>

#include <functional>

namespace UndoCheck
{
// An object's identity as text: the pointer 0x7f10 becomes "@7f10" and a null one "null". Two
// objects with equal contents still give different text.
inline QString address(const void *object)
{
  return object ? QStringLiteral("@%1").arg(quintptr(object), 0, 16) : QStringLiteral("null");
}

// Twelve significant digits hide the rounding noise of a calculation done and undone: 0.1 + 0.2 is
// stored as 0.30000000000000004 but prints as 0.3, the same as a plain 0.3.
inline QString number(double value)
{
  return QString::number(value, 'g', 12);
}

// The affine part of the transform; the projective entries m13, m23 and m33 are not compared.
inline QString matrixText(const QTransform &m)
{
  return QStringList{number(m.m11()), number(m.m12()), number(m.m21()), number(m.m22()), number(m.dx()), number(m.dy())}
      .join(QLatin1Char(' '));
}

// The values stand without names, so a failure message is read by their order: position, centre,
// scale, then angle, with x before y.
inline QString placementText(const Placement &p)
{
  return QStringList{number(p.posX),   number(p.posY),   number(p.centerX), number(p.centerY),
                     number(p.scaleX), number(p.scaleY), number(p.angle)}
      .join(QLatin1Char(' '));
}

inline QString pointText(const QPointF &p)
{
  return number(p.x()) + QLatin1Char(',') + number(p.y());
}

// One transition as text, "none" where the panel has no transition. The panels at its two sides
// are written as addresses, so a transition left pointing at another panel after an undo shows as
// a difference.
inline QString transitionText(const Transition *t)
{
  if (!t)
    return QStringLiteral("none");
  // Only a dissolve or wipe may be cast to DissolveTransition and asked for its target panel; for
  // the other types the line says "null" there.
  const Halvern::Panel *to = t->isDissolveOrWipe() ? static_cast<const DissolveTransition *>(t)->getToPanel() : nullptr;
  return QStringLiteral("%1 type %2 duration %3 colour %4 start %5 end %6 from %7 to %8")
      .arg(address(t))
      .arg(t->getType())
      .arg(t->getDuration())
      .arg(t->getColor().name(QColor::HexArgb))
      .arg(t->getStartDuration())
      .arg(t->getEndDuration())
      .arg(address(t->getFromPanel()), address(to));
}

// The pixels of a layer as a digest; reading them does not change the layer's image state.
inline QString pixelDigest(Layer *layer)
{
  const QImage image = layer->getRaster(false);
  QCryptographicHash hash(QCryptographicHash::Md5);
  // The size goes into the hash first, because the bytes alone would not tell a 2x8 picture from a
  // 4x4 one. A null image hashes just "0x0".
  hash.addData(QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()));
  // Row by row, so that padding at the end of a scan line stays out of the digest. Four bytes are
  // read for each pixel, which presumes a 32-bit image format.
  for (int y = 0; y < image.height(); ++y)
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4));
  // Half of the MD5 digest, 16 hex digits for 8 bytes, keeps the layer's line short and is enough
  // to tell pictures apart in a test.
  return QString::fromLatin1(hash.result().toHex().left(16));
}

// Appends a line for the sketch, then one for each layer and each object, all starting with
// prefix. A null sketch adds nothing, so a sketch that an edit creates or drops shows as added or
// missing lines.
inline void appendSketch(QStringList &lines, const QString &prefix, Sketch *sketch)
{
  if (!sketch)
    return;
  // The current layer is what the user edits, like the current panel: not part of the comparison.
  lines << prefix + QStringLiteral("sketch %1 view %2").arg(address(sketch), matrixText(sketch->viewMatrix));
  for (int i = 0; i < sketch->getLayerCount(); ++i) {
    Layer *l = sketch->getLayer(i);
    // The index stands beside the address, so layers that only changed places differ too. The
    // pixel digest makes a drawing edit visible even when no other property moved.
    lines << prefix + QStringLiteral("  layer %1 %2 \"%3\" bg %4 hidden %5 locked %6 pos %7 start [%8] end [%9] "
                                     "timing %10 %11 %12 %13 path %14 %15 bbox %16,%17 %18x%19 full %20 pixels %21")
                          .arg(i)
                          .arg(address(l), l->name)
                          .arg(l->isBackground)
                          .arg(l->hidden)
                          .arg(l->locked)
                          .arg(l->currentMatrixPos)
                          .arg(placementText(l->startPlacement), placementText(l->endPlacement))
                          .arg(l->StartOffset)
                          .arg(l->EndOffset)
                          .arg(l->EaseIn)
                          .arg(l->EaseOut)
                          .arg(l->hasLinearPath)
                          .arg(pointText(l->curveControlPoint))
                          .arg(l->bbox.x())
                          .arg(l->bbox.y())
                          .arg(l->bbox.width())
                          .arg(l->bbox.height())
                          .arg(l->isFullCanvas)
                          .arg(pixelDigest(l));
  }
  for (int i = 0; i < sketch->getObjectCount(); ++i) {
    VectorObject *object = sketch->getObject(i);
    QString line = prefix + QStringLiteral("  object %1 %2 type %3 rect %4")
                                .arg(i)
                                .arg(address(object))
                                .arg(object->getType())
                                .arg(pointText(object->boundingRect().topLeft()) + QLatin1Char(' ') +
                                     pointText(object->boundingRect().bottomRight()));
    // The type is tested before the cast, as getObject hands out plain VectorObject pointers. The
    // camera's own state goes onto the same line, so that each object keeps to one line.
    if (object->getType() == CameraType) {
      auto *c = static_cast<Camera *>(object);
      line +=
          QStringLiteral(" camera start %1 %2 %3 \"%4\" placed %5 end %6 %7 %8 \"%9\" placed %10 timing %11 %12 "
                         "%13 %14 links %15 %16 path %17 %18")
              .arg(pointText(c->getStartPos()), number(c->getStartScale()), number(c->getStartAngle()), c->StartLabel)
              .arg(c->startPlaced)
              .arg(pointText(c->getEndPos()), number(c->getEndScale()), number(c->getEndAngle()), c->EndLabel)
              .arg(c->endPlaced)
              .arg(c->StartOffset)
              .arg(c->EndOffset)
              .arg(c->EaseIn)
              .arg(c->EaseOut)
              .arg(c->startCameraLinked)
              .arg(c->endCameraLinked)
              .arg(c->hasLinearPath)
              .arg(pointText(c->curveControlPoint));
    }
    lines << line;
  }
}

// Everything an edit may change, one line per object, with object identities, so that an undo must give back
// the very objects it took away.
inline QStringList snapshot(const StoryBoard &storyBoard)
{
  QStringList lines;
  lines << QStringLiteral("canvas %1x%2 captions %3")
               .arg(storyBoard.getCanvasSize().width())
               .arg(storyBoard.getCanvasSize().height())
               .arg(storyBoard.getCaptionTitles().join(QLatin1Char('|')));
  for (int s = 0; s < storyBoard.getSceneCount(); ++s) {
    const Halvern::Scene *scene = storyBoard.getScene(s);
    // Index and number are written separately, so a scene that moved and a scene that was merely
    // renumbered both show.
    lines << QStringLiteral("scene %1 %2 number %3").arg(s).arg(address(scene)).arg(scene->getNumber());
    for (int p = 0; p < scene->getXSheetPageCount(); ++p)
      appendSketch(lines, QStringLiteral("  page %1 ").arg(p), scene->getXSheetPage(p)->getSketch());
    for (int j = 0; j < scene->getPanelCount(); ++j) {
      Halvern::Panel *panel = scene->getPanel(j);
      const QString prefix = QStringLiteral("  ");
      // Number and global index belong to the comparison: an undo that puts a panel back but
      // leaves the panels after it with stale numbers differs on their lines.
      lines << prefix + QStringLiteral("panel %1 %2 number %3 global %4 duration %5 notes \"%6\" \"%7\"")
                            .arg(j)
                            .arg(address(panel))
                            .arg(panel->getNumber())
                            .arg(panel->getGlobalIndex())
                            .arg(panel->getDuration())
                            .arg(panel->getNote1(), panel->getNote2());
      for (int c = 0; c < panel->getCaptionCount(); ++c)
        lines << prefix + QStringLiteral("  caption %1 \"%2\": %3")
                              .arg(c)
                              .arg(panel->getCaption(c)->title, panel->getCaption(c)->text);
      lines << prefix + QStringLiteral("  start ") + transitionText(panel->getStartTransition());
      lines << prefix + QStringLiteral("  end ") + transitionText(panel->getEndTransition());
      appendSketch(lines, prefix + QStringLiteral("  "), panel->getSketch());
      if (panel->getSketchNote())
        appendSketch(lines, prefix + QStringLiteral("  note "), panel->getSketchNote());
    }
  }
  const SoundTrackList *tracks = storyBoard.getSoundTracks();
  for (int t = 0; t < tracks->getTrackCount(); ++t) {
    const SoundTrack *track = tracks->getTrack(t);
    lines << QStringLiteral("sound track %1 %2 \"%3\" shown %4 enabled %5 volume %6")
                 .arg(t)
                 .arg(address(track), track->getName())
                 .arg(track->isVisible())
                 .arg(track->isEnabled())
                 .arg(number(track->getVolume()));
    for (int i = 0; i < track->getSoundSequenceCount(); ++i) {
      const SoundSequence *clip = track->getSoundSequence(i);
      // Start and trims are written apart from each other, so a clip heard over the same frames
      // but trimmed differently still counts as changed.
      lines << QStringLiteral("  clip %1 %2 start %3 trims %4 %5 missing %6 %7")
                   .arg(i)
                   .arg(address(clip))
                   .arg(clip->getStartFrame())
                   .arg(clip->getStartOffset())
                   .arg(clip->getEndOffset())
                   .arg(clip->isMissing())
                   .arg(clip->getFilePath());
    }
  }
  return lines;
}

// The clips of every sound track in order of their visible start, each at least a frame long, none overlapping
// the next.
inline QStringList checkSoundTracks(const StoryBoard &storyBoard)
{
  QStringList problems;
  const SoundTrackList *tracks = storyBoard.getSoundTracks();
  for (int t = 0; t < tracks->getTrackCount(); ++t) {
    const SoundTrack *track = tracks->getTrack(t);
    // Each track must point back to the list that holds it, also after an undo has put it back.
    if (track->getList() != tracks)
      problems << QStringLiteral("sound track %1 does not know its list").arg(t);
    for (int i = 0; i < track->getSoundSequenceCount(); ++i) {
      const SoundSequence *clip = track->getSoundSequence(i);
      // The visible end is the first frame after the clip, so a clip from 10 to 10 is empty and
      // one from 10 to 11 is one frame long.
      if (clip->getVisibleEnd() <= clip->getVisibleStart())
        problems << QStringLiteral("sound track %1 clip %2 is empty").arg(t).arg(i);
      // Comparing neighbours is enough: if no clip is empty and each next one starts at or after
      // the end of the one before, the whole list is in order. Clips 10-25 and 25-40 pass, 10-25
      // and 24-40 do not. The last clip asks for an index past the end, where a null means that
      // there is no next.
      const SoundSequence *next = track->getSoundSequence(i + 1);
      if (next && next->getVisibleStart() < clip->getVisibleEnd())
        problems << QStringLiteral("sound track %1: clip %2 overlaps the next").arg(t).arg(i);
    }
  }
  return problems;
}

// Timings that must fit their panel: transition lengths are not negative and together fit the duration; the
// offsets of the camera and of every animated layer fit it too.
inline QStringList checkTimings(const StoryBoard &storyBoard)
{
  QStringList problems;
  for (Halvern::Panel *panel : storyBoard.getPanels()) {
    const QString name = ModelCheck::panelName(panel);
    const int duration = panel->getDuration();
    // A missing transition counts as 0 frames, so a panel with one transition is held to that
    // length alone.
    const int start = panel->getStartTransition() ? panel->getStartTransition()->getLengthAsStart() : 0;
    const int end = panel->getEndTransition() ? panel->getEndTransition()->getLengthAsEnd() : 0;
    if (start < 0 || end < 0)
      problems << name + QStringLiteral(": transition length below 0 (%1, %2)").arg(start).arg(end);
    // Filling the panel exactly is allowed: in 10 frames, transitions of 5 and 5 pass, while 6 and
    // 5 are reported.
    if (start + end > duration)
      problems << name + QStringLiteral(": transitions of %1 and %2 frames in %3").arg(start).arg(end).arg(duration);
    Sketch *sketch = panel->getSketch();
    if (!sketch)
      continue;
    // The camera's offsets are checked whether or not it moves, unlike those of a layer.
    if (Camera *camera = sketch->getCamera(); camera && camera->StartOffset + camera->EndOffset > duration)
      problems << name + QStringLiteral(": camera offsets exceed the duration");
    // Starts at 1, so layer 0 is left out, and the offsets of a layer without animation are
    // ignored.
    for (int i = 1; i < sketch->getLayerCount(); ++i) {
      Layer *layer = sketch->getLayer(i);
      if (layer->isAnimated() && layer->StartOffset + layer->EndOffset > duration)
        problems << name + QStringLiteral(": layer %1 offsets exceed the duration").arg(i);
    }
  }
  return problems;
}

inline QStringList allProblems(const StoryBoard &storyBoard)
{
  return ModelCheck::checkConsistency(storyBoard) + checkTimings(storyBoard) + checkSoundTracks(storyBoard);
}

// Lines of two snapshots that differ, for a readable failure message.
inline QString difference(const QStringList &expected, const QStringList &actual)
{
  // Lines are paired by position, so one inserted line makes the lines after it differ as well.
  // value() gives an empty string past the end of the shorter list, which shows surplus lines
  // against nothing.
  QStringList out;
  for (int i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const QString e = expected.value(i), a = actual.value(i);
    if (e != a)
      out << QStringLiteral("expected: ") + e << QStringLiteral("actual:   ") + a;
    // Each difference adds two lines, so the message stops after the seventh, at 14 lines.
    if (out.size() > 12)
      break;
  }
  return out.join(QLatin1Char('\n'));
}

// The round trip itself; see the top of this file. act pushes the edit; expectChange checks its effect (with
// QCOMPARE and friends) and runs after the edit and again after the redo.
inline void roundTrip(QUndoStack &stack, const StoryBoard &storyBoard, const QString &text,
                      const std::function<void()> &act, const std::function<void()> &expectChange)
{
  // A model that is already inconsistent fails here, before the edit can be blamed for it.
  QVERIFY2(ModelCheck::checkConsistency(storyBoard).isEmpty(),
           qPrintable(ModelCheck::checkConsistency(storyBoard).join(QLatin1Char('\n'))));
  const QStringList before = snapshot(storyBoard);
  // The index is the base, not the count, because a push drops the undone commands above it: with
  // 5 entries at index 3, a single push leaves both count and index at 4.
  const int index = stack.index();
  act();
  // A QCOMPARE that fails inside act returns from the callback alone, so the failure has to be
  // asked for here.
  if (QTest::currentTestFailed())
    return;
  QCOMPARE(stack.count(), index + 1);
  // Needed beside the count: with one undone command on the stack, the count already equals index
  // + 1 before anything is pushed, but the index does not.
  QCOMPARE(stack.index(), index + 1);
  QCOMPARE(stack.undoText(), text);
  QVERIFY2(allProblems(storyBoard).isEmpty(), qPrintable(allProblems(storyBoard).join(QLatin1Char('\n'))));
  expectChange();
  if (QTest::currentTestFailed())
    return;
  // Taken only once the edit has passed its checks, so the redo is measured against a state known
  // to be the expected one.
  const QStringList after = snapshot(storyBoard);

  stack.undo();
  QVERIFY2(allProblems(storyBoard).isEmpty(), qPrintable(allProblems(storyBoard).join(QLatin1Char('\n'))));
  const QStringList undone = snapshot(storyBoard);
  // Addresses are part of the text, so a command that deletes an object and builds an equal one
  // elsewhere fails here; it has to keep what it removes.
  QVERIFY2(undone == before, qPrintable(QStringLiteral("undo differs:\n") + difference(before, undone)));

  stack.redo();
  QVERIFY2(allProblems(storyBoard).isEmpty(), qPrintable(allProblems(storyBoard).join(QLatin1Char('\n'))));
  const QStringList redone = snapshot(storyBoard);
  QVERIFY2(redone == after, qPrintable(QStringLiteral("redo differs:\n") + difference(after, redone)));
  // Second run of the same callback, so it must only check and not depend on being called once. A
  // failure here is picked up by VERIFY_ROUND_TRIP.
  expectChange();
}

// An edit that must push nothing and change nothing.
inline void noChange(QUndoStack &stack, const StoryBoard &storyBoard, const std::function<void()> &act)
{
  const QStringList before = snapshot(storyBoard);
  const int count = stack.count();
  act();
  if (QTest::currentTestFailed())
    return;
  QCOMPARE(stack.count(), count);
  const QStringList after = snapshot(storyBoard);
  // Catches an edit that altered the model without pushing a command, which the count cannot show.
  QVERIFY2(after == before, qPrintable(difference(before, after)));
}
}

// Takes variable arguments because commas inside a lambda's braces would otherwise split it into
// several macro arguments. The bare return requires a calling function that returns void, and the
// do-while makes the macro one statement, usable after an if without braces.
#define VERIFY_ROUND_TRIP(...)                                                                                         \
  do {                                                                                                                 \
    UndoCheck::roundTrip(__VA_ARGS__);                                                                                 \
    if (QTest::currentTestFailed())                                                                                    \
      return;                                                                                                          \
  } while (false)

// The counterpart for edits that must be refused or have no effect, taking the stack, the
// storyboard and the edit; it also ends the calling function on failure.
#define VERIFY_NO_CHANGE(...)                                                                                          \
  do {                                                                                                                 \
    UndoCheck::noChange(__VA_ARGS__);                                                                                  \
    if (QTest::currentTestFailed())                                                                                    \
      return;                                                                                                          \
  } while (false)
