#pragma once

#include "tconvert.h"
#include "tthickpoint.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One tool or output setting. The name is the key under which the setting is stored and by which the tool
// is told about an edit ("Size:"); the caption is its translated label.
class TProperty
{
public:
  explicit TProperty(const std::string &name) : m_name(name), m_caption(QString::fromStdString(name)) {}
  virtual ~TProperty() = default;

  virtual TProperty *clone() const = 0;
  virtual std::string getValueAsString() const = 0;

  const std::string &getName() const { return m_name; }
  QString getQStringName() const { return m_caption; }
  void setQStringName(const QString &caption) { m_caption = caption; }

private:
  std::string m_name;
  QString m_caption;
};

// A number within [minimum, maximum]. When maxRangeLimited is false the maximum only ends the slider and
// larger values are kept; the minimum always holds.
template <class T>
class TRangeProperty final : public TProperty
{
public:
  using Range = std::pair<T, T>;

  TRangeProperty(const std::string &name, T minimum, T maximum, T value, bool maxRangeLimited = true)
      : TProperty(name), m_range(minimum, std::max(minimum, maximum)), m_maxRangeLimited(maxRangeLimited)
  {
    setValue(value);
  }

  TProperty *clone() const override { return new TRangeProperty<T>(*this); }
  std::string getValueAsString() const override { return toString(m_value); }

  Range getRange() const { return m_range; }
  T getMinValue() const { return m_range.first; }
  T getMaxValue() const { return m_range.second; }
  bool isMaxRangeLimited() const { return m_maxRangeLimited; }
  T getValue() const { return m_value; }

  // Stores value clamped to the range; isSetByUser tells an edit in the interface from a restored setting.
  void setValue(T value, bool isSetByUser = false)
  {
    (void)isSetByUser;
    if (!(value >= m_range.first)) // also catches NaN
      value = m_range.first;
    else if (m_maxRangeLimited && value > m_range.second)
      value = m_range.second;
    m_value = value;
  }

private:
  Range m_range;
  T m_value = T();
  bool m_maxRangeLimited;
};

using TDoubleProperty = TRangeProperty<double>;
using TIntProperty = TRangeProperty<int>;

class TStringProperty final : public TProperty
{
public:
  TStringProperty(const std::string &name, const std::wstring &value) : TProperty(name), m_value(value) {}

  TProperty *clone() const override { return new TStringProperty(*this); }
  std::string getValueAsString() const override;

  std::wstring getValue() const { return m_value; }
  void setValue(const std::wstring &value) { m_value = value; }

private:
  std::wstring m_value;
};

// A choice among named items, one of which is current; with no items the index is -1.
class TEnumProperty final : public TProperty
{
public:
  using Range = std::vector<std::wstring>;

  explicit TEnumProperty(const std::string &name) : TProperty(name) {}
  TEnumProperty(const std::string &name, const Range &items, const std::wstring &value);

  TProperty *clone() const override { return new TEnumProperty(*this); }
  std::string getValueAsString() const override;

  // Appends an item; the first item becomes current.
  void addValue(const std::wstring &item);
  const Range &getRange() const { return m_range; }
  int getItemCount() const { return int(m_range.size()); }
  bool isValue(const std::wstring &item) const;

  int getIndex() const { return m_index; }
  std::wstring getValue() const { return m_index < 0 ? std::wstring() : m_range[size_t(m_index)]; }
  // Both return false and change nothing for an unknown item or an index out of range.
  bool setValue(const std::wstring &item);
  bool setIndex(int index);

private:
  Range m_range;
  int m_index = -1;
};

// A tool's settings in display order. bind() adds a property that the caller owns (a tool's member);
// add() hands the property over to the group.
class TPropertyGroup
{
public:
  TPropertyGroup() = default;
  TPropertyGroup(const TPropertyGroup &) = delete;
  TPropertyGroup &operator=(const TPropertyGroup &) = delete;

  void bind(TProperty &property) { m_properties.push_back(&property); }
  void add(TProperty *property);

  int getPropertyCount() const { return int(m_properties.size()); }
  // Null for an index out of range or an unknown name.
  TProperty *getProperty(int index) const;
  TProperty *getProperty(const std::string &name) const;

private:
  std::vector<TProperty *> m_properties;
  std::vector<std::unique_ptr<TProperty>> m_owned;
};
