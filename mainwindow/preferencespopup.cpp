/*
 * Builds the preferences dialog and moves values between its widgets and the application's
 * preferences. The widgets hold the edited copy: updateFields() fills them, and only onOkClicked()
 * writes them back, so Cancel has nothing to undo. The constructor does not fill them with the
 * stored values, so updateFields() has to run before each showing. Combo box indexes are
 * themselves the stored values, which ties the order of the items to the saved preferences. The
 * language is kept apart from the rest, by name in QSettings.
 */
#include "preferencespopup.h"

#include "coloreditor.h"
#include "languages.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timewidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>

namespace
{
// Not translated, because the name is both shown and stored: it has to match itself whatever
// language the program runs in.
const char *const english = "English";

QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items)
{
  auto *combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->addItems(items);
  combo->setFixedHeight(22);
  return combo;
}

QCheckBox *makeCheckBox(QWidget *parent, const char *name, const QString &text)
{
  auto *box = new QCheckBox(text, parent);
  box->setObjectName(QLatin1String(name));
  box->setFixedHeight(22);
  return box;
}

// Gives an empty string when no language was ever stored; updateFields() then finds no such item
// and shows index 0, English.
QString storedLanguage()
{
  return QSettings().value(QStringLiteral("Preferences/Language")).toString();
}
}

