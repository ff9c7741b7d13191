#pragma once

#include "hvdialog.h"
#include "psdlevellist.h"

#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;

// The "Import PSD File" dialog: shows a Photoshop document and asks whether it is loaded flattened into one
// picture, with its layers as layers of one panel, or with its layers as scenes (optionally with the layers of
// a group as layers of one scene). Ok and Apply To All build the document's level list for the import.
class PsdSettingsPopup : public HvDialog
{
  Q_OBJECT

public:
  PsdSettingsPopup();

  // Shows the document and builds its level list with the current mode.
  void setPath(const TFilePath &path);
  const PsdLevelList &getLevels() const { return m_levels; }
  int getMode() const { return m_levels.getMode(); }

  bool isApplyToAll() const { return m_applyToAll; }
  void setApplyToAll(bool applyToAll) { m_applyToAll = applyToAll; }
  // Gives the document and, unless Apply To All was chosen before, runs the dialog modally: the level list to
  // load the document with, or null when the dialog was cancelled.
  const PsdLevelList *askFor(const QString &path);

  // The descriptions of the three ways of loading, translated once.
  static const QStringList &modeDescriptions();

protected slots:
  void onModeChanged(const QString &text);
  void onFolderOptionChange(int id);
  void onOk();
  void onApplyToAll();

private:
  void buildLevelPaths();

  PsdLevelList m_levels;
  bool m_applyToAll = false;
  QLabel *m_nameLabel = nullptr;
  QLabel *m_pathLabel = nullptr;
  QComboBox *m_modeCombo = nullptr;
  QTextEdit *m_description = nullptr;
  QButtonGroup *m_groupOption = nullptr;
  QRadioButton *m_ignoreGroups = nullptr;
  QRadioButton *m_exposeGroups = nullptr;
  QPushButton *m_okButton = nullptr;
  QPushButton *m_cancelButton = nullptr;
  QPushButton *m_applyToAllButton = nullptr;
};
