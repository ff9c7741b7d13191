/*
 * Moves the preferences between their fields and a settings group, driven by one table that pairs
 * each key with a pointer to a member. load() reads each key and lets take() convert, check and
 * store the value by the kind of its field; save() walks the same table and writes the fields
 * back. The constructor sets the folder defaults and the cache budget first, so that a key that is
 * absent or refused leaves a usable value behind.
 */
#include "preferences.h"

#include "tenv.h"
#include "timagecache.h"

#include <QFileInfo>
#include <QSettings>

#include <climits>
#include <type_traits>
#include <variant>

namespace
{
QString stuffFolder(const char *name)
{
  return (TEnv::getStuffDir() + name).getQString();
}

// The largest canvas or camera side taken from the store, as large as a storyboard file may give.
const int maxSettingsPictureSide = 20000;

using Field = std::variant<bool Preferences::*, int Preferences::*, qint16 Preferences::*, double Preferences::*,
                           QString Preferences::*, QSize Preferences::*, QColor Preferences::*>;

// One preference: its key, its field and, for counts, the range the program can work with. A remembered folder
// that has gone since keeps the value it would replace.
struct Entry
{
  // The name in the store: a value saved under another name is no longer found once this changes.
  const char *key;
  Field field;
  // The limits are looked at for int fields only, and both ends are allowed.
  int minimum = INT_MIN;
  int maximum = INT_MAX;
  bool existingFolder = false;
};

// The members are filled by position: a lone third value is the minimum, and the folder entries
// spell out both limits just to reach existingFolder. A preference needs a line here to be loaded
// and saved at all.
const Entry entries[] = {
    {"TimeCode", &Preferences::timeCode},
    {"SceneNumbering", &Preferences::sceneNumbering},
    {"DefaultPanelDuration", &Preferences::defaultPanelDuration, 1},
    {"AnimaticLabelPosition", &Preferences::animaticLabelPosition},
    {"UndoLevels", &Preferences::undoLevels, 0},
    // Below 64 MB the cache would read pictures again all the time.
    {"ImageCacheBudget", &Preferences::imageCacheBudget, 64},
    {"DefaultCameraSize", &Preferences::defaultCameraSize},
    {"ThumbnailAlignment", &Preferences::thumbnailAlignment},
    {"TabletPressure", &Preferences::tabletPressure},
    {"ExportObject", &Preferences::exportObject},
    {"ExportTimeCode", &Preferences::exportTimeCode},
    {"ExportSceneNumbering", &Preferences::exportSceneNumbering},
    {"ExportEpisodeCode", &Preferences::exportEpisodeCode},
    {"ExportSceneTimeCode", &Preferences::exportSceneTimeCode},
    {"HideVectorObject", &Preferences::hideVectorObject},
    {"AudioLinked", &Preferences::audioLinked},
    {"CameraVerticalFit", &Preferences::cameraVerticalFit},
    {"ImportImagesPath", &Preferences::importImagesPath},
    {"ImportSoundPath", &Preferences::importSoundPath},
    {"StoryBoardPath", &Preferences::storyBoardPath},
    {"LayoutPath", &Preferences::layoutPath},
    {"lastQrvExportFolder", &Preferences::lastQrvExportFolder, INT_MIN, INT_MAX, true},
    {"lastImageExportFolder", &Preferences::lastImageExportFolder, INT_MIN, INT_MAX, true},
    {"lastMovieExportFolder", &Preferences::lastMovieExportFolder, INT_MIN, INT_MAX, true},
    {"lastFinalCutExportFolder", &Preferences::lastFinalCutExportFolder, INT_MIN, INT_MAX, true},
    {"lastMagpieImportFolder", &Preferences::lastMagpieImportFolder, INT_MIN, INT_MAX, true},
    {"PanelsPerRow", &Preferences::panelsPerRow, 2, 10},
    {"FPS", &Preferences::fps, 1},
    {"MarkerInterval", &Preferences::markerInterval, 1},
    {"ThumbnailSize", &Preferences::thumbnailSize, 1, 100},
    {"CanvasSize", &Preferences::canvasSize},
    {"CameraSize", &Preferences::cameraSize},
    {"cameraAColor", &Preferences::cameraAColor},
    {"cameraBColor", &Preferences::cameraBColor},
};

// Joins several lambdas into one object whose call operator is chosen by the argument's type, as
// std::visit needs it.
template <class... Visitors>
struct Overloaded : Visitors...
{
  using Visitors::operator()...;
};
// Lets the compiler work out the template arguments from the lambdas in the braces.
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

// Both sides must lie in 1..20000. A value that is no size converts to the invalid QSize(-1, -1)
// and is refused here too.
bool usablePictureSize(const QSize &size)
{
  return size.width() >= 1 && size.height() >= 1 && size.width() <= maxSettingsPictureSide &&
         size.height() <= maxSettingsPictureSide;
}

// Stores a stored value in the entry's field when the program can work with it; says whether it did.
bool take(Preferences &preferences, const Entry &entry, const QVariant &value)
{
  // The kind of member pointer held in the entry picks the lambda. Pointers to int and qint16
  // members do not convert into each other, so each kind needs its own lambda, and a kind added to
  // Field without one does not compile.
  return std::visit(Overloaded{[&](bool Preferences::*field) {
                                 preferences.*field = value.toBool();
                                 return true;
                               },
                               [&](int Preferences::*field) {
                                 const int number = value.toInt();
                                 // A number out of range is refused, not clamped: a stored
                                 // PanelsPerRow of 12 exceeds 10, so a fresh object keeps its 6.
                                 // Text that is no number reads as 0, which a minimum of 1, as for
                                 // FPS, refuses as well.
                                 if (number < entry.minimum || number > entry.maximum)
                                   return false;
                                 preferences.*field = number;
                                 return true;
                               },
                               [&](qint16 Preferences::*field) {
                                 preferences.*field = qint16(value.toInt());
                                 return true;
                               },
                               [&](double Preferences::*field) {
                                 preferences.*field = value.toDouble();
                                 return true;
                               },
                               [&](QString Preferences::*field) {
                                 // Only the remembered export and import folders are checked on
                                 // disk; the other paths are taken as they stand.
                                 if (entry.existingFolder && !QFileInfo::exists(value.toString()))
                                   return false;
                                 preferences.*field = value.toString();
                                 return true;
                               },
                               [&](QSize Preferences::*field) {
                                 if (!usablePictureSize(value.toSize()))
                                   return false;
                                 preferences.*field = value.toSize();
                                 return true;
                               },
                               [&](QColor Preferences::*field) {
                                 // A value that cannot become a colour is stored as an invalid
                                 // QColor and still counts as taken.
                                 preferences.*field = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
                                 return true;
                               }},
                    entry.field);
}
}

