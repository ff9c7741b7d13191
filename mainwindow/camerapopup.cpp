/*
 * Edits a storyboard's camera in one dialog and asks the name of a stored size in a second one.
 * updateFields loads the current values, picking a named resolution copies it over them, and
 * typing a side recomputes the ratio label. Fields and label are the working state until
 * onOkClicked writes them to the storyboard handle, the storyboard and the preferences. Adding or
 * removing a named resolution goes to the shared ResolutionList at once, even if the dialog is
 * cancelled later. Call updateFields before showing the dialog, as the constructor leaves the
 * fields empty.
 */
#include "camerapopup.h"

#include "msgbox.h"
#include "resolutionlist.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace
{
// Always entry 0 of the camera list, for a size that matches no stored name. It is both shown and
// compared as text, so setCamera and removeCameraRes recognize it by this string.
const char *const customCamera = "<custom>";

StoryBoardHandle *storyBoardHandle()
{
  return TApp::instance()->getStoryBoardHandle();
}

// A camera side in pixels: a camera of 0 pixels has no frame, so sides start at 1.
QLineEdit *makeSideField(QWidget *parent, const char *name)
{
  auto *field = new QLineEdit(parent);
  field->setObjectName(QLatin1String(name));
  field->setMaximumHeight(22);
  field->setMaximumWidth(50);
  field->setMaxLength(4);
  // The validator still lets the user empty the field; updateButtons catches that through
  // hasAcceptableInput.
  field->setValidator(new QIntValidator(1, 9999, field));
  return field;
}

// A row widget of fixed height whose left-aligned horizontal layout has no margin.
QHBoxLayout *makeRow(QWidget *&row, int spacing)
{
  row = new QWidget;
  row->setFixedHeight(22);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->setAlignment(Qt::AlignLeft);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  return layout;
}

// Six significant digits without trailing zeros: 1920 / 1080 gives 1.77778 and 2.0 gives 2.
// onOkClicked reads the ratio back from this text, so the precision chosen here is the one that
// gets stored.
QString aspectRatioText(double aspect)
{
  return QString::number(aspect, 'g', 6);
}
}

