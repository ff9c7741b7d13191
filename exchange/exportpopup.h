#pragma once

#include "hvdialog.h"
#include "preferences.h"

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>

#include <initializer_list>

class IntLineEdit;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;

// The AVI codecs of the movie exports: what each one restricts, and the settings window of those that have
// settings (Motion JPEG's quality).
namespace AviCodecRestrictions
{
void getRestrictions(const QString &codecName, QString &text);
bool canBeConfigured(const QString &codecName);
// Runs the codec's settings window over parent, which edits TApp's AVI output properties.
void openConfiguration(const QString &codecName, QWidget *parent);
} // namespace AviCodecRestrictions

// The base of the export dialogs: a folder tree on the main window's shared folder model, the "Save In:" field
// that names the clicked folder, the scene range, the Export and Cancel buttons, and the folder the dialog
// opens in and remembers. The main window calls resetFields() and then exec().
class ExportPopup : public HvDialog
{
  Q_OBJECT

public:
  // A remembered folder of the preferences; null for none.
  using Folder = QString Preferences::*;

  void resetFields();
  QModelIndex getChosenFolder() const { return m_chosenFolder; }
  // The file of the storyboard being edited, empty when it was never saved: a dialog whose remembered folder is
  // gone opens in that file's folder.
  void setOpenDocument(const QString &path) { m_openDocument = path; }

public slots:
  void onIndexClicked(const QModelIndex &index);
  // Remembers the clicked folder (where the dialog does) and rejects.
  virtual void onCancelClicked();
  virtual void onExportClicked() = 0;

protected:
  ExportPopup(QWidget *parent, QFileSystemModel *folders, const QString &title, Folder opensIn, Folder remembers);

  // The rows, in the order the dialog shows them.
  void addFolderTree();
  void addSaveIn();
  QLineEdit *addNameField(const QString &label, const char *objectName);
  void addSceneRange();
  void addShrink();
  void addButtons(const QString &exportText, bool cancelRejects);
  // The rows every export dialog opens with: folder tree, Save In, the first name field and the scene range.
  QLineEdit *beginNameAndRange(const QString &label, const char *objectName);
  // The names as a fresh opening shows them.
  virtual void resetNames() = 0;

  // The folder a fresh opening shows: the one last used for this export while it is a folder the user chose,
  // else the open storyboard's, else the documents folder.
  QString openingFolder() const;
  // The chosen folder is a folder with an absolute path, which is returned; empty otherwise, after a message
  // saying that no folder is chosen.
  QString checkedFolder();
  // Whether a typed name names one file or folder inside the chosen folder: not empty, no separator, not "." or
  // "..". Otherwise a message says what is wrong, and the dialog stays open for another name.
  bool acceptsName(const QString &name);
  // The checks after the folder's: a range in order (silently), then every name accepted.
  bool rangeAndNamesAccepted(std::initializer_list<QString> names);
  // The range fields as numbers; a text that is none gives 0.
  int fromScene() const;
  int toScene() const;
  void rememberChosenFolder();

  QFileSystemModel *m_folders = nullptr;
  QTreeView *m_tree = nullptr;
  // Kept as the folder itself, not its row: the folder model sorts the folders it reads after the dialog opens,
  // which moves the chosen folder to another row.
  QPersistentModelIndex m_chosenFolder;
  // Until the user clicks or scrolls the tree, it keeps the chosen folder in view: the folders above it are read
  // and sorted after the dialog opens, which moves it down.
  bool m_followChosen = false;
  IntLineEdit *m_from = nullptr;
  IntLineEdit *m_to = nullptr;
  IntLineEdit *m_shrink = nullptr;
  QLineEdit *m_saveIn = nullptr;
  QPushButton *m_exportButton = nullptr;
  QPushButton *m_cancelButton = nullptr;
  Folder m_opensIn = nullptr;
  Folder m_remembers = nullptr;
  QString m_openDocument;
};

// The movie dialogs' common Export: the checks, the file name with its extension, the question about an
// existing file; then the back end. The codec group is there for AVI movies.
class MovieExportPopup : public ExportPopup
{
  Q_OBJECT

public slots:
  void onComboBoxCodecChanged(const QString &name);
  void onConfigureButtonClicked();

protected:
  MovieExportPopup(QFileSystemModel *folders, const QString &title, Folder folder) : ExportPopup(nullptr, folders, title, folder, folder) {}

  void addCodecGroup();
  void resetNames() override;
  // Steps shared by the movie exports: the path to write, with the first and last scene; empty when the
  // export stops here (a failed check, or No or Cancel to the replace question, No closing the dialog).
  QString exportTarget(const QString &extension, int *firstScene, int *lastScene);

  QLineEdit *m_fileName = nullptr;
  QPushButton *m_configureButton = nullptr;
  QLabel *m_restrictions = nullptr;
  QComboBox *m_codecCombo = nullptr;
};
