#pragma once

#include <QString>
#include <QMetaType>

#include <string>

// A file or folder path held as text with "/" separators. Backslashes are read as separators too, because
// paths stored by older Windows builds of the program use them. An empty path stands for "no file".
class TFilePath
{
public:
  TFilePath() = default;
  TFilePath(const QString &path);
  TFilePath(const std::wstring &path);
  TFilePath(const std::string &path); // UTF-8
  TFilePath(const char *path);        // UTF-8
  TFilePath(const wchar_t *path);

  bool isEmpty() const { return m_path.isEmpty(); }
  bool isAbsolute() const;
  bool isRoot() const;

  QString getQString() const { return m_path; }
  std::wstring getWideString() const { return m_path.toStdWString(); }

  // The last component with its extension ("a.png" for "/x/a.png").
  std::wstring getWideName() const { return getQName().toStdWString(); }
  QString getQName() const;
  // The last component without its extension ("a" for "/x/a.png").
  std::string getName() const { return getQBaseName().toStdString(); }
  std::wstring getWideBaseName() const { return getQBaseName().toStdWString(); }
  QString getQBaseName() const;
  // The extension in lower case without the dot ("png"), empty when there is none.
  std::string getType() const { return getQType().toStdString(); }
  QString getQType() const;
  // The extension with its dot as written (".psd"), empty when there is none.
  std::string getDottedType() const;

  TFilePath getParentDir() const;
  // This path with its last component replaced by name.
  TFilePath withName(const QString &name) const;
  TFilePath withName(const std::string &name) const { return withName(QString::fromStdString(name)); }
  TFilePath withName(const std::wstring &name) const { return withName(QString::fromStdWString(name)); }
  TFilePath withName(const char *name) const { return withName(QString::fromUtf8(name)); }
  // This path with its extension replaced by type (given with or without its dot); an empty type removes it.
  TFilePath withType(const QString &type) const;
  TFilePath withType(const std::string &type) const { return withType(QString::fromStdString(type)); }
  TFilePath withType(const char *type) const { return withType(QString::fromUtf8(type)); }
  // The last component of this path placed under dir.
  TFilePath withParentDir(const TFilePath &dir) const;

  // Joins a relative path or a name under this folder.
  TFilePath operator+(const TFilePath &name) const;
  TFilePath operator+(const QString &name) const { return *this + TFilePath(name); }
  TFilePath operator+(const std::string &name) const { return *this + TFilePath(name); }
  TFilePath operator+(const std::wstring &name) const { return *this + TFilePath(name); }
  TFilePath operator+(const char *name) const { return *this + TFilePath(name); }
  TFilePath operator+(const wchar_t *name) const { return *this + TFilePath(name); }
  TFilePath &operator+=(const TFilePath &name) { return *this = *this + name; }

  // True when this path is other or a folder that contains it.
  bool isAncestorOf(const TFilePath &other) const;

  bool operator==(const TFilePath &o) const { return m_path == o.m_path; }
  bool operator!=(const TFilePath &o) const { return m_path != o.m_path; }
  bool operator<(const TFilePath &o) const { return m_path < o.m_path; }

private:
  void setPath(const QString &path);
  int lastSeparator() const;
  int extensionDot() const;

  QString m_path;
};

Q_DECLARE_METATYPE(TFilePath)
