#pragma once

#include <QMenu>
#include <QPoint>
#include <QTextEdit>
#include <QWidget>

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QToolButton;

// The drag by the background that both format bars share: a press remembers where in the bar it was taken, a
// move with the left button alone carries the bar along.
// The format bar's read-outs of the text under the cursor, shared by the caption editor and the in-place editor.
namespace FormatBarState
{
void showStyle(QAction *bold, QAction *italic, QAction *underline, const QFont &font);
void showAlignment(QAction *left, QAction *center, QAction *right, Qt::Alignment alignment);
}

class FormatBarDrag
{
public:
  void press(QWidget *bar, const QPoint &globalPosition);
  void move(QWidget *bar, const QPoint &globalPosition, Qt::MouseButtons buttons) const;

private:
  QPoint m_offset;
};

// The pop-up format bar of a rich-text editor; it can be dragged by its background while it is open.
class HvMiniToolBar : public QMenu
{
  Q_OBJECT

public:
  explicit HvMiniToolBar(QWidget *parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  FormatBarDrag m_drag;
};

// The small pop-up button shown beside a text selection; a click on it opens the format bar. Being a pop-up
// window it also sees the next press elsewhere, which closes it; keys go on to the editor beneath.
class HvTextEditButton : public QMenu
{
  Q_OBJECT

public:
  HvTextEditButton(QMenu *formatBar, QWidget *parent);

  QToolButton *getToolButton() const { return m_button; }

signals:
  void mousePressed();

public slots:
  void onButtonPressed();

protected:
  bool event(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  QMenu *m_formatBar;
  QToolButton *m_button;
};

// The rich-text editor of the caption columns and the note pad: a QTextEdit whose format bar (family, size,
// colour, bold, italic, underline, alignment) opens from a button beside the selection. A format applies to the
// selection, or to the word under the cursor without one, and is reported as textChanged(), so that the owner
// stores the new HTML also when only formats changed.
class HvTextEdit : public QTextEdit
{
  Q_OBJECT

public:
  explicit HvTextEdit(QWidget *parent = nullptr);

  QComboBox *sizeCombo = nullptr;
  QFontComboBox *fontCombo = nullptr;
  QActionGroup *alignGroup = nullptr;
  QAction *boldAction = nullptr;
  QAction *italicAction = nullptr;
  QAction *underlineAction = nullptr;
  QAction *colorAction = nullptr;
  QAction *alignLeftAction = nullptr;
  QAction *alignRightAction = nullptr;
  QAction *alignCenterAction = nullptr;
  HvMiniToolBar *formatBar = nullptr;
  HvTextEditButton *popupButton = nullptr;

  using QTextEdit::setTextColor;

  // The point sizes offered, made once for the whole program.
  static const QStringList &sizeList();

  // Picks the colour of setTextColor() instead of the colour dialog (tests); an invalid colour cancels.
  using ColorDialogHook = QColor (*)(const QColor &initial);
  static void setColorDialogHook(ColorDialogHook hook);

signals:
  void focusIn();

public slots:
  void onCurrentCharFormatChanged(const QTextCharFormat &format);
  void onCursorPositionChanged();
  void onSelectionChanged();
  void setTextFamily(const QString &family);
  void setTextColor();
  void setTextBold();
  void setTextItalic();
  void setTextUnderline();
  void setTextSize(const QString &size);
  void setTextAlign(QAction *action);
  void onButtonMousePressed();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;

private:
  void mergeFormatOnWordOrSelection(const QTextCharFormat &format);
  void fontChanged(const QFont &font);
  void colorChanged(const QColor &color);
  void alignmentChanged(Qt::Alignment alignment);
};
