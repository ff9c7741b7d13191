#include "pickertool.h"

#include "colorswatches.h"
#include "mainwindowinterface.h"
#include "sketch.h"
#include "tapp.h"
#include "toolcursor.h"
#include "undo.h"

#include <QObject>
#include <QUndoCommand>

namespace
{
// Puts a colour on the main chooser's swatch that was current at the pick, and makes it the drawing colour.
// It applies the colour directly: going through TApp::setCurrentColor would push a second undo step from
// inside this one.
class UndoPick final : public QUndoCommand
{
public:
  UndoPick(const QColor &oldColor, const QColor &newColor)
      : QUndoCommand(QObject::tr("Picker")), m_oldColor(oldColor), m_newColor(newColor)
  {
    MainWindowInterface *window = TApp::instance()->getMainWindow();
    ColorSwatches *chooser = window ? window->getColorChooser() : nullptr;
    m_swatch = chooser ? chooser->getCurrentIndex() : 0;
  }

  void undo() override { TApp::instance()->storeCurrentColor(m_swatch, m_oldColor); }
  void redo() override { TApp::instance()->storeCurrentColor(m_swatch, m_newColor); }

private:
  QColor m_oldColor;
  QColor m_newColor;
  int m_swatch;
};
}

int PickerTool::cursorId() const
{
  return ToolCursorId::Picker;
}

void PickerTool::readColor(const QPointF &point)
{
  if (flattenedSketch.isNull())
    return;
  const QPoint pixel(int(point.x()), int(point.y()));
  // Off the canvas nothing is read: the colour read last stays.
  if (flattenedSketch.rect().contains(pixel)) {
    QColor color = flattenedSketch.pixelColor(pixel);
    color.setAlpha(255);
    pickedColor = color;
  }
  TApp::instance()->setCurrentColor(colorAtPress);
}

void PickerTool::pressAt(const QPointF &point, const ToolMouseEvent &)
{
  colorAtPress = TApp::instance()->getCurrentColor();
  pickedColor = QColor();
  flattenedSketch = QImage();
  Viewer *viewer = getViewer();
  if (!viewer)
    return;
  if (Sketch *sketch = viewer->getSketch())
    flattenedSketch = sketch->render(false, true, Qt::white, 1.0, true);
  readColor(point);
}

void PickerTool::dragTo(const QPointF &point, const ToolMouseEvent &)
{
  readColor(point);
}

void PickerTool::releaseAt(const QPointF &point, const ToolMouseEvent &)
{
  readColor(point);
  // Compared as RGB values: the same colour held in another colour model (HSV from the chooser) is no change.
  if (pickedColor.isValid() && pickedColor.rgba() != colorAtPress.rgba())
    pushUndo(new UndoPick(colorAtPress, pickedColor));
  flattenedSketch = QImage();
}
