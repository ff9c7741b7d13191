/*
 * Builds the export dialogs and carries out what their Export or Print button asks for. Each
 * constructor lays out its rows through the base class's helpers. The export slots then check the
 * input, take a path or a folder with a name, and pass it to the function that writes the export.
 * The movie dialogs leave the checks to exportTarget(), while the others call checkedFolder(),
 * rangeAndNamesAccepted() and accept() themselves, in that order.
 */
#include "animaticmovie.h"
#include "celactionexport.h"
#include "clipsexport.h"
#include "exportanimaticpopup.h"
#include "exportcelactionpopup.h"
#include "exportfinalcutpopup.h"
#include "exportimagepopup.h"
#include "exportquarvpopup.h"
#include "exportxsheetpdfpopup.h"
#include "flashexport.h"
#include "intlineedit.h"
#include "msgbox.h"
#include "panel.h"
#include "scene.h"
#include "sketchimageexport.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tsystem.h"
#include "xsheetpdf.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

ExportAnimaticPopup::ExportAnimaticPopup(QFileSystemModel *folders, AnimaticFormat format)
    : MovieExportPopup(folders, tr("Export Animatic"), &Preferences::lastMovieExportFolder), m_format(format)
{
  labelWidth = 70;
  m_fileName = beginNameAndRange(tr("File Name:"), "fileNameField");
  if (format != Flash)
    addShrink();
  if (format == Avi)
    addCodecGroup();
  endVLayout();
  addButtons(tr("Export"), false);
}

// AVI leaves the switch for the last return, so every path gives a value. Without a default case,
// a compiler can still warn when a new format has no case of its own.
QString ExportAnimaticPopup::extension() const
{
  switch (m_format) {
  case QuickTime:
    return QStringLiteral("mov");
  case Flash:
    return QStringLiteral("swf");
  case Avi:
    break;
  }
  return QStringLiteral("avi");
}

// An empty path from exportTarget() means the export has already been stopped, so nothing is
// written or remembered. The typed scene numbers are turned into a panel range here, because the
// animatic back ends count in panels.
void ExportAnimaticPopup::onExportClicked()
{
  int first = 0;
  int last = 0;
  const QString path = exportTarget(extension(), &first, &last);
  if (path.isEmpty())
    return;
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  // A range without frames stays empty, which the export says.
  int firstPanel = 0;
  int endPanel = 0;
  framedPanelRange(storyBoard, first, last, &firstPanel, &endPanel);
  // The Flash dialog has no shrink row, so this branch must return before m_shrink is read below.
  if (m_format == Flash) {
    exportAnimaticSwf(path, firstPanel, endPanel);
    rememberChosenFolder();
    return;
  }
  // A field value of 0 or less becomes 1, while 4 stays 4. The clamped number also goes to the
  // storyboard and the application, so neither gets a shrink below 1 from here.
  const int shrink = std::max(1, m_shrink->getAcceptedValue());
  exportAnimaticMovie(path, firstPanel, endPanel, shrink, m_format == QuickTime);
  storyBoard->setShrink(shrink);
  TApp::instance()->setShrinkFactor(shrink);
  rememberChosenFolder();
}

ExportFinalCutPopup::ExportFinalCutPopup(QFileSystemModel *folders)
    : MovieExportPopup(folders, tr("Export Final Cut XML"), &Preferences::lastFinalCutExportFolder)
{
  labelWidth = 70;
  m_fileName = beginNameAndRange(tr("File Name:"), "fileNameField");
  addShrink();
  addCodecGroup();
  endVLayout();
  addButtons(tr("Export"), false);
}

// The path is that of the XML document, not of a movie. Unlike the animatic export, this one
// passes scene numbers on without turning them into panels, and leaves the shrink of the
// storyboard and the application as it was.
void ExportFinalCutPopup::onExportClicked()
{
  int first = 0;
  int last = 0;
  const QString path = exportTarget(QStringLiteral("xml"), &first, &last);
  if (path.isEmpty())
    return;
  exportMovieClips(path, first, last, std::max(1, m_shrink->getAcceptedValue()));
  rememberChosenFolder();
}

ExportQuarvPopup::ExportQuarvPopup(QFileSystemModel *folders)
    : ExportPopup(nullptr, folders, tr("Export Quarv Project"), &Preferences::lastQrvExportFolder,
                  &Preferences::lastQrvExportFolder)
{
  // The first name field of this dialog is the project's, so the scene name follows below the
  // range.
  m_projectName = beginNameAndRange(tr("Project Name:"), "projectNameField");
  m_sceneName = addNameField(tr("Scene Name:"), "sceneNameField");
  // addWidget() takes one widget for a label, so the field and its browse button are wrapped in a
  // row widget. As children of the row they are deleted with it.
  auto *row = new QWidget(this);
  row->setFixedHeight(22);
  auto *layout = new QHBoxLayout(row);
  layout->setSpacing(10);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setAlignment(Qt::AlignLeft);
  // Never narrower than its field and button need at the user's font and style.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  m_referenceProject = new QLineEdit(row);
  m_referenceProject->setObjectName(QStringLiteral("referenceProjectField"));
  m_referenceProject->setMaximumHeight(22);
  m_browseButton = new QToolButton(row);
  m_browseButton->setObjectName(QStringLiteral("cameraButton"));
  m_browseButton->setText(QStringLiteral("..."));
  // This limit alone would not hold, because Qt applies a max-width from a style sheet over the
  // one set in code.
  m_browseButton->setMaximumSize(40, 22);
  // The style sheet sizes the "+" and "-" buttons of this name for one narrow sign; "..." needs its own width.
  m_browseButton->setStyleSheet(QStringLiteral("max-width: 40px;"));
  connect(m_browseButton, &QToolButton::clicked, this, &ExportQuarvPopup::onBrowserProjectClicked);
  layout->addWidget(m_referenceProject);
  layout->addWidget(m_browseButton);
  addWidget(tr("Reference Project:"), row);
  endVLayout();
  addButtons(tr("Export"), false);
}

