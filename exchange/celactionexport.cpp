#include "celactionexport.h"

#include "msgbox.h"
#include "sidefolder.h"
#include "storyboardhandle.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"

#include <QDir>
#include <QFileInfo>

bool exportCelAction(const QString &path, const QString &openDocument)
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return false;
  const SideFolder folder{QFileInfo(path)};
  if (!openDocument.isEmpty() && SideFolder::isSameFile(folder.path(), SideFolder(QFileInfo(openDocument)).path())) {
    MsgBox(WARNING, QObject::tr("The file %1 would keep its pictures in %2, the folder of the open storyboard, and "
                                "replace them.\nChoose another name or folder.")
                        .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(folder.path())));
    return false;
  }
  StoryboardXmlWriter writer(storyBoard, QFileInfo(path));
  if (writer.exportV33ToFile())
    return true;
  MsgBox(WARNING, writer.errorString());
  return false;
}
