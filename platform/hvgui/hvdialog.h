#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QFrame;
class QLabel;
class QLayout;

// Raises the widget's fixed or largest size, in each direction, to its size hint where the current font and
// style need more: a size a layout gives stays wherever the widget's text fits in it and grows where it would be
// cut or overlap its neighbour.
void keepSizeHint(QWidget *widget);
// keepSizeHint on every widget inside root and then on root, innermost first, so that a row grows around the
// widgets that grew in it. Text fields keep their widths (their size hint asks for a long text, not theirs), and
// the parts of spin boxes and combo boxes are left to them. It is done again whenever root's style or font
// changes.
void keepSizeHints(QWidget *root);
// Runs fit now, and again whenever root's style or font changes (the program sets its style sheet after building
// its windows), for sizes read from the widgets' hints. A second fit of the same name on root is not added.
void followStyle(QWidget *root, const QString &name, const std::function<void()> &fit);

// Dialog base with a form area of labelled rows and an optional button bar at the bottom. Subclasses set
// labelWidth, open the form with beginVLayout, add rows, close it with endVLayout and fill the button bar.
class HvDialog : public QDialog
{
  Q_OBJECT

public:
  HvDialog(QWidget *parent = nullptr, bool hasButtonBar = true, int margin = 12);

  // Least width of the label column of every labelled row added after it is written; the rows added with the same
  // width form one column, as wide as its widest label needs at the dialog's font.
  int labelWidth = 100;

  void beginVLayout();
  void endVLayout();
  void beginHLayout();
  void endHLayout();

  // A row of the label (right-aligned in the label column) and the widget.
  void addWidget(const QString &label, QWidget *widget);
  // The widget alone; expand lets it take the free width of its row.
  void addWidget(QWidget *widget, bool expand = false);
  // A layout as a row of its own, or with a label like addWidget(label, widget).
  void addLayout(QLayout *layout, bool expand = false);
  void addLayout(const QString &label, QLayout *layout);
  // A line across the form with a title at its start.
  void addSeparator(const QString &title = QString());
  void addButtonBarWidget(QWidget *first, QWidget *second = nullptr, QWidget *third = nullptr);

  bool hasButtonBar() const { return m_buttonBar != nullptr; }
  QHBoxLayout *buttonBarLayout() const { return m_buttonBarLayout; }

protected:
  bool event(QEvent *event) override;

private:
  struct RowLabel
  {
    QPointer<QLabel> label;
    int leastWidth;
  };

  // Sets every label column to the width its widest label needs, at least the width it was made with.
  void fitLabelColumns();
  QBoxLayout *currentLayout() const;
  // A row of the label in the label column, ready for the labelled item.
  QHBoxLayout *labelledRow(const QString &label);
  // Nests the layout in the current one; rows go into it until it is ended.
  void openLayout(QBoxLayout *layout);
  void ensureButtonBar();

  QVBoxLayout *m_mainLayout = nullptr;
  QVBoxLayout *m_formLayout = nullptr;
  QList<QBoxLayout *> m_openLayouts;
  QList<RowLabel> m_rowLabels;
  QFrame *m_buttonBar = nullptr;
  QHBoxLayout *m_buttonBarLayout = nullptr;
  int m_margin = 0;
};
