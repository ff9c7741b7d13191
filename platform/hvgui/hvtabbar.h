#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;

// One tab per layer, background first, in as many rows as the width needs. Each tab carries a hide and a lock switch; a click makes a tab current,
// Ctrl+click adds it to or removes it from the marked tabs, Shift+click marks a range, a double click renames
// it, a drag moves it, and the "+" at the end asks for a new layer.
class HvTabBar : public QWidget
{
  Q_OBJECT

public:
  explicit HvTabBar(QWidget *parent = nullptr);
  ~HvTabBar() override;

  // The current tab; written directly by the owner after filling, without a signal.
  int currentIndex = -1;
  // Light text and frames for the dark canvas backgrounds of the full-screen and timeline-sketch frames.
  bool darkBackground = false;

  void clear();
  void addTab(const QString &name, bool hidden, bool locked, bool selected = false);
  int count() const { return m_tabs.size(); }
  QString tabText(int index) const;
  bool isTabHidden(int index) const;
  bool isTabLocked(int index) const;

  void selectTab(int index);
  void clearSelection();
  QList<int> getSelectedTab() const;

  // Geometry of the parts a user clicks, in widget coordinates.
  QRect tabRect(int index) const;
  QRect hideRect(int index) const;
  QRect lockRect(int index) const;
  QRect addButtonRect() const;
  int tabAt(const QPoint &pos) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void currentIndexChanged(int index);
  void hideChanged(int index);
  void lockChanged(int index);
  void tabMoved(int from, int to);
  void tabTextChanged(int index, const QString &text);
  void tabSelectionChanged();
  void addLayer();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private slots:
  void onRenameFinished();

private:
  struct Tab
  {
    QString name;
    bool hidden = false;
    bool locked = false;
    bool selected = false;
  };

  int tabWidth(int index) const;
  // Where tab index (the "+" for the count) stands in a bar of that width, and the rows the bar then needs.
  QRect itemRect(int index, int width) const;
  QRect addButtonRectAt(int width) const;
  int rowCount(int width) const;
  // Makes the bar as high as its rows at its width.
  void updateRows();
  void startRename(int index);
  void clickTab(int index, Qt::KeyboardModifiers modifiers);

  QList<Tab> m_tabs;
  int m_anchorIndex = -1;
  int m_pressIndex = -1;
  QPoint m_pressPos;
  bool m_dragging = false;
  int m_renameIndex = -1;
  QLineEdit *m_renameEditor = nullptr;
};
