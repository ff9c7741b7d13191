#include "timelineviewframe.h"

#include "animaticplayer.h"
#include "panel.h"
#include "panelselection.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

TimeLineViewFrame::TimeLineViewFrame(QWidget *parent) : TimeLineFrame(parent)
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignHCenter);

  splitter = new QSplitter(Qt::Vertical, this);
  previewer = new Previewer(splitter);
  previewer->soundEnabled = true;
  splitter->addWidget(previewer);
  splitter->addWidget(getTimelineContainer());
  splitter->setCollapsible(0, false);
  splitter->setSizes({700, 30});
  layout->addWidget(splitter);

  playback = PlaybackActions::create(this, previewer);
  playback.play->setShortcut(QKeySequence(tr("Space")));
  connect(playback.play, &QAction::triggered, this, &TimeLineViewFrame::play);
  connect(playback.pause, &QAction::triggered, this, &TimeLineViewFrame::pause);
  connect(playback.loop, &QAction::triggered, this, &TimeLineViewFrame::loop);
  connect(previewer, &Previewer::playStarted, this, &TimeLineViewFrame::onPlayStarted);
  connect(previewer, &Previewer::playFinished, this, &TimeLineViewFrame::onPlayFinished);
  addPlaybackControls(getBottomToolBar());
  layout->addWidget(getBottomToolBar());

  if (TimeLine *timeLine = TApp::instance()->getTimeLine()) {
    // The timeline's one-argument slot moves its cursor without announcing it again.
    connect(
        previewer, &Previewer::currentFrameChanged, timeLine,
        [timeLine](int frame) { timeLine->setCurrentFrame(frame); }, Qt::DirectConnection);
    connect(timeLine, &TimeLine::playSinglePanel, this, &TimeLineViewFrame::onPlaySinglePanel);
    connect(timeLine, &TimeLine::playSingleScene, this, &TimeLineViewFrame::onPlaySingleScene);
  }
}

void TimeLineViewFrame::addPlaybackControls(QToolBar *bar)
{
  // The stretch of the shared tool bar: the buttons go before it, the audio box after it.
  QAction *stretch = nullptr;
  const QList<QAction *> actions = bar->actions();
  for (int i = 0; i < actions.size() && !stretch; ++i) {
    QWidget *widget = bar->widgetForAction(actions[i]);
    if (widget && widget->sizePolicy().horizontalPolicy() == QSizePolicy::MinimumExpanding)
      stretch = actions[i];
  }
  const int stretchIndex = int(actions.indexOf(stretch));
  QAction *afterStretch = stretchIndex >= 0 ? actions.value(stretchIndex + 1) : nullptr;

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
  playbackToolBar->addActions(
      {playback.first, playback.previous, playback.pause, playback.play, playback.loop, playback.next, playback.last});
  playbackLayout->addWidget(playbackToolBar);
  auto *rightEnd = new QLabel(playbackFrame);
  rightEnd->setPixmap(QPixmap(QStringLiteral(":/Resources/play_bg_right.svg")));
  playbackLayout->addWidget(rightEnd);
  bar->insertWidget(stretch, playbackFrame);

  linkAudioCheckBox = new QCheckBox(tr("Link Audio Tracks"), bar);
  linkAudioCheckBox->setChecked(TApp::instance()->getPreferences().audioLinked);
  connect(linkAudioCheckBox, &QCheckBox::clicked, this, &TimeLineViewFrame::onLinkAudioClicked);
  bar->insertWidget(afterStretch, linkAudioCheckBox);
}

void TimeLineViewFrame::updatePanels(bool force)
{
  TimeLineFrame::updatePanels(force);
  if (isVisible())
    previewer->init(false);
}

void TimeLineViewFrame::resetPanels()
{
  previewer->init(true);
  TimeLineFrame::resetPanels();
}

void TimeLineViewFrame::onCurrentFrameChanged(int frame)
{
  if (previewer->isPlaying())
    pause();
  previewer->setCurrentFrame(frame);
  TimeLineFrame::onCurrentFrameChanged(frame);
}

void TimeLineViewFrame::play()
{
  PlaybackActions::playOnce(previewer);
}

void TimeLineViewFrame::pause()
{
  PlaybackActions::stop(previewer);
}

void TimeLineViewFrame::loop()
{
  PlaybackActions::playLooping(previewer);
}

void TimeLineViewFrame::onPlayStarted()
{
  if (TimeLine *timeLine = TApp::instance()->getTimeLine())
    timeLine->setPlaying(true);
  // Space pauses while playing.
  playback.play->setShortcut(QKeySequence());
  playback.pause->setShortcut(QKeySequence(tr("Space")));
}

void TimeLineViewFrame::onPlayFinished()
{
  // Stepping afterwards covers the whole storyboard again, from where playback stopped.
  previewer->panelSelectionMode = false;
  previewer->init(false);
  if (TimeLine *timeLine = TApp::instance()->getTimeLine())
    timeLine->setPlaying(false);
  playback.pause->setChecked(true);
  playback.pause->setShortcut(QKeySequence());
  playback.play->setShortcut(QKeySequence(tr("Space")));
}

void TimeLineViewFrame::onPlaySinglePanel(int panel)
{
  if (!isVisible())
    return;
  previewer->setPanelSelection({panel});
  previewer->loop = false;
  playback.play->trigger();
}

void TimeLineViewFrame::onPlaySingleScene(int panel)
{
  if (!isVisible())
    return;
  TApp *app = TApp::instance();
  PanelSelection *selection = app->getPanelSelection();
  selection->selectNone(false);
  selection->makeCurrent();
  QList<int> panels;
  StoryBoard *storyBoard = app->getStoryBoardHandle()->getStoryBoard();
  const Halvern::Panel *clicked = storyBoard ? storyBoard->getPanel(panel) : nullptr;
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

void TimeLineViewFrame::onLinkAudioClicked(bool on)
{
  TApp::instance()->getPreferences().audioLinked = on;
}

void TimeLineViewFrame::showEvent(QShowEvent *event)
{
  TimeLineFrame::showEvent(event);
  linkAudioCheckBox->setChecked(TApp::instance()->getPreferences().audioLinked);
}

void TimeLineViewFrame::hideEvent(QHideEvent *event)
{
  playback.pause->setChecked(true);
  previewer->setPlaying(false);
  previewer->loop = false;
  TimeLineFrame::hideEvent(event);
}

void TimeLineViewFrame::resizeEvent(QResizeEvent *event)
{
  TimeLineFrame::resizeEvent(event);
  // Centres the playback buttons under the player while the frame is wide enough.
  leftSpacer->setFixedWidth(std::max(0, int((QWidget::width() - 525 - 100) * 0.5)));
}