PreferencesPopup::PreferencesPopup() : HvDialog(nullptr, true, 12)
{
  setWindowTitle(tr("Preferences"));
  labelWidth = 150;
  // Has to come before the language box, whose items and very existence depend on the map.
  fillLanguageMaps();

  beginVLayout();
  // With English alone there is nothing to choose, so no box is made and languageCombo stays null;
  // updateFields() and onOkClicked() test for that.
  if (languages.size() > 1) {
    languageCombo = makeCombo(this, "languageCombo", languages.values());
    addWidget(tr("Language*:"), languageCombo);
  }
  // The position of an item is the value stored in the preferences: the second item, for example,
  // is kept as 1. Reordering or inserting items would change the meaning of values already saved.
  sceneNumberingCombo = makeCombo(this, "sceneNumberingCombo",
                                  {tr("Scene Number"), tr("Scene Number . Panel Number"),
                                   tr("Scene Number . Panel Number / Total Number"), tr("Scene Number , CONT ")});
  addWidget(tr("Scene Numbering:"), sceneNumberingCombo);
  // The order is fixed here too; the index is also what the duration field takes as its time code
  // format.
  timeCodeCombo = makeCombo(this, "timeCodeCombo", {tr("HH:MM:SS:FF"), tr("MM:SS:FF"), tr("SS:FF"), tr("Frames")});
  addWidget(tr("Panel Duration Format:"), timeCodeCombo);
  defaultDurationField = new TimeWidget(this, true, 12, 60);
  defaultDurationField->setObjectName(QStringLiteral("defaultDurationField"));
  defaultDurationField->setMaximumWidth(90);
  defaultDurationField->setFixedHeight(22);
  addWidget(tr("Default Panel Duration:"), defaultDurationField);

  auto *undoRow = new QWidget(this);
  undoRow->setFixedHeight(30);
  auto *undoLayout = new QHBoxLayout(undoRow);
  undoLayout->setContentsMargins(0, 0, 0, 0);
  undoLayout->setSpacing(10);
  undoLayout->setAlignment(Qt::AlignLeft);
  undoLevelsField = new QSpinBox(undoRow);
  undoLevelsField->setObjectName(QStringLiteral("undoLevelsField"));
  // The spin box clamps what it is given: a stored 200 would show as 150, and OK would then store
  // 150.
  undoLevelsField->setRange(0, 150);
  undoLevelsField->setMaximumWidth(60);
  undoLevelsField->setFixedHeight(22);
  undoLayout->addWidget(undoLevelsField);
  addWidget(tr("Undo Levels*:"), undoRow);

  exportObjectBox = makeCheckBox(this, "exportObjectBox", tr("Include Symbols When Exporting"));
  addWidget(QString(), exportObjectBox);
  addSeparator(tr("QuickTime and AVI Animatic"));
  exportTimeCodeBox = makeCheckBox(this, "exportTimeCodeBox", tr("Include Timecode"));
  addWidget(QString(), exportTimeCodeBox);
  exportSceneTimeCodeBox = makeCheckBox(this, "exportSceneTimeCodeBox", tr("Include Scene Timecode"));
  addWidget(QString(), exportSceneTimeCodeBox);
  exportEpisodeCodeBox = makeCheckBox(this, "exportEpisodeCodeBox", tr("Include Episode Code"));
  addWidget(QString(), exportEpisodeCodeBox);
  exportSceneNumberingBox = makeCheckBox(this, "exportSceneNumberingBox", tr("Include Scene Numbering"));
  addWidget(QString(), exportSceneNumberingBox);

  auto *positionRow = new QWidget(this);
  positionRow->setFixedHeight(22);
  auto *positionLayout = new QHBoxLayout(positionRow);
  positionLayout->setContentsMargins(0, 0, 0, 0);
  positionLayout->setSpacing(0);
  // Both radio buttons have positionRow as parent, and that alone makes them exclude each other.
  bottomButton = new QRadioButton(tr("Bottom"), positionRow);
  bottomButton->setObjectName(QStringLiteral("bottomButton"));
  bottomButton->setFixedWidth(60);
  bottomButton->setChecked(true);
  topButton = new QRadioButton(tr("Top"), positionRow);
  topButton->setObjectName(QStringLiteral("topButton"));
  topButton->setFixedWidth(60);
  positionLayout->addWidget(bottomButton);
  positionLayout->addWidget(topButton);
  positionLayout->addStretch();
  addWidget(tr("Information Position:"), positionRow);

  addSeparator(tr("Exposure Sheet Editor"));
  markerIntervalField = new QLineEdit(this);
  markerIntervalField->setObjectName(QStringLiteral("markerIntervalField"));
  markerIntervalField->setMaximumWidth(50);
  markerIntervalField->setMaxLength(4);
  markerIntervalField->setFixedHeight(22);
  // The validator keeps letters out but lets unfinished input stand, such as an empty field, so
  // onOkClicked() has to ask again whether the text is acceptable.
  markerIntervalField->setValidator(new QIntValidator(1, 100, markerIntervalField));
  addWidget(tr("Marker Interval:"), markerIntervalField);

  addSeparator(tr("Camera Color"));
  cameraAColorEdit = new ColorEdit(this, Qt::red, 30);
  cameraAColorEdit->setObjectName(QStringLiteral("cameraAColorEdit"));
  addWidget(tr("Starting Position:"), cameraAColorEdit);
  cameraBColorEdit = new ColorEdit(this, Qt::red, 30);
  cameraBColorEdit->setObjectName(QStringLiteral("cameraBColorEdit"));
  addWidget(tr("Ending Position:"), cameraBColorEdit);

  auto *note = new QLabel(tr("*Changes will take effect <br>the next time you start Tavorin"), this);
  note->setStyleSheet(QStringLiteral("font-size: 10px; font: italic;"));
  addWidget(note, true);
  endVLayout();

  auto *okButton = new QPushButton(tr("OK"));
  okButton->setObjectName(QStringLiteral("okButton"));
  auto *cancelButton = new QPushButton(tr("Cancel"));
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(okButton, &QPushButton::clicked, this, &PreferencesPopup::onOkClicked);
  connect(cancelButton, &QPushButton::clicked, this, &PreferencesPopup::onCancelClicked);
  addButtonBarWidget(okButton, cancelButton);
  // The sizes above are the least ones: each widget gets at least what it needs at the user's font.
  keepSizeHints(this);

  // Connected after the box was filled, so adding the items does not reach the slot. Later changes
  // do, whether made by the user or by updateFields().
  connect(timeCodeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &PreferencesPopup::onTimeCodeCurrentIndexChanged);
}

void PreferencesPopup::fillLanguageMaps()
{
  // Cleared first, so that a repeated call does not append the languages twice. The keys run from
  // 0 without gaps, since each insertion uses the size before it: English gets 0, the first folder
  // 1, the second 2. The values in key order are therefore the items of the box, and an index in
  // the box is a key here.
  languages.clear();
  languages.insert(0, QLatin1String(english));
  for (const QString &language : availableLanguages())
    languages.insert(int(languages.size()), language);
}

