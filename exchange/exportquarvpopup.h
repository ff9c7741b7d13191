#pragma once

#include "exportpopup.h"

class QToolButton;

// The Quarv project export: a project name, the scenes' name and a reference project.
class ExportQuarvPopup : public ExportPopup
{
  Q_OBJECT

public:
  explicit ExportQuarvPopup(QFileSystemModel *folders);

public slots:
  void onExportClicked() override;
  void onBrowserProjectClicked();

private:
  void resetNames() override;

  QLineEdit *m_sceneName = nullptr;
  QLineEdit *m_projectName = nullptr;
  QLineEdit *m_referenceProject = nullptr;
  QToolButton *m_browseButton = nullptr;
};
