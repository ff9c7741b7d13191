/*
 * Builds the dialogs that ask where to export and which scenes, and for AVI which codec. A dialog
 * is assembled from the add steps, after which resetFields fills it from the open storyboard and
 * the preferences; it uses the tree and the range fields unchecked, so these must exist by then.
 * The folder chosen in the tree is the state that the scrolling, the check on export and the
 * remembered preference share. On export, exportTarget checks folder, range, name, suffix and
 * overwriting in that order and gives an empty path at the first refusal. Codec and quality live
 * in the application's output properties, not in the dialog.
 */
#include "exportpopup.h"

#include "intlineedit.h"
#include "msgbox.h"
#include "scene.h"
#include "sidefolder.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tlevelwriter.h"
#include "toutputproperties.h"
#include "tproperty.h"
#include "tsystem.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace
{
// The codec is found by its position, property 0 of the "avi" group, so a change in the order of
// that group breaks this. Null when the group is missing or the property is of another type;
// callers have to check.
TEnumProperty *aviCodecProperty()
{
  TPropertyGroup *group = TApp::instance()->getOutputProperties()->getFileFormatProperties("avi");
  return group ? dynamic_cast<TEnumProperty *>(group->getProperty(0)) : nullptr;
}

// Found by position like the codec, as property 1, with the same null results.
TIntProperty *aviQualityProperty()
{
  TPropertyGroup *group = TApp::instance()->getOutputProperties()->getFileFormatProperties("avi");
  return group ? dynamic_cast<TIntProperty *>(group->getProperty(1)) : nullptr;
}

bool isValid(const QModelIndex &index)
{
  return index.row() >= 0 && index.column() >= 0 && index.model();
}
} // namespace

// Goes by the encoder behind the codec's name, not by the name shown in the combo box. An encoder
// without a text here clears the string, so no description of an earlier codec stays in the label.
void AviCodecRestrictions::getRestrictions(const QString &codecName, QString &text)
{
  const QString encoder = TMovieFormat::encoderName(codecName);
  if (encoder == QLatin1String("mjpeg"))
    text = QObject::tr("Every frame a JPEG picture: small files that every editor opens. The picture loses a little "
                       "detail; Configure sets the quality.");
  else if (encoder == QLatin1String("png"))
    text = QObject::tr("Every frame a PNG picture: no loss, large files. Some players cannot play it.");
  else if (encoder == QLatin1String("rawvideo"))
    text = QObject::tr("Uncompressed pictures: no loss, very large files (3 bytes a pixel in every frame).");
  else if (encoder == QLatin1String("ffv1"))
    text = QObject::tr("FFV1: no loss, smaller than PNG. Players built on FFmpeg play it.");
  else if (encoder == QLatin1String("huffyuv"))
    text = QObject::tr("Huffyuv: no loss, fast to write and to read, large files.");
  else
    text.clear();
}

bool AviCodecRestrictions::canBeConfigured(const QString &codecName)
{
  return TMovieFormat::encoderName(codecName) == QLatin1String("mjpeg");
}

// Does nothing for a codec without settings, so it can be called for whatever codec is current.
// The dialog edits the application's own quality property, and only OK writes to it.
void AviCodecRestrictions::openConfiguration(const QString &codecName, QWidget *parent)
{
  TIntProperty *quality = aviQualityProperty();
  if (!canBeConfigured(codecName) || !quality)
    return;
  // On the stack: it owns the widgets made below and takes them with it on return, so the spin box
  // has to be read before then.
  QDialog dialog(parent);
  dialog.setWindowTitle(QObject::tr("%1 Settings").arg(codecName));
  auto *layout = new QVBoxLayout(&dialog);
  auto *row = new QHBoxLayout;
  auto *spin = new QSpinBox(&dialog);
  spin->setObjectName(QStringLiteral("qualityField"));
  spin->setRange(quality->getMinValue(), quality->getMaxValue());
  spin->setValue(quality->getValue());
  row->addWidget(new QLabel(QObject::tr("Quality:"), &dialog));
  row->addWidget(spin);
  layout->addLayout(row);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() == QDialog::Accepted)
    quality->setValue(spin->value());
}

// opensIn and remembers are pointers to members of the preferences, naming the folder setting to
// read and the one to write. Either may be null: the dialog then has no remembered folder to open
// in, or stores none.
ExportPopup::ExportPopup(QWidget *parent, QFileSystemModel *folders, const QString &title, Folder opensIn,
                         Folder remembers)
    : HvDialog(parent, true, 12), m_folders(folders), m_opensIn(opensIn), m_remembers(remembers)
{
  setWindowTitle(title);
}

