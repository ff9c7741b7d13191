#include "tpdffile.h"

#include <QPageLayout>
#include <QPdfWriter>

TPdfFile::TPdfFile(const QString &path) : m_file(path) {}

// The writer, declared after the file, goes before the file under it.
TPdfFile::~TPdfFile() = default;

QPdfWriter *TPdfFile::open(const QPageLayout &layout, int resolution)
{
  if (!m_file.open())
    return nullptr;
  m_writer = std::make_unique<QPdfWriter>(m_file.device());
  m_writer->setResolution(resolution);
  m_writer->setPageLayout(layout);
  return m_writer.get();
}

bool TPdfFile::commit()
{
  m_writer.reset();
  return m_file.commit();
}

bool TPdfFile::fail(const QString &reason)
{
  m_writer.reset();
  return m_file.fail(reason);
}
