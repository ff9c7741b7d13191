/*
 * Hosts a silent player over a centred row of playback buttons and keeps it on the selected
 * panels. Changes of selection or panel arrive at onSelectionOrPanelChanged(), which stops the
 * player and reloads it through loadSelection(). A hidden window skips this, so whoever shows it
 * calls loadSelection() first. Showing makes the player refit its picture; hiding stops it and
 * saves the window's place.
 */
#include "previewwindow.h"

#include "animaticplayer.h"
#include "panelselection.h"
#include "selectionhandle.h"
#include "tapp.h"

#include <QAction>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{
// One stands at each end of the tool bar; sharing the spare width, they keep the buttons centred.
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
  // Qt::Tool makes this a window of its own that stays above its parent, instead of a child drawn
  // inside it.
  setWindowFlags(windowFlags() | Qt::Tool);
  setObjectName(QStringLiteral("mainFrame"));
  setFrameStyle(QFrame::StyledPanel);

  previewer = new Previewer(this);
  previewer->soundEnabled = false;
  connect(previewer, &Previewer::playFinished, this, &DockPreview::onPlayFinished);

  actions = PlaybackActions::create(this, previewer);
  // PlaybackActions::create() leaves these three unconnected to the player, so each host has to do
  // it.
  connect(actions.play, &QAction::triggered, this, [this] { PlaybackActions::playOnce(previewer); });
  connect(actions.pause, &QAction::triggered, this, [this] { PlaybackActions::stop(previewer); });
  connect(actions.loop, &QAction::triggered, this, [this] { PlaybackActions::playLooping(previewer); });

  auto *bottomToolBar = new QToolBar(this);
  bottomToolBar->setObjectName(QStringLiteral("bottomToolBar"));
  bottomToolBar->setIconSize(QSize(30, 22));
  bottomToolBar->setFixedHeight(22);
  bottomToolBar->addWidget(expandingSpacer(bottomToolBar));
  bottomToolBar->addActions(
      {actions.first, actions.previous, actions.pause, actions.play, actions.loop, actions.next, actions.last});
  bottomToolBar->addWidget(expandingSpacer(bottomToolBar));

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignHCenter);
  layout->addWidget(previewer);
  layout->addWidget(bottomToolBar);
  setMinimumSize(300, 240);
}

void DockPreview::loadSelection()
{
  const auto *selection = dynamic_cast<const PanelSelection *>(TApp::instance()->getSelectionHandle()->getSelection());
  // No selection, a selection of another kind and an empty panel selection all take the second
  // branch; the cast gives null for the first two.
  if (selection && !selection->isEmpty()) {
    const auto &indices = selection->getIndices();
    previewer->setPanelSelection(QList<int>(indices.begin(), indices.end()));
  } else {
    previewer->panelSelectionMode = true;
    previewer->resetPanelSelection();
  }
}

void DockPreview::onPlayFinished()
{
  // Checking Pause unchecks Play or Loop through the exclusive group. It emits no triggered
  // signal, so stop() does not run and the loop flag stays as it is.
  actions.pause->setChecked(true);
}

void DockPreview::onSelectionOrPanelChanged()
{
  if (!isVisible())
    return;
  // Stopped before the panels are exchanged, so that playing does not run on into the new ones.
  previewer->setPlaying(false);
  loadSelection();
  previewer->update();
}

void DockPreview::showEvent(QShowEvent *event)
{
  QFrame::showEvent(event);
  // The player fits the camera into its area at once.
  QResizeEvent resize(previewer->size(), previewer->size());
  // Sent by hand, as Qt sends no resize event when the size stays the same. Delivery ends before
  // sendEvent() returns, so the event may live on the stack.
  QCoreApplication::sendEvent(previewer, &resize);
}

void DockPreview::hideEvent(QHideEvent *event)
{
  // Otherwise the player would go on running unseen.
  previewer->setPlaying(false);
  TApp::instance()->savePreviewerGeometry();
  QFrame::hideEvent(event);
}

void DockPreview::mouseDoubleClickEvent(QMouseEvent *)
{
  previewer->fitDockToCamera();
}
