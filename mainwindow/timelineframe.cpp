/*
 * Runs the timeline, its header column and an animatic player as one unit inside a main window
 * view. The timeline and header belong to several frames in turn: showEvent takes them into this
 * frame's layout and hideEvent lets them go. A cursor move in the timeline reaches the player
 * through onCurrentFrameChanged, while a frame played goes straight back to the timeline's cursor.
 * Zoom and the current strip also pass both ways, and the slots are built so that an echo ends
 * quietly. Updates are skipped while the frame is hidden, so showEvent has to bring everything up
 * to date, after the shared widgets are in place.
 */
#include "timelineframe.h"

#include "animaticplayer.h"
#include "audiostrip.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "timelineheader.h"
#include "tooloptions.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace
{
// The fixed 30 by 22 pixels equal the icon size of the playback tool bar, so the pictures line up
// with its buttons.
QLabel *zoomLabel(const QString &picture, QWidget *parent)
{
  auto *label = new QLabel(parent);
  label->setPixmap(QPixmap(picture));
  label->setFixedSize(30, 22);
  label->setAlignment(Qt::AlignCenter);
  return label;
}
}

// Either shared widget may be null, and the QPointer members turn null if it is destroyed later,
// so each use tests them. The constructor only connects the two; they enter the layout in
// showEvent.
TimeLineFrame::TimeLineFrame(QWidget *parent, TimeLine *timeLine, TimeLineHeader *header)
    : MainView(parent), sharedTimeLine(timeLine), sharedHeader(header)
{
  TApp *app = TApp::instance();

  timelineContainer = new QWidget(this);
  timelineLayout = new QHBoxLayout(timelineContainer);
  timelineLayout->setContentsMargins(0, 0, 0, 0);
  timelineLayout->setSpacing(0);
  timelineLayout->setAlignment(Qt::AlignBottom);

  bottomToolBar = createBottomToolBar();
  bottomToolBar->addSeparator();
  auto *spacer = new QWidget(bottomToolBar);
  spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
  // The returned actions of the spacer and the zoom-out picture serve as insertion marks for
  // addPlaybackControls.
  QAction *stretch = bottomToolBar->addWidget(spacer);
  QAction *zoomOut = bottomToolBar->addWidget(zoomLabel(QStringLiteral(":/Resources/zoom_out.svg"), bottomToolBar));
  zoomSlider = new QSlider(Qt::Horizontal, bottomToolBar);
  // By the conversion in onScaleFactorChanged, -12 stands for a scale of 0.04 and 10 for 1.8. One
  // step further down would make the scale negative.
  zoomSlider->setRange(-12, 10);
  zoomSlider->setValue(0);
  zoomSlider->setMaximumWidth(80);
  bottomToolBar->addWidget(zoomSlider);
  bottomToolBar->addWidget(zoomLabel(QStringLiteral(":/Resources/zoom_in.svg"), bottomToolBar));
  bottomToolBar->addSeparator();
  totalTime = new TotalTime(bottomToolBar);
  bottomToolBar->addWidget(totalTime);

  // Placed by the subclass.
  previewer = new Previewer(this);
  previewer->soundEnabled = true;
  playback = PlaybackActions::create(this, previewer);
  playback.play->setShortcut(QKeySequence(tr("Space")));
  connect(playback.play, &QAction::triggered, this, &TimeLineFrame::play);
  connect(playback.pause, &QAction::triggered, this, &TimeLineFrame::pause);
  connect(playback.loop, &QAction::triggered, this, &TimeLineFrame::loop);
  connect(previewer, &Previewer::playStarted, this, &TimeLineFrame::onPlayStarted);
  connect(previewer, &Previewer::playFinished, this, &TimeLineFrame::onPlayFinished);
  addPlaybackControls(bottomToolBar, stretch, zoomOut);

  StoryBoardHandle *storyBoardHandle = app->getStoryBoardHandle();
  // A lambda picks the overload with the force flag, and the virtual call still reaches a
  // subclass's version.
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, this, [this] { updatePanels(false); });
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, this, &TimeLineFrame::resetPanels);
  if (timeLine) {
    connect(timeLine, &TimeLine::currentFrameChanged, this, &TimeLineFrame::onCurrentFrameChanged);
    connect(timeLine, &TimeLine::scaleFactorChanged, this, &TimeLineFrame::onScaleFactorChanged);
    connect(timeLine, &TimeLine::zoomWheel, this, &TimeLineFrame::onZoomWheel);
    connect(timeLine, &TimeLine::currentStripChanged, this, &TimeLineFrame::setCurrentStripIndex);
    // sliderMoved comes from the user dragging the handle, not from setValue, so the slider can
    // follow the timeline without sending the zoom back.
    connect(zoomSlider, &QSlider::sliderMoved, timeLine, [timeLine](int zoom) { timeLine->setZoomFactor(zoom); });
    // The timeline's one-argument slot moves its cursor without announcing it again.
    connect(
        previewer, &Previewer::currentFrameChanged, timeLine,
        [timeLine](int frame) { timeLine->setCurrentFrame(frame); }, Qt::DirectConnection);
    connect(timeLine, &TimeLine::playSinglePanel, this, &TimeLineFrame::onPlaySinglePanel);
    connect(timeLine, &TimeLine::playSingleScene, this, &TimeLineFrame::onPlaySingleScene);
    // The clip previews stop for the animatic's sound.
    connect(previewer, &Previewer::soundStarting, timeLine, &TimeLine::stopSoundPreviews);
  }
  if (header)
    connect(header, &TimeLineHeader::currentStripChanged, this, &TimeLineFrame::setCurrentStripIndex);
}

