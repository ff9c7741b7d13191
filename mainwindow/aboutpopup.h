#pragma once

#include "hvdialog.h"

class QLabel;

// Shows the program's about picture and nothing else; any mouse press closes it.
class AboutPopup : public HvDialog
{
  Q_OBJECT

public:
  AboutPopup();

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  QLabel *m_label = nullptr;
};
