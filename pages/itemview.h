#pragma once

#include <QListWidget>

class QMimeData;

// The palette beside the page of the page-layout window: one entry for every kind of frame, caption columns
// included, each dragged onto the page to place a frame of its kind. The entries carry their palette code in
// Qt::UserRole; the caption entries follow the current storyboard's caption columns, so the window rebuilds the
// list every time it is shown.
class ItemView : public QListWidget
{
  Q_OBJECT

public:
  explicit ItemView(QWidget *parent);

  // Rebuilds every entry from the current storyboard's caption titles.
  void updateItems();

  // An entry's icon: its label in a white box with a grey border, cut at its end to fit.
  static QIcon makeItemIcon(const QString &label, const QSize &size, const QColor &color, int pixelSize,
                            int margin);
  // The icon of a separator entry: a grey line with a light one under it.
  static QIcon makeSeparatorIcon(int width);

  // The format of the drag data.
  static QString mimeType() { return QStringLiteral("item"); }
  // The drag data of a palette code: the code written by a QDataStream, under mimeType().
  static QMimeData *makeItemData(const QString &code);
  // The palette code that drag data carries; empty for data without the format or without a whole string.
  static QString itemCodeOf(const QMimeData *data);

protected:
  void startDrag(Qt::DropActions supportedActions) override;

private:
  void addEntry(const QString &label, const QString &code, const QString &toolTip);
  void addSeparator();

  QWidget *m_parent;
  QIcon m_separatorIcon;
};
