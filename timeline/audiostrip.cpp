/*
 * Paints the clips of one sound track and turns mouse input on them into selection, trimming,
 * dragging and sound preview. A press fixes the clip under the pointer and decides whether the
 * following moves trim its start, trim its end or start a drag; the release hands a finished trim
 * to the sound commands. What a drag carries is kept in the timeline, not in the strip, so that
 * the strip under the pointer can preview and drop clips that another strip picked up. Drag moves
 * set the offsets there, and the drop reads them before it clears that state. Positions count ten
 * content units to a frame.
 */
#include "audiostrip.h"

#include "soundcommands.h"
#include "soundselection.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "tsmartobject.h"
#include "toolcursor.h"
#include "tthreadpools.h"
#include "tsoundoutputdevice.h"
#include "undo.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <optional>

namespace
{
// The payload under this type is just the frame where the drag began; the clips themselves wait in
// the timeline's dragged list.
const QString soundMimeType = QStringLiteral("sound/index");
}

SoundClipList cloneSoundClipList(const SoundClipList &list)
{
  SoundClipList copies;
  // An entry without a clip keeps its place with a null pointer, so the copy matches the list in
  // length and order.
  for (const SoundClip &entry : list)
    copies.append({entry.track, entry.clip ? SoundPointer(entry.clip->clone()) : SoundPointer()});
  return copies;
}

AudioStrip::AudioStrip(QWidget *parent, TimeLine *timeLine, SoundTrack *track)
    : TimeLineStrip(parent, timeLine, track->getName()), track(track)
{
  kind = AudioStripKind;
  setFixedHeight(51);
  setAcceptDrops(true);
  // update() has several overloads, and qOverload<>() picks the one without arguments; the signal
  // cannot be connected without that choice.
  connect(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::storyBoardChanged, this,
          qOverload<>(&QWidget::update));
  // A track outside the storyboard has no list, and then there is nothing to listen to.
  if (SoundTrackList *list = track->getList())
    connect(list, &SoundTrackList::trackChanged, this, &AudioStrip::onTrackChanged);
}

AudioStrip::~AudioStrip()
{
  delete outputDevice;
}

void AudioStrip::onTrackChanged(SoundTrack *changed)
{
  // The list sends this signal for its other tracks too, so the strip has to pick out its own.
  if (changed != track.getPointer())
    return;
  setName(track->getName());
  update();
}

void AudioStrip::renameTrack(const QString &text)
{
  renameAudioTrack(track.getPointer(), text, TApp::instance()->getStoryBoardHandle());
}

void AudioStrip::setVolume(double value)
{
  setAudioTrackVolume(track.getPointer(), value, TApp::instance()->getStoryBoardHandle());
}

void AudioStrip::setTrackEnabled(bool on)
{
  setAudioTrackEnabled(track.getPointer(), on, TApp::instance()->getStoryBoardHandle());
}

int AudioStrip::trackIndex() const
{
  // Looked up on each call rather than stored, because strips come and go. This index counts audio
  // strips, while indexOfStrip() gives the number that setCurrentStrip() takes.
  return timeLine->indexOfAudioStrip(this);
}

// --- preview ---

void AudioStrip::playSound(const TSoundTrackP &track, qint64 firstSample, qint64 lastSample)
{
  if (!track || !TSoundOutputDevice::installed())
    return;
  // The device is made on the first play and kept for later ones until stopSound() drops it.
  if (!outputDevice)
    outputDevice = new TSoundOutputDevice;
  outputDevice->play(track, firstSample, lastSample, false, false);
}

void AudioStrip::stopSound()
{
  // The device is touched in the strip's own thread, so a call from another one posts itself there
  // and returns at once, before the sound has stopped.
  if (QThread::currentThread() != thread()) {
    TThreadPools::handBack(this, [this] { stopSound(); });
    return;
  }
  if (!outputDevice)
    return;
  outputDevice->stop();
  outputDevice->close();
  delete outputDevice;
  // The null pointer makes isPlaying() answer false and lets the next playSound() make a new
  // device.
  outputDevice = nullptr;
}

