/*
 * Builds a dialog in which the user picks scenes, a thumbnail size and an alignment, then
 * regenerates the thumbnails on the pages of those scenes. resetFields() loads the stored
 * preferences into the controls, and onGenerateClicked() writes them back before any page is
 * treated. The size field and the slider mirror each other through two slots that compare before
 * they write. During generation the objects of each page before and after are collected in one
 * undo command, which pushUndo() then receives.
 */
#include "thumbnailspopup.h"

#include "intlineedit.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tsmartobject.h"
#include "undo.h"
#include "vectorobject.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QUndoCommand>

#include <algorithm>

namespace
{
using Objects = QList<TSmartPointerT<VectorObject>>;

Objects objectsOf(const XSheetPage *page)
{
  // Smart pointers instead of raw ones, so that thumbnails taken off the page live on while a list
  // still holds them.
  Objects objects;
  for (int i = 0; i < page->getThumbCount(); ++i)
    objects.append(TSmartPointerT<VectorObject>(page->getThumb(i)));
  return objects;
}

// Swaps the whole object list of the page's sketch for the given one, in the same order. The image
// update and the notification come after the last insertion, so that they meet the finished list.
void setObjects(XSheetPage *page, const Objects &objects)
{
  Sketch *sketch = page->getSketch();
  while (sketch->getObjectCount() > 0)
    sketch->removeObjectAt(sketch->getObjectCount() - 1);
  for (int i = 0; i < objects.size(); ++i)
    sketch->insertObject(i, objects.at(i).getPointer());
  page->updateThumbImages();
  page->notifySketchModified();
}

// The thumbnails of the treated pages before and after a generation; the first redo has already happened.
class UndoGenerateThumbnails final : public QUndoCommand
{
public:
  UndoGenerateThumbnails() : QUndoCommand(QObject::tr("Generate Thumbnails")) {}

  // Call this once the new thumbnails exist: the "after" list is read from the page here, while
  // the "before" list has to be brought by the caller.
  void addPage(XSheetPage *page, const Objects &before)
  {
    m_pages.append({TSmartPointerT<XSheetPage>(page), before, objectsOf(page)});
  }
  bool isEmpty() const { return m_pages.isEmpty(); }

  void undo() override
  {
    for (const PageChange &change : std::as_const(m_pages))
      setObjects(change.page.getPointer(), change.before);
  }
  void redo() override
  {
    // A QUndoStack runs redo() as soon as a command is pushed, when the pages already hold the new
    // thumbnails. That first call therefore just sets m_done.
    if (m_done) {
      for (const PageChange &change : std::as_const(m_pages))
        setObjects(change.page.getPointer(), change.after);
    }
    m_done = true;
  }

private:
  struct PageChange
  {
    // Held by smart pointer as well, so that undo() and redo() still have a page to write to later
    // on.
    TSmartPointerT<XSheetPage> page;
    Objects before;
    Objects after;
  };
  QList<PageChange> m_pages;
  bool m_done = false;
};

void generateSceneThumbnails(Halvern::Scene *scene, UndoGenerateThumbnails *undo)
{
  // The callers may hand in null, for instance when the current page has no scene.
  if (!scene)
    return;
  for (int i = 0; i < scene->getXSheetPageCount(); ++i) {
    XSheetPage *page = scene->getXSheetPage(i);
    // Has to be read before removeAllThumbs(), since afterwards the old thumbnails can't be
    // collected from the page.
    const Objects before = objectsOf(page);
    page->removeAllThumbs();
    page->generateThumbs();
    page->notifySketchModified();
    undo->addPage(page, before);
  }
}

IntLineEdit *numberField(QWidget *parent, const char *name, int minimum, int maximum)
{
  auto *field = new IntLineEdit(parent, minimum, minimum, maximum);
  field->setObjectName(QLatin1String(name));
  field->setMaximumSize(40, 22);
  // Three characters are enough for the largest maximum used in this dialog, 999.
  field->setMaxLength(3);
  return field;
}

QHBoxLayout *row()
{
  auto *layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}
} // namespace

