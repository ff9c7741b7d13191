/*
 * Builds, edits, copies and destroys a storyboard's panel. Drawings and transitions are reference
 * counted: their setters go through replaceHeld(), and the destructor gives back the references
 * still held. Captions are plain objects that the panel owns and deletes itself. Changes of scene,
 * number, notes or duration emit propertiesChanged(), but only when the value really differs;
 * changes of captions, drawings and transitions emit nothing.
 */
#include "panel.h"

#include "camera.h"
#include "layer.h"
#include "modelcontext.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "transition.h"

#include <algorithm>

namespace
{
// Releases the counted object held in a field and stores the new one with a reference of its own.
template <class T>
void replaceHeld(T *&field, T *value)
{
  // Storing the same object again must not release it first: that could drop its last reference
  // and leave addRef() working on a deleted object.
  if (field == value)
    return;
  if (field)
    field->release();
  field = value;
  if (field)
    field->addRef();
}

// A fade held elsewhere, or a dissolve or wipe that lives on in its partner panel, must not keep pointing to a
// panel being destroyed: a later validity check would read freed memory.
void forgetPanel(Transition *transition, const Halvern::Panel *panel)
{
  if (!transition)
    return;
  if (transition->getFromPanel() == panel)
    transition->setFromPanel(nullptr);
  if (auto *dissolve = dynamic_cast<DissolveTransition *>(transition); dissolve && dissolve->getToPanel() == panel)
    dissolve->setToPanel(nullptr);
}
}

