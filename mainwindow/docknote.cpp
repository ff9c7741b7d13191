/*
 * Holds the notes editor and marks the storyboard modified when its text changes, except while
 * setHtml or reset replaces the text under the filling flag.
 */
#include "docknote.h"

#include "hvtextedit.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QScopedValueRollback>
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
  connect(editor, &QTextEdit::textChanged, this, [this] {
    if (!filling)
      TApp::instance()->getStoryBoardHandle()->setModified(true);
  });
}

QString DockNote::getHtml() const
{
  // toHtml returns markup even for an empty document, so emptiness is tested first.
  return editor->document()->isEmpty() ? QString() : editor->toHtml();
}

void DockNote::setHtml(const QString &html)
{
  // Must come before the text is set, because textChanged is emitted during that call.
  const QScopedValueRollback<bool> filled(filling, true);
  editor->setHtml(html);
}

void DockNote::reset()
{
  const QScopedValueRollback<bool> filled(filling, true);
  editor->clear();
}
