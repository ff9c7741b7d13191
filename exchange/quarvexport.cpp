#include "quarvexport.h"

#include "camera.h"
#include "exportquarvpopup.h"
#include "exportrun.h"
#include "layer.h"
#include "msgbox.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "soundmix.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tpngwriter.h"
#include "tsystem.h"
#include "tthreadpools.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QProgressDialog>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace
{
// The height of the scene camera in the suite's units; its width follows the field's aspect ratio.
const double kQuarvCameraHeight = 9.0;
const double kPi = 3.141592653589793;

enum Channel
{
  AngleChannel = 0,
  XChannel = 1,
  YChannel = 2,
  ScaleXChannel = 5,
  ScaleYChannel = 6,
  PathChannel = 8,
  UnusedChannel = 11
};

// Where the scene's units come from: the canvas centre, the camera's scale ratio and the pixels of a unit.
struct SceneGeometry
{
  QPointF centre;
  double ratio = 1;
  double dx = 1;
  double dy = 1;
};

// A file name placed in the extras folder: its encoded path, and the decoded one, under a name no file has.
struct PlacedFile
{
  QString encoded;
  QString decoded;
};

// The extras folder is made once for the scene, before any file is placed in it.
PlacedFile placeInExtras(const QuarvScene &scene, const QString &fileName)
{
  const QFileInfo name(fileName);
  NameModifier modifier(name.completeBaseName());
  modifier.getNext();
  const QString suffix = QLatin1Char('.') + name.suffix();
  PlacedFile placed;
  placed.decoded = scene.decodeFilePath(QStringLiteral("+extras/") + fileName);
  // A link to nothing takes its name too: the sound writer would follow it out of the project.
  while (TSystem::isNameTaken(TFilePath(placed.decoded)))
    placed.decoded = QFileInfo(placed.decoded).dir().filePath(modifier.getNext() + suffix);
  placed.encoded = QStringLiteral("+extras/") + QFileInfo(placed.decoded).fileName();
  return placed;
}

// Writes bytes into a new file, never over one; why it failed, empty when written.
QString writeNewFile(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  errno = 0;
  if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    const QString error = cannotWriteText(path, bytes.isEmpty() ? QObject::tr("The picture cannot be encoded")
                                                                : writeErrorText(file, errno));
    // The file was made here (NewOnly), so what stands is its written part. Closed first: QFile::remove() on the
    // open file gives up when the close cannot write the rest, and would leave the part behind.
    if (file.isOpen()) {
      file.close();
      QFile::remove(path);
    }
    return error;
  }
  return QString();
}

// Encodes pictures as PNG and writes them into new files on the encoding pool, a few at a time, while the GUI
// thread renders the next ones; the GUI thread waits only for a free place and for the last file.
class PictureFiles
{
public:
  ~PictureFiles() { finish(); }

  void write(const QImage &picture, const QString &path)
  {
    QThreadPool *pool = TThreadPools::encoding();
    int index = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [&] { return m_running < 2 * std::max(1, pool->maxThreadCount()); });
      index = int(m_errors.size());
      m_errors.append(QString());
      ++m_running;
    }
    TThreadPools::start(pool, [this, picture, path, index] {
      const QString error = writeNewFile(path, TPngWriter::encode(picture));
      std::lock_guard<std::mutex> lock(m_mutex);
      m_errors[index] = error;
      --m_running;
      m_changed.notify_all();
    });
  }

  // Waits for every file: why each failed, in the order given, empty for those written.
  QStringList finish()
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_running == 0; });
    return m_errors;
  }

private:
  // The pictures' encodings reuse each other's memory until the last is written.
  const TPngWriter::BufferReuse m_reuse;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_running = 0;
  QStringList m_errors;
};

// A key at frame with the library's values, then the changes of edit.
template <class Edit>
void writeKey(QuarvStageObject *object, int frame, Edit edit)
{
  object->setKeyframe(frame);
  QuarvKeyframe key = object->getKeyframe(frame);
  edit(key);
  object->setKeyframe(frame, key);
}