void ExportPopup::addFolderTree()
{
  m_tree = new QTreeView(this);
  m_tree->setObjectName(QStringLiteral("folderTree"));
  m_tree->setModel(m_folders);
  // Columns 1 to 3 of a QFileSystemModel hold size, type and date; only the name in column 0 is of
  // use here.
  for (int column = 1; column <= 3; ++column)
    m_tree->setColumnHidden(column, true);
  m_tree->setStyleSheet(QStringLiteral("background-color: white;"));
  m_tree->setSortingEnabled(true);
  m_tree->sortByColumn(0, Qt::AscendingOrder);
  m_tree->header()->hide();
  connect(m_tree, &QTreeView::clicked, this, &ExportPopup::onIndexClicked);
  // A click or a scroll by the user ends the following, so that the tree doesn't jump back to the
  // chosen folder under their hands. The scroll bar's actionTriggered comes from user actions and
  // not from scrollTo, so following doesn't switch itself off.
  connect(m_tree, &QTreeView::clicked, this, [this] { m_followChosen = false; });
  connect(m_tree->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_followChosen = false; });
  // The file system model loads folders in the background, and rows that arrive or get sorted
  // later push the chosen folder out of view. The scroll waits for the event loop so that the view
  // has taken in the change, and tests the flag again because the user may have clicked meanwhile.
  const auto follow = [this] {
    if (m_followChosen && isVisible())
      QTimer::singleShot(0, this, [this] {
        if (m_followChosen && isValid(m_chosenFolder))
          m_tree->scrollTo(m_chosenFolder);
      });
  };
  connect(m_folders, &QAbstractItemModel::layoutChanged, this, follow);
  connect(m_folders, &QAbstractItemModel::rowsInserted, this, follow);
  addWidget(m_tree, true);
  addSeparator(QString());
}

void ExportPopup::addSaveIn()
{
  m_saveIn = new QLineEdit(this);
  m_saveIn->setObjectName(QStringLiteral("saveInField"));
  m_saveIn->setReadOnly(true);
  m_saveIn->setMaximumHeight(22);
  addWidget(tr("Save In:"), m_saveIn);
}

QLineEdit *ExportPopup::addNameField(const QString &label, const char *objectName)
{
  auto *field = new QLineEdit(this);
  field->setObjectName(QLatin1String(objectName));
  field->setMaximumHeight(22);
  addWidget(label, field);
  return field;
}

// The layout begun here is left open: rows the caller adds next go below the scene range, and
// ending it is up to the caller.
QLineEdit *ExportPopup::beginNameAndRange(const QString &label, const char *objectName)
{
  beginVLayout();
  addFolderTree();
  addSaveIn();
  QLineEdit *field = addNameField(label, objectName);
  addSceneRange();
  return field;
}

void ExportPopup::addSceneRange()
{
  auto *row = new QWidget(this);
  row->setFixedHeight(22);
  auto *layout = new QHBoxLayout(row);
  layout->setSpacing(15);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setAlignment(Qt::AlignLeft);
  const auto rangeField = [&](const char *name) {
    auto *field = new IntLineEdit(row);
    field->setObjectName(QLatin1String(name));
    field->setMaximumWidth(40);
    field->setMaxLength(3);
    // Scenes are numbered from 1 in the fields. This range is only the first one; resetFields
    // narrows it to the scene count of the storyboard.
    field->setValidator(new QIntValidator(1, 999, field));
    return field;
  };
  m_from = rangeField("fromField");
  m_to = rangeField("toField");
  layout->addWidget(m_from);
  layout->addWidget(new QLabel(tr("To Scene:"), row));
  layout->addWidget(m_to);
  addWidget(tr("From Scene:"), row);
}

void ExportPopup::addShrink()
{
  m_shrink = new IntLineEdit(this);
  m_shrink->setObjectName(QStringLiteral("shrinkField"));
  m_shrink->setMaximumWidth(40);
  m_shrink->setMaxLength(2);
  m_shrink->setMaximumHeight(22);
  m_shrink->setValidator(new QIntValidator(1, 99, m_shrink));
  addWidget(tr("Shrink:"), m_shrink);
}

