#pragma once

#include "tproperty.h"
#include "ttool.h"

struct AppHandles;

// The base of the tools that own settings: each knows its name and its property group. Every tool is in its own
// file.
class BasicTool : public TTool
{
public:
  explicit BasicTool(const char *name, int kind = ToolKind::None) : m_name(name), m_kind(kind) {}

  QByteArray getName() const override { return m_name; }
  TPropertyGroup *propertyGroup() override { return m_group.getPropertyCount() ? &m_group : nullptr; }
  int toolKind() const override { return m_kind; }
  // Translates each property's label in the tool's own translation context (its name).
  void retranslate() override;

protected:
  void bindProperty(TProperty &property) { m_group.bind(property); }

private:
  QByteArray m_name;
  int m_kind;
  TPropertyGroup m_group;
};

// Registers the fourteen tools in the tool handle under their registration names ("Pencil", "PaintBrush", ...
// "Edit"), handing the others to the tools that work with them; main hands it to TApp::setToolFactory before the
// first TApp::instance().
void installTools(const AppHandles &handles);
