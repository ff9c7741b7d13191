#pragma once

#include "itemtool.h"
#include "textbox.h"
#include "tsmartobject.h"

#include <memory>

class TextEdit;

// A press-and-drag of the text tool on a text box.
using TextDragTool = ItemDragTool<Text>;

// Places rich-text boxes on a sketch, moves them and opens them for typing in the floating in-place editor: a
// click on empty canvas with nothing selected makes a box there and opens the editor on it, a press on a box
// selects it and starts moving it, and a double click in the selected box opens the editor again.
class TextTool final : public ItemTool
{
public:
  TextTool();
  ~TextTool() override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void doubleClickAt(const QPointF &point, const ToolMouseEvent &event) override;
  void hoverAt(const QPointF &point, const ToolMouseEvent &event) override;
  void activateTool() override;
  void deactivateTool() override;
  int cursorId() const override;

  // Makes the tool's selection current and selects the text box at index of the entered viewer's sketch;
  // on a panel sketch index 0 (the camera) is never selected.
  void selectObject(int index) override;
  // Replaces the editor by a fresh hidden one; also when the program drops its document.
  void resetEditor();
  // Opens the editor over a box, at the viewer's zoom and unrotated.
  void editText(Text *text);

  TextEdit *getEditor() const { return m_editor.get(); }

private:
  // An editor goes when control is back in the event loop, never inside one of its own events; after the
  // application object has gone it is left to the process's end.
  struct LaterDeleter
  {
    void operator()(TextEdit *editor) const;
  };

  std::unique_ptr<TextDragTool> m_dragTool;
  std::unique_ptr<TextEdit, LaterDeleter> m_editor;
  bool m_creating = false;
  bool m_overSelected = false;
  bool m_overOther = false;
};
