#pragma once

#include "tsmartobject.h"

#include <QList>
#include <QObject>
#include <QString>

class Sketch;
class Transition;

// One caption of a panel: the title of its caption column and the caption text.
struct PanelCaption
{
  QString title;
  QString text;
};

// Where a panel stands in its scene.
enum PanelPosition
{
  OnlyPanel = 0,
  FirstPanel = 1,
  LastPanel = 2,
  MiddlePanel = 3
};

namespace Halvern
{
class Scene;

// One panel of a scene: duration, notes, one caption per caption column of the storyboard, its drawing, an
// optional sketch note, and its opening and closing transitions. The panel holds one reference to each
// drawing and transition it keeps.
class Panel : public QObject, public TSmartObject
{
  Q_OBJECT

public:
  // Reads the current storyboard of the model context for the provisional number and the caption titles; with
  // createContent the panel gets a drawing with a background layer "BG" and a centred camera.
  Panel(Scene *scene, bool createContent);
  ~Panel() override;

  Scene *getScene() const { return m_scene; }
  void setScene(Scene *scene);
  int getNumber() const { return m_number; }
  void setNumber(int number);
  int getGlobalIndex() const { return m_globalIndex; }
  void setGlobalIndex(int index) { m_globalIndex = index; }
  QString getNote1() const { return m_note1; }
  void setNote1(const QString &note);
  QString getNote2() const { return m_note2; }
  void setNote2(const QString &note);

  int getDuration() const { return m_frames; }
  // A duration below 1 is stored as 1 so that the storyboard's end frames always rise; rebuilds the current
  // storyboard's panel index.
  void setDuration(int frames);

  Sketch *getSketch() const { return m_sketch; }
  void setSketch(Sketch *sketch);
  bool hasSketchNote() const { return m_sketchNote; }
  Sketch *getSketchNote() const { return m_sketchNote; }
  void createSketchNote();
  void setSketchNote(Sketch *sketch);
  void removeSketchNote();

  Transition *getStartTransition() const { return m_startTransition; }
  void setStartTransition(Transition *transition);
  Transition *getEndTransition() const { return m_endTransition; }
  void setEndTransition(Transition *transition);
  bool hasTransitions() const { return m_startTransition || m_endTransition; }
  // The transition drawn at a frame within the panel; the start transition wins where both apply.
  Transition *getTransitionAt(int frame) const;

  PanelPosition getPositionInScene() const;

  int getCaptionCount() const { return m_captions.size(); }
  PanelCaption *getCaption(int index) const;
  void setCaptionText(int index, const QString &text);
  void setCaptionTitle(int index, const QString &title);
  void insertCaption(int index, const QString &title);
  void removeCaption(int index);
  void moveCaption(int from, int to);
  void clearCaptions();

  // A copy without scene, sketch note or transitions; its drawing is a deep copy.
  Panel *clone() const;

signals:
  void propertiesChanged();

protected:
  void destroy() const override;

private:
  Scene *m_scene;
  int m_number = -1;
  int m_globalIndex = 0;
  QString m_note1;
  QString m_note2;
  int m_frames = 0;
  QList<PanelCaption *> m_captions;
  Sketch *m_sketch = nullptr;
  Sketch *m_sketchNote = nullptr;
  Transition *m_startTransition = nullptr;
  Transition *m_endTransition = nullptr;
};
}

// Appends a panel to a list and adds the reference the list holds.
void appendPanelWithRef(QList<Halvern::Panel *> &list, Halvern::Panel *panel);
// Clones of every panel of a list, each with one reference.
QList<Halvern::Panel *> clonePanelList(const QList<Halvern::Panel *> &list);
