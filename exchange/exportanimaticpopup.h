#pragma once

#include "hvdialog.h"

class QFileSystemModel;

// The animatic movie export; one dialog per kind of movie. Its folder tree shows the main window's shared
// file-system model.
class ExportAnimaticPopup : public HvDialog
{
  Q_OBJECT

public:
  enum Kind
  {
    QuickTime = 0,
    FlashSwf = 1,
    Avi = 2
  };

  ExportAnimaticPopup(QFileSystemModel *fileSystemModel, int kind) : m_fileSystemModel(fileSystemModel), m_kind(kind) {}

  int getKind() const { return m_kind; }

private:
  QFileSystemModel *m_fileSystemModel = nullptr;
  int m_kind;
};