void writeLayerAnimation(QuarvStageObject *object, Layer *layer, int s, int e, const QSize &canvas,
                         const SceneGeometry &geometry)
{
  const int bx = (layer->bbox.left() + layer->bbox.right()) / 2;
  const int by = (layer->bbox.top() + layer->bbox.bottom()) / 2;
  const QPointF q((bx - canvas.width() * 0.5) / geometry.dx, (canvas.height() * 0.5 - by) / geometry.dy);
  object->center = q;
  object->offset = q;
  const bool curved = !layer->hasLinearPath;
  const Placement &start = layer->getPlacement(StartMatrix);
  const Placement &end = layer->getPlacement(EndMatrix);
  if (curved) {
    const QPoint m = start.getMatrix().map(QPoint(bx, by));
    const QPointF control = layer->curveControlPoint;
    object->path = {QPointF(start.posX, -start.posY),
                    QPointF(start.posX - m.x() + control.x(), -(start.posY - m.y() + control.y())),
                    QPointF(end.posX, -end.posY)};
  }
  const auto placementKey = [&](const Placement &p, double along) {
    return [&p, along, curved, &geometry](QuarvKeyframe &key) {
      setKeyframeValues(key, p.scaleX, p.scaleY, p.angle * 180 / kPi,
                        QPointF(p.posX / geometry.dx, -(p.posY / geometry.dy)));
      if (curved)
        key.values[PathChannel] = along;
      key.flag = true;
    };
  };
  writeKey(object, s + layer->StartOffset, [&](QuarvKeyframe &key) {
    placementKey(start, 0)(key);
    if (layer->EaseIn != layer->StartOffset)
      key.ease1 = layer->EaseIn - layer->StartOffset;
  });
  writeKey(object, e - layer->EndOffset - 1, [&](QuarvKeyframe &key) {
    placementKey(end, 100)(key);
    if (layer->EaseOut != layer->EndOffset)
      key.ease0 = layer->EaseOut - layer->EndOffset;
  });
  clearStageObjectChannelKeys(object);
}

void writeCameraAnimation(QuarvStageObject *object, const Camera *camera, int s, int e, const SceneGeometry &geometry)
{
  const QPointF c = geometry.centre;
  const bool curved = !camera->hasLinearPath;
  const int k1 = s + camera->StartOffset;
  const int k2 = e - camera->EndOffset - 1;
  const auto values = [&](const QPointF &pos, double scale, double angle, double along, bool flag) {
    return [=, &geometry](QuarvKeyframe &key) {
      setKeyframeValues(key, scale * geometry.ratio, scale * geometry.ratio, -angle,
                        QPointF((pos.x() - c.x()) / geometry.dx, (c.y() - pos.y()) / geometry.dy));
      if (curved)
        key.values[PathChannel] = along;
      if (flag)
        key.flag = true;
    };
  };
  if (camera->startPlaced) {
    const QPointF pos = camera->getStartPos();
    if (curved) {
      const QPointF end = camera->getEndPos(), control = camera->curveControlPoint;
      object->path = {QPointF(pos.x() - c.x(), c.y() - pos.y()), QPointF(control.x() - c.x(), c.y() - control.y()),
                      QPointF(end.x() - c.x(), c.y() - end.y())};
    }
    const auto start = [&](double along, bool flag) {
      return values(pos, camera->getStartScale(), camera->getStartAngle(), along, flag);
    };
    if (camera->StartOffset != 0)
      writeKey(object, s, start(0, false));
    writeKey(object, k1, [&](QuarvKeyframe &key) {
      start(0, true)(key);
      if (camera->EaseIn != camera->StartOffset)
        key.ease1 = camera->EaseIn - camera->StartOffset;
    });
    if (!camera->endPlaced) {
      writeKey(object, k2, start(curved ? 100 : 0, true));
      if (camera->EndOffset != 0)
        writeKey(object, e - 1, start(100, false));
    }
  }
  if (camera->endPlaced) {
    const auto end = [&](bool flag) {
      return values(camera->getEndPos(), camera->getEndScale(), camera->getEndAngle(), 100, flag);
    };
    writeKey(object, k2, [&](QuarvKeyframe &key) {
      end(true)(key);
      if (camera->EaseOut != camera->EndOffset)
        key.ease0 = camera->EaseOut - camera->EndOffset;
    });
    if (camera->EndOffset != 0)
      writeKey(object, e - 1, end(false));
  }
}

// The picture of layer i of a panel as the level shows it: the background with its objects, another layer on a
// transparent canvas at its place.
QImage layerPicture(Sketch *sketch, int i, const QSize &canvas, bool drawObjects)
{
  Layer *layer = sketch->getLayer(i);
  if (i == 0 && layer->isBackground)
    return sketch->renderBackground(drawObjects);
  QImage picture(canvas, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  const QImage shown = layer->getImage();
  painter.drawImage(layer->pictureOrigin(shown.size()), shown);
  return picture;
}
} // namespace