// Members are initialised in the order the class declares them, not the order written here:
// lastQrvExportFolder must stay declared before the three folders that copy it, and storyBoardPath
// before lastMagpieImportFolder. The cache's default is divided down to megabytes, so 2147483648
// becomes 2048.
Preferences::Preferences()
    : storyBoardPath(stuffFolder("stories")), layoutPath(stuffFolder("layouts")),
      lastQrvExportFolder(stuffFolder("outputs")), lastImageExportFolder(lastQrvExportFolder),
      lastMovieExportFolder(lastQrvExportFolder), lastFinalCutExportFolder(lastQrvExportFolder),
      lastMagpieImportFolder(storyBoardPath)
{
  // The default follows the machine's memory.
  imageCacheBudget = int(TImageCache::defaultBudget() / (1024 * 1024));
}

// The caller opens the settings group beforehand. An absent key gives an invalid QVariant and is
// passed over, so loading a second group on top replaces just the fields for which that group
// holds usable values. The keys come back in table order.
QStringList Preferences::load(const QSettings &settings)
{
  QStringList taken;
  for (const Entry &entry : entries) {
    const QString key = QLatin1String(entry.key);
    const QVariant value = settings.value(key);
    if (value.isValid() && !value.isNull() && take(*this, entry, value))
      taken << key;
  }
  return taken;
}

// Writes fields without checking them against the limits. When the same group was loaded before, a
// value refused there is overwritten by the one its field kept.
void Preferences::save(QSettings &settings) const
{
  for (const Entry &entry : entries)
    std::visit(
        [&](auto field) {
          // A 16-bit number goes out as a plain number: the settings file keeps other kinds as binary blobs.
          if constexpr (std::is_same_v<decltype(field), qint16 Preferences::*>)
            settings.setValue(QLatin1String(entry.key), int(this->*field));
          else
            settings.setValue(QLatin1String(entry.key), QVariant::fromValue(this->*field));
        },
        entry.field);
}
