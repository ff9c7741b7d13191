#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class PsdLevelList;

namespace Halvern
{
class Panel;
}

// A picture on a transparent picture of the target size: centred, and cropped evenly where it is larger. With
// scaleDown a picture wider or taller than the target is first scaled smoothly, keeping its aspect, to the
// target's width when it is wider than tall, else to its height.
QImage fitImageToSize(const QImage &image, const QSize &size, bool scaleDown);
// The same for a layer that lies at offset in a document of documentSize: the layer lands where it would in the
// whole document fitted that way, without a picture of the document's size being made.
QImage fitPlacedImageToSize(const QImage &image, const QPoint &offset, const QSize &documentSize, const QSize &size,
                            bool scaleDown);

// What the picture imports report as they go: the number of files done.
using ImportProgress = std::function<void(int filesDone)>;
// How a Photoshop document is to be loaded (the PSD import dialog, PsdSettingsPopup::askFor); null skips the file.
using AskPsdSettings = std::function<const PsdLevelList *(const QString &psdPath)>;

// The picture imports of the main window on the current storyboard, each one undo step. Files that cannot be
// read are skipped; each adds a line naming the file and the reason to problems.
namespace PictureImport
{
// Every picture becomes a layer "Layer" of the panel, fitted into the canvas ("Import Image As Layer").
void importImagesAsLayers(Halvern::Panel *panel, const QStringList &files, const ImportProgress &progress,
                          QStringList *problems);
// Every picture becomes a scene of its own after the current panel's scene, its panel made current; a file with
// the suffix "psd" is loaded as askPsdSettings answers: flattened into one picture like any other file in the
// Single Image mode, by importPsdFile otherwise ("Import Image As Sketch").
void importImagesAsPanels(const QStringList &files, const AskPsdSettings &askPsdSettings,
                          const ImportProgress &progress, QStringList *problems);
// The levels of a document as layers of a new scene or as new scenes, by the list's mode; without undo macro of
// its own. The pictures are loaded through the list's parser, so the document's records are read once, when the
// list is built. An empty list imports nothing.
void importPsdFile(const PsdLevelList &levels, QStringList *problems);
}
