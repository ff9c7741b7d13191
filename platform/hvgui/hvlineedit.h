#pragma once

#include <QLineEdit>

// A line edit that tells when it takes the keyboard focus, and whose typing can be finished from outside.
class HvLineEdit : public QLineEdit
{
  Q_OBJECT

public:
  explicit HvLineEdit(QWidget *parent = nullptr);

  // Takes the typed text as Return would (editingFinished() for an acceptable text) while the field keeps the
  // focus: a save or a close takes in what is typed but not yet confirmed.
  void finishTyping();

signals:
  void focusIn();

protected:
  void focusInEvent(QFocusEvent *event) override;
};
