#pragma once

#include <QDialog>
#include <QList>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QFrame;
class QLayout;

// Dialog base with a form area of labelled rows and an optional button bar at the bottom. Subclasses set
// labelWidth, open the form with beginVLayout, add rows, close it with endVLayout and fill the button bar.
class HvDialog : public QDialog
{
  Q_OBJECT

public:
  HvDialog(QWidget *parent = nullptr, bool hasButtonBar = true, int margin = 12);

  // Width of the label column of every labelled row added after it is written.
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

private:
  QBoxLayout *currentLayout() const;
  // A row of the label in the label column, ready for the labelled item.
  QHBoxLayout *labelledRow(const QString &label);
  // Nests the layout in the current one; rows go into it until it is ended.
  void openLayout(QBoxLayout *layout);
  void ensureButtonBar();

  QVBoxLayout *m_mainLayout = nullptr;
  QVBoxLayout *m_formLayout = nullptr;
  QList<QBoxLayout *> m_openLayouts;
  QFrame *m_buttonBar = nullptr;
  QHBoxLayout *m_buttonBarLayout = nullptr;
  int m_margin = 0;
};
