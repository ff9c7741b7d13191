#pragma once

#include "hvdialog.h"

class QFileSystemModel;

// The CelAction file export dialog; its folder tree shows the shared file-system model.
class ExportCelActionPopup : public HvDialog
{
  Q_OBJECT

public:
  explicit ExportCelActionPopup(QFileSystemModel *fileSystemModel) : m_fileSystemModel(fileSystemModel){};

private:
  QFileSystemModel *m_fileSystemModel = nullptr;
};
