#pragma once

#include <QLineEdit>

// A line edit that tells when it takes the keyboard focus.
class HvLineEdit : public QLineEdit
{
  Q_OBJECT

public:
  explicit HvLineEdit(QWidget *parent = nullptr);

signals:
  void focusIn();

protected:
  void focusInEvent(QFocusEvent *event) override;
};
