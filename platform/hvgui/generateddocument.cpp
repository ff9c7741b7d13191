/*
 * Hands a finished export to the caller's opener, or to the system's when that is empty, and then
 * tells the user in an information box where the file lies. The opener's result decides whether
 * the text may end with the kind of player or reader that was not found.
 */
#include "generateddocument.h"

#include "msgbox.h"
#include "tfilepath.h"
#include "tsystem.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace
{
// Why the file was not shown, by the kind of program its extension needs; empty for other files.
QString notShownText(const QString &path)
{
  const QString type = QFileInfo(path).suffix();
  if (type == QLatin1String("swf"))
    return QObject::tr("It is not possible to display the generated animatic\nbecause a Flash player was not found.",
                       "WARNING");
  if (type == QLatin1String("mov") || type == QLatin1String("3gp"))
    return QObject::tr(
        "It is not possible to display the generated animatic\nbecause a QuickTime player was not found.", "WARNING");
  if (type == QLatin1String("avi"))
    return QObject::tr("It is not possible to display the generated animatic\nbecause an AVI player was not found.",
                       "WARNING");
  if (type == QLatin1String("pdf"))
    return QObject::tr("It is not possible to display the generated document\nbecause a PDF reader was not found.",
                       "WARNING");
  return QString();
}

// The file's name and folder, then why it was not shown.
QString writtenText(const QString &path, bool shown)
{
  const QFileInfo file(path);
  // Both values go in through one arg() call, so a "%2" inside a file name stays text and is not
  // taken for the folder's place.
  QString text = QObject::tr("%1 was written in the folder %2.")
                     .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
  // An extension without a text of its own adds nothing, even when opening failed.
  const QString why = shown ? QString() : notShownText(path);
  if (!why.isEmpty())
    text += QStringLiteral("\n\n") + why;
  return text;
}
} // namespace

void showGeneratedDocument(const QString &path, const DocumentOpener &open)
{
  const bool shown = open ? open(path) : TSystem::showDocument(TFilePath(path));
  MsgBox(INFORMATION, writtenText(path, shown));
}
