/*
 * Builds the window's actions from a list of entries and decides when each is enabled. Actions,
 * state masks and conditions sit in parallel lists indexed by action id, and one current state is
 * tested against them. Changing the state touches only the actions it affects, while callers can
 * narrow single actions further; menus and tool bars are filled from the same table.
 */
#include "actiontable.h"

#include "hvicons.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

namespace
{
// The text form wins over the standard key and is translated, so a language can have its own
// shortcut.
QKeySequence keySequence(const ActionKeys &keys)
{
  if (keys.text)
    return QKeySequence(QCoreApplication::translate("MainWindow", keys.text));
  return QKeySequence(keys.standard);
}

// Actions with their own rule are passed over by setState and applyState; after construction only
// update changes them here.
bool ruledByState(unsigned states)
{
  return !(states & ActionState::OwnRule);
}

template <class Container>
void fillWith(Container *container, const ActionTable &table, std::initializer_list<MainAction> ids)
{
  for (MainAction id : ids) {
    if (id == MainAction::Separator)
      container->addSeparator();
    else
      container->addAction(table.action(id));
  }
}
}

// The lists are sized by Separator, so every real id must have a smaller value; an id without an
// entry keeps a null action.
ActionTable::ActionTable(QWidget *owner, const QList<ActionEntry> &entries)
    : actions(int(MainAction::Separator), nullptr), states(int(MainAction::Separator), 0),
      conditions(int(MainAction::Separator))
{
  toolGroup = new QActionGroup(owner);
  layoutGroup = new QActionGroup(owner);
  for (const ActionEntry &entry : entries) {
    QActionGroup *group = this->group(entry.group);
    QObject *parent = group ? static_cast<QObject *>(group) : owner;
    QAction *action = entry.make ? entry.make(owner) : new QAction(parent);
    action->setText(QCoreApplication::translate("MainWindow", entry.text));
    action->setShortcut(keySequence(entry.keys));
    action->setIcon(entry.icon ? createQIcon(entry.icon, ".png") : QIcon());
    if (group) {
      action->setCheckable(true);
      group->addAction(action);
    }
    if (entry.handler)
      QObject::connect(action, &QAction::triggered, owner, entry.handler);
    actions[int(entry.id)] = action;
    states[int(entry.id)] = entry.states;
    conditions[int(entry.id)] = entry.condition;
    action->setEnabled(allowed(int(entry.id), currentState));
  }
}

// Both tests must pass; an action without a condition depends on its mask alone.
bool ActionTable::allowed(int index, ActionState::Flag state) const
{
  return (states[index] & state) && (!conditions[index] || conditions[index]());
}

QList<QAction *> ActionTable::actionsOf(std::initializer_list<MainAction> ids) const
{
  QList<QAction *> found;
  for (MainAction id : ids)
    found << action(id);
  return found;
}

QActionGroup *ActionTable::group(ActionGroupKind kind) const
{
  switch (kind) {
  case ActionGroupKind::Tools:
    return toolGroup;
  case ActionGroupKind::Layouts:
    return layoutGroup;
  case ActionGroupKind::None:
    break;
  }
  return nullptr;
}

// An action whose mask gives the same result before and after keeps its enabled flag, so what
// update set survives. With masks 01 and 11, going from state 01 to 10 disables the first and
// leaves the second alone. Actions with a condition are tested each time, renewed ones whenever
// the new state allows them.
void ActionTable::setState(ActionState::Flag state)
{
  const ActionState::Flag before = currentState;
  currentState = state;
  for (int i = 0; i < actions.size(); ++i) {
    if (!actions[i] || !ruledByState(states[i]))
      continue;
    const bool renewed = (states[i] & ActionState::Renewed) && (states[i] & state);
    if (renewed || conditions[i] || bool(states[i] & before) != bool(states[i] & state))
      actions[i]->setEnabled(allowed(i, state));
  }
}

void ActionTable::applyState()
{
  for (int i = 0; i < actions.size(); ++i)
    if (actions[i] && ruledByState(states[i]))
      actions[i]->setEnabled(allowed(i, currentState));
}

// A request can only narrow: true still leaves an action disabled when its state or condition
// forbids it.
void ActionTable::update(std::initializer_list<MainAction> ids, bool requested)
{
  for (MainAction id : ids)
    if (QAction *action = this->action(id))
      action->setEnabled(requested && allowed(int(id), currentState));
}

void ActionTable::fill(QMenu *menu, std::initializer_list<MainAction> ids) const
{
  fillWith(menu, *this, ids);
}

void ActionTable::fill(QToolBar *bar, std::initializer_list<MainAction> ids) const
{
  fillWith(bar, *this, ids);
}
