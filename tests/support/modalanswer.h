#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>

// While it lives, answers the first modal dialog of class Dialog that shows, as soon as it shows, with work. It
// looks each time the event loop turns until then, so that what runs before the dialog and lets events through (a
// save's final step, which keeps the window answering) does not take the one look a single shot would have.
template <class Dialog>
class ModalAnswer
{
public:
  explicit ModalAnswer(std::function<void(Dialog *)> work) : m_work(std::move(work))
  {
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      m_timer.stop();
      m_seen = true;
      m_work(dialog);
    });
    m_timer.start();
  }
  ModalAnswer(const ModalAnswer &) = delete;
  ModalAnswer &operator=(const ModalAnswer &) = delete;

  // Whether the dialog came and was answered.
  bool seen() const { return m_seen; }

private:
  std::function<void(Dialog *)> m_work;
  QTimer m_timer;
  bool m_seen = false;
};
