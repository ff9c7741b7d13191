/*
 * Builds dialogs out of nested box layouts and keeps widgets large enough for their text as style
 * and font change. Rows go into the innermost open layout, or straight into the form when none is
 * open, so each begin call needs its matching end call, in reverse order. Label columns are
 * measured again with each new label and on polish, font or style events. Apart from that, a fit
 * registered on a widget runs at once, and later through an event filter that lives as a child of
 * that widget.
 */
#include "hvdialog.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Sizes here only grow: a fixed width of 36 with a hint of 48 becomes 48, a largest width of 80
// with a hint of 95 becomes 95, and the default, practically unlimited maximum stays. A later,
// smaller font does not shrink them again.
void keepSizeHint(QWidget *widget)
{
  if (!widget)
    return;
  const QSize hint = widget->sizeHint();
  if (qobject_cast<QLineEdit *>(widget)) {
    // A text field's hint asks for a long text; its own width is set for what it holds.
  } else if (widget->minimumWidth() == widget->maximumWidth()) {
    widget->setFixedWidth(qMax(widget->maximumWidth(), hint.width()));
  } else if (widget->maximumWidth() < hint.width()) {
    widget->setMaximumWidth(hint.width());
  }
  if (widget->minimumHeight() == widget->maximumHeight())
    widget->setFixedHeight(qMax(widget->maximumHeight(), hint.height()));
  else if (widget->maximumHeight() < hint.height())
    widget->setMaximumHeight(hint.height());
}

