/*
 * Asks how a Photoshop document is to be loaded and keeps the answer in one PsdLevelList that is
 * reused from document to document. askFor sets the path, which builds the list with the mode left
 * from the previous document, then runs the dialog. Changing the mode or the group option sets
 * just the list's mode, so the levels are stale until Ok or Apply To All builds them again. Apply
 * To All also sets a flag that makes later askFor calls skip the dialog until
 * setApplyToAll(false).
 */
#include "psdsettingspopup.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace
{
QLabel *valueLabel(QWidget *parent)
{
  auto *label = new QLabel(parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFixedHeight(20);
  return label;
}

// A grid in a row of its own, pushed to the left by a stretch.
QHBoxLayout *rowWithStretch(QLayout *grid)
{
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addLayout(grid);
  row->addStretch(1);
  return row;
}
}

const QStringList &PsdSettingsPopup::modeDescriptions()
{
  // Indexed by the description number in onModeChanged, not by Mode: Scenes and ScenesWithGroups
  // share the last entry. The texts are translated at the first call and stay in that language.
  static const QStringList descriptions{
      tr("Flatten visible document layers into a single image. Layer styles are maintained."),
      tr("Load document layers as layers into a single scene."), tr("Load document layers as scenes.")};
  return descriptions;
}

PsdSettingsPopup::PsdSettingsPopup() : HvDialog(nullptr, true, 12)
{
  setWindowTitle(tr("Import PSD File"));

  m_nameLabel = valueLabel(this);
  m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
  m_pathLabel = valueLabel(this);
  m_pathLabel->setObjectName(QStringLiteral("pathLabel"));
  auto *fileGrid = new QGridLayout;
  fileGrid->setColumnMinimumWidth(0, 65);
  fileGrid->addWidget(new QLabel(tr("Name:"), this), 0, 0, Qt::AlignRight);
  fileGrid->addWidget(m_nameLabel, 0, 1, Qt::AlignLeft);
  fileGrid->addWidget(new QLabel(tr("Path:"), this), 1, 0, Qt::AlignRight);
  fileGrid->addWidget(m_pathLabel, 1, 1, Qt::AlignLeft);
  addLayout(rowWithStretch(fileGrid));

  addSeparator();

  m_modeCombo = new QComboBox(this);
  m_modeCombo->setObjectName(QStringLiteral("modeCombo"));
  // These three names are the modes' own and stay as they are in every language.
  m_modeCombo->addItems({QStringLiteral("Single Image"), QStringLiteral("Layers"), QStringLiteral("Scenes")});
  m_modeCombo->setMinimumWidth(140);
  m_description = new QTextEdit(modeDescriptions().at(0), this);
  m_description->setObjectName(QStringLiteral("description"));
  m_description->setFixedHeight(40);
  m_description->setMinimumWidth(250);
  m_description->setReadOnly(true);
  auto *modeGrid = new QGridLayout;
  modeGrid->setContentsMargins(0, 0, 0, 0);
  modeGrid->setColumnMinimumWidth(0, 65);
  modeGrid->addWidget(new QLabel(tr("Load As:"), this), 0, 0, Qt::AlignRight);
  modeGrid->addWidget(m_modeCombo, 0, 1, Qt::AlignLeft);
  modeGrid->addWidget(m_description, 1, 1, Qt::AlignLeft);
  addLayout(rowWithStretch(modeGrid));

  addSeparator(tr("Group Option"));
  m_groupOption = new QButtonGroup(this);
  m_ignoreGroups = new QRadioButton(tr("Ignore groups"), this);
  m_exposeGroups = new QRadioButton(tr("Expose layers in a group as layers in a scene"), this);
  // The ids 0 and 1 are what onFolderOptionChange receives.
  m_groupOption->addButton(m_ignoreGroups, 0);
  m_groupOption->addButton(m_exposeGroups, 1);
  m_ignoreGroups->setChecked(true);
  auto *groupGrid = new QGridLayout;
  groupGrid->setColumnMinimumWidth(0, 70);
  // Both start disabled because the first mode is Single Image; onModeChanged enables them for
  // Scenes.
  for (QRadioButton *button : {m_ignoreGroups, m_exposeGroups}) {
    button->setMaximumHeight(20);
    button->setEnabled(false);
  }
  groupGrid->addWidget(m_ignoreGroups, 0, 1);
  groupGrid->addWidget(m_exposeGroups, 1, 1);
  QHBoxLayout *groupRow = rowWithStretch(groupGrid);
  groupRow->setContentsMargins(0, 0, 0, 0);
  addLayout(groupRow);

  // Connected after the combo box is filled: adding the first item changes the current text, and
  // the slot would then run before m_description exists. The list's mode already starts as
  // SingleImage, matching that item.
  connect(m_modeCombo, &QComboBox::currentTextChanged, this, &PsdSettingsPopup::onModeChanged);
  connect(m_groupOption, &QButtonGroup::idClicked, this, &PsdSettingsPopup::onFolderOptionChange);

  m_okButton = new QPushButton(tr("Ok"), this);
  m_okButton->setObjectName(QStringLiteral("okButton"));
  m_cancelButton = new QPushButton(tr("Cancel"), this);
  m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
  m_applyToAllButton = new QPushButton(tr("Apply To All "), this);
  m_applyToAllButton->setObjectName(QStringLiteral("applyToAllButton"));
  connect(m_okButton, &QPushButton::clicked, this, &PsdSettingsPopup::onOk);
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_applyToAllButton, &QPushButton::clicked, this, &PsdSettingsPopup::onApplyToAll);
  addButtonBarWidget(m_applyToAllButton, m_okButton, m_cancelButton);
}

