#pragma once

// A link in a folder of its own to a file outside that folder, which holds the user's bytes, or to nothing there:
// for tests that a writer replaces the link itself and writes nothing outside its folder.

#include "filebytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

class LinkedPath
{
public:
  // "<folder>/<name>" links to "../outside/v1"; a dangling link leaves "outside" empty. Both folders are made in
  // base, or in a temporary folder of the link's own.
  LinkedPath(const QString &name, bool dangling, const QString &folder = QStringLiteral("in"),
             const QString &base = QString())
      : m_base(base.isEmpty() ? m_dir.path() : base), m_name(name), m_folder(m_base + QLatin1Char('/') + folder),
        m_dangling(dangling)
  {
    m_valid = m_dir.isValid() && QDir().mkpath(m_folder) && QDir().mkpath(outside()) &&
              (dangling || FileBytes::write(outside() + QStringLiteral("/v1"), userBytes())) &&
              QFile::link(QStringLiteral("../outside/v1"), path());
  }

  // The data rows of a test over both kinds of link: a bool column "dangling".
  static void addRows()
  {
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a file outside") << false;
    QTest::newRow("dangling link") << true;
  }

  bool isValid() const { return m_valid; }
  QString path() const { return m_folder + QLatin1Char('/') + m_name; }
  QString folder() const { return m_folder; }
  static QByteArray userBytes() { return QByteArrayLiteral("the user's own file outside the folder"); }

  // Whether the outside holds what it held: the user's file byte for byte, or nothing where the link dangled.
  bool outsideUntouched() const
  {
    const QStringList entries = QDir(outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (m_dangling)
      return entries.isEmpty();
    return entries == QStringList{QStringLiteral("v1")} && FileBytes::read(outside() + QStringLiteral("/v1")) == userBytes();
  }

  // Whether a plain file stands at the path now, not a link, with nothing else left in its folder.
  bool replacedByFile() const
  {
    const QFileInfo info(path());
    return !info.isSymLink() && info.isFile() &&
           QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ==
               QStringList{m_name};
  }

private:
  QString outside() const { return m_base + QStringLiteral("/outside"); }

  QTemporaryDir m_dir;
  QString m_base;
  QString m_name;
  QString m_folder;
  bool m_dangling = false;
  bool m_valid = false;
};