TimeLine *TimeLineFrame::getTimeLine() const
{
  return sharedTimeLine.data();
}

// Just the index is stored, so the strip is looked up at each call and no pointer to a removed
// strip is kept.
TimeLineStrip *TimeLineFrame::getCurrentStrip() const
{
  TimeLine *timeLine = sharedTimeLine.data();
  return timeLine ? timeLine->getStrip(currentStripIndex) : nullptr;
}

AudioStrip *TimeLineFrame::getCurrentAudioStrip() const
{
  TimeLine *timeLine = sharedTimeLine.data();
  // The cast gives null for a null strip as well as for one of another type, so callers have a
  // single test to make.
  return timeLine ? qobject_cast<AudioStrip *>(timeLine->getAudioStrip(currentStripIndex)) : nullptr;
}

void TimeLineFrame::updateTotalTime()
{
  // Within showEvent Qt already counts the widget as visible, so the call made there passes this
  // test.
  if (!isVisible())
    return;
  if (const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard())
    totalTime->setFrames(storyBoard->getFrameCount());
}

// A change that arrives while the frame is hidden is dropped here; showEvent makes up for it with
// a forced update. The timeline refreshes first because the headers are then built from its
// strips.
void TimeLineFrame::updatePanels(bool force)
{
  TimeLine *timeLine = sharedTimeLine.data();
  if (!isVisible() || !timeLine)
    return;
  timeLine->refresh(force);
  previewer->init(false);
  if (TimeLineHeader *header = sharedHeader.data()) {
    header->updateStripHeaders();
    header->updateHeaders();
  }
}

void TimeLineFrame::resetPanels()
{
  resetTimeLine(false);
}

// Unlike updatePanels this also runs while hidden, so no frame keeps its player on the replaced
// storyboard. The player is reset even when the timeline is gone.
void TimeLineFrame::resetTimeLine(bool announceFrame)
{
  previewer->init(true);
  TimeLine *timeLine = sharedTimeLine.data();
  if (!timeLine)
    return;
  timeLine->refresh(false);
  timeLine->clearThumbnails();
  timeLine->setCurrentFrame(0, announceFrame);
}

void TimeLineFrame::onScaleFactorChanged(qreal scale)
{
  // One slider step is 0.08 of scale around 1, so 1.24 gives 3 and 0.92 gives -1. Rounding matters
  // because a quotient a hair below 3 would be cut to 2. The slider limits the result to its
  // range: a scale of 2 gives 12.5, rounds to 13 and ends at 10.
  zoomSlider->setValue(int(std::lround((scale - 1) / 0.08)));
}

// Only the sign of delta counts, so each wheel event moves the slider by one single step.
void TimeLineFrame::onZoomWheel(int delta, int frame)
{
  zoomSlider->setValue(zoomSlider->value() + (delta > 0 ? zoomSlider->singleStep() : -zoomSlider->singleStep()));
  // setValue does not emit sliderMoved, so the timeline is told here. Reading the value back keeps
  // it within the slider's range: at 10, a further step up still sends 10.
  if (TimeLine *timeLine = sharedTimeLine.data())
    timeLine->setZoomFactor(zoomSlider->value(), frame);
}

void TimeLineFrame::setCurrentStripIndex(int index)
{
  TApp *app = TApp::instance();
  if (index != currentStripIndex) {
    // Stored before the others are told, so a signal that comes back with the same index fails the
    // comparison and the exchange ends.
    currentStripIndex = index;
    if (TimeLineHeader *header = sharedHeader.data())
      header->setCurrentStrip(index, false);
    if (TimeLine *timeLine = sharedTimeLine.data())
      timeLine->setCurrentStrip(index, false);
  }
  // Refreshed even for an unchanged index, since the answer depends on the strip and the
  // storyboard behind it.
  app->setAudioActionsEnabled(getCurrentAudioStrip() != nullptr);
  app->setAddTrackEnabled(app->getStoryBoardHandle()->getStoryBoard() != nullptr);
}