QString quarvNumber(int number)
{
  return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

void setKeyframeValues(QuarvKeyframe &key, double scaleX, double scaleY, double angle, const QPointF &position)
{
  key.values[ScaleXChannel] = scaleX;
  key.values[ScaleYChannel] = scaleY;
  key.values[AngleChannel] = angle;
  key.values[XChannel] = position.x();
  key.values[YChannel] = position.y();
}

void clearStageObjectChannelKeys(QuarvStageObject *object)
{
  for (int frame : object->channelKeyFrames(UnusedChannel))
    object->removeChannelKey(UnusedChannel, frame);
}

QString exportQuarvSoundTrack(QuarvScene *scene, const QString &baseName, const QString &folder, int firstFrame,
                              int endFrame, QStringList *problems)
{
  Q_UNUSED(folder);
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return QString();
  const TSoundTrackP track =
      SoundMix::mix(storyBoard->getSoundTracks()->getMixSnapshot(storyBoard->getFps()), firstFrame, endFrame);
  if (!track)
    return QString();
  double low = 0, high = 0;
  track->getMinMaxValue(0, track->getSampleCount() - 1, 0, low, high);
  if (low == 0 && high == 0)
    return QString();
  // Saved straight into the extras folder under a free name: nothing beside the scene is overwritten.
  const PlacedFile placed = placeInExtras(*scene, baseName + QStringLiteral(".wav"));
  QString error;
  if (!TSoundTrackWriter::save(TFilePath(placed.decoded), track, &error)) {
    *problems << cannotWriteText(placed.decoded, error);
    // The name was free, so what stands there now is the part of the sound that was written.
    if (!QFileInfo(placed.decoded).isSymLink() && TSystem::isRegularFile(TFilePath(placed.decoded)))
      QFile::remove(placed.decoded);
    return QString();
  }
  scene->exposeSound(0, scene->getFirstFreeColumnIndex(), scene->loadLevel(placed.encoded));
  return placed.decoded;
}

bool exportQuarvScene(QuarvScene *scene, Halvern::Scene *storyScene, const QString &scenePath, QStringList *problems)
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard || !storyScene)
    return false;
  const QFileInfo info(scenePath);
  const QString baseName = info.baseName();
  const QString dir = info.absolutePath();
  scene->setScenePath(QDir(dir).filePath(baseName));

  const QSize camera = storyBoard->getCameraSize();
  const QSize canvas = storyBoard->getCanvasSize();
  scene->setCamera(camera, QSizeF(kQuarvCameraHeight * storyBoard->getFieldAR(), kQuarvCameraHeight),
                   storyBoard->getFps());
  SceneGeometry geometry;
  geometry.centre = QPointF(canvas.width() * 0.5, canvas.height() * 0.5);
  geometry.ratio = storyBoard->isVerticalFit() ? double(canvas.height()) / camera.height()
                                               : double(canvas.width()) / camera.width();
  geometry.dx = camera.width() / scene->cameraSize().width();
  geometry.dy = camera.height() / scene->cameraSize().height();
  QuarvStageObject *cameraObject = scene->getStageObject(QuarvScene::cameraId());

  const QString sceneFolder = QDir(dir).filePath(baseName);
  const bool madeFolder = !QFileInfo::exists(sceneFolder) && QDir().mkpath(sceneFolder);
  // Every picture and the sound go into the extras folder: when it cannot be made, that is the one failure of
  // the scene, not one for each of its files.
  const QString extras = QFileInfo(scene->decodeFilePath(QStringLiteral("+extras/") + baseName)).absolutePath();
  const bool madeExtras = !TSystem::isNameTaken(TFilePath(extras));
  // The folders this scene made go again when they are left empty.
  const auto removeMadeFolders = [&] {
    if (madeExtras)
      QDir().rmdir(extras);
    if (madeFolder)
      QDir().rmdir(sceneFolder);
  };
  QString reason;
  if (!TSystem::mkDir(TFilePath(extras), &reason)) {
    *problems << cannotCreateFolderText(extras, reason);
    removeMadeFolders();
    return false;
  }
  const bool drawObjects = TApp::instance()->getPreferences().exportObject;
  int sceneFrame = 0;
  int layerColumnCount = 0;
  // The levels to add once their files are written, in the order of the export.
  struct LevelPlace
  {
    Layer *layer;
    QString encoded;
    QString decoded;
    int column, s, e;
  };
  QList<LevelPlace> places;
  PictureFiles files;
  for (int p = 0; p < storyScene->getPanelCount(); ++p) {
    Halvern::Panel *panel = storyScene->getPanel(p);
    Sketch *sketch = panel ? panel->getSketch() : nullptr;
    if (!sketch || panel->getDuration() <= 0)
      continue;
    const int s = sceneFrame;
    const int e = s + panel->getDuration();
    sceneFrame = e;
    for (int i = 0; i < sketch->getLayerCount(); ++i) {
      Layer *layer = sketch->getLayer(i);
      // Put together in one call: a "%1" in the user's scene name stays as it is.
      const QString name = QStringLiteral("%1_%2_%3").arg(baseName, quarvNumber(p + 1), QString::number(i));
      if (!(i == 0 && layer->isBackground))
        ++layerColumnCount;
      const PlacedFile placed = placeInExtras(*scene, name + QStringLiteral(".png"));
      files.write(layerPicture(sketch, i, canvas, drawObjects), placed.decoded);
      places.append({layer, placed.encoded, placed.decoded, i == 0 ? 0 : layerColumnCount, s, e});
    }
    if (const Camera *camera = sketch->getCamera())
      writeCameraAnimation(cameraObject, camera, s, e, geometry);
  }
  const QStringList errors = files.finish();
  // The files this scene wrote, which go again when the scene is not saved: nothing would name them.
  QStringList written;
  QStringList failed;
  for (int k = 0; k < places.size(); ++k) {
    const LevelPlace &place = places.at(k);
    if (!errors.at(k).isEmpty()) {
      failed << errors.at(k);
      continue;
    }
    written << place.decoded;
    scene->setCells(place.s, place.e - place.s, place.column, scene->loadLevel(place.encoded));
    if (place.layer->isAnimated())
      writeLayerAnimation(scene->getStageObject(QuarvScene::columnId(place.column)), place.layer, place.s, place.e,
                          canvas, geometry);
  }
  clearStageObjectChannelKeys(cameraObject);
  if (failed.isEmpty()) {
    const int start = storyBoard->getSceneStartFrame(storyScene);
    const QString sound =
        exportQuarvSoundTrack(scene, baseName, dir, start, start + storyScene->getDuration(), &failed);
    if (!sound.isEmpty())
      written << sound;
  }
  // A scene goes in place only with every picture and sound it names: else an earlier scene at its path stays.
  // The scene's one failure tells how many of its files failed and the first of them with its reason.
  QString error;
  bool saved = false;
  if (!failed.isEmpty())
    *problems << (QFileInfo::exists(scenePath)
                      ? QObject::tr("The Quarv scene %1 is kept as it was: of its pictures and sounds, %2 could not "
                                    "be written.\n%3")
                      : QObject::tr("The Quarv scene %1 was not written: of its pictures and sounds, %2 could not be "
                                    "written.\n%3"))
                     .arg(QDir::toNativeSeparators(scenePath), QString::number(failed.size()), failed.first());
  else if (!(saved = scene->save(scenePath, &error)))
    *problems << error;
  if (!saved) {
    for (const QString &file : std::as_const(written))
      QFile::remove(file);
    removeMadeFolders();
  }
  // The pictures stay beside the scene only where the project keeps them there; an emptied folder goes.
  if (scene->getProject() &&
      scene->getProject()->getFolder(QuarvProject::extrasName()) != QuarvProject::defaultFolder(QuarvProject::extrasName()) &&
      madeFolder)
    QDir().rmdir(sceneFolder);
  return saved;
}

