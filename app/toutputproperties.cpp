/*
 * Makes each format's property group on first request, then returns the same one; a refused format
 * is not remembered.
 */
#include "toutputproperties.h"

#include "tlevelwriter.h"
#include "tproperty.h"

// Defined where TPropertyGroup is complete, as the map's unique_ptr deletes it.
TOutputProperties::TOutputProperties() = default;
TOutputProperties::~TOutputProperties() = default;

TPropertyGroup *TOutputProperties::getFileFormatProperties(const std::string &format)
{
  auto found = m_formats.find(format);
  if (found == m_formats.end()) {
    std::unique_ptr<TPropertyGroup> group = TMovieFormat::makeProperties(QString::fromStdString(format));
    if (!group)
      return nullptr;
    found = m_formats.emplace(format, std::move(group)).first;
  }
  return found->second.get();
}
