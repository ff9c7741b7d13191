#pragma once

#include "exportpopup.h"

// The animatic export as a QuickTime movie, a Flash SWF or an AVI movie; one dialog per format. The QuickTime
// and AVI dialogs have a shrink factor, the AVI dialog the codec group.
class ExportAnimaticPopup : public MovieExportPopup
{
  Q_OBJECT

public:
  enum AnimaticFormat
  {
    QuickTime = 0,
    Flash = 1,
    Avi = 2
  };

  ExportAnimaticPopup(QFileSystemModel *folders, AnimaticFormat format);

  AnimaticFormat getFormat() const { return m_format; }
  // "mov", "swf" or "avi".
  QString extension() const;

public slots:
  void onExportClicked() override;

private:
  AnimaticFormat m_format;
};