bool AudioStrip::isPlaying() const
{
  return outputDevice && outputDevice->isPlaying();
}

void AudioStrip::scrubFrame(int frame)
{
  SoundSequence *clip = sequenceAt(frame);
  if (!clip || !clip->getSoundTrack())
    return;
  const int rate = clip->getSoundTrack()->getSampleRate(), fps = timeLine->getFps();
  // The start frame is that of the untrimmed clip, so a trim does not shift which sound belongs to
  // a frame. For a clip starting at 100, frame 112 is frame 12 of the sound; at 48000 samples a
  // second and 24 fps that is samples 24000 to 25999.
  const qint64 a = TSop::frameToSample(frame - clip->getStartFrame(), rate, fps);
  const qint64 b = TSop::frameToSample(frame - clip->getStartFrame() + 1, rate, fps);
  // The last sample is part of what is played, so one is taken off to keep out the first sample of
  // the next frame.
  playSound(clip->getSoundTrack(), a, b - 1);
}

// --- painting ---

void AudioStrip::paintEvent(QPaintEvent *event)
{
  const int M = 50;
  QPainter painter(this);
  painter.setClipRect(event->rect());
  painter.fillRect(QRect(0, 0, width(), M), QColor(120, 120, 120));
  painter.setPen(QColor(60, 60, 60));
  painter.drawLine(0, M, width(), M);
  translateToContent(painter);
  SoundSelection *selection = timeLine->getSoundSelection();
  const int index = trackIndex();
  for (int i = 0; i < track->getSoundSequenceCount(); ++i)
    paintClip(painter, event->rect(), track->getSoundSequence(i), 0, selection->isSelected(index, i), false);
  // The pressed clip is painted a second time, on top and as selected, even if the press has just
  // deselected it. It is painted whether or not the track still holds it, so pressedClip must be
  // cleared when the clip leaves.
  if (pressedClip)
    paintClip(painter, event->rect(), pressedClip.getPointer(), 0, true, false);
  if (timeLine->isDropPreview()) {
    // Each strip paints the dragged clips that would land on it. With a track offset of 2, a clip
    // from track 1 shows up on strip 3, moved by the frame offset.
    for (const SoundClip &dragged : timeLine->getDraggedClips()) {
      const int from = timeLine->indexOfAudioTrack(dragged.track.getPointer());
      if (dragged.clip && from >= 0 && from + timeLine->getDropTrackOffset() == index)
        paintClip(painter, event->rect(), dragged.clip.getPointer(), timeLine->getDropFrameOffset(), false, true);
    }
  }
  paintCurrentFrameMarker(painter);
}

