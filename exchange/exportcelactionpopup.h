#pragma once

#include "exportpopup.h"

// The CelAction file export; it opens in the image export's folder and remembers none.
class ExportCelActionPopup : public ExportPopup
{
  Q_OBJECT

public:
  explicit ExportCelActionPopup(QFileSystemModel *folders);

  // The file of the storyboard being edited, empty when it was never saved: the export keeps out of its folder.
  void setOpenDocument(const QString &path) { m_openDocument = path; }

public slots:
  void onExportClicked() override;
  void onCancelClicked() override;

private:
  void resetNames() override;

  QLineEdit *m_fileName = nullptr;
  QString m_openDocument;
};
