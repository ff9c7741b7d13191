#pragma once

#include "exportpopup.h"

// The exposure-sheet PDF export, owned by the exposure-sheet window; it opens in the Quarv export's folder and
// remembers none.
class ExportXSheetPDFPopup : public ExportPopup
{
  Q_OBJECT

public:
  ExportXSheetPDFPopup(QWidget *parent, QFileSystemModel *folders);

public slots:
  void onPrintClicked();
  void onExportClicked() override { onPrintClicked(); }

private:
  void resetNames() override;

  QLineEdit *m_fileName = nullptr;
};
