#pragma once

#include "exportpopup.h"

class QToolButton;
class QuarvProject;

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
  // Writes the scenes from .. to of the storyboard into the project behind a progress dialog, asking before
  // replacing a scene file; what fails is added to failures. True when a scene file was written.
  bool exportScenes(const QuarvProject &project, const QString &projectFolder, const QString &scenesFolder,
                    const QString &sceneName, int from, int to, QStringList *failures);

  QLineEdit *m_sceneName = nullptr;
  QLineEdit *m_projectName = nullptr;
  QLineEdit *m_referenceProject = nullptr;
  QToolButton *m_browseButton = nullptr;
};
