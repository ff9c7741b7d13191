#include "resolutionlist.h"

#include "tconvert.h"
#include "tenv.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace
{
bool isDigit(QChar c)
{
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString entryText(const QString &name, int width, int height, const QString &aspect)
{
  // One arg() for all: a "%1" in the user's name stays as it is.
  return QStringLiteral("%1, %2x%3, %4").arg(name, QString::number(width), QString::number(height), aspect);
}

// The per-user configuration folder: beside the user's settings where those are a file, so that the program's
// own folders (and a test's) hold everything the user changes.
QString userConfigFolder()
{
#ifdef Q_OS_WIN
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
#else
  return QFileInfo(QSettings().fileName()).absolutePath() + QLatin1Char('/') + QCoreApplication::applicationName();
#endif
}

// Scans left from position k over the digits ending there; the number, or none when there is no digit or the
// digits begin the line. k ends on the first position before the digits.
std::optional<int> digitsEndingAt(const QString &line, int &k)
{
  const int end = k;
  while (k >= 0 && isDigit(line.at(k)))
    --k;
  if (k == end || k < 0)
    return std::nullopt;
  return toInt(line.mid(k + 1, end - k));
}

void skipBlanksLeft(const QString &line, int &k)
{
  while (k >= 0 && line.at(k) == QLatin1Char(' '))
    --k;
}
}

QString aspectRatioToString(double aspect)
{
  if (std::abs(aspect - std::round(aspect)) >= 0.01) {
    for (int i = 2; i < 20; ++i) {
      const double scaled = aspect * i;
      const double whole = std::round(scaled);
      if (std::abs(scaled - whole) < 0.01)
        return QStringLiteral("%1/%2").arg(qint64(whole)).arg(i);
    }
  }
  return QString::number(aspect, 'f', 3);
}

double aspectRatioFromString(const QString &text)
{
  if (text.isEmpty())
    return 1.0;
  const int slash = text.indexOf(QLatin1Char('/'));
  if (slash < 0)
    return toDouble(text);
  const int numerator = toInt(text.left(slash));
  int denominator = toInt(text.mid(slash + 1));
  if (denominator == 0)
    denominator = 1;
  return double(numerator) / double(denominator);
}

ResolutionList *ResolutionList::instance()
{
  static ResolutionList list((TEnv::getStuffDir() + "config" + "reslist.txt").getQString(),
                             QDir(userConfigFolder()).filePath(QStringLiteral("reslist.txt")));
  static const bool loaded = (list.load(), true);
  Q_UNUSED(loaded);
  return &list;
}

ResolutionList::ResolutionList(const QString &shippedPath, const QString &userPath)
    : m_shippedPath(shippedPath), m_userPath(userPath)
{
}

void ResolutionList::load()
{
  m_resolutions.clear();
  // Only a plain file: a pipe in the list's place would hold the program until something wrote to it.
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(QFileInfo::exists(m_userPath) ? m_userPath : m_shippedPath)))
    return;
  file.setTextModeEnabled(true);
  while (!file.atEnd()) {
    QString line = QString::fromUtf8(file.readLine());
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    if (const auto resolution = parseLine(line))
      store(*resolution);
  }
}

bool ResolutionList::save(QString *errorText) const
{
  QString reason;
  if (!TSystem::mkDir(TFilePath(QFileInfo(m_userPath).absolutePath()), &reason)) {
    if (errorText)
      *errorText = cannotCreateFolderText(QFileInfo(m_userPath).absolutePath(), reason);
    return false;
  }
  return WholeFile::save(
      m_userPath,
      [this](QIODevice *file) {
        bool written = true;
        for (const auto &entry : m_resolutions)
          written = written && file->write(entry.first + '\n') == entry.first.size() + 1;
        return written;
      },
      errorText, QIODevice::Text);
}

std::optional<CameraResolution> ResolutionList::find(const QString &text) const
{
  const auto found = m_resolutions.find(text.toUtf8());
  if (found == m_resolutions.end())
    return std::nullopt;
  return found->second;
}

QString ResolutionList::textOf(const QString &name, int width, int height, double aspect)
{
  return entryText(name, width, height, QString::fromStdString(toString(aspect, -1)));
}

CameraResolution ResolutionList::add(const QString &name, int width, int height, double aspect, QString *errorText)
{
  const CameraResolution resolution{textOf(name, width, height, aspect), width, height, aspect};
  store(resolution);
  save(errorText);
  return resolution;
}

bool ResolutionList::remove(const QString &text, QString *errorText)
{
  m_resolutions.erase(text.toUtf8());
  return save(errorText);
}

QStringList ResolutionList::getNames() const
{
  QStringList names;
  for (const auto &entry : m_resolutions)
    names << entry.second.text;
  return names;
}

void ResolutionList::store(const CameraResolution &resolution)
{
  m_resolutions[resolution.text.toUtf8()] = resolution;
}

std::optional<CameraResolution> ResolutionList::parseLine(const QString &line)
{
  const int length = int(line.size());
  int i = length - 1;
  skipBlanksLeft(line, i);
  // A line that ends in anything but a digit is no entry, unless blanks follow it (then the aspect is empty).
  if (i < 0 || (i == length - 1 && !isDigit(line.at(i))))
    return std::nullopt;
  int p = i;
  while (p >= 0 && isDigit(line.at(p)))
    --p;
  if (p >= 0 && (line.at(p) == QLatin1Char('/') || line.at(p) == QLatin1Char('.'))) {
    int q = p - 1;
    if (q < 0 || !isDigit(line.at(q)))
      return std::nullopt;
    while (q >= 0 && isDigit(line.at(q)))
      --q;
    p = q;
  }
  const double aspect = aspectRatioFromString(line.mid(p + 1, i - p));

  int k = p;
  skipBlanksLeft(line, k);
  if (k < 0 || line.at(k) != QLatin1Char(','))
    return std::nullopt;
  --k;
  skipBlanksLeft(line, k);
  const std::optional<int> height = digitsEndingAt(line, k);
  if (!height)
    return std::nullopt;
  skipBlanksLeft(line, k);
  if (k < 0 || line.at(k) != QLatin1Char('x'))
    return std::nullopt;
  --k;
  skipBlanksLeft(line, k);
  const std::optional<int> width = digitsEndingAt(line, k);
  if (!width)
    return std::nullopt;

  skipBlanksLeft(line, k);
  const int nameEnd = k >= 0 && line.at(k) == QLatin1Char(',') ? k - 1 : k;
  int nameStart = 0;
  while (nameStart < length && line.at(nameStart) == QLatin1Char(' '))
    ++nameStart;
  // A name of one character is refused as well.
  if (nameEnd <= nameStart)
    return std::nullopt;
  const QString name = line.mid(nameStart, nameEnd - nameStart + 1);
  return CameraResolution{entryText(name, *width, *height, aspectRatioToString(aspect)), *width, *height, aspect};
}