namespace
{
void keepSizeHintsNow(QWidget *root)
{
  if (!qobject_cast<QAbstractSpinBox *>(root) && !qobject_cast<QComboBox *>(root)) {
    for (QWidget *child : root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (!child->isWindow())
        keepSizeHintsNow(child);
  }
  // The layout may have cached its hint before the children grew; without this, root could be
  // measured by their old sizes.
  if (QLayout *layout = root->layout())
    layout->invalidate();
  // A window's contents are fitted, but its own size limits stay as they are.
  if (!root->isWindow())
    keepSizeHint(root);
}

// Runs a fit again when the root's style or font changes, once the change has reached every widget, which each
// take the new style in turn. A meta-object of its own, so that looking for one by its type finds no other object
// of the same name.
class StyleFollower : public QObject
{
  Q_OBJECT

public:
  StyleFollower(QWidget *root, const QString &name, std::function<void()> fit)
      : QObject(root), m_root(root), m_fit(std::move(fit))
  {
    setObjectName(name);
    root->installEventFilter(this);
  }

  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (watched == m_root && !m_pending &&
        (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
      // Style and font events that arrive before the queued fit runs are folded into that one fit.
      m_pending = true;
      // The call is bound to this object, a child of root, so it is dropped if root is destroyed
      // first.
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Cleared before the fit, so that a change the fit itself sets off can queue another
            // run.
            m_pending = false;
            m_fit();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

private:
  QWidget *m_root;
  std::function<void()> m_fit;
  bool m_pending = false;
};
}

void followStyle(QWidget *root, const QString &name, const std::function<void()> &fit)
{
  if (!root || !fit)
    return;
  fit();
  // A second call with the same name has run its fit once above, but the follower keeps the first
  // call's fit.
  if (!root->findChild<StyleFollower *>(name, Qt::FindDirectChildrenOnly))
    new StyleFollower(root, name, fit);
}

void keepSizeHints(QWidget *root)
{
  followStyle(root, QStringLiteral("keepSizeHints"), [root] { keepSizeHintsNow(root); });
}

HvDialog::HvDialog(QWidget *parent, bool hasButtonBar, int margin) : QDialog(parent), m_margin(qMax(0, margin))
{
  m_mainLayout = new QVBoxLayout(this);
  m_mainLayout->setContentsMargins(0, 0, 0, 0);
  m_mainLayout->setSpacing(0);

  m_formLayout = new QVBoxLayout;
  m_formLayout->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
  // A margin of 12 gives a spacing of 6; a margin of 0 still leaves 2 between rows.
  m_formLayout->setSpacing(qMax(2, m_margin / 2));
  m_mainLayout->addLayout(m_formLayout, 1);

  if (hasButtonBar)
    ensureButtonBar();
}

QBoxLayout *HvDialog::currentLayout() const
{
  return m_openLayouts.isEmpty() ? m_formLayout : m_openLayouts.last();
}

void HvDialog::openLayout(QBoxLayout *layout)
{
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(m_formLayout->spacing());
  currentLayout()->addLayout(layout);
  // The list only tells which layout is current. The parent layout owns this one, so ending it
  // takes it off the list and leaves its rows in the dialog.
  m_openLayouts.append(layout);
}

void HvDialog::beginVLayout()
{
  openLayout(new QVBoxLayout);
}

void HvDialog::endVLayout()
{
  if (m_openLayouts.isEmpty())
    return;
  QBoxLayout *layout = m_openLayouts.takeLast();
  // Unless a row takes the free height itself, a stretch under the rows keeps them at the top.
  for (int i = 0; i < layout->count(); ++i)
    if (layout->stretch(i) > 0)
      return;
  layout->addStretch(1);
}

void HvDialog::beginHLayout()
{
  openLayout(new QHBoxLayout);
}

void HvDialog::endHLayout()
{
  if (!m_openLayouts.isEmpty())
    m_openLayouts.removeLast();
}

QHBoxLayout *HvDialog::labelledRow(const QString &label)
{
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto *labelWidget = new QLabel(label, this);
  labelWidget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The label remembers the labelWidth of this moment, so another value set later starts a new
  // column and leaves earlier rows in theirs.
  m_rowLabels.append({labelWidget, labelWidth});
  fitLabelColumns();
  row->addWidget(labelWidget);
  currentLayout()->addLayout(row);
  return row;
}

// With a least width of 100, labels that need 80 and 130 both become 130 wide; one made with 60
// that needs 50 becomes 60. Widths are counted from nothing on each call, so a column can also
// narrow.
void HvDialog::fitLabelColumns()
{
  QHash<int, int> columnWidths;
  for (const RowLabel &row : std::as_const(m_rowLabels)) {
    if (!row.label)
      continue;
    // The style sheet's font comes with the polish.
    row.label->ensurePolished();
    int &width = columnWidths[row.leastWidth];
    width = qMax(qMax(width, row.leastWidth), row.label->sizeHint().width());
  }
  for (const RowLabel &row : std::as_const(m_rowLabels))
    if (row.label)
      row.label->setFixedWidth(columnWidths.value(row.leastWidth));
}

bool HvDialog::event(QEvent *event)
{
  const bool handled = QDialog::event(event);
  switch (event->type()) {
  case QEvent::Polish:
  case QEvent::FontChange:
  case QEvent::StyleChange:
    fitLabelColumns();
    break;
  default:
    break;
  }
  return handled;
}

void HvDialog::addWidget(const QString &label, QWidget *widget)
{
  QHBoxLayout *row = labelledRow(label);
  if (widget)
    row->addWidget(widget, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

void HvDialog::addWidget(QWidget *widget, bool expand)
{
  if (!widget)
    return;
  currentLayout()->addWidget(widget, expand ? 1 : 0);
}

void HvDialog::addLayout(QLayout *layout, bool expand)
{
  if (!layout)
    return;
  currentLayout()->addLayout(layout, expand ? 1 : 0);
}

void HvDialog::addLayout(const QString &label, QLayout *layout)
{
  QHBoxLayout *row = labelledRow(label);
  if (layout)
    row->addLayout(layout, 1);
}

void HvDialog::addSeparator(const QString &title)
{
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(6);
  if (!title.isEmpty())
    row->addWidget(new QLabel(title, this));
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  row->addWidget(line, 1);
  currentLayout()->addLayout(row);
}

void HvDialog::ensureButtonBar()
{
  if (m_buttonBar)
    return;
  m_buttonBar = new QFrame(this);
  m_buttonBar->setObjectName(QStringLiteral("dialogButtonFrame"));
  m_buttonBarLayout = new QHBoxLayout(m_buttonBar);
  m_buttonBarLayout->setContentsMargins(m_margin, m_margin / 2, m_margin, m_margin / 2);
  m_buttonBarLayout->setSpacing(6);
  m_buttonBarLayout->addStretch(1);
  m_mainLayout->addWidget(m_buttonBar);
}

void HvDialog::addButtonBarWidget(QWidget *first, QWidget *second, QWidget *third)
{
  // A dialog made without a bar gets one when buttons arrive, so nothing handed over is lost.
  ensureButtonBar();
  for (QWidget *widget : {first, second, third})
    if (widget)
      m_buttonBarLayout->addWidget(widget);
}

// moc itself must not read its own output back as this file's dependency.
#ifndef Q_MOC_RUN
#include "hvdialog.moc"
#endif