// Both slots are connected through the base class, yet the call is virtual and reaches the
// override of the dialog at hand. With cancelRejects, Cancel goes straight to reject and passes by
// onCancelClicked, so the chosen folder is not remembered. Call this after the other rows are
// added, as the size hints are taken at its end.
void ExportPopup::addButtons(const QString &exportText, bool cancelRejects)
{
  m_exportButton = new QPushButton(exportText, this);
  m_exportButton->setObjectName(QStringLiteral("exportButton"));
  m_cancelButton = new QPushButton(tr("Cancel"), this);
  m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(m_exportButton, &QPushButton::clicked, this, &ExportPopup::onExportClicked);
  if (cancelRejects)
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  else
    connect(m_cancelButton, &QPushButton::clicked, this, &ExportPopup::onCancelClicked);
  addButtonBarWidget(m_exportButton, m_cancelButton);
  // The sizes the rows were given are the least ones: each widget gets at least what it needs at the user's font.
  keepSizeHints(this);
}

// Sets the range to the whole storyboard: with 12 scenes the fields read 1 and 12. Without a
// storyboard the count is 0.
void ExportPopup::resetFields()
{
  resetNames();
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const int scenes = storyBoard ? storyBoard->getSceneCount() : 0;
  for (IntLineEdit *field : {m_from, m_to})
    field->setRange(1, scenes);
  m_from->setValue(1);
  m_to->setValue(scenes);
  // Only dialogs that called addShrink have this field. A factor below 1 is raised to 1, which is
  // full size.
  if (m_shrink)
    m_shrink->setValue(std::max(1, TApp::instance()->getShrinkFactor()));
  const QModelIndex index = m_folders->index(openingFolder(), 0);
  // Clear drops the selection of an earlier opening, so one folder at most stays selected.
  m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Clear | QItemSelectionModel::Select |
                                                       QItemSelectionModel::Current);
  // Selecting by code doesn't emit clicked, so the slot is called directly to set the chosen
  // folder and the Save In field.
  onIndexClicked(index);
  m_tree->scrollTo(index);
  // Following starts anew with each reset, also when a click ended it the last time.
  m_followChosen = true;
}

// Save In shows the folder's own name, not its path; the path is asked from the model when it is
// needed.
void ExportPopup::onIndexClicked(const QModelIndex &index)
{
  m_chosenFolder = index;
  m_saveIn->setText(index.data().toString());
}

void ExportPopup::rememberChosenFolder()
{
  if (m_remembers && isValid(m_chosenFolder))
    TApp::instance()->getPreferences().*m_remembers = m_folders->filePath(m_chosenFolder);
}

void ExportPopup::onCancelClicked()
{
  rememberChosenFolder();
  reject();
}

// The remembered folder is offered ahead of the open document's folder, and either may be empty;
// getUserFolder settles which one is used.
QString ExportPopup::openingFolder() const
{
  TApp *application = TApp::instance();
  const QString remembered = m_opensIn ? application->getPreferences().*m_opensIn : QString();
  const QString documentFolder = m_openDocument.isEmpty() ? QString() : QFileInfo(m_openDocument).absolutePath();
  return application->getUserFolder({remembered, documentFolder});
}

// The folder is looked at again on export because the chosen row may be gone or may not be a
// folder. An empty result has already been reported, so callers just return.
QString ExportPopup::checkedFolder()
{
  const QString folder = isValid(m_chosenFolder) && m_folders->isDir(m_chosenFolder)
                             ? m_folders->fileInfo(m_chosenFolder).absoluteFilePath()
                             : QString();
  if (folder.isEmpty())
    MsgBox(WARNING, tr("No folder is chosen to save in.\nClick a folder in the tree."));
  return folder;
}

bool ExportPopup::acceptsName(const QString &name)
{
  if (name.isEmpty()) {
    MsgBox(WARNING, tr("The name is empty.\nType a name to save the export under."));
    return false;
  }
  // The name is joined to the chosen folder: a folder in it would write somewhere else.
  if (!SideFolder::isPlainFileName(name)) {
    MsgBox(WARNING, tr("%1 is not a single name: it may not hold \"/\" or \"\\\" nor be \".\" or \"..\".\n"
                       "Type a name without a folder.")
                        .arg(name));
    return false;
  }
  return true;
}

// Equal ends are accepted and mean one scene; a reversed range is refused before any name is
// looked at. The names are tried in order and the first bad one stops the check, so the user gets
// one warning at most.
bool ExportPopup::rangeAndNamesAccepted(std::initializer_list<QString> names)
{
  if (toScene() < fromScene())
    return false;
  return std::all_of(names.begin(), names.end(), [this](const QString &name) { return acceptsName(name); });
}

