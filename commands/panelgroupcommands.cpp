// The panel edits built from the panel and scene commands: splitting and merging panels, regrouping panels
// into scenes, and deleting and moving the selected panels.

#include "panelcommands.h"

#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "undo.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUndoCommand>

#include <vector>

namespace
{
// Reads the place afresh from the storyboard, so it holds until the next insert, move or delete;
// loops below call it again before every step. A panel without a scene gets panel index -1.
PanelLocation locationOf(const StoryBoard *storyBoard, const Halvern::Panel *panel)
{
  const Halvern::Scene *scene = panel->getScene();
  return {storyBoard->getSceneIndex(scene), scene ? scene->getPanelIndex(panel) : -1};
}

// Cuts a caption at a character: the first part stays in the panel, the rest goes to the new panel.
class UndoSplitPanel final : public QUndoCommand
{
public:
  // The constructor takes the full caption text while the first panel still has it. A column
  // without a caption leaves the saved text empty, and setText() then skips that panel.
  UndoSplitPanel(Halvern::Panel *first, Halvern::Panel *second, int column, int position)
      : m_first(first), m_second(second), m_column(column), m_position(position)
  {
    if (PanelCaption *caption = first->getCaption(column))
      m_saved = caption->text;
  }

  // Both halves are cut from the saved text, not from the panels' present texts, so redo gives the
  // same result however often it runs. With "abcdef" and position 2 the first panel gets "ab" and
  // the second "cdef".
  void redo() override
  {
    setText(m_first.getPointer(), splitRichText(m_saved, m_position, false));
    setText(m_second, splitRichText(m_saved, m_position, true));
  }

  // The second panel gets the full text too, because splitPanel() had copied it there before this
  // command was pushed.
  void undo() override
  {
    setText(m_first.getPointer(), m_saved);
    setText(m_second, m_saved);
  }

private:
  void setText(Halvern::Panel *panel, const QString &text)
  {
    if (PanelCaption *caption = panel->getCaption(m_column))
      caption->text = text;
  }

  // A counted reference, so the first panel stays alive as long as this command does.
  TSmartPointerT<Halvern::Panel> m_first;
  Halvern::Panel *m_second;
  int m_column;
  int m_position;
  QString m_saved;
};

// A missing caption yields an empty string, so the list has exactly `columns` entries. The merge
// relies on that when it reads texts.at(j) for each column.
QStringList captionTexts(const Halvern::Panel *panel, int columns)
{
  QStringList texts;
  for (int j = 0; j < columns; ++j)
    texts << (panel->getCaption(j) ? panel->getCaption(j)->text : QString());
  return texts;
}

void setCaptionTexts(Halvern::Panel *panel, const QStringList &texts)
{
  for (int j = 0; j < texts.size(); ++j)
    panel->setCaptionText(j, texts.at(j));
}

// Gives the target the joined captions of the panels of the set and their summed duration. The target's own
// texts are kept too, so that undo gives them back also when the target is not one of the set.
class UndoMergePanels final : public QUndoCommand
{
public:
  // Texts and durations are read here, while the set's indices still name the original panels;
  // mergePanels() deletes panels only after this command is pushed. Indices without a panel are
  // skipped. Panels of 24 and 36 frames give a sum of 60.
  UndoMergePanels(StoryBoard *storyBoard, Halvern::Panel *target, const PanelIndexSet &indices)
      : m_storyBoard(storyBoard), m_target(target), m_indices(indices), m_columns(storyBoard->getCaptionTitleCount()),
        m_durationBefore(target->getDuration())
  {
    for (int index : indices)
      if (Halvern::Panel *panel = storyBoard->getPanel(index)) {
        m_texts.insert(index, captionTexts(panel, m_columns));
        m_durationSum += panel->getDuration();
      }
    m_targetTexts = captionTexts(target, m_columns);
  }

  void redo() override
  {
    QStringList merged;
    for (int j = 0; j < m_columns; ++j)
      merged << QString();
    // QMap iterates by ascending key, so the texts join in storyboard order wherever the target
    // stands. The target's own text takes part only if its index is in the set.
    for (const QStringList &texts : m_texts)
      for (int j = 0; j < m_columns; ++j)
        merged[j] = joinRichText(merged.at(j), texts.at(j));
    setCaptionTexts(m_target, merged);
    m_target->setDuration(m_durationSum);
  }

