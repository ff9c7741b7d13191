#pragma once

#include <QString>
#include <QStringList>

// The user-interface languages: one sub-folder of the translations folder (TApp::getTranslationsFolder) per
// language, named after it, holding the translators "config" and "hvgui". English is built in and has none.

// The names of the language sub-folders, sorted; empty when the folder is missing.
QStringList availableLanguages();

// The folder of a stored language name, or an empty text (English) unless the name is that of an existing
// sub-folder of the translations folder: a name is never taken as a path.
QString languageFolder(const QString &language);
