/*
 * Draws one button that acts as two. A left press picks the half under the mouse and repaints with
 * that half's picture; the release clears it and triggers the half's action if the mouse is still
 * over the same half. Left presses and releases are not passed on to QToolButton, so its own click
 * handling takes no part in this.
 */
#include "hvdoubletoolbutton.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>

HvDoubleToolButton::HvDoubleToolButton(QWidget *parent) : QToolButton(parent) {}

void HvDoubleToolButton::setActiveLeftPixmap(const QPixmap &pixmap)
{
  m_activeLeftPixmap = pixmap;
  update();
}

void HvDoubleToolButton::setActiveRightPixmap(const QPixmap &pixmap)
{
  m_activeRightPixmap = pixmap;
  update();
}

QSize HvDoubleToolButton::sizeHint() const
{
  const QSize size = iconSize();
  return size.isValid() ? size : QToolButton::sizeHint();
}

HvDoubleToolButton::Half HvDoubleToolButton::halfAt(const QPoint &pos) const
{
  if (!rect().contains(pos))
    return NoHalf;
  // At a width of 41 the middle is 20: x from 0 to 19 is left, 20 to 40 is right.
  return pos.x() < width() / 2 ? LeftHalf : RightHalf;
}

void HvDoubleToolButton::paintEvent(QPaintEvent *event)
{
  const QPixmap &pressed = m_pressedHalf == LeftHalf    ? m_activeLeftPixmap
                           : m_pressedHalf == RightHalf ? m_activeRightPixmap
                                                        : QPixmap();
  // Without a pressed picture, the plain icon is drawn while the half is held.
  if (!pressed.isNull()) {
    QPainter painter(this);
    painter.drawPixmap(rect(), pressed);
    return;
  }
  const QIcon buttonIcon = icon();
  if (buttonIcon.isNull()) {
    QToolButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  buttonIcon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void HvDoubleToolButton::mousePressEvent(QMouseEvent *event)
{
  if (event->button() != Qt::LeftButton) {
    QToolButton::mousePressEvent(event);
    return;
  }
  m_pressedHalf = halfAt(event->position().toPoint());
  update();
}

void HvDoubleToolButton::mouseReleaseEvent(QMouseEvent *event)
{
  if (event->button() != Qt::LeftButton) {
    QToolButton::mouseReleaseEvent(event);
    return;
  }
  const Half pressed = m_pressedHalf;
  // Cleared before the action runs, so a dialog opened by the action finds the button no longer
  // held.
  m_pressedHalf = NoHalf;
  update();
  // Only a release over the half that was pressed counts as a click, as with an ordinary button.
  if (pressed == NoHalf || halfAt(event->position().toPoint()) != pressed)
    return;
  QAction *action = pressed == LeftHalf ? leftAction : rightAction;
  if (action && action->isEnabled())
    action->trigger();
}
