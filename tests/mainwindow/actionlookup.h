#pragma once

#include <QAction>
#include <QObject>
#include <QString>
#include <QTest>

// The action with that text among owner's children (a window's, an editor's), or null.
inline QAction *findAction(const QObject *owner, const QString &text)
{
  if (!owner)
    return nullptr;
  for (QAction *action : owner->findChildren<QAction *>())
    if (action->text() == text)
      return action;
  return nullptr;
}

// Declares variable as owner's action with that text. A test function that does not find it fails there, naming
// the text, rather than going on with a null action.
#define FIND_ACTION(variable, owner, text)                                                                           \
  QAction *variable = findAction(owner, text);                                                                     \
  QVERIFY2(variable, qPrintable(QStringLiteral("no action \"%1\"").arg(QString(text))))

// Triggers owner's action with that text, failing the test function when there is none.
#define TRIGGER_ACTION(owner, text)                                                                                  \
  do {                                                                                                               \
    FIND_ACTION(found_, owner, text);                                                                              \
    found_->trigger();                                                                                             \
  } while (false)
