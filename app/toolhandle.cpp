/*
 * Keeps the tools by name and switches the current one, deactivating the old tool before the new
 * one is activated and announced. A tool can also be stored and later restored, depending on the
 * time between.
 */
#include "toolhandle.h"

#include "ttool.h"

#include <QElapsedTimer>

namespace
{
const qint64 springHoldMilliseconds = 500;

qint64 monotonicMilliseconds()
{
  static QElapsedTimer timer = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return timer.elapsed();
}
}

ToolHandle::ToolHandle() : m_clock(monotonicMilliseconds) {}

void ToolHandle::addTool(const QString &name, TTool *tool)
{
  m_tools.insert(name, tool);
}

void ToolHandle::setTool(TTool *tool)
{
  if (tool == m_tool)
    return;
  if (m_tool)
    m_tool->deactivateTool();
  m_tool = tool;
  if (m_tool) {
    m_tool->activateTool();
    emit toolSwitched();
  }
}

void ToolHandle::setTool(const QString &name)
{
  m_toolName = name;
  if (TTool *tool = getTool(name))
    setTool(tool);
}

void ToolHandle::storeTool()
{
  m_storedToolName = m_toolName;
  m_storedAt = m_clock();
}

void ToolHandle::restoreTool()
{
  if (m_storedToolName.isEmpty() || m_storedToolName == m_toolName || m_storedAt < 0)
    return;
  // Only a long hold goes back: stored at 1000, a restore at 1500 keeps the new tool, one at 1501
  // returns to the stored one.
  if (m_clock() - m_storedAt > springHoldMilliseconds)
    setTool(m_storedToolName);
}

void ToolHandle::setClock(Clock clock)
{
  m_clock = clock ? std::move(clock) : Clock(monotonicMilliseconds);
}
