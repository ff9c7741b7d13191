#pragma once

#include "itemtool.h"
#include "textbox.h"
#include "tsmartobject.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;
class Sketch;
class TextEdit;

// A press-and-drag of the text tool on a text box.
using TextDragTool = ItemDragTool<Text>;

// Places rich-text boxes on a sketch, moves them and opens them for typing in the floating in-place editor: a
// click on empty canvas with nothing selected makes a box there and opens the editor on it, a press on a box
// selects it and starts moving it, and a double click in the selected box opens the editor again. The typing
// from opening the editor to leaving it is one undo step ("Edit Text Box"); in a box made by the click it
// belongs to the box's own step ("Type").
class TextTool final : public ItemTool
{
public:
  explicit TextTool(const AppHandles &handles);
  ~TextTool() override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void doubleClickAt(const QPointF &point, const ToolMouseEvent &event) override;
  void hoverAt(const QPointF &point, const ToolMouseEvent &event) override;
  void activateTool() override;
  void deactivateTool() override;
  int cursorId() const override;
  // Ends the edit in the editor, if one is open, as leaving the editor does.
  void finishPendingStroke() override;

  // Makes the tool's selection current and selects the text box at index of the entered viewer's sketch;
  // on a panel sketch index 0 (the camera) is never selected.
  void selectObject(int index) override;
  // Replaces the editor by a fresh hidden one; also when the program drops its document, so an edit still open
  // is dropped without a step.
  void resetEditor();
  // Opens the editor over a box, at the viewer's zoom and unrotated.
  void editText(Text *text);

  TextEdit *getEditor() const { return m_editor.get(); }

private:
  // The edit open in the editor: the box, its sketch, its text when the editor opened, and whether the box was
  // made for this edit. It holds no references: a box or sketch that goes meanwhile leaves nothing to record.
  struct OpenEdit
  {
    Text *text = nullptr;
    QPointer<QTextDocument> document;
    QPointer<Sketch> sketch;
    QString htmlBefore;
    bool newBox = false;
  };

  void openEditor(Text *text, bool newBox);
  // Records the open edit when the editor hides: one step when the text changed.
  void endEdit();

  // An editor goes when control is back in the event loop, never inside one of its own events; one still there
  // when the application object goes is deleted before it.
  struct LaterDeleter
  {
    void operator()(TextEdit *editor) const;
  };

  std::unique_ptr<TextDragTool> m_dragTool;
  std::unique_ptr<TextEdit, LaterDeleter> m_editor;
  bool m_creating = false;
  bool m_overSelected = false;
  bool m_overOther = false;
  std::optional<OpenEdit> m_openEdit;
};