void ExportQuarvPopup::onBrowserProjectClicked()
{
  const QString path = QFileDialog::getOpenFileName(this, tr("Load Quarv Project"),
                                                    TApp::instance()->getPreferences().lastQrvExportFolder,
                                                    tr("Quarv Project (*.xml)"));
  const QFileInfo file(path);
  if (!path.isEmpty() && file.suffix() == QLatin1String("xml") && TSystem::isRegularFile(TFilePath(path)))
    m_referenceProject->setText(file.absoluteFilePath());
}

void ExportQuarvPopup::onExportClicked()
{
  const QString folder = checkedFolder();
  if (folder.isEmpty())
    return;
  const int from = fromScene();
  const QString projectName = m_projectName->text();
  const QString sceneName = m_sceneName->text();
  if (from < 1 || !rangeAndNamesAccepted({projectName, sceneName}))
    return;
  const int to = toScene();
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return;
  const QString projectFolder = QDir(folder).filePath(projectName);
  const QString scenesFolder = QDir(projectFolder).filePath(QStringLiteral("scenes"));
  const QString projectFile =
      QDir(projectFolder).filePath(QFileInfo(projectFolder).completeBaseName() + QStringLiteral("_prj.xml"));

  QStringList warnings;
  QuarvProject project;
  const QFileInfo reference(m_referenceProject->text());
  // Only a regular file is read: a pipe or a device in its place counts as missing, and reading it would block.
  if (!m_referenceProject->text().isEmpty() && reference.suffix() == QLatin1String("xml") &&
      TSystem::isRegularFile(TFilePath(reference.absoluteFilePath()))) {
    QString error;
    if (!project.load(reference.absoluteFilePath(), &error, &warnings)) {
      MsgBox(WARNING, tr("It is not possible to load the reference project file.\n%1.", "WARNING")
                          .arg(failureReason(error)));
      project.setDefaultFolders();
    }
  } else {
    project.setDefaultFolders();
  }
  if (QFileInfo::exists(projectFile) &&
      MsgBox(tr("Quarv project %1 already exists.\nDo you want to continue?").arg(QFileInfo(projectFolder).completeBaseName()),
             tr("Yes"), tr("No"), tr("Cancel"), 0) != 1)
    return;
  accept();

  QStringList failures;
  bool projectFileWritten = false;
  bool scenesWritten = false;
  QString reason;
  // The project's folder first, so that a failure names the folder that could not be made.
  bool foldersMade = true;
  for (const QString &made : {projectFolder, scenesFolder}) {
    if (foldersMade && !TSystem::mkDir(TFilePath(made), &reason)) {
      failures << cannotCreateFolderText(made, reason);
      foldersMade = false;
    }
  }
  if (QFileInfo(projectFolder).isDir()) {
    if (project.save(projectFile, &reason))
      projectFileWritten = true;
    else
      failures << reason;
  }
  if (foldersMade)
    scenesWritten = exportScenes(project, projectFolder, scenesFolder, sceneName, from, to, &failures);
  rememberChosenFolder();

  // The headline says what was written; each failure then says what it kept from the project, a scene's with
  // how many of its files failed: they are no files to be counted together.
  QStringList text;
  if (!failures.isEmpty())
    text << (scenesWritten        ? tr("The Quarv project %1 was written, but not all of it:")
             : projectFileWritten ? tr("Of the Quarv project %1, only the project file was written:")
                                  : tr("The Quarv project %1 was not written:"))
                .arg(QDir::toNativeSeparators(projectFolder))
         << firstFailures(failures);
  text << warnings;
  if (!text.isEmpty())
    MsgBox(WARNING, text.join(QLatin1Char('\n')));
}

