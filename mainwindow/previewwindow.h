#pragma once

#include "playbackactions.h"

#include <QFrame>

class Previewer;

// The floating "Preview" window: an animatic player without sound over a row of VCR buttons. It plays the panels
// selected in the main window, or the current panel when none are, and follows the selection and the current
// panel while it is shown. The main window makes it on first use and hides rather than deletes it.
class DockPreview : public QFrame
{
  Q_OBJECT

public:
  explicit DockPreview(QWidget *parent);

  // Hands the player the selected panels, or the current panel without a panel selection.
  void loadSelection();
  Previewer *getPreviewer() const { return previewer; }

public slots:
  void onPlayFinished();
  void onSelectionOrPanelChanged();

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  Previewer *previewer;
  PlaybackActions actions;
};
