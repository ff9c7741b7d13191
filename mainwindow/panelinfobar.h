#pragma once

#include <QString>
#include <QWidget>

class HvLineEdit;
class PanelView;
class QLabel;
class TimeWidget;

// The strip across the top of a panel view: the panel's number in the scene-numbering style, two one-line
// notes written into the panel as they are confirmed, and the duration as a time code. Focus entering any of its
// fields makes the panel current, through the view.
class Bar : public QWidget
{
  Q_OBJECT

public:
  explicit Bar(PanelView *parent);

  void updateNumber();
  void setNote1Text(const QString &text);
  void setNote2Text(const QString &text);
  QString getNote1Text() const;
  QString getNote2Text() const;

  PanelView *view;
  QLabel *numberLabel;
  HvLineEdit *note1Edit;
  HvLineEdit *note2Edit;
  TimeWidget *timeWidget;

signals:
  void focusIn();

public slots:
  void onNoteLineEdit1Edited();
  void onNoteLineEdit2Edited();
  void onTimeChanged();
  void onSceneNumberingChanged();
  void onNoteLineEdit1FocusIn();
  void onNoteLineEdit2FocusIn();

protected:
  void focusInEvent(QFocusEvent *event) override;

private:
  // Stores a confirmed note in the shown panel; a changed note counts as a change to save, without an undo step.
  void storeNote(int which, const QString &text);
  // Announces the focus and gives it back to the field, which the refresh of the views may have taken.
  void refocus(HvLineEdit *edit);
};