// Gives the number as typed, counted from 1. An empty field gives 0, which exportTarget turns into
// -1 and refuses.
int ExportPopup::fromScene() const
{
  return m_from->text().toInt();
}

int ExportPopup::toScene() const
{
  return m_to->text().toInt();
}

void MovieExportPopup::addCodecGroup()
{
  addSeparator(QString());
  m_codecCombo = new QComboBox(this);
  m_codecCombo->setObjectName(QStringLiteral("codecCombo"));
  m_codecCombo->setMaximumHeight(22);
  // Without the AVI properties the combo box stays empty and the dialog still opens.
  if (const TEnumProperty *codec = aviCodecProperty()) {
    for (const std::wstring &name : codec->getRange())
      m_codecCombo->addItem(QString::fromStdWString(name));
    m_codecCombo->setCurrentText(QString::fromStdWString(codec->getValue()));
  }
  // Connected once the current item is set: the restrictions stay empty until the user picks a codec.
  connect(m_codecCombo, &QComboBox::currentTextChanged, this, &MovieExportPopup::onComboBoxCodecChanged);
  addWidget(tr("Codec:"), m_codecCombo);
  m_restrictions = new QLabel(this);
  m_restrictions->setObjectName(QStringLiteral("restrictionsLabel"));
  m_restrictions->setFixedHeight(80);
  m_restrictions->setWordWrap(true);
  m_restrictions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_restrictions->setStyleSheet(QStringLiteral("border: 1px solid rgb(200,200,200);"));
  m_configureButton = new QPushButton(tr("Configure"), this);
  m_configureButton->setObjectName(QStringLiteral("configureButton"));
  connect(m_configureButton, &QPushButton::clicked, this, &MovieExportPopup::onConfigureButtonClicked);
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_restrictions);
  row->addWidget(m_configureButton);
  addLayout(row, true);
}

void MovieExportPopup::onComboBoxCodecChanged(const QString &name)
{
  if (!m_restrictions)
    return;
  QString text;
  AviCodecRestrictions::getRestrictions(name, text);
  m_restrictions->setText(text);
  m_configureButton->setEnabled(AviCodecRestrictions::canBeConfigured(name));
  TEnumProperty *codec = aviCodecProperty();
  // Takes effect at once in the shared output properties, without waiting for Export. The
  // comparison avoids setting a value that is already there.
  if (codec && QString::fromStdWString(codec->getValue()) != name)
    codec->setValue(name.toStdWString());
}

void MovieExportPopup::onConfigureButtonClicked()
{
  AviCodecRestrictions::openConfiguration(m_codecCombo->currentText(), this);
}

void MovieExportPopup::resetNames()
{
  m_fileName->setText(TApp::instance()->getProposedName());
}

// Returns the full path to write, or an empty string when there is nothing to export. The scene
// indices are set only along with a path, so callers must test the path before they use them.
QString MovieExportPopup::exportTarget(const QString &extension, int *firstScene, int *lastScene)
{
  const QString folder = checkedFolder();
  if (folder.isEmpty())
    return QString();
  // From fields counted from 1 to indices counted from 0: scenes 2 to 5 become 1 to 4, both
  // included.
  const int first = fromScene() - 1;
  const int last = toScene() - 1;
  if (first < 0 || !rangeAndNamesAccepted({m_fileName->text()}))
    return QString();
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard || !storyBoard->getScene(first) || !storyBoard->getScene(last))
    return QString();
  QString name = m_fileName->text();
  // For "avi", "shot" becomes "shot.avi" and "shot.avi" stays as it is, while "shot.mov" ends the
  // call with an empty path. The comparison is case-sensitive.
  if (QFileInfo(name).suffix().isEmpty())
    name += QLatin1Char('.') + extension;
  if (QFileInfo(name).suffix() != extension)
    return QString();
  const QString path = folder + QLatin1Char('/') + name;
  // Asked only once the suffix is in place, so that the name tested is the one that will be
  // written.
  if (TSystem::isNameTaken(TFilePath(path))) {
    const int answer = MsgBox(tr("File %1 already exists.\nDo you want to replace it?", "WARNING").arg(name), tr("Yes"),
                              tr("No"), tr("Cancel"), -1);
    // The buttons count from 1. Yes goes on to the export, No closes the dialog without exporting,
    // and Cancel leaves it open for another name.
    if (answer == 2)
      accept();
    if (answer != 1)
      return QString();
  }
  // The dialog is closed before the caller starts to export.
  accept();
  *firstScene = first;
  *lastScene = last;
  return path;
}
