#pragma once

#include "hvdialog.h"

class QFileSystemModel;

// The export of the panels' sketches as still images; its folder tree shows the shared file-system model.
class ExportImagePopup : public HvDialog
{
  Q_OBJECT

public:
  explicit ExportImagePopup(QFileSystemModel *fileSystemModel) : m_fileSystemModel(fileSystemModel){};

private:
  QFileSystemModel *m_fileSystemModel = nullptr;
};
