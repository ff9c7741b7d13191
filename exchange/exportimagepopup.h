#pragma once

#include "exportpopup.h"

// The export of the panels' sketches as still images.
class ExportImagePopup : public ExportPopup
{
  Q_OBJECT

public:
  explicit ExportImagePopup(QFileSystemModel *folders);

public slots:
  void onExportClicked() override;

private:
  void resetNames() override;

  QLineEdit *m_fileName = nullptr;
};
