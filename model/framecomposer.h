#pragma once

#include "transition.h"
#include "tsmartobject.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QTransform>

namespace Halvern
{
class Panel;
}
class Sketch;

// Composes the frames of the animatic, one routine for the player and the movie exports, so that what plays and
// what is written are the same pixels: a panel's layers at a frame under its camera, the fade, and the other
// panel of a dissolve or a wipe. Between the frames of a run it keeps the pictures of runs of still layers and
// the partner picture of a transition, so consecutive frames of one panel cost only what moves.
//
// One composer serves one thread; composers on several threads may render the same storyboard while nobody
// edits it.
class FrameComposer
{
public:
  // Paints the frame over what output (premultiplied ARGB32) holds. camera is the size the camera's matrix maps
  // the drawing onto; toOutput places that area on output (the identity when output is the camera's frame).
  void compose(QImage &output, Halvern::Panel *panel, int frame, const QSize &camera, const QTransform &toOutput,
               bool drawObjects);
  // Paints the frame over canvas (premultiplied ARGB32, the canvas's size) in canvas coordinates, without the
  // panel's camera: under that camera it shows what compose paints onto the camera's frame, the other panel of a
  // dissolve or a wipe included.
  void composeCanvas(QImage &canvas, Halvern::Panel *panel, int frame, const QSize &camera, bool drawObjects);
  // Forgets every kept picture.
  void clear();
  // Between frames: renders the other panel of the dissolve or wipe that ends panel, for one of its two sides
  // whose pictures are all in memory, onto an output of the given size placed as compose places it, so that no
  // frame of the transition waits for it. Renders at most one picture a call, and none that is kept already.
  void prepareAhead(Halvern::Panel *panel, const QSize &camera, const QTransform &toOutput, const QSize &size,
                    bool drawObjects);

  // Partner pictures rendered for dissolves and wipes since the composer was made.
  int getPartnerRenderCount() const { return partnerRenderCount; }
  // Runs of still layers whose picture is kept for the frames to come.
  int getStillPictureCount() const;

private:
  // compose with the layers placed by layerMatrix and the other panel of a transition placed by toOutput after
  // its camera.
  void composeWith(QImage &output, Halvern::Panel *panel, int frame, const QSize &camera,
                   const QTransform &layerMatrix, const QTransform &toOutput, bool drawObjects);
  void composeLayers(QImage &output, Halvern::Panel *panel, int frame, const QTransform &matrix, bool drawObjects,
                     const Transition *fade);

  // The other panel of transition as owner shows it, placed on an output of the given size by its camera and then
  // toOutput: kept from before, or rendered now.
  QImage partnerPicture(Halvern::Panel *owner, Transition *transition, const QSize &camera,
                        const QTransform &toOutput, const QSize &size, bool drawObjects);

  // A partner picture: the other panel of a transition on the output, for the panel that shows it.
  struct PartnerPicture
  {
    TSmartPointerT<Transition> transition;
    QPointer<Halvern::Panel> owner;
    QTransform matrix;
    bool drawObjects = false;
    QImage picture;
  };
  QList<PartnerPicture> partners;
  int partnerRenderCount = 0;
  // The pictures of the runs of still layers (null for the runs of moving ones), what they were made for, and
  // what the last frame would have made them for.
  QList<QImage> stillRuns;
  QList<qint64> stillSignature;
  QList<qint64> candidateSignature;
};
