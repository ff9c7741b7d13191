#pragma once

#include "exportpopup.h"

// The export of the scenes as AVI movie clips with a Final Cut XML sequence over them.
class ExportFinalCutPopup : public MovieExportPopup
{
  Q_OBJECT

public:
  explicit ExportFinalCutPopup(QFileSystemModel *folders);

public slots:
  void onExportClicked() override;
};