void AudioStrip::paintClip(QPainter &painter, const QRect &exposed, SoundSequence *clip, int frameOffset, bool selected,
                           bool preview)
{
  const int M = 50;
  const bool enabled = track->isEnabled();
  const double scale = timeLine->getScale();
  const int scroll = timeLine->getScrollValue();
  // The exposed rectangle is turned from widget pixels into content units: at scale 2 and scroll
  // 100, a left edge of 50 pixels becomes 125. QRect::right() is the last pixel inside the
  // rectangle, hence the + 1.
  const double exposedStart = scroll + exposed.left() / scale;
  const double exposedEnd = scroll + (exposed.right() + 1) / scale;
  const int start = clip->getStartFrame() + frameOffset;
  const int length = clip->getLength();
  // The visible span leaves out the trimmed parts. A clip at frame 20 with length 30, start offset
  // 4 and end offset 6 runs from 240 to 440.
  const int vs = start * 10 + clip->getStartOffset() * 10;
  const int ve = (start + length) * 10 - clip->getEndOffset() * 10;
  if (ve < exposedStart || vs > exposedEnd)
    return;
  painter.save();
  // From here on x is in widget pixels with the scroll taken off by hand, so the content transform
  // set by paintEvent() must not apply as well.
  painter.resetTransform();
  const int shift = int(scroll * scale);
  // xL and xR are cut to the exposed area and bound the fill and the label, while xS and xE are
  // the true ends, where the edge lines belong.
  const int xL = int(std::max<double>(exposedStart, vs) * scale) - shift;
  const int xR = int(std::min<double>(exposedEnd, ve) * scale) - shift;
  const int xS = int(vs * scale) - shift;
  const int xE = int(ve * scale) - shift;
  QColor fill;
  // A clip whose sound file is missing is drawn in red, with its file name marked.
  if (clip->isMissing())
    fill = selected ? QColor(255, 225, 225) : QColor(238, 170, 170);
  else if (selected && enabled)
    fill = QColor(255, 255, 245);
  else if (preview)
    fill = enabled ? QColor(255, 255, 220, 150) : QColor(140, 140, 140, 150);
  else
    fill = enabled ? QColor(253, 242, 178) : QColor(140, 140, 140);
  // A QRect made from two points includes both of them, so one is taken off the right and bottom
  // to end the fill just before xR and M.
  painter.fillRect(QRect(QPoint(xL, 0), QPoint(xR - 1, M - 1)), fill);

  QFont font = painter.font();
  font.setPointSize(8);
  painter.setFont(font);
  painter.setPen(enabled ? QColor(171, 152, 45) : QColor(120, 120, 120));
  const QFontMetrics metrics(font);
  if (clip->isMissing())
    painter.setPen(QColor(150, 30, 30));
  const QString name = clip->isMissing() ? tr("%1 (missing)").arg(clip->getFileName()) : clip->getFileName();
  // The name starts at the exposed left edge, not at the clip's start, so it can still be read
  // when the start is scrolled out of view.
  const QString label = metrics.elidedText(name, Qt::ElideRight, xE - xL);
  // Even a shortened name is left out when it would not fit into the visible part.
  if (metrics.horizontalAdvance(label) < xE - xL)
    painter.drawText(xL + 4, int(metrics.height() - 2), label);

  // The waveform, one line per tenth of a frame.
  QColor wave = !enabled ? QColor(120, 120, 120) : preview ? QColor(171, 152, 45, 150) : QColor(171, 152, 45);
  painter.setPen(wave);
  painter.save();
  // Only x is scaled, so t can be given in content units while the height of the wave stays in
  // pixels at any zoom.
  painter.scale(scale, 1);
  painter.translate(-scroll, 0);
  const int c = int(M * 0.5);
  const int t0 = int(std::max<double>(exposedStart, vs)), t1 = int(std::min<double>(exposedEnd, ve));
  for (int t = t0; t <= t1; ++t) {
    double range[2] = {0, 0};
    // The position is counted from the untrimmed start: for a clip at frame 20 with start offset
    // 4, the first visible line, t = 240, asks for 40.
    clip->getWaveformRange(t - start * 10, range);
    painter.drawLine(QLineF(t, c + range[0], t, c + range[1]));
  }
  painter.restore();

  painter.setPen(enabled ? QColor(225, 200, 59) : QColor(120, 120, 120));
  // A band three pixels wide marks an end that has been trimmed.
  if (clip->getStartOffset() != 0)
    for (int k = 0; k < 3; ++k)
      painter.drawLine(xS + k, M - 1, xS + k, 0);
  if (clip->getEndOffset() != 0)
    for (int k = 1; k <= 3; ++k)
      painter.drawLine(xE - k, M - 1, xE - k, 0);
  painter.setPen(Qt::black);
  painter.drawLine(xS - 1, M - 1, xS - 1, 0);
  painter.drawLine(xE, M - 1, xE, 0);
  painter.restore();
}

// --- pointer ---

int AudioStrip::trimZoneAt(int frame) const
{
  const SoundSequence *clip = sequenceAt(frame);
  if (!clip)
    return 0;
  // The zone is ten pixels' worth of frames, but at least one frame, since zoomed out or in the
  // conversion may give 0.
  const int zone = std::max(1, timeLine->xToFrame(10));
  const int fromStart = clip->getSoundFrame(frame);
  const int toEnd = clip->getFramesToEnd(frame);
  // With a single frame left both zones fall on it. An untrimmed start then yields to the end
  // zone; otherwise the start zone wins so that the start can be pulled out again.
  if (fromStart == 0 && toEnd == 1)
    return clip->getStartOffset() == 0 ? 2 : 1;
  // The start is tested first, so it wins where the two zones of a short clip overlap.
  if (fromStart <= zone)
    return 1;
  if (toEnd <= zone)
    return 2;
  return 0;
}

