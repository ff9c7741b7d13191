#pragma once

#include <QPixmap>
#include <QToolButton>

class QAction;

// A tool button split into a left and a right half: a click on a half triggers that half's action, and while a
// half is held down the button shows that half's pressed picture.
class HvDoubleToolButton : public QToolButton
{
  Q_OBJECT

public:
  explicit HvDoubleToolButton(QWidget *parent = nullptr);

  // Assigned directly by the owner; either may stay null.
  QAction *leftAction = nullptr;
  QAction *rightAction = nullptr;

  void setActiveLeftPixmap(const QPixmap &pixmap);
  void setActiveRightPixmap(const QPixmap &pixmap);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  enum Half
  {
    NoHalf,
    LeftHalf,
    RightHalf
  };
  Half halfAt(const QPoint &pos) const;

  QPixmap m_activeLeftPixmap;
  QPixmap m_activeRightPixmap;
  Half m_pressedHalf = NoHalf;
};