// The reference project is emptied, so a choice made in an earlier opening does not carry over
// into the next export.
void ExportQuarvPopup::resetNames()
{
  m_projectName->setText(TApp::instance()->getProposedName());
  m_sceneName->setText(tr("Scene"));
  m_referenceProject->clear();
}

ExportImagePopup::ExportImagePopup(QFileSystemModel *folders)
    : ExportPopup(nullptr, folders, tr("Export Sketches"), &Preferences::lastImageExportFolder,
                  &Preferences::lastImageExportFolder)
{
  labelWidth = 70;
  m_fileName = beginNameAndRange(tr("File Name:"), "fileNameField");
  endVLayout();
  addButtons(tr("Export"), false);
}

void ExportImagePopup::resetNames()
{
  m_fileName->setText(tr("Image"));
}

void ExportImagePopup::onExportClicked()
{
  const QString folder = checkedFolder();
  // The folder is tested first, so without one the range and name checks do not run and the user
  // sees only the message of checkedFolder().
  if (folder.isEmpty() || !rangeAndNamesAccepted({m_fileName->text()}))
    return;
  // accept() only hides the dialog, so the fields can still be read in the next line.
  accept();
  exportSketchImages(folder, m_fileName->text(), fromScene(), toScene());
  rememberChosenFolder();
}

// Opens in the folder of the sketch export, but the null last argument means it never changes that
// folder.
ExportCelActionPopup::ExportCelActionPopup(QFileSystemModel *folders)
    : ExportPopup(nullptr, folders, tr("Export Cel Action"), &Preferences::lastImageExportFolder, nullptr)
{
  labelWidth = 70;
  m_fileName = beginNameAndRange(tr("File Name:"), "fileNameField");
  endVLayout();
  addButtons(tr("Export"), false);
}

void ExportCelActionPopup::resetNames()
{
  m_fileName->setText(TApp::instance()->getProposedName());
}

void ExportCelActionPopup::onExportClicked()
{
  // The range only gates the export: the file always holds the whole storyboard.
  const QString folder = checkedFolder();
  if (folder.isEmpty() || !rangeAndNamesAccepted({m_fileName->text()}))
    return;
  accept();
  QString name = m_fileName->text();
  // Only a name without a suffix gets one: "board" becomes "board.c2D", while "board.v2" stays as
  // typed.
  if (QFileInfo(name).suffix().isEmpty())
    name += QStringLiteral(".c2D");
  exportCelAction(folder + QLatin1Char('/') + name, m_openDocument);
}

// Replaces the base version, which also remembers the clicked folder. This dialog has none to
// remember.
void ExportCelActionPopup::onCancelClicked()
{
  reject();
}

ExportXSheetPDFPopup::ExportXSheetPDFPopup(QWidget *parent, QFileSystemModel *folders)
    : ExportPopup(parent, folders, tr("Print PDF"), &Preferences::lastQrvExportFolder, nullptr)
{
  m_fileName = beginNameAndRange(tr("Filename:"), "fileNameField");
  endVLayout();
  addButtons(tr("Print"), true);
}

void ExportXSheetPDFPopup::resetNames()
{
  m_fileName->setText(TApp::instance()->getProposedName());
}

void ExportXSheetPDFPopup::onPrintClicked()
{
  const QString folder = checkedFolder();
  const int from = fromScene();
  const int to = toScene();
  if (folder.isEmpty() || !rangeAndNamesAccepted({m_fileName->text()}))
    return;
  // The suffix has to be added before the question about an existing file. Otherwise typing
  // "board" would look for "board" and miss a "board.pdf" that is about to be replaced.
  QString name = m_fileName->text();
  if (QFileInfo(name).suffix().isEmpty())
    name += QStringLiteral(".pdf");
  const QString path = folder + QLatin1Char('/') + name;
  // Only the first button, Yes, answers 1. With any other answer the slot returns before accept(),
  // so the dialog stays open for another name.
  if (TSystem::isNameTaken(TFilePath(path)) &&
      MsgBox(QUESTION, tr("File %1 already exists.\nDo you want to overwrite?").arg(name), {tr("Yes"), tr("Cancel")},
             -1) != 1)
    return;
  accept();
  TApp *application = TApp::instance();
  QString error;
  // The writer counts from 0 and the fields from 1, so a typed range of 1 to 3 goes in as 0 to 2.
  // The dialog is already closed by now, so a failure is shown in a box of its own and the
  // document is not opened.
  if (!writeXSheetPdf(application->getXSheetViewer(), application->getStoryBoardHandle()->getStoryBoard(), path,
                      from - 1, to - 1, this, &error)) {
    MsgBox(WARNING, error);
    return;
  }
  showGeneratedDocument(path);
}
