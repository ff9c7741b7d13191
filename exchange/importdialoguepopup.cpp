/*
 * Reads a lip-sync breakdown into two parallel lists and copies a chosen stretch of it into a
 * dialogue track. setMagPieFile() must come first: it loads the file and sets the ranges and the
 * track list from the current scene and storyboard. onImportClicked() then looks up scene and
 * track afresh, checks the lines, clears the scene's keys and writes the new ones. Lines, frames
 * and tracks count from 1 in the fields, while the lists and the storyboard's tracks are indexed
 * from 0.
 */
#include "importdialoguepopup.h"

#include "dialogue.h"
#include "intlineedit.h"
#include "msgbox.h"
#include "panel.h"
#include "panelhandle.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tsystem.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>

MagPieFile::MagPieFile(const QString &path) : m_path(path)
{
  // Only a plain file: a pipe in its place would hold the program until something wrote to it.
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(path), &m_error))
    return;
  file.setTextModeEnabled(true);
  // The file is outside input: one that no breakdown of maxLines lines comes near is not read at all, so that
  // no line of it can take the memory.
  if (file.size() > maxBytes) {
    m_error = tr("The file is too large for a lip-sync breakdown (%1 bytes).").arg(file.size());
    return;
  }
  QTextStream stream(&file);
  QString line;
  while (stream.readLineInto(&line) && m_phonemes.size() < maxLines) {
    if (line == QLatin1String("Quarv") || !line.contains(QLatin1Char('|')))
      continue;
    // The line holds at least one "|", so part 1 exists: "12|AI|hello" gives "AI" and "hello".
    // value(2) yields an empty string where part 2 is missing, which keeps both lists the same
    // length.
    const QStringList parts = line.split(QLatin1Char('|'));
    m_phonemes.append(parts.at(1));
    m_comments.append(parts.value(2));
    // The size after the append is the line's number from 1. The numbers arrive ascending, as the
    // binary search in isMalformed() needs.
    if (parts.size() < 3)
      m_malformed.append(m_phonemes.size());
  }
}

namespace
{
IntLineEdit *lineField(QWidget *parent, const char *name)
{
  auto *field = new IntLineEdit(parent);
  field->setObjectName(QLatin1String(name));
  field->setMaximumSize(60, 22);
  // Five digits hold the largest line number, 99999.
  field->setMaxLength(5);
  return field;
}
}

ImportDialoguePopup::ImportDialoguePopup(QWidget *parent) : HvDialog(parent, true, 12)
{
  setWindowTitle(tr("Import Dialogue"));
  labelWidth = 80;
  beginVLayout();
  addSeparator(tr("Frame Range"));
  m_fromLine = lineField(this, "fromLineField");
  m_toLine = lineField(this, "toLineField");
  auto *range = new QHBoxLayout;
  range->setContentsMargins(0, 0, 0, 0);
  range->addWidget(m_fromLine);
  auto *toLabel = new QLabel(tr("To:"), this);
  toLabel->setMaximumHeight(22);
  range->addWidget(toLabel);
  range->addWidget(m_toLine);
  range->addStretch(1);
  addLayout(tr("From:"), range);
  addSeparator(tr("Expose"));
  m_fromFrame = lineField(this, "fromFrameField");
  addWidget(tr("From Frame:"), m_fromFrame);
  m_column = new QComboBox(this);
  m_column->setObjectName(QStringLiteral("columnCombo"));
  m_column->setMaximumHeight(22);
  addWidget(tr("Column:"), m_column);
  endVLayout();

  m_importButton = new QPushButton(tr("Import"), this);
  m_importButton->setObjectName(QStringLiteral("importButton"));
  m_cancelButton = new QPushButton(tr("Cancel"), this);
  m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(m_importButton, &QPushButton::clicked, this, &ImportDialoguePopup::onImportClicked);
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  addButtonBarWidget(m_importButton, m_cancelButton);
}

ImportDialoguePopup::~ImportDialoguePopup() = default;

Halvern::Scene *ImportDialoguePopup::currentScene() const
{
  TApp *app = TApp::instance();
  // A current page decides alone: the panel is not asked even when the page has no scene.
  if (XSheetPage *page = app->getXSheetPageHandle()->getPage())
    return page->getScene();
  const Halvern::Panel *panel = app->getPanelHandle()->getPanel();
  return panel ? panel->getScene() : nullptr;
}

void ImportDialoguePopup::setMagPieFile(const QString &path)
{
  m_file = std::make_unique<MagPieFile>(path);
  const int lines = m_file->getLineCount();
  m_fromLine->setRange(1, lines);
  m_fromLine->setValue(1);
  m_toLine->setRange(1, lines);
  m_toLine->setValue(lines);
  const Halvern::Scene *scene = currentScene();
  // Without a scene the range shrinks to frame 1, and onImportClicked() does nothing.
  m_fromFrame->setRange(1, scene ? scene->getDuration() : 1);
  m_fromFrame->setValue(1);
  m_column->clear();
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  for (int i = 0; storyBoard && i < storyBoard->getDialogueCount(); ++i)
    m_column->addItem(QString::number(i + 1));
  update();
}

void ImportDialoguePopup::onImportClicked()
{
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const Halvern::Scene *scene = currentScene();
  // The combo box shows numbers from 1, so "2" stands for track index 1.
  Dialogue *track = storyBoard ? storyBoard->getDialogue(m_column->currentText().toInt() - 1) : nullptr;
  if (!m_file || !scene || !track)
    return;
  const int from = m_fromLine->getValue();
  const int to = m_toLine->getValue();
  const int lines = m_file->getLineCount();
  // Checked before the track is touched, so a refused import leaves its entries as they were.
  if (from < 1 || to > lines) {
    MsgBox(WARNING, tr("The lines to import must lie between 1 and %1.").arg(lines));
    return;
  }
  const int firstFrame = m_fromFrame->getValue();
  const int start = storyBoard->getSceneStartFrame(scene);
  const int duration = scene->getDuration();
  // Keys are storyboard frames counted from 1: a scene that starts at 48 and lasts 24 frames owns
  // the keys 49 to 72.
  for (int key = start + 1; key <= start + duration; ++key)
    track->removeEntry(key);
  const QStringList phonemes = m_file->getPhonemes();
  const QStringList comments = m_file->getComments();
  QStringList malformed;
  for (int line = from; line <= to; ++line) {
    if (m_file->isMalformed(line)) {
      malformed << QString::number(line);
      continue;
    }
    track->setEntry(start + firstFrame + line - from, phonemes.at(line - 1), comments.at(line - 1));
  }
  // The keys are the storyboard's: closing must ask to save them.
  TApp::instance()->getStoryBoardHandle()->setModified(true);
  if (!malformed.isEmpty())
    MsgBox(WARNING, tr("These lines of %1 have no comment part and were not imported: %2.")
                        .arg(m_file->getPath(), malformed.join(QStringLiteral(", "))));
  accept();
}
