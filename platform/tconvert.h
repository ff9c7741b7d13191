#pragma once

#include <QString>

#include <string>

class TFilePath;

// Text conversions that do not depend on the locale: numbers are always written and read with a '.'.

// Reads a leading decimal integer after optional blanks and sign; 0 when there is none or it overflows.
int toInt(const std::string &text);
int toInt(const QString &text);
inline int toInt(const char *text)
{
  return toInt(std::string(text));
}
// Reads a leading decimal number after optional blanks and sign; 0 when there is none.
double toDouble(const std::string &text);
double toDouble(const QString &text);
inline double toDouble(const char *text)
{
  return toDouble(std::string(text));
}

std::string toString(int value);
// Plain decimal notation, never an exponent. With precision -1 the shortest text that toDouble reads back as
// the same value; otherwise exactly precision decimals.
std::string toString(double value, int precision = -1);
// UTF-8. The path comes through a conversion so that in QCOMPARE(TFilePath, TFilePath) Qt Test's own
// toString template stays the better match and this one is not mistaken for it.
struct TFilePathText
{
  TFilePathText(const TFilePath &p) : path(p) {}
  const TFilePath &path;
};
std::string toString(TFilePathText path);
std::string toString(const std::wstring &text);     // UTF-8
std::wstring toWideString(const std::string &text); // from UTF-8
std::wstring toWideString(int value);

inline QString toQString(const std::wstring &text)
{
  return QString::fromStdWString(text);
}
inline std::wstring toWideString(const QString &text)
{
  return text.toStdWString();
}