// Frames from playback do not pass through here, because the timeline takes them without
// announcing them; otherwise the scrubbed track would sound over the player.
void TimeLineFrame::onCurrentFrameChanged(int frame)
{
  previewer->setCurrentFrame(frame);
  AudioStrip *track = getCurrentAudioStrip();
  if (track && track->isEnabled())
    track->scrubFrame(frame);
}

// The order matters: the shared widgets are placed first, then refreshed, and the cursor is set on
// the refreshed strips. Without a storyboard it stops once the widgets are in place.
void TimeLineFrame::showEvent(QShowEvent *event)
{
  MainView::showEvent(event);
  TApp *app = TApp::instance();
  TimeLine *timeLine = sharedTimeLine.data();
  TimeLineHeader *header = sharedHeader.data();
  if (!timeLine)
    return;
  // Added before the timeline so that the column stands to its left. Adding a widget to this
  // layout also takes it over from the other frame's container.
  if (header)
    timelineLayout->addWidget(header, 0);
  timelineLayout->addWidget(timeLine, 0);
  // Qt hides a widget that gets a new parent, hence the explicit show.
  timeLine->show();
  timeLine->updateStripsHeight();
  timeLine->updateContentWidth(true);
  if (header)
    header->show();
  if (!app->getStoryBoardHandle()->getStoryBoard())
    return;
  updateTotalTime();
  updatePanels(true);
  onScaleFactorChanged(timeLine->getScale());
  // The other timeline frame may have changed the preference meanwhile. setChecked does not emit
  // clicked, so nothing is written back.
  linkAudioCheckBox->setChecked(app->getPreferences().audioLinked);
  if (Halvern::Panel *panel = app->getPanelHandle()->getPanel())
    timeLine->selectPanel(panel->getGlobalIndex());
  // Comes after selectPanel because an override may read the timeline's current frame, as the
  // sketch view does to choose its canvas.
  afterCursorPlaced();
  app->setTransitionActionsEnabled(true);
  app->setAudioActionsEnabled(getCurrentAudioStrip() != nullptr);
  app->setAddTrackEnabled(true);
}

void TimeLineFrame::hideEvent(QHideEvent *event)
{
  // setChecked does not emit triggered, so this only moves the button and pause() is not run; the
  // next line stops the player.
  playback.pause->setChecked(true);
  previewer->setPlaying(false);
  previewer->loop = false;
  TApp *app = TApp::instance();
  if (TimeLine *timeLine = sharedTimeLine.data()) {
    timeLine->setPlaying(false);
    // Removes the layout item only. The timeline remains a child of this container until another
    // frame's showEvent adopts it.
    timelineLayout->removeWidget(timeLine);
  }
  if (TimeLineHeader *header = sharedHeader.data())
    timelineLayout->removeWidget(header);
  app->setTransitionActionsEnabled(false);
  app->setAudioActionsEnabled(false);
  MainView::hideEvent(event);
}

// At a width of 1525 the left spacer gets (1525 - 525 - 100) * 0.5 = 450 pixels; below 625 the
// result would be negative and is held at 0.
void TimeLineFrame::resizeEvent(QResizeEvent *event)
{
  MainView::resizeEvent(event);
  if (TimeLine *timeLine = sharedTimeLine.data())
    timeLine->updateContentWidth(true);
  // Centres the playback buttons under the player while the frame is wide enough.
  leftSpacer->setFixedWidth(std::max(0, int((QWidget::width() - 525 - 100) * 0.5)));
}

