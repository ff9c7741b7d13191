#include "tconvert.h"

#include "tfilepath.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace
{
// Skips leading blanks and a '+', which std::from_chars does not accept.
const char *numberStart(const std::string &text)
{
  const char *p = text.c_str();
  while (*p && std::isspace(static_cast<unsigned char>(*p)))
    ++p;
  if (*p == '+' && p[1] != '-')
    ++p;
  return p;
}

// The leading number of text, or 0 when there is none or it does not fit in T.
template <class T>
T leadingNumber(const std::string &text)
{
  T value = 0;
  const auto result = std::from_chars(numberStart(text), text.c_str() + text.size(), value);
  return result.ec == std::errc() ? value : T(0);
}
}

int toInt(const std::string &text)
{
  return leadingNumber<int>(text);
}

int toInt(const QString &text)
{
  return toInt(text.toStdString());
}

double toDouble(const std::string &text)
{
  return leadingNumber<double>(text);
}

double toDouble(const QString &text)
{
  return toDouble(text.toStdString());
}

std::string toString(int value)
{
  return std::to_string(value);
}

std::string toString(double value, int precision)
{
  // Fixed notation of the largest double needs 309 digits before the point.
  std::array<char, 400> buffer;
  const auto result = precision < 0
                          ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed)
                          : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                          std::min(precision, 60));
  if (result.ec != std::errc())
    return std::string();
  return std::string(buffer.data(), result.ptr);
}

std::string toString(TFilePathText text)
{
  return text.path.getQString().toStdString();
}

std::string toString(const std::wstring &text)
{
  return QString::fromStdWString(text).toStdString();
}

std::wstring toWideString(const std::string &text)
{
  return QString::fromStdString(text).toStdWString();
}

std::wstring toWideString(int value)
{
  return toWideString(toString(value));
}
