#pragma once

#include "exportpopup.h"

// The CelAction file export; it opens in the image export's folder and remembers none. It keeps out of the
// picture folder of the open storyboard (setOpenDocument).
class ExportCelActionPopup : public ExportPopup
{
  Q_OBJECT

public:
  explicit ExportCelActionPopup(QFileSystemModel *folders);

public slots:
  void onExportClicked() override;
  void onCancelClicked() override;

private:
  void resetNames() override;

  QLineEdit *m_fileName = nullptr;
};