ResolutionNamePopup::ResolutionNamePopup() : HvDialog(nullptr, true, 12)
{
  setWindowTitle(tr("Resolution Name"));
  nameField = new QLineEdit(this);
  nameField->setObjectName(QStringLiteral("nameField"));
  addWidget(nameField, true);
  auto *ok = new QPushButton(tr("OK"));
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  auto *cancel = new QPushButton(tr("Cancel"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  addButtonBarWidget(ok, cancel);
}

QString ResolutionNamePopup::getName() const
{
  return nameField->text();
}

void ResolutionNamePopup::clearName()
{
  nameField->clear();
}

CameraPopup::CameraPopup() : HvDialog(nullptr, true, 12)
{
  setWindowTitle(tr("Camera Settings"));

  widthField = makeSideField(this, "widthField");
  heightField = makeSideField(this, "heightField");
  aspectRatioLabel = new QLabel(this);
  aspectRatioLabel->setObjectName(QStringLiteral("aspectRatioLabel"));
  aspectRatioLabel->setMaximumHeight(22);
  aspectRatioLabel->setFixedWidth(60);
  defaultSizeField = new QLineEdit(this);
  defaultSizeField->setObjectName(QStringLiteral("defaultSizeField"));
  defaultSizeField->setMaximumHeight(22);
  defaultSizeField->setMaximumWidth(40);
  defaultSizeField->setMaxLength(3);
  defaultSizeField->setValidator(new QIntValidator(1, 100, defaultSizeField));
  fitCombo = new QComboBox(this);
  fitCombo->setObjectName(QStringLiteral("fitCombo"));
  fitCombo->addItems({tr("Vertical"), tr("Horizontal")});
  fitCombo->setMaximumSize(250, 22);
  fitCombo->setFixedHeight(22);
  cameraCombo = new QComboBox(this);
  cameraCombo->setObjectName(QStringLiteral("cameraCombo"));
  cameraCombo->setMaximumSize(250, 22);
  // The list's entries arrive with each opening; the box follows the longest, up to its largest width.
  cameraCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The list always starts with the custom entry: the dialog is laid out around it before the first opening.
  cameraCombo->addItem(QLatin1String(customCamera));
  addButton = new QPushButton(tr("+"), this);
  addButton->setObjectName(QStringLiteral("cameraButton"));
  removeButton = new QPushButton(tr("-"), this);
  removeButton->setObjectName(QStringLiteral("cameraButton"));
  okButton = new QPushButton(tr("OK"));
  okButton->setObjectName(QStringLiteral("okButton"));
  cancelButton = new QPushButton(tr("Cancel"));
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  namePopup = new ResolutionNamePopup;

  labelWidth = 80;
  beginVLayout();

  QWidget *sizeRow = nullptr;
  QHBoxLayout *sizeLayout = makeRow(sizeRow, 15);
  sizeLayout->addWidget(widthField);
  sizeLayout->addWidget(new QLabel(tr("Height:")));
  sizeLayout->addWidget(heightField);
  sizeLayout->addWidget(new QLabel(tr("A/R:")));
  sizeLayout->addWidget(aspectRatioLabel);
  addWidget(tr("Width:"), sizeRow);

  QWidget *listRow = nullptr;
  QHBoxLayout *listLayout = makeRow(listRow, 10);
  listLayout->addWidget(cameraCombo, 1);
  listLayout->addWidget(addButton, 1);
  listLayout->addWidget(removeButton, 1);
  addWidget(QString(), listRow);

  addWidget(tr("Fit:"), fitCombo);

  QWidget *defaultSizeRow = nullptr;
  QHBoxLayout *defaultSizeLayout = makeRow(defaultSizeRow, 5);
  auto *percent = new QLabel(tr("%"));
  percent->setMaximumSize(20, 22);
  defaultSizeLayout->addWidget(defaultSizeField);
  defaultSizeLayout->addWidget(percent);
  addWidget(tr("Default Size:"), defaultSizeRow);

  endVLayout();
  addButtonBarWidget(okButton, cancelButton);
  // The sizes above are the least ones: each widget gets at least what it needs at the user's font.
  keepSizeHints(this);

  // textEdited is emitted for typing but not for setText. A stored ratio that updateFields or
  // setCamera puts in the label is therefore not replaced by width / height when they fill in the
  // sides.
  connect(widthField, &QLineEdit::textEdited, this, &CameraPopup::onCameraWidthChanged);
  connect(heightField, &QLineEdit::textEdited, this, &CameraPopup::onCameraHeightChanged);
  // This also runs while updateCameraList refills the list: clear() moves the index to -1, whose
  // text is empty, and setCamera ignores that.
  connect(cameraCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int index) { setCamera(cameraCombo->itemText(index)); });
  connect(addButton, &QPushButton::clicked, this, &CameraPopup::addCameraRes);
  connect(removeButton, &QPushButton::clicked, this, &CameraPopup::removeCameraRes);
  connect(okButton, &QPushButton::clicked, this, &CameraPopup::onOkClicked);
  connect(cancelButton, &QPushButton::clicked, this, &CameraPopup::onCancelClicked);
  // textChanged covers setText as well, so the buttons also follow values filled in by code.
  for (QLineEdit *field : {widthField, heightField, defaultSizeField})
    connect(field, &QLineEdit::textChanged, this, &CameraPopup::updateButtons);
  // The fields are still empty here, so OK and "+" start disabled.
  updateButtons();
}

CameraPopup::~CameraPopup()
{
  // The name dialog was created without a parent, so it must be deleted here.
  delete namePopup;
}

void CameraPopup::updateFields()
{
  StoryBoardHandle *handle = storyBoardHandle();
  StoryBoard *storyBoard = handle->getStoryBoard();
  if (!storyBoard)
    return;
  const QSize size = handle->getCameraSize();
  widthField->setText(QString::number(size.width()));
  heightField->setText(QString::number(size.height()));
  if (size.height() != 0)
    aspectRatioLabel->setText(aspectRatioText(storyBoard->getFieldAR()));
  fitCombo->setCurrentIndex(handle->isCameraVerticalFit() ? 0 : 1);
  // The size is a fraction shown as a percentage. Rounding matters: 0.29 * 100 can come out just
  // below 29, and cutting it off would show 28.
  defaultSizeField->setText(QString::number(std::lround(handle->getDefaultCameraSize() * 100)));
  // The list comes last, because selecting a matching entry runs setCamera, which writes that
  // entry's sides and ratio into the fields again.
  updateCameraList(size, storyBoard->getFieldAR());
}

void CameraPopup::updateCameraList(const QSize &size, double aspect)
{
  ResolutionList *list = ResolutionList::instance();
  cameraCombo->clear();
  cameraCombo->addItem(QLatin1String(customCamera));
  const QStringList names = list->getNames();
  cameraCombo->addItems(names);
  int current = 0;
  for (int i = 0; i < names.size(); ++i) {
    const auto resolution = list->find(names.at(i));
    // The ratio is compared with a tolerance because it may have gone through the label's six
    // digits: 1.77778 differs from 16 / 9 by about 0.000002 and still matches.
    if (resolution && resolution->width == size.width() && resolution->height == size.height() &&
        std::abs(resolution->aspect - aspect) < 1e-4) {
      // Entry 0 is the custom one, so names.at(2) stands at entry 3.
      current = i + 1;
      break;
    }
  }
  // Without a match the index is already 0, and the fields keep their values.
  cameraCombo->setCurrentIndex(current);
}

// Copies a named resolution into the fields. The custom entry and a name the list does not find
// leave the typed values alone. The ratio comes from the entry itself and need not equal width /
// height.
void CameraPopup::setCamera(const QString &text)
{
  if (text.isEmpty() || text == QLatin1String(customCamera))
    return;
  const auto resolution = ResolutionList::instance()->find(text);
  if (!resolution)
    return;
  widthField->setText(QString::number(resolution->width));
  heightField->setText(QString::number(resolution->height));
  if (resolution->height != 0)
    aspectRatioLabel->setText(aspectRatioText(resolution->aspect));
}

void CameraPopup::onCameraWidthChanged()
{
  showTypedAspectRatio();
}

void CameraPopup::onCameraHeightChanged()
{
  showTypedAspectRatio();
}

void CameraPopup::showTypedAspectRatio()
{
  const double width = widthField->text().toDouble();
  const double height = heightField->text().toDouble();
  // Empty text converts to 0, so while the height is being retyped the last ratio stays in the
  // label and nothing is divided by 0.
  if (height == 0)
    return;
  aspectRatioLabel->setText(aspectRatioText(width / height));
  if (layout())
    layout()->update();
}

// Storing a named resolution needs only the two sides, while OK also needs a default size from 1
// to 100.
void CameraPopup::updateButtons()
{
  const bool sizeAccepted = widthField->hasAcceptableInput() && heightField->hasAcceptableInput();
  okButton->setEnabled(sizeAccepted && defaultSizeField->hasAcceptableInput());
  addButton->setEnabled(sizeAccepted);
}

void CameraPopup::onOkClicked()
{
  // The button waits for acceptable fields; Return in a field must not get round it.
  if (!okButton->isEnabled())
    return;
  TApp *app = TApp::instance();
  StoryBoardHandle *handle = app->getStoryBoardHandle();
  Preferences &preferences = app->getPreferences();
  const QSize size(widthField->text().toInt(), heightField->text().toInt());
  handle->setCameraSize(size);
  preferences.cameraSize = size;
  // The ratio is taken from the label, not computed from the sides, so a picked resolution keeps
  // its own ratio.
  if (StoryBoard *storyBoard = handle->getStoryBoard())
    storyBoard->setFieldAR(aspectRatioLabel->text().toDouble());
  // From percent back to a fraction: 50 becomes 0.5, the reverse of what updateFields does.
  const double defaultSize = defaultSizeField->text().toDouble() * 0.01;
  handle->setDefaultCameraSize(defaultSize);
  preferences.defaultCameraSize = defaultSize;
  // Index 0 is "Vertical" by the order in which the constructor adds the entries; updateFields
  // relies on the same order.
  const bool verticalFit = fitCombo->currentIndex() == 0;
  handle->setCameraVerticalFit(verticalFit);
  preferences.cameraVerticalFit = verticalFit;
  accept();
}

void CameraPopup::onCancelClicked()
{
  reject();
}

void CameraPopup::addCameraRes()
{
  // Only a real click stores a camera, not Return pressed in another field.
  if (!addButton->hasFocus() || !addButton->isEnabled())
    return;
  const int width = widthField->text().toInt();
  const int height = heightField->text().toInt();
  if (!namePopup->getName().isEmpty())
    namePopup->clearName();
  if (namePopup->exec() != QDialog::Accepted)
    return;
  const QString name = namePopup->getName();
  namePopup->clearName();
  // The height is not 0 here: "+" is enabled only while both sides lie between 1 and 9999.
  const double aspect = double(width) / double(height);
  ResolutionList *list = ResolutionList::instance();
  // The lookup uses the full text made of name, size and ratio, so the same name with another size
  // asks nothing here. Any answer other than 1 ends without storing.
  if (list->find(ResolutionList::textOf(name, width, height, aspect)) &&
      MsgBox(WARNING, tr("A camera with the same name already exist.\nDo you want to replace it?."),
             {tr("Yes"), tr("No")}, 0) != 1)
    return;
  QString error;
  const CameraResolution stored = list->add(name, width, height, aspect, &error);
  if (!error.isEmpty())
    MsgBox(WARNING, error);
  // The size -1 by -1 stands for no camera, so the refill is left on the custom entry and the
  // fields stay as they are.
  updateCameraList(QSize(-1, -1), 1.0);
  // Names start at entry 1. If the stored text is not in the list, indexOf gives -1 and the sum
  // selects entry 0, the custom one.
  cameraCombo->setCurrentIndex(1 + int(list->getNames().indexOf(stored.text)));
}

void CameraPopup::removeCameraRes()
{
  const QString text = cameraCombo->currentText();
  if (text == QLatin1String(customCamera))
    return;
  if (MsgBox(WARNING, tr("You are deleting the camera %1.\nAre you sure?").arg(text), {tr("Yes"), tr("No")}, 0) != 1)
    return;
  if (QString error; !ResolutionList::instance()->remove(text, &error))
    MsgBox(WARNING, error);
  // The fields keep the removed camera's size and ratio, since going back to the custom entry
  // changes none of them.
  updateCameraList(QSize(-1, -1), 1.0);
  cameraCombo->setCurrentIndex(0);
}
