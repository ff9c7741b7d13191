/*
 * Keeps the one current storyboard and is the place through which its settings are read and
 * changed. Getters fall back to fixed answers without a storyboard, while the size, frame-rate and
 * fit setters pass the value on and then call a notify method, which marks the storyboard modified
 * and emits the signal. Pictures are read, then shrunk to the canvas, and importImageAsPanel()
 * paints such a picture into a newly added scene. Texts for durations and panel numbers combine
 * the storyboard's data with the preferences held by TApp.
 */
#include "storyboardhandle.h"

#include "layer.h"
#include "modelcontext.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "tapp.h"
#include "trop.h"
#include "timagereader.h"
#include "timecodeformat.h"
#include "tpsdparser.h"

#include <QFileInfo>
#include <QPainter>

void StoryBoardHandle::setStoryBoard(StoryBoard *storyBoard)
{
  if (storyBoard == m_storyBoard)
    return;
  // Sent while the old storyboard is still current and alive, so that listeners can let go of what
  // they hold of it. It is also sent when there was none.
  emit storyBoardHasToDelete();
  // Nothing that runs while the old document is destroyed finds it still current.
  StoryBoard *old = m_storyBoard;
  m_storyBoard = nullptr;
  delete old;
  m_storyBoard = storyBoard;
  // A null storyboard leaves the handle empty, and neither signal below is sent.
  if (m_storyBoard) {
    emit storyBoardSwitched();
    notifyCameraSizeChanged();
  }
  // Must stay last: notifyCameraSizeChanged() above sets the flag, and a storyboard just switched
  // to would otherwise count as modified.
  m_modified = false;
}

void StoryBoardHandle::notifyStoryBoardChanged()
{
  m_modified = true;
  emit storyBoardChanged();
}

// Only the way times are shown has changed, so the modified flag stays as it is; the same holds
// for the scene numbering below.
void StoryBoardHandle::notifyTimeCodeChanged()
{
  emit timeCodeChanged();
}

void StoryBoardHandle::notifySceneNumberingChanged()
{
  emit sceneNumberingChanged();
}

void StoryBoardHandle::notifyCameraSizeChanged()
{
  m_modified = true;
  emit cameraSizeChanged();
}

void StoryBoardHandle::notifyFPSChanged()
{
  m_modified = true;
  emit FPSChanged();
}

Halvern::Panel *StoryBoardHandle::getPanel(int globalIndex) const
{
  return m_storyBoard ? m_storyBoard->getPanel(globalIndex) : nullptr;
}

int StoryBoardHandle::getPanelCount() const
{
  return m_storyBoard ? m_storyBoard->getPanelCount() : 0;
}

// Without a storyboard the answer is an invalid size, so callers should test isValid() before they
// calculate with it.
QSize StoryBoardHandle::getCameraSize() const
{
  return m_storyBoard ? m_storyBoard->getCameraSize() : QSize(-1, -1);
}

double StoryBoardHandle::getCameraAspectRatio() const
{
  return ModelContext::cameraAspectRatioOf(m_storyBoard);
}

bool StoryBoardHandle::isCameraVerticalFit() const
{
  return m_storyBoard ? m_storyBoard->isVerticalFit() : true;
}

double StoryBoardHandle::getDefaultCameraSize() const
{
  return m_storyBoard ? m_storyBoard->getDefaultCameraSize() : 1.0;
}

QSize StoryBoardHandle::getCanvasSize() const
{
  return m_storyBoard ? m_storyBoard->getCanvasSize() : QSize(-1, -1);
}

void StoryBoardHandle::setDefaultCameraSize(double size)
{
  if (m_storyBoard)
    m_storyBoard->setDefaultCameraSize(size);
}

void StoryBoardHandle::setCameraSize(const QSize &size)
{
  if (!m_storyBoard)
    return;
  m_storyBoard->setCameraSize(size);
  notifyCameraSizeChanged();
}

// The canvas has no signal of its own: listeners to cameraSizeChanged() must expect that either
// size, or the vertical fit, has changed.
void StoryBoardHandle::setCanvasSize(const QSize &size)
{
  if (!m_storyBoard)
    return;
  m_storyBoard->setCanvasSize(size);
  notifyCameraSizeChanged();
}

void StoryBoardHandle::setFPS(int fps)
{
  if (!m_storyBoard)
    return;
  m_storyBoard->setFps(fps);
  notifyFPSChanged();
}

void StoryBoardHandle::setCameraVerticalFit(bool verticalFit)
{
  if (!m_storyBoard)
    return;
  m_storyBoard->setVerticalFit(verticalFit);
  notifyCameraSizeChanged();
}

// The storyboard is checked before reading because fitToCanvas() needs its canvas size. A missing
// storyboard gives a null image without touching errorText.
QImage StoryBoardHandle::loadImage(const QString &path, QString *errorText) const
{
  if (!m_storyBoard)
    return QImage();
  const QImage image = TImageReader::load(path, errorText);
  if (image.isNull())
    return QImage();
  return fitToCanvas(image);
}