namespace Halvern
{
Panel::Panel(Scene *scene, bool createContent) : m_scene(scene)
{
  StoryBoard *storyBoard = ModelContext::instance()->getCurrentStoryBoard();
  // With 7 panels in the storyboard this gives 8; without a storyboard it gives 1.
  setNumber((storyBoard ? storyBoard->getPanelCount() : 0) + 1);
  if (scene)
    scene->addPanel(this);
  // Stored directly, because setDuration() would also rebuild the panel index; the minimum of one
  // frame is the same.
  m_frames = std::max(1, ModelContext::instance()->getDefaultPanelDuration());

  if (createContent) {
    auto *sketch = new Sketch(this);
    auto *background = new Layer(true);
    background->name = QStringLiteral("BG");
    sketch->addLayer(background);
    const QSize canvas = storyBoard ? storyBoard->getCanvasSize() : ModelContext::instance()->getCanvasSize();
    auto *camera = new Camera();
    // A canvas of 640 x 480 puts the camera at (320, 240).
    camera->setStartPos(QPointF(canvas.width() * 0.5, canvas.height() * 0.5));
    sketch->setCamera(camera);
    setSketch(sketch);
  }

  if (storyBoard) {
    const QStringList titles = storyBoard->getCaptionTitles();
    for (const QString &title : titles)
      m_captions.append(new PanelCaption{title, QString()});
  }
}

Panel::~Panel()
{
  qDeleteAll(m_captions);
  // Both transitions must forget the panel before the releases below, after which they may no
  // longer exist.
  forgetPanel(m_startTransition, this);
  forgetPanel(m_endTransition, this);
  if (m_sketch)
    m_sketch->release();
  if (m_sketchNote)
    m_sketchNote->release();
  if (m_startTransition)
    m_startTransition->release();
  if (m_endTransition)
    m_endTransition->release();
}

void Panel::destroy() const
{
  // A worker thread that drops the last reference only queues the deletion, which then runs on the
  // panel's own thread.
  deleteOnOwnThread(this);
}

void Panel::setScene(Scene *scene)
{
  if (m_scene == scene)
    return;
  m_scene = scene;
  emit propertiesChanged();
}

void Panel::setNumber(int number)
{
  if (m_number == number)
    return;
  m_number = number;
  emit propertiesChanged();
}

void Panel::setNote1(const QString &note)
{
  if (m_note1 == note)
    return;
  m_note1 = note;
  emit propertiesChanged();
}

void Panel::setNote2(const QString &note)
{
  if (m_note2 == note)
    return;
  m_note2 = note;
  emit propertiesChanged();
}

void Panel::setDuration(int frames)
{
  frames = std::max(1, frames);
  if (m_frames == frames)
    return;
  m_frames = frames;
  // Comes before the signal, so that its receivers already find the index rebuilt for the new
  // duration.
  if (StoryBoard *storyBoard = ModelContext::instance()->getCurrentStoryBoard())
    storyBoard->rebuildPanelIndex();
  emit propertiesChanged();
}

void Panel::setSketch(Sketch *sketch)
{
  // Null is ignored, so a drawing can be replaced but not removed; setSketchNote() does accept
  // null and clears its field.
  if (!sketch)
    return;
  replaceHeld(m_sketch, sketch);
}

void Panel::createSketchNote()
{
  if (m_sketchNote)
    return;
  auto *note = new Sketch(this);
  note->addLayer(new Layer(true));
  replaceHeld(m_sketchNote, note);
}

void Panel::setSketchNote(Sketch *sketch)
{
  replaceHeld(m_sketchNote, sketch);
}

void Panel::removeSketchNote()
{
  // The cast is needed because T cannot be deduced from a bare nullptr.
  replaceHeld(m_sketchNote, static_cast<Sketch *>(nullptr));
}

void Panel::setStartTransition(Transition *transition)
{
  replaceHeld(m_startTransition, transition);
}

void Panel::setEndTransition(Transition *transition)
{
  replaceHeld(m_endTransition, transition);
}

Transition *Panel::getTransitionAt(int frame) const
{
  if (m_startTransition && frame <= m_startTransition->getLengthAsStart())
    return m_startTransition;
  // In a panel of 24 frames, an end length of 6 applies from frame 18 on.
  if (m_endTransition && frame >= m_frames - m_endTransition->getLengthAsEnd())
    return m_endTransition;
  return nullptr;
}

PanelPosition Panel::getPositionInScene() const
{
  if (!m_scene)
    return OnlyPanel;
  const int count = m_scene->getPanelCount();
  if (count <= 1)
    return OnlyPanel;
  const int index = m_scene->getPanelIndex(this);
  if (index == 0)
    return FirstPanel;
  if (index == count - 1)
    return LastPanel;
  return MiddlePanel;
}

PanelCaption *Panel::getCaption(int index) const
{
  return getItemOrNull(m_captions, index);
}

void Panel::setCaptionText(int index, const QString &text)
{
  if (PanelCaption *caption = getCaption(index))
    caption->text = text;
}

void Panel::setCaptionTitle(int index, const QString &title)
{
  if (PanelCaption *caption = getCaption(index))
    caption->title = title;
}

void Panel::insertCaption(int index, const QString &title)
{
  // An index equal to the count is valid and appends the caption.
  if (index < 0 || index > m_captions.size())
    return;
  m_captions.insert(index, new PanelCaption{title.isEmpty() ? tr("Text") : title, QString()});
}

void Panel::removeCaption(int index)
{
  if (index < 0 || index >= m_captions.size())
    return;
  delete m_captions.takeAt(index);
}

void Panel::moveCaption(int from, int to)
{
  const int count = m_captions.size();
  if (from < 0 || from >= count || to < 0 || to >= count)
    return;
  // The target is the position after the move: moving 0 to 2 turns A, B, C into B, C, A.
  m_captions.move(from, to);
}

void Panel::clearCaptions()
{
  qDeleteAll(m_captions);
  m_captions.clear();
}

Panel *Panel::clone() const
{
  auto *copy = new Panel(nullptr, false);
  if (m_sketch)
    copy->setSketch(m_sketch->clone(copy));
  copy->setNote1(m_note1);
  copy->setNote2(m_note2);
  copy->setDuration(m_frames);
  // The constructor has already made the copy's captions, one per title of the current storyboard,
  // so only the texts are copied, by position. A text whose index has no caption in the copy is
  // dropped.
  for (int i = 0; i < m_captions.size(); ++i)
    copy->setCaptionText(i, m_captions.at(i)->text);
  return copy;
}
}

void appendPanelWithRef(QList<Halvern::Panel *> &list, Halvern::Panel *panel)
{
  list.append(panel);
  // The list holds bare pointers, so whoever removes an entry must also release the reference
  // taken here.
  panel->addRef();
}

QList<Halvern::Panel *> clonePanelList(const QList<Halvern::Panel *> &list)
{
  QList<Halvern::Panel *> copies;
  for (const Halvern::Panel *panel : list)
    appendPanelWithRef(copies, panel->clone());
  return copies;
}
