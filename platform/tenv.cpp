/*
 * One process-wide Environment holds the names, and the application's folders are derived from
 * them. The public setters and getters go through setField and field, which pick the member by
 * pointer and hold the mutex for that one access. Folders are worked out at each call, so a later
 * change of the root variable's name or the application name shows in the next result.
 */
#include "tenv.h"

#include <QMutex>
#include <QStandardPaths>

namespace
{
struct Environment
{
  QMutex mutex;
  QString applicationName = QStringLiteral("Tavorin");
  QString applicationVersion;
  QString rootVarName = QStringLiteral("TAVORINROOT");
  QString systemVarPrefix = QStringLiteral("TAVORIN");
};

Environment &environment()
{
  static Environment env;
  return env;
}

void setField(QString Environment::*field, const QString &value)
{
  Environment &env = environment();
  QMutexLocker locker(&env.mutex);
  env.*field = value;
}

QString field(QString Environment::*field)
{
  Environment &env = environment();
  QMutexLocker locker(&env.mutex);
  // The returned copy is made before the locker is destroyed, so callers never hold a reference
  // into the shared state.
  return env.*field;
}
}

namespace TEnv
{
void setApplication(const QString &name, const QString &version)
{
  setField(&Environment::applicationName, name);
  setField(&Environment::applicationVersion, version);
}

QString getApplicationName()
{
  return field(&Environment::applicationName);
}
QString getApplicationVersion()
{
  return field(&Environment::applicationVersion);
}

void setRootVarName(const QString &name)
{
  setField(&Environment::rootVarName, name);
}
QString getRootVarName()
{
  return field(&Environment::rootVarName);
}
void setSystemVarPrefix(const QString &prefix)
{
  setField(&Environment::systemVarPrefix, prefix);
}
QString getSystemVarPrefix()
{
  return field(&Environment::systemVarPrefix);
}

TFilePath getStuffDir()
{
  const QString root = qEnvironmentVariable(getRootVarName().toLocal8Bit().constData());
  // A variable set to empty text counts as unset and falls through to the per-user folder.
  if (!root.isEmpty())
    return TFilePath(root);
  return TFilePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + getApplicationName();
}

TFilePath getConfigDir()
{
  return getStuffDir() + "config";
}
}