void AudioStrip::setPressedClip(SoundSequence *clip)
{
  pressedClip = clip;
}

void AudioStrip::mousePressEvent(QMouseEvent *event)
{
  if (isPlaying())
    stopSound();
  button = event->button();
  if (button != Qt::LeftButton || timeLine->isPlaying())
    return;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier,
             alt = modifiers & Qt::AltModifier;
  if (!ctrl && !shift && !alt && timeLine->indexOfStrip(this) >= 0)
    timeLine->setCurrentStrip(timeLine->indexOfStrip(this), true);
  pressPos = event->position().toPoint();
  // Hover and drag code measure from this content position. Being content based, it stays right
  // when the view scrolls during the gesture.
  lastX = timeLine->toContentX(pressPos.x());
  const int frame = timeLine->xToFrame(lastX);
  setPressedClip(sequenceAt(frame));
  const int k = pressedClip ? indexOfSequence(pressedClip.getPointer()) : -1;
  const int t = trackIndex();
  SoundSelection *selection = timeLine->getSoundSelection();
  // A plain press on a selected clip changes nothing, so that a selection of several clips can be
  // dragged. Ctrl takes out the clip, Ctrl+Alt takes out this and all later ones, and Alt adds all
  // later ones.
  if (k >= 0 && selection->isSelected(t, k)) {
    if (ctrl && alt) {
      for (int i = k; i < track->getSoundSequenceCount(); ++i)
        selection->select(t, i, false);
    } else if (ctrl) {
      selection->select(t, k, false);
    } else if (alt) {
      for (int i = k; i < track->getSoundSequenceCount(); ++i)
        selection->select(t, i, true);
      selection->makeCurrent();
    }
  } else {
    if (!ctrl && !shift && !alt)
      selection->selectNone(false);
    if (k != -1) {
      // The range works in either direction: from an anchor of 5, Shift on clip 2 selects 2 to 5.
      if (shift && !selection->isEmpty()) {
        const int anchor = selection->lastSelected().second;
        for (int i = std::min(anchor, k); i <= std::max(anchor, k); ++i)
          selection->select(t, i, true);
      } else if (alt) {
        // Alt replaces the selection by the clips from here to the end of the track; with Ctrl
        // held too they are added to it.
        if (!ctrl)
          selection->selectNone(false);
        for (int i = k; i < track->getSoundSequenceCount(); ++i)
          selection->select(t, i, true);
      } else {
        selection->select(t, k, true);
      }
    }
    selection->makeCurrent();
  }
  // The flags are worked out again here because the moves that follow choose between trimming and
  // dragging by them, and the last hover may be out of date.
  trimStartHover = trimEndHover = false;
  if (pressedClip) {
    const int zone = trimZoneAt(frame);
    trimStartHover = zone == 1;
    trimEndHover = zone == 2;
  }
  startTrimDelta = endTrimDelta = 0;
  timeLine->clearDraggedClips();
  timeLine->setDragSourceTrack(nullptr);
  timeLine->viewport()->update();
}

