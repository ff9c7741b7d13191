#pragma once

#include "hvdialog.h"

class QFileSystemModel;

// The Quarv project export dialog; its "Save In:" folder tree shows the main window's shared file-system model.
class ExportQuarvPopup : public HvDialog
{
  Q_OBJECT

public:
  explicit ExportQuarvPopup(QFileSystemModel *fileSystemModel) : m_fileSystemModel(fileSystemModel){};

private:
  QFileSystemModel *m_fileSystemModel = nullptr;
};
