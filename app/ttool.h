#pragma once

#include <QByteArray>
#include <QString>

class TPropertyGroup;

// Base of the drawing tools. The application registers one object per tool in ToolHandle and talks to the
// current one through these calls; the canvas adds the mouse events and the viewer a tool works in.
// A tool's constructor must not reach TApp::instance(): the tools are made while TApp is being constructed.
class TTool
{
public:
  TTool() = default;
  TTool(const TTool &) = delete;
  TTool &operator=(const TTool &) = delete;
  virtual ~TTool();

  // The tool's own name ("PencilTool", "CameraTool", ...); it names the tool's settings group.
  virtual QByteArray getName() const = 0;

  // The tool's settings shown in the tool options bar and stored with the preferences; null when it has none.
  virtual TPropertyGroup *propertyGroup() { return nullptr; }

  // Sets the translated labels of the tool's properties once the translators are installed.
  virtual void retranslate() {}

  // Called by ToolHandle when the tool becomes current and when it stops being current.
  virtual void activateTool() {}
  virtual void deactivateTool() {}

  // A property of the tool changed; an empty name means the drawing colour of TApp changed.
  virtual void propertyEdited(const QString &propertyName) { Q_UNUSED(propertyName); }
};
