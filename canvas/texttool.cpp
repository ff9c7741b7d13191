#include "texttool.h"

#include "sketch.h"
#include "textedit.h"
#include "toolcursor.h"

#include <QApplication>
#include <QSet>
#include <QTextDocument>

#include <utility>

namespace
{

// The editors not yet deleted. They are windows that no widget owns, and the tools outlive the application
// object: those still there when it goes, the current ones and those whose later deletion never came, are
// deleted first, while widgets still can be.
QSet<TextEdit *> &liveEditors()
{
  static QSet<TextEdit *> editors;
  return editors;
}

void deleteLiveEditors()
{
  const QSet<TextEdit *> editors = std::exchange(liveEditors(), {});
  for (TextEdit *editor : editors) {
    // It hides on its way out, with nothing left to record.
    QObject::disconnect(editor, &TextEdit::editEnded, nullptr, nullptr);
    delete editor;
  }
}

void keepTrackOf(TextEdit *editor)
{
  static const bool deletedBeforeTheApplication = (qAddPostRoutine(deleteLiveEditors), true);
  Q_UNUSED(deletedBeforeTheApplication);
  liveEditors().insert(editor);
  QObject::connect(editor, &QObject::destroyed, [editor] { liveEditors().remove(editor); });
}

class UndoCreateText final : public UndoInsertObject
{
public:
  UndoCreateText(Text *text, int index, Sketch *sketch) : UndoInsertObject(text, index, sketch, QObject::tr("Type")) {}
};

class UndoMoveText final : public UndoTranslateObject
{
public:
  UndoMoveText(VectorObject *text, const QPointF &delta, Sketch *sketch)
      : UndoTranslateObject(text, delta, sketch, QObject::tr("Move Text Box"))
  {
  }
};

// Text typed into a box, recorded once the editor closed: the box's HTML before and after.
class UndoEditText final : public ItemCommand<Text>
{
public:
  UndoEditText(Text *text, const QString &before, const QString &after, Sketch *sketch)
      : ItemCommand(text, sketch, QObject::tr("Edit Text Box")), m_before(before), m_after(after)
  {
  }

  void redo() override { apply(m_after); }
  void undo() override { apply(m_before); }

private:
  void apply(const QString &html)
  {
    m_object->setHtml(html);
    notify();
  }

  QString m_before;
  QString m_after;
};

// Moves a box with the pointer.
class TextMoveDragTool final : public TextDragTool
{
public:
  TextMoveDragTool(Text *text, Sketch *sketch) : TextDragTool(text, sketch), m_mover(text, sketch) {}

  void pressAt(const QPointF &point, const ToolMouseEvent &) override { m_mover.pressAt(point); }
  void dragTo(const QPointF &point, const ToolMouseEvent &) override { m_mover.dragTo(point); }
  void releaseAt(const QPointF &, const ToolMouseEvent &) override { m_mover.release<UndoMoveText>(); }

private:
  ObjectMover m_mover;
};

} // namespace

void TextTool::LaterDeleter::operator()(TextEdit *editor) const
{
  if (!QCoreApplication::instance() || !liveEditors().contains(editor))
    return;
  editor->hide();
  editor->deleteLater();
}

// The editor is made on first use: the tools are built before widgets can be.
TextTool::TextTool(const AppHandles &handles) : ItemTool("TextTool", handles) {}

TextTool::~TextTool()
{
  // The editor hides on its way out, after the open edit is gone with the tool: nothing is left to record.
  if (m_editor && liveEditors().contains(m_editor.get()))
    QObject::disconnect(m_editor.get(), &TextEdit::editEnded, nullptr, nullptr);
}

void TextTool::resetEditor()
{
  m_openEdit.reset();
  auto *editor = new TextEdit(nullptr, false);
  keepTrackOf(editor);
  editor->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  editor->hide();
  // Only the current editor ends the open edit: a replaced one still hides on its way out.
  QObject::connect(editor, &TextEdit::editEnded, editor, [this, editor] {
    if (m_editor.get() == editor)
      endEdit();
  });
  m_editor.reset(editor);
}

void TextTool::endEdit()
{
  if (!m_openEdit)
    return;
  const OpenEdit edit = std::move(*m_openEdit);
  m_openEdit.reset();
  // A box made by the click is in its "Type" step with whatever was typed into it.
  if (edit.newBox || !edit.document || !edit.sketch)
    return;
  const QString after = edit.text->getHtml();
  if (after == edit.htmlBefore)
    return;
  // The step's first redo types the text in again.
  edit.text->setHtml(edit.htmlBefore);
  pushUndo(new UndoEditText(edit.text, edit.htmlBefore, after, edit.sketch));
}

void TextTool::finishPendingStroke()
{
  if (m_editor && m_editor->isVisible())
    m_editor->hide();
  endEdit();
}