void AudioStrip::mouseMoveEvent(QMouseEvent *event)
{
  const QPoint pos = event->position().toPoint();
  const int x = timeLine->toContentX(pos.x());
  const int frame = timeLine->xToFrame(x);
  // The hover flags change only while neither button is held, so a trim keeps its end even when
  // the pointer leaves the zone.
  if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
    if (timeLine->isPlaying())
      return;
    const int zone = trimZoneAt(frame);
    trimStartHover = zone == 1;
    trimEndHover = zone == 2;
    ToolCursor::setCursor(this, zone == 1               ? ToolCursorId::TrimLeft
                                : zone == 2             ? ToolCursorId::TrimRight
                                : timeLine->isAltDown() ? ToolCursorId::SelectMulti
                                                        : ToolCursorId::Select);
    return;
  }
  timeLine->autoScrollAt(mapTo(timeLine, pos));
  if (!(event->buttons() & Qt::LeftButton) || !pressedClip)
    return;
  if (trimStartHover) {
    const int step = frame - timeLine->xToFrame(lastX);
    lastX = x;
    if (step != 0) {
      const int before = pressedClip->getStartOffset();
      pressedClip->setStartOffset(before + step);
      // Only what the setter really changed is counted. If an offset of 3 stops at 0 on a step of
      // -5, the total gets -3.
      if (pressedClip->getStartOffset() != before) {
        startTrimDelta += pressedClip->getStartOffset() - before;
        update();
      }
    }
  } else if (trimEndHover) {
    // The sign is reversed against the start: dragging left makes the end offset larger.
    const int step = timeLine->xToFrame(lastX) - frame;
    lastX = x;
    if (step != 0) {
      const int before = pressedClip->getEndOffset();
      pressedClip->setEndOffset(before + step);
      if (pressedClip->getEndOffset() != before) {
        endTrimDelta += pressedClip->getEndOffset() - before;
        update();
      }
    }
  } else if ((pos - pressPos).manhattanLength() >= QApplication::startDragDistance()) {
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // lastX still holds the press position here, because only the trim branches move it.
    stream << qint32(timeLine->xToFrame(lastX));
    for (const SoundClip &selected : timeLine->getSoundSelection()->getSelectedSounds(false))
      timeLine->addDraggedClip(selected.track.getPointer(), selected.clip.getPointer());
    timeLine->setDragSourceTrack(this);
    // Until the clips pass over a track where they fit, they drop back on their own track: never on one
    // hovered in an earlier drag.
    timeLine->setDropTargetTrack(this);
    auto *mime = new QMimeData;
    mime->setData(soundMimeType, data);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec() returns when the drag is over, so a drop has already been handled by the time the
    // pressed clip is cleared.
    drag->exec(Qt::MoveAction);
    setPressedClip(nullptr);
    button = 0;
  }
}

void AudioStrip::mouseReleaseEvent(QMouseEvent *event)
{
  if (event->button() == Qt::LeftButton && pressedClip) {
    // The local pointer names the same clip for both commands. The clip already shows the trim,
    // and the commands receive the total change since the press.
    const SoundPointer clip = pressedClip;
    if (startTrimDelta != 0)
      resizeSound(track.getPointer(), clip.getPointer(), startTrimDelta, 0);
    if (endTrimDelta != 0)
      resizeSound(track.getPointer(), clip.getPointer(), 0, endTrimDelta);
    startTrimDelta = endTrimDelta = 0;
    setPressedClip(nullptr);
  }
  timeLine->setAutoScroll(0);
  button = 0;
  update();
}

void AudioStrip::mouseDoubleClickEvent(QMouseEvent *event)
{
  if (timeLine->isPlaying())
    return;
  SoundSequence *clip = sequenceAt(timeLine->xToFrame(timeLine->toContentX(event->position().toPoint().x())));
  if (!clip || !clip->getSoundTrack())
    return;
  stopSound();
  const int rate = clip->getSoundTrack()->getSampleRate(), fps = timeLine->getFps();
  // Plays what lies between the trims: with length 30 and offsets 4 and 6, frames 4 to 23.
  playSound(clip->getSoundTrack(), TSop::frameToSample(clip->getStartOffset(), rate, fps),
            TSop::frameToSample(clip->getLength() - clip->getEndOffset(), rate, fps) - 1);
}

// --- drag and drop of clips ---

void AudioStrip::dragEnterEvent(QDragEnterEvent *event)
{
  if (event->mimeData()->hasFormat(soundMimeType))
    event->acceptProposedAction();
}