// Overwrites whatever was left in the widgets by an earlier, cancelled opening. Without this call
// OK would store the widgets' initial states as preferences.
void PreferencesPopup::updateFields()
{
  const Preferences &preferences = TApp::instance()->getPreferences();
  if (languageCombo) {
    // A stored name that is no translation folder (any more) shows English.
    const int index = languageCombo->findText(storedLanguage(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    languageCombo->setCurrentIndex(index < 0 ? 0 : index);
  }
  sceneNumberingCombo->setCurrentIndex(preferences.sceneNumbering);
  timeCodeCombo->setCurrentIndex(preferences.timeCode);
  undoLevelsField->setValue(preferences.undoLevels);
  exportObjectBox->setChecked(preferences.exportObject);
  exportTimeCodeBox->setChecked(preferences.exportTimeCode);
  exportSceneNumberingBox->setChecked(preferences.exportSceneNumbering);
  exportEpisodeCodeBox->setChecked(preferences.exportEpisodeCode);
  exportSceneTimeCodeBox->setChecked(preferences.exportSceneTimeCode);
  // Any value but 0 counts as top. Qt ignores unchecking the checked button of an exclusive pair,
  // so it is the call with true that moves the mark; making both calls covers either direction.
  topButton->setChecked(preferences.animaticLabelPosition != 0);
  bottomButton->setChecked(preferences.animaticLabelPosition == 0);
  cameraAColorEdit->setColor(preferences.cameraAColor);
  cameraBColorEdit->setColor(preferences.cameraBColor);
  markerIntervalField->setText(QString::number(preferences.markerInterval));
  // Set explicitly, because the box above emits no signal when its index was already the right
  // one.
  defaultDurationField->setTimeCode(preferences.timeCode);
  // Without an open storyboard the field keeps the frame rate it had before.
  if (StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard())
    defaultDurationField->setFPS(storyBoard->getFps());
  // The duration, a count of frames, comes after the format and the frame rate it is to be shown
  // in.
  defaultDurationField->setTime(preferences.defaultPanelDuration);
}

// Changes only how the duration field shows its time, as a preview of the chosen format. The
// stored format waits for OK.
void PreferencesPopup::onTimeCodeCurrentIndexChanged(int index)
{
  defaultDurationField->setTimeCode(index);
}

void PreferencesPopup::onOkClicked()
{
  TApp *app = TApp::instance();
  // A reference to the application's own preferences, not a copy: each assignment below takes
  // effect at once.
  Preferences &preferences = app->getPreferences();
  // The language is kept for the next start only now: Cancel must not change it.
  if (languageCombo)
    QSettings().setValue(QStringLiteral("Preferences/Language"), languages.value(languageCombo->currentIndex()));
  // These three go through the application's setters, while the values below are assigned
  // directly.
  app->setSceneNumbering(sceneNumberingCombo->currentIndex());
  app->setTimeCodeFormat(timeCodeCombo->currentIndex());
  app->setUndoLevels(undoLevelsField->value());
  preferences.exportObject = exportObjectBox->isChecked();
  // Must agree with updateFields(), which reads 0 as bottom.
  preferences.animaticLabelPosition = bottomButton->isChecked() ? 0 : 1;
  preferences.exportTimeCode = exportTimeCodeBox->isChecked();
  preferences.exportSceneNumbering = exportSceneNumberingBox->isChecked();
  preferences.exportEpisodeCode = exportEpisodeCodeBox->isChecked();
  preferences.exportSceneTimeCode = exportSceneTimeCodeBox->isChecked();
  // New panels need at least one frame, as the stored value does.
  if (defaultDurationField->frames >= 1)
    preferences.defaultPanelDuration = defaultDurationField->frames;
  // An emptied interval keeps the one in use: the exposure sheet cannot mark every 0th frame.
  if (markerIntervalField->hasAcceptableInput())
    preferences.markerInterval = markerIntervalField->text().toInt();
  preferences.cameraAColor = cameraAColorEdit->getColor();
  preferences.cameraBColor = cameraBColorEdit->getColor();
  // Comes last, so that code waiting for the dialog to be accepted finds the new values in place.
  accept();
}

void PreferencesPopup::onCancelClicked()
{
  reject();
}
