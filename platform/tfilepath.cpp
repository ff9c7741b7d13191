/*
 * Normalises a path once, when it is set, and answers the later questions by searching that text,
 * without touching the disk. The constructors and the join go through setPath(), so the name,
 * extension and parent lookups can rely on single "/" separators. The edits build on each other:
 * withType() calls withName(), which joins the new name to getParentDir() with operator+.
 */
#include "tfilepath.h"

#include <QDir>

TFilePath::TFilePath(const QString &path)
{
  setPath(path);
}
TFilePath::TFilePath(const std::wstring &path)
{
  setPath(QString::fromStdWString(path));
}
TFilePath::TFilePath(const std::string &path)
{
  setPath(QString::fromStdString(path));
}
TFilePath::TFilePath(const char *path)
{
  setPath(QString::fromUtf8(path));
}
TFilePath::TFilePath(const wchar_t *path)
{
  setPath(path ? QString::fromWCharArray(path) : QString());
}

void TFilePath::setPath(const QString &path)
{
  if (path.isEmpty()) {
    m_path.clear();
    return;
  }
  QString p = path;
  // Must come before cleanPath(), which takes a backslash for an ordinary character on Unix:
  // "a\..\b" becomes "b" only this way.
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  m_path = QDir::cleanPath(p);
  // cleanPath() turns "a/.." into ".", which is stored as the empty path.
  if (m_path == QLatin1String("."))
    m_path.clear();
}

bool TFilePath::isAbsolute() const
{
  return !m_path.isEmpty() && QDir::isAbsolutePath(m_path);
}

bool TFilePath::isRoot() const
{
  return m_path == QLatin1String("/") || (m_path.size() <= 3 && m_path.endsWith(QLatin1String(":/")));
}

int TFilePath::lastSeparator() const
{
  return m_path.lastIndexOf(QLatin1Char('/'));
}

QString TFilePath::getQName() const
{
  if (isRoot())
    return QString();
  // Without a separator lastSeparator() is -1, so the whole text is the name.
  return m_path.mid(lastSeparator() + 1);
}

// The dot that starts the extension; a leading dot (".config") names a file without extension.
int TFilePath::extensionDot() const
{
  const int nameStart = lastSeparator() + 1;
  const int dot = m_path.lastIndexOf(QLatin1Char('.'));
  // A dot in a folder's name does not count: in "/x.d/a" the dot is at 2 and the name starts at 5.
  return dot > nameStart ? dot : -1;
}

QString TFilePath::getQBaseName() const
{
  const int dot = extensionDot();
  if (dot < 0)
    return getQName();
  const int nameStart = lastSeparator() + 1;
  return m_path.mid(nameStart, dot - nameStart);
}

QString TFilePath::getQType() const
{
  const int dot = extensionDot();
  return dot < 0 ? QString() : m_path.mid(dot + 1).toLower();
}

std::string TFilePath::getDottedType() const
{
  const int dot = extensionDot();
  return dot < 0 ? std::string() : m_path.mid(dot).toStdString();
}

TFilePath TFilePath::getParentDir() const
{
  if (m_path.isEmpty() || isRoot())
    return TFilePath();
  const int sep = lastSeparator();
  if (sep < 0)
    return TFilePath();
  // For "/a" the text before the separator is empty, so the root is given explicitly.
  if (sep == 0)
    return TFilePath(QStringLiteral("/"));
  TFilePath parent;
  parent.m_path = m_path.left(sep);
  // "C:/a" is cut to "C:"; the slash makes it "C:/", which isRoot() recognises.
  if (parent.m_path.endsWith(QLatin1Char(':')))
    parent.m_path += QLatin1Char('/');
  return parent;
}

TFilePath TFilePath::withName(const QString &name) const
{
  return getParentDir() + TFilePath(name);
}

TFilePath TFilePath::withType(const QString &type) const
{
  QString suffix = type;
  if (suffix.startsWith(QLatin1Char('.')))
    suffix.remove(0, 1);
  const QString base = getQBaseName();
  return withName(suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix);
}

TFilePath TFilePath::withParentDir(const TFilePath &dir) const
{
  return dir + TFilePath(getQName());
}

TFilePath TFilePath::operator+(const TFilePath &name) const
{
  if (name.isEmpty())
    return *this;
  if (isEmpty())
    return name;
  TFilePath joined;
  // Cleaning the joined text resolves ".." in the name: "/x/a" and "../b" give "/x/b".
  joined.setPath(m_path.endsWith(QLatin1Char('/')) ? m_path + name.m_path : m_path + QLatin1Char('/') + name.m_path);
  return joined;
}

bool TFilePath::isAncestorOf(const TFilePath &other) const
{
  if (isEmpty() || other.isEmpty())
    return false;
  if (m_path == other.m_path)
    return true;
  // The closing slash keeps "/x/a" from counting as an ancestor of "/x/ab".
  const QString prefix = m_path.endsWith(QLatin1Char('/')) ? m_path : m_path + QLatin1Char('/');
  return other.m_path.startsWith(prefix);
}