  // The deletions were pushed after this command and are undone before it, so the panels stand at
  // their old indices again when the keys are looked up.
  void undo() override
  {
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
      if (Halvern::Panel *panel = m_storyBoard->getPanel(it.key()))
        setCaptionTexts(panel, it.value());
    setCaptionTexts(m_target, m_targetTexts);
    m_target->setDuration(m_durationBefore);
  }

private:
  StoryBoard *m_storyBoard;
  Halvern::Panel *m_target;
  PanelIndexSet m_indices;
  // Caption texts by global panel index, as it was before the merge.
  QMap<int, QStringList> m_texts;
  QStringList m_targetTexts;
  int m_columns;
  int m_durationBefore;
  int m_durationSum = 0;
};

// The panels of a set, ascending, skipping indices without a panel.
std::vector<Halvern::Panel *> panelsOf(const StoryBoard *storyBoard, const PanelIndexSet &indices)
{
  std::vector<Halvern::Panel *> panels;
  for (int index : indices)
    if (Halvern::Panel *panel = storyBoard->getPanel(index))
      panels.push_back(panel);
  return panels;
}
}

// The position counts characters of the plain text, not of the HTML markup. The part to drop is
// selected and removed, so the formatting of the remaining text survives.
QString splitRichText(const QString &html, int position, bool keepTail)
{
  QTextDocument document;
  document.setHtml(html);
  QTextCursor cursor(&document);
  // characterCount() includes the closing paragraph separator, so the last valid cursor position
  // is one less: "abc" counts 4 and ends at 3. A position of 99 is clamped to 3, which leaves the
  // head whole and the tail empty.
  const int end = document.characterCount() - 1;
  position = std::clamp(position, 0, end);
  if (keepTail) {
    cursor.movePosition(QTextCursor::Start);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
  } else {
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
  return document.toHtml();
}

QString joinRichText(const QString &first, const QString &second)
{
  QTextDocument document;
  document.setHtml(first);
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertHtml(second);
  // The break ends the joined text so that the next one starts on a new line. Joining "A" and then
  // "B" onto an empty text gives two lines, and an empty caption adds an empty line.
  cursor.insertHtml(QStringLiteral("<br>"));
  return document.toHtml();
}

void splitPanel(StoryBoard *storyBoard, Halvern::Panel *panel, int captionColumn, int position)
{
  if (!panel || !storyBoard || !panel->getScene())
    return;
  const PanelLocation where = locationOf(storyBoard, panel);
  const UndoMacro macro(QObject::tr("Split Panel"));
  Halvern::Panel *second = createPanel(storyBoard, {where.scene, where.panel + 1});
  if (second) {
    // The new panel carries a copy of the drawing, the notes and the captions through undo and redo.
    if (Sketch *sketch = panel->getSketch())
      second->setSketch(sketch->clone(second));
    second->setNote1(panel->getNote1());
    second->setNote2(panel->getNote2());
    for (int j = 0; j < panel->getCaptionCount(); ++j)
      second->setCaptionText(j, panel->getCaption(j)->text);
    // Pushed after the creation of the second panel, so undo first writes the caption texts back
    // and then removes that panel.
    pushUndo(new UndoSplitPanel(panel, second, captionColumn, position));
  }
}

void mergePanels(StoryBoard *storyBoard, Halvern::Panel *target, const PanelIndexSet &indices)
{
  if (!target || indices.empty() || !storyBoard)
    return;
  const UndoMacro macro(QObject::tr("Merge Panels"));
  // This step must come before the deletions, since it looks the panels up by index and reads
  // their texts.
  pushUndo(new UndoMergePanels(storyBoard, target, indices));
  // Deleting from the highest index down keeps the lower ones valid: with {2, 3, 5}, removing 5
  // leaves 2 and 3 in place.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    Halvern::Panel *panel = storyBoard->getPanel(*it);
    if (!panel || panel == target)
      continue;
    // The scene is fetched before the panel is deleted, because it is needed afterwards to see
    // whether it became empty.
    Halvern::Scene *scene = panel->getScene();
    deletePanel(storyBoard, locationOf(storyBoard, panel));
    if (scene && scene->getPanelCount() == 0)
      deleteScene(storyBoard, storyBoard->getSceneIndex(scene));
  }
}

