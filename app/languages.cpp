#include "languages.h"

#include "tapp.h"

#include <QDir>
#include <QFileInfo>

QStringList availableLanguages()
{
  return QDir(TApp::instance()->getTranslationsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString languageFolder(const QString &language)
{
  // The settings are outside input: a name with a separator or a dot folder would lead out of the folder.
  if (language.isEmpty() || language.contains(QLatin1Char('/')) || language.contains(QLatin1Char('\\')) ||
      language == QLatin1String(".") || language == QLatin1String(".."))
    return QString();
  if (!availableLanguages().contains(language))
    return QString();
  return QDir(TApp::instance()->getTranslationsFolder()).filePath(language);
}
