/*
 * Text settings hold wide strings and choices hold an index into their items; both give their
 * value out as UTF-8. A group finds settings through one list of pointers, while a second list
 * owns just those passed to add().
 */
#include "tproperty.h"

std::string TStringProperty::getValueAsString() const
{
  return QString::fromStdWString(m_value).toStdString();
}

TEnumProperty::TEnumProperty(const std::string &name, const Range &items, const std::wstring &value)
    : TProperty(name), m_range(items)
{
  // An unknown value then falls back to the first item: with items {A, B} and value C, setValue()
  // fails and the index stays 0.
  if (!m_range.empty())
    m_index = 0;
  setValue(value);
}

std::string TEnumProperty::getValueAsString() const
{
  return QString::fromStdWString(getValue()).toStdString();
}

void TEnumProperty::addValue(const std::wstring &item)
{
  m_range.push_back(item);
  // The index is negative only while the list is empty, so later items leave the current choice
  // alone.
  if (m_index < 0)
    m_index = 0;
}

bool TEnumProperty::isValue(const std::wstring &item) const
{
  return std::find(m_range.begin(), m_range.end(), item) != m_range.end();
}

bool TEnumProperty::setValue(const std::wstring &item)
{
  const auto it = std::find(m_range.begin(), m_range.end(), item);
  if (it == m_range.end())
    return false;
  // Among equal items the first is chosen.
  m_index = int(it - m_range.begin());
  return true;
}

bool TEnumProperty::setIndex(int index)
{
  if (index < 0 || index >= getItemCount())
    return false;
  m_index = index;
  return true;
}

void TPropertyGroup::add(TProperty *property)
{
  if (!property)
    return;
  m_owned.emplace_back(property);
  m_properties.push_back(property);
}

TProperty *TPropertyGroup::getProperty(int index) const
{
  return index >= 0 && index < getPropertyCount() ? m_properties[size_t(index)] : nullptr;
}

TProperty *TPropertyGroup::getProperty(const std::string &name) const
{
  // Duplicate names are not refused on adding; the earliest added wins.
  for (TProperty *property : m_properties)
    if (property->getName() == name)
      return property;
  return nullptr;
}