void PsdSettingsPopup::setPath(const TFilePath &path)
{
  m_levels.setDocumentPath(path);
  m_nameLabel->setText(path.getQBaseName());
  m_pathLabel->setText(path.getParentDir().getQString());
  buildLevelPaths();
}

const PsdLevelList *PsdSettingsPopup::askFor(const QString &path)
{
  setPath(TFilePath(path));
  // With the flag set, exec() is not reached and the list built by setPath is the answer.
  if (!m_applyToAll && exec() != QDialog::Accepted)
    return nullptr;
  // Points to the member that the next askFor rebuilds. It is not null for an unreadable document
  // either, so the caller has to look at getError().
  return &m_levels;
}

// Matches the combo box's item texts literally, so renaming an item means changing it here too; an
// unmatched text leaves the mode, description and buttons as they were.
void PsdSettingsPopup::onModeChanged(const QString &text)
{
  int mode = -1;
  int description = 0;
  if (text == QLatin1String("Single Image")) {
    mode = PsdLevelList::SingleImage;
  } else if (text == QLatin1String("Layers")) {
    mode = PsdLevelList::Layers;
    description = 1;
  } else if (text == QLatin1String("Scenes")) {
    // The radio buttons keep their choice while disabled, so going from Scenes to Layers and back
    // restores ScenesWithGroups if it was chosen.
    mode = m_exposeGroups->isChecked() ? PsdLevelList::ScenesWithGroups : PsdLevelList::Scenes;
    description = 2;
  }
  if (mode < 0)
    return;
  m_levels.setMode(mode);
  m_description->setText(modeDescriptions().at(description));
  const bool scenes = description == 2;
  m_ignoreGroups->setEnabled(scenes);
  m_exposeGroups->setEnabled(scenes);
}

// Sets a scene mode without looking at the combo box, which holds because the buttons can be
// clicked just while Scenes is selected.
void PsdSettingsPopup::onFolderOptionChange(int id)
{
  if (id == 0)
    m_levels.setMode(PsdLevelList::Scenes);
  else if (id == 1)
    m_levels.setMode(PsdLevelList::ScenesWithGroups);
}

// Closes as accepted even when the build fails; the reason travels in the list.
void PsdSettingsPopup::onOk()
{
  buildLevelPaths();
  accept();
}

void PsdSettingsPopup::onApplyToAll()
{
  m_applyToAll = true;
  buildLevelPaths();
  accept();
}

void PsdSettingsPopup::buildLevelPaths()
{
  // A document that cannot be read empties the list and keeps the reason, which the import reports.
  if (!m_levels.getDocumentPath().isEmpty())
    m_levels.build();
}
