#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLineEdit;
class QVBoxLayout;
class SketchArea;

// The title strip of one item of a caption tool box: an arrow that opens and closes the item, a handle by which
// the caption column is dragged elsewhere, the title (renamed in place after a double click) and an options
// button. It only reports what the user did; the box decides.
class HvToolBoxTab : public QWidget
{
  Q_OBJECT

public:
  HvToolBoxTab(const QString &title, QWidget *parent);

  int index = 0;
  bool expanded = true;
  bool dropHighlight = false;
  QString title;
  QRect labelRect;
  QRect handleRect;
  bool hasHandle = true;
  bool renamable = true;
  bool doubleClickable = true;
  QFont labelFont;

  QWidget *getWidget() const { return widget; }
  // The tab owns the content from now on.
  void setWidget(QWidget *content);
  void setExpanded(bool on);

  static QRect arrowHotSpot() { return QRect(QPoint(5, 2), QPoint(19, 16)); }
  QRect optionsHotSpot() const { return QRect(width() - 25, 2, 21, 17); }

signals:
  void handleClicked(int index);
  void mouseDoubleClick(int index);
  void arrowClicked(int index);
  void renameLabel(int index);
  void contextMenuButtonClicked(int index, const QPoint &globalPosition);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  int &arrowState() { return expanded ? arrowDownState : arrowRightState; }
  void updateHoverStates(const QPoint &position);

  QWidget *widget = nullptr;
  QIcon optionsIcon;
  QIcon arrowDownIcon;
  QIcon arrowRightIcon;
  int optionsState = 0;
  int arrowDownState = 0;
  int arrowRightState = 0;
  QPixmap handlePixmap;
};

// The stack of collapsible caption items of a panel view: one rich-text editor per caption column, and the
// panel's sketch-note canvas as a last item when it has one. Items stand in one column, or in columns of two
// side by side. The box reports renames, moves, openings, text changes and the options button through signals;
// the view frames and the panel view act on them.
class HvToolBox : public QWidget
{
  Q_OBJECT

public:
  HvToolBox(QWidget *parent, bool oneColumn);
  ~HvToolBox() override;

  void addItem(QWidget *widget, const QString &title, bool hasHandle, bool renamable, bool doubleClickable,
               int index = -1);
  void appendTextItem(const QString &title);
  void insertTextItem(const QString &title, int index);
  void addSketchItem(SketchArea *canvas);
  void removeItem(int index);
  void removeEmptyColumns();

  int count() const { return tabs.size(); }
  QWidget *getItemWidget(int index) const;
  HvToolBoxTab *getTab(int index) const;
  void setItem(int index, const QString &title, const QString &html);
  bool isTextItem(int index) const;
  bool isItemExpanded(int index) const;
  void setItemExpanded(int index, bool on);
  bool hasSketch() const { return hasSketchItem; }
  int columnCount() const { return columns.size(); }
  QLineEdit *getRenameEditor() const { return renameEditor; }

  int itemIndexAt(const QPoint &point) const;
  int getSelectedItemIndex() const;
  int getSelectionStart(int index) const;

signals:
  void itemTitleChanged(int index, const QString &title);
  void contextMenuButtonClicked(int index, const QPoint &globalPosition);
  void moveItem(int from, int to);
  void itemStatusChanged(int index, bool open);
  void textChanged(int index, const QString &html);
  void focusIn();

public slots:
  void onMouseDoubleClick(int index);
  void onArrowClicked(int index);
  void onHandleClicked(int index);
  void onRenameLabel(int index);
  void updateLabelName();
  void onTextChanged();

protected:
  void focusInEvent(QFocusEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;

private:
  void renumber();
  void clearDropHighlights();
  // The items the one-column rule keeps open: all but the sketch-note item.
  int captionItemCount() const;
  void setExpandedAndNotify(int index, bool on);
  // Where the tab of item i stands in its layout: after every earlier item of the same layout.
  QBoxLayout *layoutOfItem(int index, int *position);
  // In columns of two, puts the items from first on into the column and place their index asks for.
  void placeItemsFrom(int first);

  QList<HvToolBoxTab *> tabs;
  QBoxLayout *mainLayout = nullptr;
  QList<QVBoxLayout *> columns;
  int renamingIndex = -1;
  QLineEdit *renameEditor = nullptr;
  bool oneColumn = true;
  int itemsPerColumn = 2;
  bool hasSketchItem = false;
};
