/*
 * Renders the sketches of a range of scenes and saves them as PNG files, one progress step per
 * scene. For each panel with a sketch it builds the file name, asks before replacing an existing
 * file, and saves through a helper that returns an error text, empty on success. A failed save
 * does not stop the loop; its text is kept for one message at the end.
 */
#include "sketchimageexport.h"

#include "exportrun.h"
#include "msgbox.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "wholefile.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QProgressDialog>

namespace
{
// The values follow the order of the buttons in the question below, counted from 1, so its result
// is compared with them directly.
enum ReplaceAnswer
{
  Yes = 1,
  YesToAll,
  No,
  NoToAll
};

// Pads but does not cut: 7 gives 007 and 1234 stays 1234.
QString padded(int position)
{
  return QStringLiteral("%1").arg(position, 3, 10, QLatin1Char('0'));
}

// Saves a picture whole or not at all; the error text naming the file and the system's reason when it could not.
QString savePicture(const QImage &image, const QString &path)
{
  WholeFile file(path);
  if (!file.open())
    return file.errorText();
  QImageWriter writer(file.device(), QByteArrayLiteral("png"));
  if (!writer.write(image)) {
    // A device that refused the bytes gives the system's reason; else the encoder's.
    if (file.flush())
      file.fail(writer.errorString());
    return file.errorText();
  }
  return file.commit() ? QString() : file.errorText();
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

  // Kept across panels and scenes: an answer for all settles later files without asking, while a
  // plain Yes or No is asked anew at the next existing file.
  int answer = Yes;
  int written = 0;
  QStringList failures;
  for (int s = fromScene - 1; s < toScene; ++s) {
    if (const Halvern::Scene *scene = storyBoard->getScene(s)) {
      for (int p = 0; p < scene->getPanelCount(); ++p) {
        Halvern::Panel *panel = scene->getPanel(p);
        if (!panel || !panel->getSketch())
          continue;
        // A panel skipped for lack of a sketch still uses up its number, so names keep matching
        // positions.
        const QString fileName = sketchImageName(name, s + 1, p + 1);
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path) && answer != YesToAll && answer != NoToAll) {
          answer = MsgBox(QUESTION, QObject::tr("File %1 already exists.\nDo you want to replace it?").arg(fileName),
                          {QObject::tr("Yes"), QObject::tr("Yes to All"), QObject::tr("No"), QObject::tr("No to All")});
          // A question closed without a choice leaves every file as it is.
          if (answer < Yes || answer > NoToAll)
            answer = NoToAll;
        }
        // The file is looked for again because answer may still hold No from an earlier panel; a
        // picture with no file in its way is written even after No to All.
        if (QFileInfo::exists(path) && (answer == No || answer == NoToAll))
          continue;
        const QImage picture = panel->getSketch()->render(false, drawObjects, Qt::white, 1.0, true);
        const QString error = savePicture(picture, path);
        if (error.isEmpty())
          ++written;
        else
          failures << error;
      }
    }
    progress.setValue(progress.value() + 1);
    QCoreApplication::processEvents();
    if (progress.wasCanceled())
      break;
  }
  progress.setValue(progress.maximum());
  if (!failures.isEmpty())
    MsgBox(WARNING, (failures.size() == 1 ? QObject::tr("1 picture could not be saved.")
                                          : QObject::tr("%1 pictures could not be saved.").arg(failures.size())) +
                        QLatin1Char('\n') + firstFailures(failures));
  return written;
}
