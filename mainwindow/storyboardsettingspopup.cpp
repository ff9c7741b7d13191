/*
 * Builds the settings form, fills it from the current storyboard and writes it back on OK. The
 * constructor's flag fixes whether the canvas size can be edited; resetFields() loads the values,
 * and updateOkButton() follows the typing. OK writes the texts, offset and printing choice
 * directly into the storyboard, while the frame rate and canvas size go through the storyboard
 * handle and are also kept in the preferences. The getters read the widgets themselves, so they
 * still answer after the dialog has closed.
 */
#include "storyboardsettingspopup.h"

#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timewidget.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace
{
QLineEdit *makeTextField()
{
  auto *field = new QLineEdit;
  field->setFixedHeight(22);
  field->setMinimumWidth(200);
  return field;
}

// A row widget of fixed height whose horizontal layout has no margin.
QHBoxLayout *makeRow(QWidget *&row)
{
  // Handed back through the parameter because the caller needs both: the layout to fill and the
  // widget to give to addWidget().
  row = new QWidget;
  row->setFixedHeight(22);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

}

StoryboardSettingsPopup::StoryboardSettingsPopup(bool forNewStoryboard)
    : HvDialog(nullptr, true, 12), forNewStoryboard(forNewStoryboard)
{
  setWindowTitle(tr("Storyboard Settings"));
  labelWidth = 130;
  beginVLayout();

  productionField = makeTextField();
  titleField = makeTextField();
  titleField->setObjectName(QStringLiteral("titleField"));
  episodeField = makeTextField();
  episodeCodeField = makeTextField();
  addWidget(tr("Production:"), productionField);
  addWidget(tr("Title:"), titleField);
  addWidget(tr("Episode:"), episodeField);
  addWidget(tr("Episode Code:"), episodeCodeField);

  offsetField = new TimeWidget(this, true, 12, 60);
  offsetField->setFixedHeight(22);
  offsetField->setMaximumWidth(90);
  offsetField->setTimeCode(0);
  addWidget(tr("Timecode Offset:"), offsetField);

  frameRateField = new QSpinBox;
  frameRateField->setObjectName(QStringLiteral("frameRateField"));
  // The spin box clamps what setValue() gives it: a rate of 120 would show, and be read back, as
  // 99. getFrameRate() can therefore never answer 0.
  frameRateField->setRange(1, 99);
  frameRateField->setMaximumWidth(50);
  frameRateField->setFixedHeight(22);
  addWidget(tr("Frame Rate:"), frameRateField);

  QWidget *resolutionRow = nullptr;
  QHBoxLayout *resolutionLayout = makeRow(resolutionRow);
  normalButton = new QRadioButton(tr("Normal"));
  normalButton->setChecked(true);
  highButton = new QRadioButton(tr("High"));
  // Once in the row the two buttons share a parent, which makes Qt treat them as exclusive:
  // checking one clears the other.
  resolutionLayout->addWidget(normalButton);
  resolutionLayout->addWidget(highButton);
  resolutionLayout->addStretch();
  addWidget(tr("Printing Resolution:"), resolutionRow);

  addSeparator(tr("Sketch Canvas Size"));

  widthField = makeSizeField();
  widthField->setObjectName(QStringLiteral("widthField"));
  heightField = makeSizeField();
  heightField->setObjectName(QStringLiteral("heightField"));
  QWidget *sizeRow = nullptr;
  QHBoxLayout *sizeLayout = makeRow(sizeRow);
  auto *heightLabel = new QLabel(tr("Height:"));
  heightLabel->setFixedHeight(22);
  heightLabel->setMaximumWidth(70);
  sizeLayout->addWidget(widthField);
  sizeLayout->addStretch();
  sizeLayout->addWidget(heightLabel);
  sizeLayout->addWidget(heightField);
  sizeLayout->addStretch();
  addWidget(tr("Width:"), sizeRow);

  endVLayout();

  okButton = new QPushButton(tr("OK"));
  okButton->setObjectName(QStringLiteral("okButton"));
  cancelButton = new QPushButton(tr("Cancel"));
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(okButton, &QPushButton::clicked, this, &StoryboardSettingsPopup::onOkClicked);
  connect(cancelButton, &QPushButton::clicked, this, &StoryboardSettingsPopup::onCancelClicked);
  addButtonBarWidget(okButton, cancelButton);
  // The sizes above are the least ones: each widget gets at least what it needs at the user's font.
  keepSizeHints(this);

  // Connected after okButton is created, because updateOkButton() uses it and every text change
  // calls it.
  connect(widthField, &QLineEdit::textChanged, this, &StoryboardSettingsPopup::updateOkButton);
  connect(heightField, &QLineEdit::textChanged, this, &StoryboardSettingsPopup::updateOkButton);
  // Sets the starting state, as no text has changed yet. Both size fields are empty, which the
  // validator does not accept, so OK starts disabled for a new storyboard and enabled otherwise.
  updateOkButton();
}

QLineEdit *StoryboardSettingsPopup::makeSizeField()
{
  auto *field = new QLineEdit;
  field->setFixedHeight(22);
  field->setMaximumWidth(50);
  // Four characters still admit numbers above the validator's limit: 6000 fits the length but is
  // not acceptable input, so OK stays disabled.
  field->setMaxLength(4);
  // A canvas of 0 pixels has no pixels to draw on: sizes start at 1.
  field->setValidator(new QIntValidator(1, 5000, field));
  field->setEnabled(forNewStoryboard);
  return field;
}

void StoryboardSettingsPopup::updateOkButton()
{
  // For an existing storyboard the size is not written, so the fields do not count. For a new one,
  // a width of 1920 with an empty height keeps OK disabled.
  okButton->setEnabled(!forNewStoryboard || (widthField->hasAcceptableInput() && heightField->hasAcceptableInput()));
}

// The argument chooses which fields are loaded; whether the canvas fields can be edited and are
// written depends on the member set in the constructor.
void StoryboardSettingsPopup::resetFields(bool forNew)
{
  StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  if (forNew) {
    offsetField->setTime(0);
  } else {
    productionField->setText(storyBoard->getProduction());
    titleField->setText(storyBoard->getTitle());
    episodeField->setText(storyBoard->getEpisode());
    episodeCodeField->setText(storyBoard->getEpisodeCode());
    offsetField->setTime(storyBoard->getFrameCountOffset());
  }
  frameRateField->setValue(storyBoard->getFps());
  offsetField->setFPS(storyBoard->getFps());
  // Both calls are needed. Qt ignores unchecking the checked button of an exclusive pair, so going
  // from High to Normal the first call does nothing and the second checks Normal, which clears
  // High.
  highButton->setChecked(storyBoard->isPrintHighRes());
  normalButton->setChecked(!storyBoard->isPrintHighRes());
  // Setting the texts emits textChanged where they differ, so the OK button follows without a call
  // here.
  widthField->setText(QString::number(storyBoard->getCanvasSize().width()));
  heightField->setText(QString::number(storyBoard->getCanvasSize().height()));
}

QString StoryboardSettingsPopup::getProduction() const
{
  return productionField->text();
}

QString StoryboardSettingsPopup::getTitle() const
{
  return titleField->text();
}

QString StoryboardSettingsPopup::getEpisode() const
{
  return episodeField->text();
}

QString StoryboardSettingsPopup::getEpisodeCode() const
{
  return episodeCodeField->text();
}

int StoryboardSettingsPopup::getTimecodeOffset() const
{
  return offsetField->frames;
}

int StoryboardSettingsPopup::getFrameRate() const
{
  return frameRateField->value();
}

QSize StoryboardSettingsPopup::getCanvasSize() const
{
  // toInt() answers 0 for a text that is not a decimal number.
  return QSize(widthField->text().toInt(), heightField->text().toInt());
}

void StoryboardSettingsPopup::writeTextsAndPrinting(StoryBoard *storyBoard) const
{
  storyBoard->setTitle(getTitle());
  storyBoard->setProduction(getProduction());
  storyBoard->setEpisode(getEpisode());
  storyBoard->setEpisodeCode(getEpisodeCode());
  storyBoard->setFrameCountOffset(getTimecodeOffset());
  storyBoard->setPrintHighRes(highButton->isChecked());
}

void StoryboardSettingsPopup::onOkClicked()
{
  StoryBoard *storyBoard = currentStoryBoard();
  // Without a current storyboard nothing is written, yet the dialog is still accepted and its
  // values can be read through the getters.
  if (storyBoard) {
    TApp *app = TApp::instance();
    StoryBoardHandle *handle = app->getStoryBoardHandle();
    writeTextsAndPrinting(storyBoard);
    handle->setFPS(getFrameRate());
    app->getPreferences().fps = getFrameRate();
    // updateOkButton() keeps OK disabled until both sizes are within 1 to 5000. Nothing is tested
    // again here, so code calling this slot directly has to make sure of that itself.
    if (forNewStoryboard) {
      handle->setCanvasSize(getCanvasSize());
      app->getPreferences().canvasSize = getCanvasSize();
    }
  }
  accept();
}

void StoryboardSettingsPopup::onCancelClicked()
{
  reject();
}
