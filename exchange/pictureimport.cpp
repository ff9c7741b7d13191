/*
 * Brings picture files and Photoshop documents into the current storyboard as layers and scenes.
 * The fit functions bring a picture to the canvas size; a null picture from them or from the
 * loader means there is nothing to place, which placePicture answers with false. The two file
 * imports open an undo macro, then gather problems and report progress file by file. A document
 * with a readable level list goes from importImagesAsPanels to importPsdFile, where PsdLevelLoader
 * fetches layers by id and placePicture puts them on the panels of new scenes.
 */
#include "pictureimport.h"

#include "layercommands.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "psdlevellist.h"
#include "scene.h"
#include "sketchcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tpsdparser.h"
#include "trop.h"
#include "undo.h"

#include <QFileInfo>
#include <QObject>
#include <QPainter>

#include <memory>

QImage fitImageToSize(const QImage &image, const QSize &size, bool scaleDown)
{
  if (image.isNull() || size.isEmpty())
    return QImage();
  const QImage picture = scaleDown ? TRop::shrinkToFit(image, size) : image;
  if (picture.size() == size)
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  if (result.isNull())
    return QImage();
  result.fill(Qt::transparent);
  QPainter painter(&result);
  // The cast drops the fraction toward zero, and a picture larger than the target gets a negative
  // origin, which crops it: 135 wide on 100 starts at -17 and loses 17 columns on the left and 18
  // on the right.
  painter.drawImage(int((size.width() - picture.width()) * 0.5), int((size.height() - picture.height()) * 0.5),
                    picture);
  return result;
}

// Works out where the whole document would lie and draws just the layer there. A 2000x1000
// document on 1000x800 gets the factor 0.5, the sides 1000x500 and the origin (0, 150), so a layer
// at offset (200, 100) lands at (100, 200).
QImage fitPlacedImageToSize(const QImage &image, const QPoint &offset, const QSize &documentSize, const QSize &size,
                            bool scaleDown)
{
  if (image.isNull() || size.isEmpty() || documentSize.isEmpty())
    return QImage();
  // A layer that covers the document exactly is the whole document, so the plain fit gives its
  // place.
  if (offset.isNull() && image.size() == documentSize)
    return fitImageToSize(image, size, scaleDown);
  const int width = documentSize.width();
  const int height = documentSize.height();
  double factor = 1.0;
  QSize fitted = documentSize;
  if (scaleDown && (width > size.width() || height > size.height())) {
    // The longer side alone sets the factor, so the other may still overhang and be cropped:
    // 1200x1000 on 1200x500 gives 1.0 and loses 250 rows at the top and 250 at the bottom.
    factor = width > height ? double(size.width()) / width : double(size.height()) / height;
    // The sides a smooth scaling of the whole document would give.
    fitted = QSize(int(width * factor + 0.9999), int(height * factor + 0.9999));
  }
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  if (result.isNull())
    return QImage();
  result.fill(Qt::transparent);
  const QPoint origin(int((size.width() - fitted.width()) * 0.5), int((size.height() - fitted.height()) * 0.5));
  QPainter painter(&result);
  if (factor == 1.0) {
    painter.drawImage(origin + offset, image);
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating before scaling keeps the origin in target pixels, while the offset, drawn after
    // it, is in document pixels and shrinks with the layer.
    painter.translate(origin);
    painter.scale(factor, factor);
    painter.drawImage(offset, image);
  }
  return result;
}

namespace
{
void noteProblem(QStringList *problems, const QString &text)
{
  if (problems)
    problems->append(text);
}

void reportProgress(const ImportProgress &progress, int done)
{
  // Calling an empty std::function throws; the check lets a caller pass none.
  if (progress)
    progress(done);
}

bool isPsdFile(const QString &path)
{
  return QFileInfo(path).suffix() == QLatin1String("psd");
}

// Loads layers of one document by their ids through the parser that listed them, each picture fitted into the
// canvas. The document is not parsed again: every level and frame comes from that one reading of its records.
class PsdLevelLoader
{
public:
  // Keeps a reference to the parser and a pointer to the problem list, so both must outlive the
  // loader; problems may be null.
  PsdLevelLoader(const TPSDParser &parser, const QSize &canvasSize, QStringList *problems)
      : m_parser(parser), m_canvasSize(canvasSize), m_problems(problems)
  {
  }

  QImage load(int layerId) const
  {
    QImage layer;
    QPoint offset;
    QString error;
    if (!m_parser.load(layer, offset, layerId, &error)) {
      noteProblem(m_problems, error);
      return QImage();
    }
    // An empty layer is skipped without a word: there is nothing to import.
    return fitPlacedImageToSize(layer, offset, m_parser.getDocumentSize(), m_canvasSize, true);
  }

private:
  const TPSDParser &m_parser;
  QSize m_canvasSize;
  QStringList *m_problems;
};

Halvern::Panel *firstPanelOf(Halvern::Scene *scene)
{
  return scene ? scene->getPanel(0) : nullptr;
}

// Puts a fitted picture on a panel: into its current layer ("Import Image") or as a new layer ("Add Layer").
// False when there was nothing to put.
bool placePicture(Halvern::Panel *panel, const QImage &picture, bool intoCurrentLayer)
{
  if (!panel || !panel->getSketch() || picture.isNull())
    return false;
  if (intoCurrentLayer)
    pushUndo(new PanelCmd::UndoImportImage(panel->getSketch(), picture,
                                           TApp::instance()->getStoryBoardHandle()->getCanvasSize()));
  else
    addLayer(panel, QObject::tr("Layer"), picture);
  // In ScenesWithGroups mode this result decides whether the next loose level goes into the
  // current layer or on a new one.
  return true;
}
}

