#pragma once

#include "hvdialog.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>

class IntLineEdit;
class QComboBox;
class QPushButton;

namespace Halvern
{
class Scene;
}

// A lip-sync file exported by MagPie, read whole when made. Every line that contains "|" is one line of the
// file's breakdown, numbered from 1: its second "|"-separated part is the phoneme and its third the comment;
// the header line "Quarv" and lines without "|" are passed over. A line without a third part is malformed: it
// keeps its number but has no entry.
class MagPieFile
{
  Q_DECLARE_TR_FUNCTIONS(MagPieFile)

public:
  explicit MagPieFile(const QString &path);

  QString getPath() const { return m_path; }
  int getLineCount() const { return m_phonemes.size(); }
  QStringList getPhonemes() const { return m_phonemes; }
  QStringList getComments() const { return m_comments; }
  // Whether line n (from 1) has both its parts.
  bool isMalformed(int line) const { return std::binary_search(m_malformed.cbegin(), m_malformed.cend(), line); }
  // Why the file gave no lines, when it could not be read.
  QString getError() const { return m_error; }

  // The most lines a file may give: the line fields count no further.
  static constexpr int maxLines = 99999;
  // The largest file read.
  static constexpr qint64 maxBytes = 16 * 1024 * 1024;

private:
  QString m_path;
  QStringList m_phonemes;
  QStringList m_comments;
  // The malformed lines' numbers, ascending.
  QList<int> m_malformed;
  QString m_error;
};

// The "Import Dialogue" dialog: the lines of a MagPie file to take, the frame of the current scene where the
// first of them lands and the dialogue track that receives them. The current scene is the one of the current
// exposure-sheet page, else the one of the current panel. The track is changed directly, without undo.
class ImportDialoguePopup : public HvDialog
{
  Q_OBJECT

public:
  explicit ImportDialoguePopup(QWidget *parent);
  ~ImportDialoguePopup() override;

  // Reads the file, which replaces the one held before, and resets the fields to all its lines from the scene's
  // first frame on the first track.
  void setMagPieFile(const QString &path);
  const MagPieFile *getMagPieFile() const { return m_file.get(); }

public slots:
  // Clears the scene's frames on the chosen track and writes the chosen lines from the chosen frame on, then
  // closes the dialog. Nothing happens, and the dialog stays open, without a current scene, without such a
  // track, or when the lines asked for lie outside the file; malformed lines are left out and reported.
  void onImportClicked();

private:
  Halvern::Scene *currentScene() const;

  std::unique_ptr<MagPieFile> m_file;
  IntLineEdit *m_fromLine = nullptr;
  IntLineEdit *m_toLine = nullptr;
  IntLineEdit *m_fromFrame = nullptr;
  QComboBox *m_column = nullptr;
  QPushButton *m_importButton = nullptr;
  QPushButton *m_cancelButton = nullptr;
};