ThumbnailsPopup::ThumbnailsPopup(QWidget *parent) : HvDialog(parent, true, 12)
{
  setWindowTitle(tr("Generate Thumbnails"));
  labelWidth = 80;
  beginVLayout();
  m_allScenes = new QRadioButton(tr("All Scenes"), this);
  m_fromScene = new QRadioButton(tr("From Scene:"), this);
  m_fromScene->setMaximumHeight(22);
  m_currentScene = new QRadioButton(tr("Current Scene"), this);
  // The scene buttons need a group for its buttonClicked signal. The alignment buttons further
  // down have none and exclude each other because they share one parent widget.
  m_sceneGroup = new QButtonGroup;
  m_sceneGroup->setParent(this);
  for (QRadioButton *button : {m_allScenes, m_fromScene, m_currentScene})
    m_sceneGroup->addButton(button);
  connect(m_sceneGroup, &QButtonGroup::buttonClicked, this, &ThumbnailsPopup::onSceneButtonClicked);
  // setChecked() doesn't emit buttonClicked, so onSceneButtonClicked() isn't run here; the range
  // fields are enabled from the start, which fits this choice.
  m_fromScene->setChecked(true);
  m_from = numberField(this, "fromField", 1, 999);
  m_to = numberField(this, "toField", 1, 999);
  auto *toLabel = new QLabel(tr("To Scene:"), this);
  toLabel->setMaximumHeight(22);
  addWidget(QString(), m_allScenes);
  addWidget(QString(), m_currentScene);
  QHBoxLayout *range = row();
  range->addWidget(m_fromScene);
  range->addWidget(m_from);
  range->addWidget(toLabel);
  range->addWidget(m_to);
  range->addStretch(1);
  addLayout(QString(), range);
  addSeparator();

  auto *alignment = new QWidget(this);
  QHBoxLayout *alignmentRow = row();
  m_left = new QRadioButton(tr("Left"), alignment);
  m_center = new QRadioButton(tr("Center"), alignment);
  m_right = new QRadioButton(tr("Right"), alignment);
  for (QRadioButton *button : {m_left, m_center, m_right}) {
    button->setFixedSize(60, 22);
    alignmentRow->addWidget(button);
  }
  m_left->setChecked(true);
  alignmentRow->addStretch(1);
  alignment->setLayout(alignmentRow);
  addWidget(tr("Alignment:"), alignment);

  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setObjectName(QStringLiteral("sizeSlider"));
  // The same limits stand in the size field and in the clamp of onSizeChanged(); change them
  // together.
  m_slider->setRange(10, 100);
  m_slider->setMaximumWidth(80);
  m_size = numberField(this, "sizeField", 10, 100);
  // Return emits both signals of the field. The second call finds text and slider already equal
  // and changes nothing.
  connect(m_size, &QLineEdit::editingFinished, this, &ThumbnailsPopup::onSizeChanged);
  connect(m_size, &QLineEdit::returnPressed, this, &ThumbnailsPopup::onSizeChanged);
  connect(m_slider, &QSlider::valueChanged, this, &ThumbnailsPopup::onSliderChanged);
  QHBoxLayout *size = row();
  size->addWidget(m_size);
  size->addWidget(new QLabel(QStringLiteral("%"), this));
  size->addWidget(m_slider);
  size->addStretch(1);
  addLayout(tr("Size:"), size);
  endVLayout();

  auto *generate = new QPushButton(tr("Generate"), this);
  generate->setObjectName(QStringLiteral("generateButton"));
  auto *cancel = new QPushButton(tr("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(generate, &QPushButton::clicked, this, &ThumbnailsPopup::onGenerateClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  addButtonBarWidget(generate, cancel);
}

void ThumbnailsPopup::resetFields()
{
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const int scenes = storyBoard ? storyBoard->getSceneCount() : 1;
  m_from->setRange(1, scenes);
  m_to->setRange(1, scenes);
  const int size = TApp::instance()->getPreferences().thumbnailSize;
  m_size->setText(QString::number(size));
  m_slider->setValue(size);
  // The numbers are those onGenerateClicked() stores: 0 left, 1 centre, 2 right. Another value
  // leaves the checked button as it is.
  switch (TApp::instance()->getPreferences().thumbnailAlignment) {
  case 0:
    m_left->setChecked(true);
    break;
  case 1:
    m_center->setChecked(true);
    break;
  case 2:
    m_right->setChecked(true);
    break;
  default:
    break;
  }
  m_from->setText(QStringLiteral("1"));
  m_from->setKeptValue(1);
  m_to->setText(QString::number(scenes));
  m_to->setKeptValue(scenes);
}

void ThumbnailsPopup::onSceneButtonClicked(QAbstractButton *button)
{
  const bool range = button == m_fromScene;
  m_from->setEnabled(range);
  m_to->setEnabled(range);
}

void ThumbnailsPopup::onSizeChanged()
{
  const int value = std::clamp(m_size->getValue(), 10, 100);
  // Comparing texts also tidies the notation: "050" is rewritten as "50". setText() doesn't emit
  // editingFinished, so this slot isn't entered again.
  if (m_size->text() != QString::number(value))
    m_size->setText(QString::number(value));
  if (m_slider->value() != value)
    m_slider->setValue(value);
}

void ThumbnailsPopup::onSliderChanged(int value)
{
  // The comparison ends the round trip: when onSizeChanged() moves the slider, the field already
  // shows the value and keeps its text.
  if (m_size->getValue() != value)
    m_size->setText(QString::number(value));
}

void ThumbnailsPopup::onGenerateClicked()
{
  TApp *application = TApp::instance();
  StoryBoard *storyBoard = application->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return;
  // generateThumbs() is called without a size or alignment, so the choice is put into the
  // preferences before any page is treated.
  application->getPreferences().thumbnailSize = m_slider->value();
  application->getPreferences().thumbnailAlignment = m_center->isChecked() ? 1 : m_right->isChecked() ? 2 : 0;
  QList<Halvern::Scene *> scenes;
  if (m_currentScene->isChecked()) {
    XSheetPage *page = application->getXSheetPageHandle()->getPage();
    if (!page)
      return;
    scenes.append(page->getScene());
  } else if (m_fromScene->isChecked()) {
    const int from = m_from->getValue();
    const int to = m_to->getValue();
    // A reversed range does nothing and leaves the dialog open.
    if (to < from)
      return;
    // The fields count scenes from 1, the storyboard from 0: scenes 2 to 4 are read at indices 1,
    // 2 and 3.
    for (int i = from - 1; i <= to - 1; ++i)
      if (Halvern::Scene *scene = storyBoard->getScene(i))
        scenes.append(scene);
  } else {
    for (int i = 0; i < storyBoard->getSceneCount(); ++i)
      scenes.append(storyBoard->getScene(i));
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto *undo = new UndoGenerateThumbnails;
  for (Halvern::Scene *scene : std::as_const(scenes))
    generateSceneThumbnails(scene, undo);
  QApplication::restoreOverrideCursor();
  // Without a treated page there is nothing to undo, and the command is still owned here, so it is
  // deleted.
  if (undo->isEmpty())
    delete undo;
  else
    pushUndo(undo);
  application->getStoryBoardHandle()->setModified(true);
  accept();
}
