#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QWidget;

// Refuses the user's input while work that the storyboard must stand still for runs with the event loop turning (a
// save or an opening behind its progress, an export reading the storyboard): every press of a key or a button, move,
// wheel turn, shortcut, drop and close of a window by the window system is consumed as it is delivered, wherever it
// is aimed, rather than held back and acted on after the work. The progress itself gets its input only where it
// answers (an export's, with its Cancel). A modal window that opens over everything while the work runs (a question
// of the work's own, a message that comes meanwhile) gets its input, since the work may wait for its answer.
// A release goes where its press went: the release of a press refused is refused too, also once the work is over,
// and the release of a button or key pressed before the work is handed to the window of its press once the work
// has returned to the event loop, so that no widget goes on believing it held nor acts on it during the work.
// While input is refused the pointer shows the program busy over all its windows, from the refusal's first moment,
// so that a press refused is seen to be refused; while a question of the work's own shows, which gets its input, it
// does not.
class InputRefusal
{
public:
  enum ProgressInput
  {
    ProgressRefused,
    ProgressAnswers
  };

  explicit InputRefusal(QWidget *progress, ProgressInput progressInput = ProgressRefused);
  ~InputRefusal();
  InputRefusal(const InputRefusal &) = delete;
  InputRefusal &operator=(const InputRefusal &) = delete;

  // Whether a mouse button pressed before the work is still held: a window modal to the application, shown now,
  // would make Qt drop its release before anything sees it.
  bool buttonHeldFromBefore() const;

  // The window system's close of the window (its close button), also while the progress blocks the window, and a
  // press of one of the keys, refused while this stands, are told to asked rather than dropped unseen: the work
  // carries them out once it is over. Nothing else refused is kept.
  void keepClose(QWidget *window, const QList<QKeySequence> &keys, std::function<void()> asked);

private:
  quint64 m_id;
};
