#include "previewwindow.h"

#include "animaticplayer.h"
#include "panelselection.h"
#include "playbackactions.h"
#include "selectionhandle.h"
#include "tapp.h"

#include <QAction>
#include <QActionGroup>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{
QWidget *expandingSpacer(QWidget *parent)
{
  auto *spacer = new QWidget(parent);
  spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
  return spacer;
}
} // namespace

DockPreview::DockPreview(QWidget *parent) : QFrame(parent)
{
  setWindowTitle(QStringLiteral("Preview"));
  setWindowFlags(windowFlags() | Qt::Tool);
  setObjectName(QStringLiteral("mainFrame"));
  setFrameStyle(QFrame::StyledPanel);

  previewer = new Previewer(this);
  previewer->soundEnabled = false;
  connect(previewer, &Previewer::playFinished, this, &DockPreview::onPlayFinished);

  const PlaybackActions actions = PlaybackActions::create(this, previewer);
  playActionGroup = actions.group;
  firstFrameAction = actions.first;
  lastFrameAction = actions.last;
  nextFrameAction = actions.next;
  previousFrameAction = actions.previous;
  playAction = actions.play;
  pauseAction = actions.pause;
  loopAction = actions.loop;
  connect(playAction, &QAction::triggered, this, &DockPreview::play);
  connect(pauseAction, &QAction::triggered, this, &DockPreview::pause);
  connect(loopAction, &QAction::triggered, this, &DockPreview::loop);

  bottomToolBar = new QToolBar(this);
  bottomToolBar->setObjectName(QStringLiteral("bottomToolBar"));
  bottomToolBar->setIconSize(QSize(30, 22));
  bottomToolBar->setFixedHeight(22);
  bottomToolBar->addWidget(expandingSpacer(bottomToolBar));
  bottomToolBar->addActions(
      {firstFrameAction, previousFrameAction, pauseAction, playAction, loopAction, nextFrameAction, lastFrameAction});
  bottomToolBar->addWidget(expandingSpacer(bottomToolBar));

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignHCenter);
  layout->addWidget(previewer);
  layout->addWidget(bottomToolBar);
  setMinimumSize(300, 240);
}

bool DockPreview::loadSelection()
{
  const auto *selection = dynamic_cast<const PanelSelection *>(TApp::instance()->getSelectionHandle()->getSelection());
  if (selection && !selection->isEmpty()) {
    const auto &indices = selection->getIndices();
    previewer->setPanelSelection(QList<int>(indices.begin(), indices.end()));
  } else {
    previewer->panelSelectionMode = true;
    previewer->resetPanelSelection();
  }
  return true;
}

void DockPreview::onPlayFinished()
{
  pauseAction->setChecked(true);
}

void DockPreview::onSelectionOrPanelChanged()
{
  if (!isVisible())
    return;
  previewer->setPlaying(false);
  loadSelection();
  previewer->update();
}

void DockPreview::play()
{
  PlaybackActions::playOnce(previewer);
}

void DockPreview::pause()
{
  PlaybackActions::stop(previewer);
}

void DockPreview::loop()
{
  PlaybackActions::playLooping(previewer);
}

void DockPreview::showEvent(QShowEvent *event)
{
  QFrame::showEvent(event);
  // The player fits the camera into its area at once.
  QResizeEvent resize(previewer->size(), previewer->size());
  QCoreApplication::sendEvent(previewer, &resize);
}

void DockPreview::hideEvent(QHideEvent *event)
{
  previewer->setPlaying(false);
  TApp::instance()->savePreviewerGeometry();
  QFrame::hideEvent(event);
}

void DockPreview::mouseDoubleClickEvent(QMouseEvent *)
{
  previewer->fitDockToCamera();
}
