/*
 * Registers the drawing, view and editing tools with the application's tool handle under fixed
 * names, and gives tool options their labels in the current language.
 */
#include "basictools.h"

#include "apphandles.h"
#include "arrowtool.h"
#include "cameratool.h"
#include "edittool.h"
#include "pickertool.h"
#include "texttool.h"
#include "thumbnailtool.h"
#include "rasterbrushtools.h"
#include "selectiontool.h"
#include "toolhandle.h"
#include "viewtools.h"

#include <QCoreApplication>

// The lookup uses the tool's name as context and the property's unchanging name as source text, so
// it can be repeated after a language change. Without a translation, Qt returns the source text
// itself as the label.
void BasicTool::retranslate()
{
  for (int i = 0; i < m_group.getPropertyCount(); ++i) {
    TProperty *property = m_group.getProperty(i);
    property->setQStringName(QCoreApplication::translate(m_name.constData(), property->getName().c_str()));
  }
}

// The strings are identifiers, not labels, so they stay untranslated. Tools constructed with
// handles receive the same AppHandles whose tool handle they are added to.
void installTools(const AppHandles &handles)
{
  ToolHandle &handle = handles.tool;
  handle.addTool(QStringLiteral("Pencil"), new PencilTool);
  handle.addTool(QStringLiteral("PaintBrush"), new PaintBrushTool);
  handle.addTool(QStringLiteral("AirBrush"), new AirBrushTool);
  handle.addTool(QStringLiteral("Arrow"), new ArrowTool(handles));
  handle.addTool(QStringLiteral("Text"), new TextTool(handles));
  handle.addTool(QStringLiteral("Eraser"), new EraserTool);
  handle.addTool(QStringLiteral("Camera"), new CameraTool(handles));
  handle.addTool(QStringLiteral("Zoom"), new ZoomTool);
  handle.addTool(QStringLiteral("Pan"), new PanTool);
  handle.addTool(QStringLiteral("Rotate"), new RotateTool);
  handle.addTool(QStringLiteral("Pick"), new PickerTool);
  handle.addTool(QStringLiteral("Thumbnail"), new ThumbnailTool(handles));
  handle.addTool(QStringLiteral("Selection"), new SelectionTool(handles));
  handle.addTool(QStringLiteral("Edit"), new EditTool);
}
