#pragma once

#include "hvdialog.h"

class QFileSystemModel;

// The Final Cut XML export dialog; its folder tree shows the shared file-system model.
class ExportFinalCutPopup : public HvDialog
{
  Q_OBJECT

public:
  explicit ExportFinalCutPopup(QFileSystemModel *fileSystemModel) : m_fileSystemModel(fileSystemModel){};

private:
  QFileSystemModel *m_fileSystemModel = nullptr;
};
