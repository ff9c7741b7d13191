#pragma once

#include "hvdialog.h"

class QFileSystemModel;

// The exposure-sheet PDF export, owned by the exposure-sheet window; its folder tree shows the shared file-system
// model.
class ExportXSheetPDFPopup : public HvDialog
{
  Q_OBJECT

public:
  ExportXSheetPDFPopup(QWidget *parent, QFileSystemModel *fileSystemModel)
      : HvDialog(parent), m_fileSystemModel(fileSystemModel){};

private:
  QFileSystemModel *m_fileSystemModel = nullptr;
};