namespace PictureImport
{
void importImagesAsLayers(Halvern::Panel *panel, const QStringList &files, const ImportProgress &progress,
                          QStringList *problems)
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  if (!panel || !handle->getStoryBoard())
    return;
  // Opened after the checks, so a call that can do nothing starts no macro.
  UndoMacro macro(QObject::tr("Import Image As Layer"));
  int done = 0;
  for (const QString &file : files) {
    QString error;
    const QImage picture = handle->loadImage(file, &error);
    if (picture.isNull())
      noteProblem(problems, QObject::tr("%1: %2").arg(file, error));
    else
      addLayer(panel, QObject::tr("Layer"), fitImageToSize(picture, handle->getCanvasSize(), false));
    // Skipped files count too, so the last report equals the number of files.
    reportProgress(progress, ++done);
  }
}

void importImagesAsPanels(const QStringList &files, const AskPsdSettings &askPsdSettings,
                          const ImportProgress &progress, QStringList *problems)
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  if (!handle->getStoryBoard())
    return;
  UndoMacro macro(QObject::tr("Import Image As Sketch"));
  const auto importAsPanel = [&](const QString &file) {
    QString error;
    if (!handle->importImageAsPanel(file, &error))
      noteProblem(problems, QObject::tr("%1: %2").arg(file, error));
  };
  int done = 0;
  // The list may belong to the one who answers, as PsdSettingsPopup::askFor returns its own
  // member, so it is used up before the next file is asked about.
  for (const QString &file : files) {
    if (!isPsdFile(file)) {
      importAsPanel(file);
    } else if (const PsdLevelList *levels = askPsdSettings ? askPsdSettings(file) : nullptr) {
      // Tested before the error: a flattened document is read by importImageAsPanel, which gives
      // its own reason, and needs none of the listed levels.
      if (levels->getMode() == PsdLevelList::SingleImage)
        importAsPanel(file);
      else if (!levels->getError().isEmpty())
        noteProblem(problems, levels->getError());
      else
        importPsdFile(*levels, problems);
    }
    reportProgress(progress, ++done);
  }
}

void importPsdFile(const PsdLevelList &levels, QStringList *problems)
{
  TApp *app = TApp::instance();
  StoryBoard *storyBoard = app->getStoryBoardHandle()->getStoryBoard();
  const int count = levels.getLevelCount();
  const TPSDParser *parser = levels.getParser();
  if (!storyBoard || count == 0 || !parser)
    return;
  const Halvern::Panel *current = app->getPanelHandle()->getPanel();
  // Taken once, before scenes are added. Without a current panel it is -1 and the new scenes start
  // at index 0; with the current scene at 2, three levels in Scenes mode go to 3, 4 and 5.
  const int s = current && current->getScene() ? storyBoard->getSceneIndex(current->getScene()) : -1;
  const PsdLevelLoader loader(*parser, app->getStoryBoardHandle()->getCanvasSize(), problems);

  switch (levels.getMode()) {
  case PsdLevelList::Layers: {
    Halvern::Panel *panel = firstPanelOf(addScene(*app->getPanelSelection(), s + 1));
    // The first position opens the panel's run even when its picture is skipped.
    for (int i = 0; i < count; ++i)
      placePicture(panel, loader.load(levels.getLevelId(i)), i == 0);
    break;
  }
  case PsdLevelList::Scenes:
    for (int i = 0; i < count; ++i) {
      // The scene stays when its picture is skipped.
      Halvern::Panel *panel = firstPanelOf(addScene(*app->getPanelSelection(), s + 1 + i));
      placePicture(panel, loader.load(levels.getLevelId(i)), true);
    }
    break;
  // Loose levels go on the panel of the scene opened last, and a group opens a new one. With s = 0
  // and the readable levels A, group G of two frames, B: A fills the current layer at scene index
  // 1, G opens index 2 with its first frame in the current layer and its second on a new one, and
  // B joins them there on another new layer.
  case PsdLevelList::ScenesWithGroups: {
    Halvern::Panel *target = firstPanelOf(addScene(*app->getPanelSelection(), s + 1));
    bool targetHasPicture = false;
    int nextScene = s + 2;
    for (int n = 0; n < count; ++n) {
      if (levels.isFolder(n)) {
        target = firstPanelOf(addScene(*app->getPanelSelection(), nextScene++));
        targetHasPicture = false;
        // A group's frames are loaded by their own ids, whatever stands before the group in the document.
        for (int j = 0; j < levels.getFramesCount(n); ++j)
          if (placePicture(target, loader.load(levels.getFrameId(n, j)), j == 0))
            targetHasPicture = true;
      } else if (placePicture(target, loader.load(levels.getLevelId(n)), !targetHasPicture)) {
        targetHasPicture = true;
      }
    }
    break;
  }
  // SingleImage lands here and imports nothing; importImagesAsPanels handles that mode itself.
  default:
    break;
  }
}
}
