#pragma once

#include "tfilepath.h"

#include <QString>

// The application's environment: its name and version, and the stuff folder under which "config",
// "stories", "layouts", "outputs" and "cache" lie. The stuff folder is the value of the root variable
// (TAVORINROOT) when it is set, else a per-user data folder named after the application.
namespace TEnv
{
void setApplication(const QString &name, const QString &version);
QString getApplicationName();
QString getApplicationVersion();

void setRootVarName(const QString &name);
QString getRootVarName();
void setSystemVarPrefix(const QString &prefix);
QString getSystemVarPrefix();

TFilePath getStuffDir();
TFilePath getConfigDir();
}