void splitScene(PanelSelection &selection, PanelLocation where)
{
  StoryBoard *storyBoard = selection.getStoryBoard();
  Halvern::Scene *scene = storyBoard ? storyBoard->getScene(where.scene) : nullptr;
  if (!scene)
    return;
  const UndoMacro macro(QObject::tr("Split Scene"));
  createEmptyScene(selection, where.scene + 1);
  // Taking the last panel first and putting each at place 0 keeps the order. With A B C D and a
  // cut at 2, D moves first and C then goes in front of it. A cut at the panel count moves nothing
  // and leaves the new scene empty.
  for (int k = scene->getPanelCount() - 1; k >= where.panel; --k)
    movePanel(storyBoard, {where.scene, k}, {where.scene + 1, 0}, false);
}

void joinPanels(PanelSelection &selection, const PanelIndexSet &indices)
{
  StoryBoard *storyBoard = selection.getStoryBoard();
  if (indices.empty() || !storyBoard)
    return;
  const std::vector<Halvern::Panel *> panels = panelsOf(storyBoard, indices);
  if (panels.empty())
    return;
  Halvern::Panel *first = panels.front();
  Halvern::Scene *scene = first->getScene();
  // The first panel's place is taken before any move, and the other panels are lined up behind it
  // at a + 1, a + 2 and so on. For A B C D with B and C in the set, a is 1 and the result is three
  // scenes: A, B C and D.
  const int a = scene->getPanelIndex(first);
  const bool wasFirst = a == 0;
  const bool wasLast = a == scene->getPanelCount() - 1;
  const int others = int(panels.size()) - 1;

  const UndoMacro macro(QObject::tr("Join Panels"));
  for (int k = 0; k < others; ++k) {
    Halvern::Panel *panel = panels.at(k + 1);
    movePanel(storyBoard, locationOf(storyBoard, panel), {storyBoard->getSceneIndex(scene), a + 1 + k}, true);
  }
  deleteEmptyScenes(storyBoard);
  // The tail is cut off before the front, while `a` still counts from the start of the same scene.
  // If nothing stands behind the group, this cut makes an empty scene, which deleteEmptyScenes()
  // removes below.
  if (!wasLast)
    splitScene(selection, {storyBoard->getSceneIndex(scene), a + 1 + others});
  if (!wasFirst) {
    splitScene(selection, {storyBoard->getSceneIndex(scene), a});
    deleteEmptyScenes(storyBoard);
  } else if (!wasLast) {
    deleteEmptyScenes(storyBoard);
  }
  storyBoard->renumberScenes();
}

void separatePanels(PanelSelection &selection, const PanelIndexSet &indices)
{
  StoryBoard *storyBoard = selection.getStoryBoard();
  if (indices.empty() || !storyBoard)
    return;
  {
    const UndoMacro macro(QObject::tr("Separate Panels"));
    // Runs are handled from the highest index down. A split moves the later panels into a new
    // scene, so the lower runs stay in the scene they were in, and global indices keep their
    // meaning because the panel order does not change.
    auto it = indices.rbegin();
    while (it != indices.rend()) {
      Halvern::Panel *high = storyBoard->getPanel(*it);
      if (!high) {
        ++it;
        continue;
      }
      // The run: the selected indices i, i - 1, ... whose panels lie in the same scene.
      Halvern::Scene *scene = high->getScene();
      Halvern::Panel *low = high;
      int lowIndex = *it;
      ++it;
      while (it != indices.rend() && *it == lowIndex - 1 && storyBoard->getPanel(*it) &&
             storyBoard->getPanel(*it)->getScene() == scene) {
        lowIndex = *it;
        low = storyBoard->getPanel(*it);
        ++it;
      }
      // Cutting behind the run first makes `high` the last panel of the scene, so the cut in front
      // of `low` carries off exactly the run. For A B C D E with B and C selected this gives A, B
      // C and D E.
      if (!scene->isLastPanel(high))
        splitScene(selection, {storyBoard->getSceneIndex(scene), scene->getPanelIndex(high) + 1});
      if (!scene->isFirstPanel(low))
        splitScene(selection, {storyBoard->getSceneIndex(scene), scene->getPanelIndex(low)});
    }
  }

  // Splitting leaves the global indices as they were, so the given set still names the same panels
  // and can be selected again.
  if (selection.getIndices() != indices) {
    selection.selectNone(false);
    selection.setIndicesSilently(indices);
  }
  selection.setCurrentPanel(storyBoard->getPanel(*indices.begin()));
}