void AudioStrip::dragMoveEvent(QDragMoveEvent *event)
{
  if (!event->mimeData()->hasFormat(soundMimeType))
    return;
  const QPoint pos = event->position().toPoint();
  timeLine->autoScrollAt(mapTo(timeLine, pos));
  timeLine->setDropPreview(true);
  QDataStream stream(event->mimeData()->data(soundMimeType));
  qint32 pressFrame = 0;
  stream >> pressFrame;
  const int s = timeLine->indexOfAudioStrip(timeLine->getDragSourceTrack());
  const int d = trackIndex();
  bool fits = s >= 0 && d >= 0;
  // The whole group has to fit, shifted by the distance between the strips. Dragged from strip 1
  // to strip 2, a clip of track 3 needs a strip 4. Otherwise the last target that fitted stays.
  for (const SoundClip &dragged : timeLine->getDraggedClips())
    fits = fits && timeLine->getAudioStrip(d + timeLine->indexOfAudioTrack(dragged.track.getPointer()) - s);
  if (fits)
    timeLine->setDropTargetTrack(this);
  // The offset is taken from the pressed frame, not from the clip's start: pressed at 12 and now
  // over 20 gives 8. It follows the pointer even where the tracks do not fit.
  timeLine->setDropFrameOffset(timeLine->xToFrame(timeLine->toContentX(pos.x())) - pressFrame);
  event->acceptProposedAction();
  timeLine->viewport()->update();
}

void AudioStrip::dropEvent(QDropEvent *event)
{
  timeLine->setAutoScroll(0);
  if (!event->mimeData()->hasFormat(soundMimeType))
    return;
  timeLine->setDropPreview(false);
  const int o = timeLine->getDropFrameOffset();
  const int k = timeLine->getDropTrackOffset();
  SoundClipList dragged = timeLine->getSortedDraggedClips(o > 0);
  const bool moves = !dragged.isEmpty() && (o != 0 || k != 0);
  std::optional<UndoMacro> macro;
  // The macro joins the moves of all clips into one undo step; a drop in the same place opens
  // none.
  if (moves)
    macro.emplace(tr("Move Audio Clip"));
  if (k != 0) {
    // Tracks are emptied in the direction of the move. With k = 1, clips of track 1 go to track 2
    // before those of track 0 arrive on track 1. The stable sort keeps the order within a track.
    std::stable_sort(dragged.begin(), dragged.end(), [this, k](const SoundClip &a, const SoundClip &b) {
      const int ia = timeLine->indexOfAudioTrack(a.track.getPointer()),
                ib = timeLine->indexOfAudioTrack(b.track.getPointer());
      return k > 0 ? ia > ib : ia < ib;
    });
    for (const SoundClip &entry : dragged) {
      const int from = timeLine->indexOfAudioTrack(entry.track.getPointer());
      if (!entry.clip || from < 0)
        continue;
      if (auto *to = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(from + k)))
        moveSoundToTrack(entry.track.getPointer(), to->getTrack(), entry.clip.getPointer(), o);
      // Without this the old strip would go on painting the clip that has just left it.
      if (auto *strip = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(from)))
        strip->setPressedClip(nullptr);
    }
    macro.reset();
    timeLine->setCurrentStrip(timeLine->indexOfStrip(this), true);
  } else {
    for (const SoundClip &entry : dragged)
      if (entry.clip && timeLine->indexOfAudioTrack(entry.track.getPointer()) >= 0)
        SoundCmd::moveSound(entry.track.getPointer(), entry.clip.getPointer(), o);
    macro.reset();
  }
  // The moved clips stay selected where they are now.
  SoundSelection *selection = timeLine->getSoundSelection();
  selection->selectNone(false);
  for (const SoundClip &entry : dragged) {
    // The entry still names the track the clip came from, so the clip is searched for on every
    // audio strip.
    for (int t = 0; entry.clip && t < timeLine->countStrips(AudioStripKind); ++t) {
      auto *strip = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(t));
      if (strip && strip->indexOfSequence(entry.clip.getPointer()) >= 0)
        selection->select(t, strip->indexOfSequence(entry.clip.getPointer()), true);
    }
  }
  timeLine->clearDraggedClips();
  timeLine->setDragSourceTrack(nullptr);
  timeLine->setDropFrameOffset(0);
  setPressedClip(nullptr);
  button = 0;
  event->acceptProposedAction();
  timeLine->viewport()->update();
}
