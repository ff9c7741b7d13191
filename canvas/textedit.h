#pragma once

#include "hvtextedit.h"

#include <QGraphicsView>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class LayoutItem;
class QGraphicsTextItem;
class QTextCharFormat;
class QTextCursor;
class QTextDocument;
class Text;

// The floating format bar of the in-place text editor: a frameless tool window that can be dragged by its
// background.
class WMiniToolBar : public QWidget
{
  Q_OBJECT

public:
  explicit WMiniToolBar(QWidget *parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  FormatBarDrag m_drag;
};

// Edits in place the rich-text document of something drawn elsewhere: a text box on a sketch or a frame of a page
// layout. Its owner lays it as a
// frameless window over the drawn text at the drawing's zoom and hands it the object's own document, so that typing
// changes the object directly. A format bar floats above it while text is selected. The edit ends when the editor loses
// the focus: it hides itself.
class TextEdit : public QGraphicsView
{
  Q_OBJECT

public:
  TextEdit(QWidget *parent, bool withAlignment);
  ~TextEdit() override;

  void setTextObject(Text *text);
  // Edits a page-layout frame's document: typing into a free text frame, only selecting in the frames whose text
  // is a field's value.
  void setLayoutItem(LayoutItem *item);
  // Lets go of the edited document and shows a fresh empty one.
  void clearDocument();
  void selectAllText(bool showBar);
  void showToolBar();

  Text *getEditedText() const { return editedText; }
  QGraphicsTextItem *getTextItem() const { return textItem; }
  WMiniToolBar *getFormatBar() const { return formatBar; }
  QComboBox *getSizeCombo() const { return sizeCombo; }
  QFontComboBox *getFontCombo() const { return fontCombo; }
  bool isEditingText() const { return editingText; }

signals:
  // The editor hid: the edit it showed has ended.
  void editEnded();

public slots:
  void onCursorPositionChanged(const QTextCursor &cursor);
  void onContentsChanged();
  void setTextFamily(const QString &family);
  void setTextColor();
  void setTextBold();
  void setTextItalic();
  void setTextUnderline();
  void setTextSize(const QString &size);
  void setTextAlign(QAction *action);

protected:
  bool event(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  // The text item edits this document; the editor follows exactly its signals.
  void editDocument(QTextDocument *document);
  void followFormatAtCursor();
  void mergeFormatOnWordOrSelection(const QTextCharFormat &format);
  void fontChanged(const QFont &font);
  void colorChanged(const QColor &color);
  void alignmentChanged(Qt::Alignment alignment);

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
  WMiniToolBar *formatBar = nullptr;
  QGraphicsTextItem *textItem = nullptr;
  Text *editedText = nullptr;
  bool editingText = false;
  bool withAlignment = false;
  QPointer<QTextDocument> m_document;
};