bool ExportQuarvPopup::exportScenes(const QuarvProject &project, const QString &projectFolder,
                                    const QString &scenesFolder, const QString &sceneName, int from, int to,
                                    QStringList *failures)
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  QProgressDialog progress(tr("Generating Project..."), tr("Cancel"), 0, to - from + 1);
  progress.setWindowTitle(TApp::instance()->getAppName());
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(400);
  progress.setMinimumWidth(300);
  progress.setValue(0);
  enum Answer
  {
    Yes = 1,
    YesToAll,
    No,
    NoToAll
  };
  int answer = Yes;
  bool written = false;
  for (int c = from; c <= to; ++c) {
    if (Halvern::Scene *storyScene = storyBoard->getScene(c - 1)) {
      QuarvScene scene;
      scene.setProject(&project, projectFolder);
      const QString scenePath = QDir(scenesFolder).filePath(sceneName + QLatin1Char('_') + quarvNumber(c) +
                                                            QStringLiteral(".qrv"));
      if (QFileInfo::exists(scenePath) && answer != YesToAll && answer != NoToAll)
        answer = MsgBox(QUESTION, tr("Quarv scene %1 already exists.\nDo you want to replace it?").arg(scenePath),
                        {tr("Yes"), tr("Yes to All"), tr("No"), tr("No to All")}, 0);
      if (!QFileInfo::exists(scenePath) || answer == Yes || answer == YesToAll)
        written = exportQuarvScene(&scene, storyScene, scenePath, failures) || written;
    }
    progress.setValue(progress.value() + 1);
    QCoreApplication::processEvents();
    if (progress.wasCanceled())
      break;
  }
  progress.setValue(progress.maximum());
  return written;
}