// insertWidget places a widget before the given action, and repeated inserts before the same one
// keep their order. The bar therefore reads left spacer, playback buttons, stretch, audio box,
// zoom-out picture.
void TimeLineFrame::addPlaybackControls(QToolBar *bar, QAction *stretch, QAction *afterStretch)
{
  leftSpacer = new QWidget(bar);
  leftSpacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  bar->insertWidget(stretch, leftSpacer);
  auto *playbackFrame = new QFrame(bar);
  playbackFrame->setObjectName(QStringLiteral("playBackFrame"));
  playbackFrame->setFrameShape(QFrame::StyledPanel);
  auto *playbackLayout = new QHBoxLayout(playbackFrame);
  playbackLayout->setContentsMargins(0, 0, 0, 0);
  playbackLayout->setSpacing(0);
  auto *leftEnd = new QLabel(playbackFrame);
  leftEnd->setPixmap(QPixmap(QStringLiteral(":/Resources/play_bg_left.svg")));
  playbackLayout->addWidget(leftEnd);
  auto *playbackToolBar = new QToolBar(playbackFrame);
  playbackToolBar->setObjectName(QStringLiteral("playbackToolBar"));
  playbackToolBar->setIconSize(QSize(30, 22));
  playbackToolBar->setFixedHeight(22);
  // The buttons show the very actions held in playback, so changing a shortcut or check mark there
  // changes the button as well.
  playbackToolBar->addActions(
      {playback.first, playback.previous, playback.pause, playback.play, playback.loop, playback.next, playback.last});
  playbackLayout->addWidget(playbackToolBar);
  auto *rightEnd = new QLabel(playbackFrame);
  rightEnd->setPixmap(QPixmap(QStringLiteral(":/Resources/play_bg_right.svg")));
  playbackLayout->addWidget(rightEnd);
  bar->insertWidget(stretch, playbackFrame);

  linkAudioCheckBox = new QCheckBox(tr("Link Audio Tracks"), bar);
  linkAudioCheckBox->setChecked(TApp::instance()->getPreferences().audioLinked);
  connect(linkAudioCheckBox, &QCheckBox::clicked, this, &TimeLineFrame::onLinkAudioClicked);
  bar->insertWidget(afterStretch, linkAudioCheckBox);
}

void TimeLineFrame::play()
{
  PlaybackActions::playOnce(previewer);
}

void TimeLineFrame::pause()
{
  PlaybackActions::stop(previewer);
}

void TimeLineFrame::loop()
{
  PlaybackActions::playLooping(previewer);
}

// Driven by the player's signal rather than the button, so the timeline and the shortcuts follow
// however playback began.
void TimeLineFrame::onPlayStarted()
{
  if (TimeLine *timeLine = sharedTimeLine.data())
    timeLine->setPlaying(true);
  // Space pauses while playing.
  playback.play->setShortcut(QKeySequence());
  // Play has given up the key first, because Qt treats a key shared by two active actions as
  // ambiguous and triggers neither.
  playback.pause->setShortcut(QKeySequence(tr("Space")));
}

void TimeLineFrame::onPlayFinished()
{
  // Stepping afterwards covers the whole storyboard again, from where playback stopped.
  previewer->panelSelectionMode = false;
  previewer->init(false);
  if (TimeLine *timeLine = sharedTimeLine.data())
    timeLine->setPlaying(false);
  playback.pause->setChecked(true);
  // Hands Space back in the same order as onPlayStarted: released by one action, then taken by the
  // other.
  playback.pause->setShortcut(QKeySequence());
  playback.play->setShortcut(QKeySequence(tr("Space")));
}

void TimeLineFrame::onPlaySinglePanel(int panel)
{
  // Each timeline frame listens to the same timeline, so without this test a hidden frame's player
  // would start too.
  if (!isVisible())
    return;
  previewer->setPanelSelection({panel});
  previewer->loop = false;
  // Triggering the action takes the same path as a click on the button and ends in play(). The
  // selection and loop flag must be set by then.
  playback.play->trigger();
}

void TimeLineFrame::onPlaySingleScene(int panel)
{
  if (!isVisible())
    return;
  TApp *app = TApp::instance();
  PanelSelection *selection = app->getPanelSelection();
  // Cleared first so that just the clicked panel's scene ends up selected.
  selection->selectNone(false);
  selection->makeCurrent();
  QList<int> panels;
  StoryBoard *storyBoard = app->getStoryBoardHandle()->getStoryBoard();
  const Halvern::Panel *clicked = storyBoard ? storyBoard->getPanel(panel) : nullptr;
  // Collects the storyboard-wide indexes of the scene's panels: if they are 4, 5 and 6, those
  // three are selected and handed to the player. A missing storyboard, panel or scene leaves the
  // list empty.
  if (const Halvern::Scene *scene = clicked ? clicked->getScene() : nullptr) {
    for (int i = 0; i < scene->getPanelCount(); ++i) {
      const int index = scene->getPanel(i)->getGlobalIndex();
      selection->select(index, true);
      panels.append(index);
    }
  }
  previewer->setPanelSelection(panels);
  previewer->loop = false;
  playback.play->trigger();
}

void TimeLineFrame::onLinkAudioClicked(bool on)
{
  // Stored at once, so the other timeline frame picks it up when it is next shown.
  TApp::instance()->getPreferences().audioLinked = on;
}