void TextTool::selectObject(int index)
{
  m_selection.makeCurrent();
  m_selection.selectNone(false);
  TTool::Viewer *viewer = enteredViewer();
  Sketch *sketch = viewer ? viewer->getSketch() : nullptr;
  const bool selectable = index >= 1 || (index == 0 && sketch && sketch->isXSheetSketch());
  if (sketch && selectable && dynamic_cast<Text *>(sketch->getObject(index))) {
    m_selection.select(index, sketch, true);
    return;
  }
  m_selection.selectNone(true);
}

void TextTool::editText(Text *text)
{
  openEditor(text, false);
}

void TextTool::openEditor(Text *text, bool newBox)
{
  TTool::Viewer *viewer = enteredViewer();
  Sketch *sketch = viewer ? viewer->getSketch() : nullptr;
  if (!text || !sketch)
    return;
  if (!m_editor)
    resetEditor();
  if (m_editor->isActiveWindow() && m_editor->isVisible())
    return;
  endEdit();
  m_openEdit = OpenEdit{text, text->getDocument(), sketch, text->getHtml(), newBox};
  QTransform matrix = viewer->getViewMatrix();
  if (sketch->isXSheetSketch())
    matrix = viewer->getSketchMatrix() * matrix;
  const QPoint corner = matrix.map(text->boundingRect().topLeft()).toPoint();
  m_editor->move(viewer->mapToGlobal(corner));
  const QSize documentSize = text->getDocument()->size().toSize();
  m_editor->resize(matrix.mapRect(QRectF(QPointF(0, 0), QSizeF(documentSize))).size().toSize());
  m_editor->setTransform(QTransform::fromScale(matrix.m11(), matrix.m11()));
  m_editor->setTextObject(text);
  m_editor->setFocus(Qt::PopupFocusReason);
  m_editor->selectAllText(false);
  m_editor->show();
  m_editor->activateWindow();
}

void TextTool::pressAt(const QPointF &point, const ToolMouseEvent &event)
{
  ItemTool::enterViewer();
  TTool::Viewer *viewer = enteredViewer();
  if (!viewer)
    return;
  Sketch *sketch = viewer->getSketch();
  const bool shown = sketch && viewer->areVectorObjectsVisible();
  if (shown)
    m_selection.setSketch(sketch);
  int picked = pick(point.toPoint());
  if (picked == 0 && sketch && !sketch->isXSheetSketch())
    picked = -1;
  m_creating = m_selection.isEmpty() && picked == -1;
  selectObject(picked);
  if (!shown)
    return;
  if (auto *text = dynamic_cast<Text *>(m_selection.getFirstObject())) {
    m_dragTool = std::make_unique<TextMoveDragTool>(text, sketch);
    m_dragTool->pressAt(point, event);
  }
}

void TextTool::dragTo(const QPointF &point, const ToolMouseEvent &event)
{
  if (!m_dragTool)
    return;
  m_dragTool->dragTo(point, event);
  if (objectsShown())
    invalidate();
}

void TextTool::releaseAt(const QPointF &point, const ToolMouseEvent &event)
{
  if (m_dragTool) {
    m_dragTool->releaseAt(point, event);
    m_dragTool.reset();
  }
  Sketch *sketch = shownSketch();
  if (!m_creating || !sketch)
    return;
  auto *text = new Text;
  text->translate(point);
  const int index = sketch->getObjectCount();
  finishPendingStroke();
  pushUndo(new UndoCreateText(text, index, sketch));
  resetEditor();
  m_editor->clearDocument();
  openEditor(text, true);
  selectObject(index);
}

void TextTool::doubleClickAt(const QPointF &point, const ToolMouseEvent &)
{
  if (!enteredViewer())
    return;
  auto *text = dynamic_cast<Text *>(m_selection.getFirstObject());
  if (text && text->boundingRect().contains(point))
    editText(text);
}

void TextTool::hoverAt(const QPointF &point, const ToolMouseEvent &)
{
  m_overOther = false;
  const int picked = pick(point.toPoint());
  if (!m_selection.isEmpty() && picked == m_selection.getFirstIndex()) {
    m_overSelected = true;
    invalidate();
    return;
  }
  m_overSelected = false;
  TTool::Viewer *viewer = enteredViewer();
  Sketch *sketch = viewer ? viewer->getSketch() : nullptr;
  if (sketch && dynamic_cast<Text *>(sketch->getObject(picked)))
    m_overOther = true;
}

void TextTool::activateTool()
{
  selectObject(-1);
  resetEditor();
  updateOverrideCursor();
}

void TextTool::deactivateTool()
{
  finishPendingStroke();
  selectObject(-1);
  resetEditor();
  releaseOverrideCursor();
}

int TextTool::cursorId() const
{
  if (m_overSelected)
    return ToolCursorId::Move;
  if (m_creating)
    return ToolCursorId::Brush;
  if (m_overOther)
    return ToolCursorId::Select;
  return ToolCursorId::TypeIn;
}
