#pragma once

#include "basictools.h"
#include "paintwarnings.h"
#include "tapp.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// Runs the main window as the installed program would, but inside a temporary folder: its stuff folder at
// root/stuff, its settings at root/settings, under the program's own names, with the real tools; a window repainted
// inside its own paint fails the test.
inline void useTemporaryProgramFolders(const QTemporaryDir &root)
{
  QStandardPaths::setTestModeEnabled(true);
  qputenv("TAVORINROOT", QFile::encodeName(root.filePath(QStringLiteral("stuff"))));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("settings")));
  QCoreApplication::setOrganizationName(QStringLiteral("Halvern"));
  QCoreApplication::setApplicationName(QStringLiteral("Tavorin 3.4"));
  TApp::setToolFactory(installTools);
  PaintWarnings::failOnThem();
}
