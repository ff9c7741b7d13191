#include "docknote.h"

#include "hvtextedit.h"

#include <QVBoxLayout>

DockNote::DockNote(QWidget *parent) : QWidget(parent)
{
  setWindowTitle(QStringLiteral("NotePad"));
  setWindowFlags(windowFlags() | Qt::Tool);
  editor = new HvTextEdit(this);
  editor->setPlaceholderText(tr("Put the notes here..."));
  editor->setMinimumSize(250, 550);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(editor);
}

QString DockNote::getHtml() const
{
  return editor->document()->isEmpty() ? QString() : editor->toHtml();
}

void DockNote::setHtml(const QString &html)
{
  editor->setHtml(html);
}

void DockNote::reset()
{
  editor->clear();
}
