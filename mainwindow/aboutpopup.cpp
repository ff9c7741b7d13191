/*
 * Builds a frameless dialog around a single picture label; a mouse press accepts the dialog and so
 * closes it.
 */
#include "aboutpopup.h"

#include <QLabel>
#include <QPixmap>

AboutPopup::AboutPopup() : HvDialog(nullptr, false, 0)
{
  m_label = new QLabel(this);
  m_label->setPixmap(QPixmap(QStringLiteral(":/Resources/about.png")));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  addWidget(m_label, true);
}

void AboutPopup::mousePressEvent(QMouseEvent *)
{
  accept();
}