int deleteSelectedPanels(StoryBoard *storyBoard, const PanelIndexSet &indices)
{
  if (indices.empty() || !storyBoard)
    return -1;
  const UndoMacro macro(QObject::tr("Delete Panel"));
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    Halvern::Panel *panel = storyBoard->getPanel(*it);
    if (!panel)
      continue;
    Halvern::Scene *scene = panel->getScene();
    deletePanel(storyBoard, locationOf(storyBoard, panel));
    if (scene->getPanelCount() == 0)
      deleteScene(storyBoard, storyBoard->getSceneIndex(scene));
  }
  // After the deletions this index belongs to the next remaining panel, if there is one: deleting
  // {2, 3} of five panels brings the former panel 4 to index 2.
  return *indices.begin();
}

void moveSelectedPanels(StoryBoard *storyBoard, const PanelIndexSet &indices, Halvern::Scene *scene, int index)
{
  if (indices.empty() || !storyBoard || !scene)
    return;
  // Panels are held by pointer because each move can change the global indices in the set.
  const std::vector<Halvern::Panel *> panels = panelsOf(storyBoard, indices);
  const UndoMacro macro(QObject::tr("Move Panel"));
  int t = index;
  // Example: moving A and D of A B C D to place 2 first gives B A C D. A came from in front, so t
  // stays 2, and D then lands there: B A D C.
  for (Halvern::Panel *panel : panels) {
    const int b = storyBoard->getSceneIndex(scene);
    const PanelLocation from = locationOf(storyBoard, panel);
    movePanel(storyBoard, from, {b, t}, true);
    // A panel taken from in front of the target place has already shifted the later places by one.
    if (!(from.scene == b && from.panel < t))
      ++t;
  }
  deleteEmptyScenes(storyBoard);
}

void moveSelectedPanelsTo(PanelSelection &selection, const PanelIndexSet &indices, int globalIndex)
{
  StoryBoard *storyBoard = selection.getStoryBoard();
  if (indices.empty() || !storyBoard)
    return;
  Halvern::Panel *current = selection.getCurrentPanel();
  const std::vector<Halvern::Panel *> panels = panelsOf(storyBoard, indices);
  if (panels.empty())
    return;
  // A new run starts where the scene changes or an index is skipped.
  std::vector<bool> startsRun(panels.size(), false);
  // Runs are found before anything moves, since the moves change both scenes and indices. The
  // first entry stays false because the first run uses the scene created as `target`. The set {1,
  // 2, 5} has the runs {1, 2} and {5}.
  for (size_t i = 1; i < panels.size(); ++i)
    startsRun[i] = panels[i]->getScene() != panels[i - 1]->getScene() ||
                   panels[i]->getGlobalIndex() != panels[i - 1]->getGlobalIndex() + 1;

  {
    const UndoMacro macro(QObject::tr("Move Panel"));
    Halvern::Scene *target = nullptr;
    if (globalIndex < storyBoard->getPanelCount()) {
      Halvern::Panel *at = storyBoard->getPanel(globalIndex);
      const PanelLocation where = locationOf(storyBoard, at);
      // Inside a scene, the scene is split at that place and the empty scene goes between the
      // halves. At the start of a scene no split is needed, and the empty scene goes in front of
      // it.
      if (where.panel > 0) {
        splitScene(selection, where);
        target = createEmptyScene(selection, where.scene + 1);
      } else {
        target = createEmptyScene(selection, where.scene);
      }
    } else {
      target = createEmptyScene(selection, storyBoard->getSceneCount());
    }
    // The scene index can be counted on from here, because scenes emptied by the moves stay until
    // the loop is done. Removing one earlier could shift `b` to another scene.
    int b = storyBoard->getSceneIndex(target);
    int t = 0;
    for (size_t i = 0; i < panels.size(); ++i) {
      if (startsRun[i]) {
        ++b;
        createEmptyScene(selection, b);
        t = 0;
      }
      movePanel(storyBoard, locationOf(storyBoard, panels[i]), {b, t}, true);
      ++t;
    }
    deleteEmptyScenes(storyBoard);
  }
  // The panel that was current before the move is made current again, held by pointer since its
  // index may have changed.
  selection.setCurrentPanel(current);
}
