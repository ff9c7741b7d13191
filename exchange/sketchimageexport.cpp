#include "sketchimageexport.h"

#include "exportrun.h"
#include "msgbox.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QProgressDialog>
#include <QSaveFile>

namespace
{
enum ReplaceAnswer
{
  Yes = 1,
  YesToAll,
  No,
  NoToAll
};

QString padded(int position)
{
  return QStringLiteral("%1").arg(position, 3, 10, QLatin1Char('0'));
}

// Saves a picture whole or not at all; the system's reason when it could not.
QString savePicture(const QImage &image, const QString &path)
{
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return file.errorString();
  QImageWriter writer(&file, QByteArrayLiteral("png"));
  if (!writer.write(image)) {
    file.cancelWriting();
    return writer.errorString();
  }
  if (!file.commit())
    return file.errorString();
  return QString();
}
} // namespace

QString sketchImageName(const QString &name, int scenePosition, int panelPosition)
{
  return name + QLatin1Char('_') + padded(scenePosition) + QLatin1Char('_') + padded(panelPosition) +
         QStringLiteral(".png");
}

int exportSketchImages(const QString &folder, const QString &name, int fromScene, int toScene)
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return 0;
  const bool drawObjects = TApp::instance()->getPreferences().exportObject;
  QProgressDialog progress(QObject::tr("Generating Images..."), QObject::tr("Cancel"), 0, toScene - fromScene + 1);
  prepareExportProgress(progress);

  int answer = Yes;
  int written = 0;
  int failed = 0;
  QString firstFailure;
  QString firstReason;
  for (int s = fromScene - 1; s < toScene; ++s) {
    if (const Halvern::Scene *scene = storyBoard->getScene(s)) {
      for (int p = 0; p < scene->getPanelCount(); ++p) {
        Halvern::Panel *panel = scene->getPanel(p);
        if (!panel || !panel->getSketch())
          continue;
        const QString fileName = sketchImageName(name, s + 1, p + 1);
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path) && answer != YesToAll && answer != NoToAll) {
          answer = MsgBox(QUESTION, QObject::tr("File %1 already exists.\nDo you want to replace it?").arg(fileName),
                          {QObject::tr("Yes"), QObject::tr("Yes to All"), QObject::tr("No"), QObject::tr("No to All")});
          // A question closed without a choice leaves every file as it is.
          if (answer < Yes || answer > NoToAll)
            answer = NoToAll;
        }
        if (QFileInfo::exists(path) && (answer == No || answer == NoToAll))
          continue;
        const QImage picture = panel->getSketch()->render(false, drawObjects, Qt::white, 1.0, true);
        const QString reason = savePicture(picture, path);
        if (reason.isEmpty()) {
          ++written;
        } else if (failed++ == 0) {
          firstFailure = QDir::toNativeSeparators(path);
          firstReason = reason;
        }
      }
    }
    progress.setValue(progress.value() + 1);
    QCoreApplication::processEvents();
    if (progress.wasCanceled())
      break;
  }
  progress.setValue(progress.maximum());
  if (failed > 0)
    MsgBox(WARNING, (failed == 1 ? QObject::tr("1 picture could not be saved.")
                                 : QObject::tr("%1 pictures could not be saved.").arg(failed)) +
                        QLatin1Char('\n') + QObject::tr("Cannot write file %1:\n%2.").arg(firstFailure, firstReason));
  return written;
}