QImage StoryBoardHandle::loadPsdImage(const QString &path, QString *errorText) const
{
  if (!m_storyBoard)
    return QImage();
  // Level 0 of a plain document path is the merged picture the file stores.
  TPSDParser parser{TFilePath(path)};
  QImage image;
  // A file refused on opening leaves its reason in the parser, whereas load() below writes to
  // errorText itself.
  if (!parser.isValid()) {
    if (errorText)
      *errorText = parser.getError();
    return QImage();
  }
  if (!parser.load(image, 0, errorText) || image.isNull())
    return QImage();
  return fitToCanvas(image);
}

QImage StoryBoardHandle::loadPicture(const QString &path, QString *errorText) const
{
  // Only the part after the last dot counts: "board.v2.PSD" goes to the Photoshop reader. The
  // contents are not looked at.
  const bool psd = QFileInfo(path).suffix().compare(QStringLiteral("psd"), Qt::CaseInsensitive) == 0;
  return psd ? loadPsdImage(path, errorText) : loadImage(path, errorText);
}

// Needs a storyboard, which both callers check first. On a canvas of 640 by 480, a picture of 1280
// by 720 becomes 640 by 360.
QImage StoryBoardHandle::fitToCanvas(const QImage &image) const
{
  return TRop::shrinkToFit(image, m_storyBoard->getCanvasSize());
}

QString StoryBoardHandle::frameToTimeCode(int frames, int format) const
{
  if (!m_storyBoard)
    return QString();
  return TimeCode::toText(frames, m_storyBoard->getFps(), format);
}

QString StoryBoardHandle::getPanelTimeCode(const Halvern::Panel *panel) const
{
  if (!m_storyBoard || !panel || !panel->getScene())
    return QString();
  return TimeCode::toText(panel->getDuration(), m_storyBoard->getFps(), TApp::instance()->getTimeCodeFormat());
}

QString StoryBoardHandle::getTimeCodePlaceholder() const
{
  return TimeCode::placeholder(TApp::instance()->getTimeCodeFormat());
}

// Indices count from 0 and the label from 1: the third of five panels in the second scene passes
// 2, 3 and 5 on. A scene that is not in the storyboard has a negative index and gets no label.
QString StoryBoardHandle::getPanelNumberString(const Halvern::Panel *panel) const
{
  if (!m_storyBoard || !panel || !panel->getScene())
    return QString();
  const Halvern::Scene *scene = panel->getScene();
  const int sceneIndex = m_storyBoard->getSceneIndex(scene);
  if (sceneIndex < 0)
    return QString();
  return TimeCode::panelNumber(sceneIndex + 1, scene->getPanelIndex(panel) + 1, scene->getPanelCount(),
                               TApp::instance()->getSceneNumbering());
}

bool StoryBoardHandle::importImageAsPanel(const QString &path, QString *errorText)
{
  if (!m_storyBoard)
    return false;
  // Read before anything is added, so an unreadable file leaves no empty scene and no undo step
  // behind.
  const QImage picture = loadPicture(path, errorText);
  if (picture.isNull())
    return false;
  PanelHandle *panelHandle = TApp::instance()->getPanelHandle();
  const Halvern::Panel *current = panelHandle->getPanel();
  // With the current panel in the scene at index 3, the new scene goes to index 4.
  const int sceneIndex =
      m_storyBoard->getPanelCount() > 0 && current ? m_storyBoard->getSceneIndex(current->getScene()) + 1 : 0;
  Halvern::Scene *scene = addScene(*TApp::instance()->getPanelSelection(), sceneIndex);
  Halvern::Panel *panel = scene ? scene->getPanel(0) : nullptr;
  Layer *background = panel && panel->getSketch() ? panel->getSketch()->getLayer(0) : nullptr;
  if (!background)
    return false;
  // Painted after the push: the scene on the undo stack is the same object, so redo brings the picture back.
  QImage image = background->getImage();
  QPainter painter(&image);
  if (picture.size() == image.size()) {
    painter.drawImage(0, 0, picture);
  } else {
    // The white fill gives the margins around a picture of another size their colour. In a layer
    // image of 640 by 480, a picture of 640 by 360 is drawn at (0, 60).
    image.fill(Qt::white);
    painter.drawImage(int((image.width() - picture.width()) * 0.5), int((image.height() - picture.height()) * 0.5),
                      picture);
  }
  // The painter has to let go of the image before the layer receives it.
  painter.end();
  background->setRaster(image);
  background->imageState = ImageModified;
  // Comes after the layer has its raster, so that listeners told of a panel switch here find the
  // picture in place.
  panelHandle->setPanel(panel);
  return true;
}
