#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class TTool;

// Holds the current drawing tool and the registry of all tools by registration name ("Pencil", "Camera", ...).
// The handle never deletes a tool.
class ToolHandle : public QObject
{
  Q_OBJECT

public:
  // Milliseconds on a monotonic clock; tests replace it to hold a key for an exact time.
  using Clock = std::function<qint64()>;

  ToolHandle();

  TTool *getCurrentTool() const { return m_tool; }

  // Registers a tool; a second registration under the same name replaces the first.
  void addTool(const QString &name, TTool *tool);
  TTool *getTool(const QString &name) const { return m_tools.value(name, nullptr); }
  QMap<QString, TTool *> getTools() const { return m_tools; }

  // Deactivates the current tool, stores the new one, activates it and announces it.
  void setTool(TTool *tool);
  // Remembers the name even when no tool is registered under it; switches only to a registered tool.
  void setTool(const QString &name);
  QString getToolName() const { return m_toolName; }

  // Spring-loaded tools: a tool key held longer than half a second switches back to the tool that was
  // current when the key went down.
  void storeTool();
  void restoreTool();

  void setClock(Clock clock);

signals:
  void toolSwitched();

private:
  TTool *m_tool = nullptr;
  QString m_toolName;
  QMap<QString, TTool *> m_tools;
  QString m_storedToolName;
  qint64 m_storedAt = -1;
  Clock m_clock;
};
