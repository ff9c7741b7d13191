#include "inputrefusal.h"

#include "overridecursors.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A key by the key the window system says went down, which its release names too whatever the modifiers did
// meanwhile; by Qt's key where there is none.
quint64 keyIdentity(const QKeyEvent *event)
{
  if (event->nativeScanCode() != 0)
    return (quint64(1) << 32) | event->nativeScanCode();
  return quint32(event->key());
}

// The window an event goes to: its own, or the window of the widget it goes to or that owns it (an action, a
// shortcut).
QWindow *windowOf(QObject *watched)
{
  if (auto *window = qobject_cast<QWindow *>(watched))
    return window;
  for (QObject *object = watched; object; object = object->parent())
    if (object->isWidgetType())
      return static_cast<QWidget *>(object)->window()->windowHandle();
  return nullptr;
}

// Consumed as if handled, so that Qt makes no other event of it (no mouse press out of a stylus's).
bool consumed(QEvent *event)
{
  event->accept();
  return true;
}

// Consumed and declined: the window stays open, the drop is not taken.
bool declined(QEvent *event)
{
  event->ignore();
  return true;
}

// Whether the program has a screen to show windows and a pointer on: without one (the application object gone, or
// never made) there is neither input to refuse nor a pointer to show busy.
bool onScreen()
{
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// Whether the key pressed is one of the keys, its modifiers counted but the keypad's.
bool pressedOneOf(const QKeyEvent *key, const QList<QKeySequence> &keys)
{
  const Qt::KeyboardModifiers modifiers =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return keys.contains(QKeySequence(QKeyCombination(modifiers, Qt::Key(key->key()))));
}

// The window system's requests to close a window, as they come from it: Qt drops such a request unseen while a
// modal window (a work's progress) blocks the window it is for. Only the X11 window system's are known.
class WindowSystemCloses : public QAbstractNativeEventFilter
{
public:
  explicit WindowSystemCloses(std::function<void(WId)> told) : m_told(std::move(told)) {}

  void start()
  {
#if QT_CONFIG(xcb)
    // Other platforms (offscreen's among them) may answer for X11 without a connection to a server.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = application && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? application->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (connection && !xcb_connection_has_error(connection) && m_deleteWindow == XCB_ATOM_NONE) {
      m_protocols = atom(connection, "WM_PROTOCOLS");
      m_deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    }
#endif
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  void stop()
  {
    if (QCoreApplication::instance())
      QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
  {
#if QT_CONFIG(xcb)
    if (eventType != "xcb_generic_event_t" || m_deleteWindow == XCB_ATOM_NONE)
      return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
      return false;
    const auto *request = reinterpret_cast<const xcb_client_message_event_t *>(event);
    if (request->format == 32 && request->type == m_protocols && request->data.data32[0] == m_deleteWindow)
      m_told(WId(request->window));
#else
    Q_UNUSED(eventType)
    Q_UNUSED(message)
#endif
    // Qt goes on with the request as it would: the refusal declines it where it comes through.
    return false;
  }

private:
#if QT_CONFIG(xcb)
  static xcb_atom_t atom(xcb_connection_t *connection, const char *name)
  {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
  }

  xcb_atom_t m_protocols = XCB_ATOM_NONE;
  xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
#endif
  std::function<void(WId)> m_told;
};

// The refusals under way, and the presses refused whose releases are still to come. Its filter sees every event
// of the application while either stands.
class InputGate : public QObject
{
public:
  static InputGate &instance()
  {
    // Never deleted: work may end or run as the program's other statics go (exit ends a program with its
    // application object still there), after a static made here would have gone.
    static auto *gate = new InputGate;
    return *gate;
  }

  quint64 open(QWidget *progress, bool progressAnswers)
  {
    Refusal refusal;
    refusal.id = ++m_lastId;
    refusal.progress = progress;
    refusal.progressAnswers = progressAnswers;
    if (onScreen()) {
      refusal.modalBefore = QGuiApplication::modalWindow();
      refusal.heldBefore = QGuiApplication::mouseButtons();
      refusal.keyboardWindow = QGuiApplication::focusWindow();
    }
    m_refusals.push_back(std::move(refusal));
    settle();
    return m_lastId;
  }

  void close(quint64 id)
  {
    const auto found =
        std::find_if(m_refusals.begin(), m_refusals.end(), [id](const Refusal &refusal) { return refusal.id == id; });
    if (found == m_refusals.end())
      return;
    // A button pressed during the work over a window that the progress blocked never reached a widget either:
    // its release is refused as that of a press refused here. One no longer held went up meanwhile.
    const Qt::MouseButtons held = onScreen() ? QGuiApplication::mouseButtons() : Qt::NoButton;
    m_refusedButtons = (m_refusedButtons | (held & ~found->heldBefore)) & held;
    // Posted, the releases reach their widgets once the work has returned to the event loop, never inside it.
    for (HeldRelease &release : found->held)
      if (release.target)
        QCoreApplication::postEvent(release.target, release.event.release());
    m_refusals.erase(found);
    settle();
  }

  bool heldFromBefore(quint64 id) const
  {
    for (const Refusal &refusal : m_refusals)
      if (refusal.id == id && onScreen())
        return (refusal.heldBefore & QGuiApplication::mouseButtons()) != Qt::NoButton;
    return false;
  }

  void keepClose(quint64 id, QWidget *window, const QList<QKeySequence> &keys, std::function<void()> asked)
  {
    for (Refusal &refusal : m_refusals)
      if (refusal.id == id) {
        refusal.closing = window;
        refusal.closeKeys = keys;
        refusal.closeAsked = std::move(asked);
      }
    settle();
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    const bool refused = refuses(watched, event);
    settle();
    return refused;
  }

private:
  // A release of a press made before the refusal, for the window of its press once the refusal is over.
  struct HeldRelease
  {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
  };

  struct Refusal
  {
    quint64 id = 0;
    QPointer<QWidget> progress;
    bool progressAnswers = false;
    // The modal window on top as the work began, which the work's own input does not go to.
    QPointer<QWindow> modalBefore;
    Qt::MouseButtons heldBefore;
    QPointer<QWindow> keyboardWindow;
    std::vector<HeldRelease> held;
    // The window whose close by the window system, and the keys whose press, are told to closeAsked.
    QPointer<QWidget> closing;
    QList<QKeySequence> closeKeys;
    std::function<void()> closeAsked;
  };

  bool refusing() const { return !m_refusals.empty(); }

  bool keepsAClose() const
  {
    return std::any_of(m_refusals.cbegin(), m_refusals.cend(),
                       [](const Refusal &refusal) { return refusal.closing && refusal.closeAsked; });
  }

  // Tells the latest refusal that keeps a close, and counts the request as one for it, that its close was asked for.
  template <class Request>
  void tellClose(const Request &isFor)
  {
    for (auto refusal = m_refusals.rbegin(); refusal != m_refusals.rend(); ++refusal)
      if (refusal->closing && refusal->closeAsked && isFor(*refusal)) {
        // Taken first: what it does may end refusals.
        const std::function<void()> asked = refusal->closeAsked;
        asked();
        return;
      }
  }

  // The window system asked to close the window of that id.
  void tellClose(WId id)
  {
    tellClose([id](const Refusal &refusal) {
      const QWindow *handle = refusal.closing->window()->windowHandle();
      return handle && handle->winId() == id;
    });
  }

  // A modal window that opened since the latest work began, other than its progress: a question of the work's own,
  // or a message that came meanwhile, which gets its input.
  bool questionShown() const
  {
    const Refusal &refusal = m_refusals.back();
    const QWindow *modal = QGuiApplication::modalWindow();
    return modal && modal != refusal.modalBefore &&
           !(refusal.progress && modal == refusal.progress->window()->windowHandle());
  }

  // Whether the event goes to a window that answers during the latest refusal, or to one of its widgets: its
  // progress where that answers, or a modal window over everything that opened since the work began.
  bool answers(QObject *watched) const
  {
    if (!refusing())
      return false;
    const Refusal &refusal = m_refusals.back();
    const QWindow *window = windowOf(watched);
    // A popup (a combo box's list, a menu) answers as the window it opened from.
    for (const QWidget *popup = QApplication::activePopupWidget(); popup && window == popup->windowHandle();) {
      const QWidget *owner = popup->parentWidget() ? popup->parentWidget()->window() : nullptr;
      window = owner ? owner->windowHandle() : nullptr;
      popup = owner && owner->windowType() == Qt::Popup ? owner : nullptr;
    }
    if (!window)
      return false;
    if (refusal.progress && window == refusal.progress->window()->windowHandle())
      return refusal.progressAnswers;
    const QWindow *modal = QGuiApplication::modalWindow();
    return window == modal && modal != refusal.modalBefore;
  }

  // Input of the user that a refusal under way keeps from its target.
  bool refusedThere(QObject *watched, const QEvent *event) const
  {
    return event->spontaneous() && refusing() && !answers(watched);
  }

  bool refuses(QObject *watched, QEvent *event)
  {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick: {
      const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
      if (!refusedThere(watched, event)) {
        // Pressed again where it is let through: the release of the press refused went where nothing saw it.
        if (event->spontaneous())
          m_refusedButtons &= ~button;
        return false;
      }
      m_refusedButtons |= button;
      return consumed(event);
    }
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease: {
      if (!event->spontaneous())
        return false;
      const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
      if (m_refusedButtons & button) {
        m_refusedButtons &= ~button;
        return consumed(event);
      }
      if (!refusedThere(watched, event))
        return false;
      // The release of a press made before the work goes to the widget of that press after it. The window lets
      // it through to that widget, so that the window, which a modal progress would make forget that widget, has
      // seen the button go up.
      if (m_refusals.back().heldBefore & button) {
        if (!watched->isWidgetType())
          return false;
        hold(watched, event);
        m_refusals.back().heldBefore &= ~button;
      }
      return consumed(event);
    }
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove:
      // A drag whose press was refused stays unseen to its end.
      if (event->spontaneous() && (m_refusedButtons & static_cast<QMouseEvent *>(event)->buttons()))
        return consumed(event);
      return refusedThere(watched, event) ? consumed(event) : false;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      // The shortcut's override comes first, to the focus widget, also of a window that the progress blocks; taken,
      // it leaves the key to the key press.
      if (event->type() == QEvent::KeyPress && !event->spontaneous())
        return false;
      const auto *key = static_cast<QKeyEvent *>(event);
      const quint64 identity = keyIdentity(key);
      if (!(refusing() && !answers(watched))) {
        if (m_refusedKeys.contains(identity)) {
          // Held since its press was refused, the key repeats unseen.
          if (key->isAutoRepeat())
            return consumed(event);
          m_refusedKeys.remove(identity);
        }
        return false;
      }
      // A key held from before the work repeats unseen.
      if (!key->isAutoRepeat()) {
        m_refusedKeys.insert(identity);
        if (event->type() == QEvent::KeyPress)
          tellClose([key](const Refusal &refusal) { return pressedOneOf(key, refusal.closeKeys); });
      }
      return consumed(event);
    }
    case QEvent::KeyRelease: {
      if (!event->spontaneous())
        return false;
      const auto *key = static_cast<QKeyEvent *>(event);
      const quint64 identity = keyIdentity(key);
      if (m_refusedKeys.contains(identity)) {
        if (!key->isAutoRepeat())
          m_refusedKeys.remove(identity);
        return consumed(event);
      }
      if (!refusedThere(watched, event))
        return false;
      // A key pressed before the work goes up, after it, in the window that had the keyboard then; its repeats
      // are refused.
      if (!key->isAutoRepeat()) {
        QWindow *window = m_refusals.back().keyboardWindow;
        hold(window ? static_cast<QObject *>(window) : watched, event);
      }
      return consumed(event);
    }
    case QEvent::TabletPress:
      if (!refusedThere(watched, event)) {
        if (event->spontaneous())
          m_refusedStylus = false;
        return false;
      }
      m_refusedStylus = true;
      return consumed(event);
    case QEvent::TabletRelease:
      if (event->spontaneous() && m_refusedStylus) {
        m_refusedStylus = false;
        return consumed(event);
      }
      return false;
    case QEvent::TabletMove:
      if (event->spontaneous() && m_refusedStylus)
        return consumed(event);
      return refusedThere(watched, event) ? consumed(event) : false;
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
      return refusedThere(watched, event) ? consumed(event) : false;
    case QEvent::Shortcut:
    case QEvent::InputMethod:
      return refusing() && !answers(watched) ? consumed(event) : false;
    case QEvent::Close:
      // The window system's close reaches the window's widget as a spontaneous event, the program's own close
      // (QWidget::close, QDialog::done) as another one; both reach the window itself as spontaneous events.
      if (!watched->isWidgetType() || !refusedThere(watched, event))
        return false;
      tellClose([watched](const Refusal &refusal) { return refusal.closing->window() == watched; });
      return declined(event);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return refusing() && !answers(watched) ? declined(event) : false;
    default:
      return false;
    }
  }

  void hold(QObject *target, const QEvent *event)
  {
    m_refusals.back().held.push_back({target, std::unique_ptr<QEvent>(event->clone())});
  }

  // The filters stand while something is refused or to be refused, the busy pointer while input is refused.
  void settle()
  {
    if (!onScreen()) {
      // The application object went, with its filters and cursors.
      m_filtering = m_watchingCloses = m_busyShown = false;
      return;
    }
    const bool needed = refusing() || m_refusedButtons != Qt::NoButton || !m_refusedKeys.isEmpty() || m_refusedStylus;
    if (needed != m_filtering) {
      m_filtering = needed;
      if (needed)
        qApp->installEventFilter(this);
      else
        qApp->removeEventFilter(this);
    }
    const bool watching = keepsAClose();
    if (watching != m_watchingCloses) {
      m_watchingCloses = watching;
      if (watching)
        m_closes.start();
      else
        m_closes.stop();
    }
    // Noted before the cursor changes, which may bring events here.
    const bool busy = refusing() && !questionShown();
    if (busy != m_busyShown) {
      m_busyShown = busy;
      if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      else
        OverrideCursors::remove(Qt::WaitCursor);
    }
  }

  std::vector<Refusal> m_refusals;
  quint64 m_lastId = 0;
  Qt::MouseButtons m_refusedButtons;
  QSet<quint64> m_refusedKeys;
  bool m_refusedStylus = false;
  bool m_filtering = false;
  WindowSystemCloses m_closes{[this](WId id) { tellClose(id); }};
  bool m_watchingCloses = false;
  bool m_busyShown = false;
};
} // namespace

InputRefusal::InputRefusal(QWidget *progress, ProgressInput progressInput)
    : m_id(InputGate::instance().open(progress, progressInput == ProgressAnswers))
{
}

InputRefusal::~InputRefusal()
{
  InputGate::instance().close(m_id);
}

bool InputRefusal::buttonHeldFromBefore() const
{
  return InputGate::instance().heldFromBefore(m_id);
}

void InputRefusal::keepClose(QWidget *window, const QList<QKeySequence> &keys, std::function<void()> asked)
{
  InputGate::instance().keepClose(m_id, window, keys, std::move(asked));
}
