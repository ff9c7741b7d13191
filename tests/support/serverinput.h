#pragma once

// Input that the X server makes itself, for the tests of real window-system input, and the names it knows.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QSet>

#include <cstdlib>
#include <cstring>
#include <utility>

inline xcb_atom_t x11Atom(xcb_connection_t *connection, const char *name)
{
  xcb_intern_atom_reply_t *reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return found;
}

// Pointer and key input that the X server makes itself through its test extension, on a connection of its own:
// the program reads it from the server as it reads a user's.
class ServerInput
{
public:
  ServerInput() : m_connection(xcb_connect(nullptr, nullptr))
  {
    if (xcb_connection_has_error(m_connection))
      return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_test_id);
    m_valid = extension && extension->present;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
  }
  ~ServerInput() { xcb_disconnect(m_connection); }
  ServerInput(const ServerInput &) = delete;
  ServerInput &operator=(const ServerInput &) = delete;

  bool isValid() const { return m_valid; }

  void moveTo(const QPoint &screenPoint)
  {
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(screenPoint.x()),
                        int16_t(screenPoint.y()), 0);
  }
  void press() { xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0); }
  void release() { xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0); }
  // A key pressed and released, by its key symbol; false when the keyboard has no such key.
  bool key(xcb_keysym_t symbol)
  {
    const xcb_keycode_t code = keyDown(symbol);
    keyUp(code);
    return code != 0;
  }
  // A key pressed and held, by its key symbol: the key's code, for keyUp, or 0 when the keyboard has no such key.
  xcb_keycode_t keyDown(xcb_keysym_t symbol)
  {
    const xcb_keycode_t code = keycode(symbol);
    if (code)
      xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return code;
  }
  void keyUp(xcb_keycode_t code)
  {
    if (code)
      xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  // A key with Control held, by its key symbol; false when the keyboard has no such key.
  bool controlKey(xcb_keysym_t symbol)
  {
    const xcb_keycode_t control = keycode(0xffe3); // Control_L
    const xcb_keycode_t key = keycode(symbol);
    if (!control || !key)
      return false;
    for (const auto &[type, code] : {std::pair{XCB_KEY_PRESS, control}, std::pair{XCB_KEY_PRESS, key},
                                     std::pair{XCB_KEY_RELEASE, key}, std::pair{XCB_KEY_RELEASE, control}})
      xcb_test_fake_input(m_connection, uint8_t(type), code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return true;
  }

  // Asks the window's program to close it, as a window manager does for the close button of its frame.
  void askToClose(xcb_window_t window)
  {
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x11Atom(m_connection, "WM_PROTOCOLS");
    message.data.data32[0] = x11Atom(m_connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
  }

  // Sends what was asked for without waiting for the server, which may be busy with a window manager that waits for
  // this program.
  void flush() { xcb_flush(m_connection); }
  // Returns once the server has made every event asked for so far.
  void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
  // The first key whose map holds the symbol; 0 for none.
  xcb_keycode_t keycode(xcb_keysym_t symbol)
  {
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    xcb_keycode_t found = 0;
    if (map) {
      const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(map);
      for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i)
        if (symbols[i] == symbol)
          found = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    std::free(map);
    return found;
  }

  xcb_connection_t *m_connection;
  xcb_window_t m_root = XCB_NONE;
  bool m_valid = false;
};

// Records the keys and pointer moves that reach the application, as it is given them: made after a filter of the
// program's own, it sees them before that filter can take them.
class SeenInput : public QObject
{
public:
  SeenInput() { qApp->installEventFilter(this); }
  ~SeenInput() override { qApp->removeEventFilter(this); }
  bool sawKey(int key) const { return m_keys.contains(key); }
  bool sawMoveTo(const QPoint &screenPoint) const { return m_moves.contains(screenPoint); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    // A key that makes a shortcut comes as its override only.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
      m_keys.insert(static_cast<QKeyEvent *>(event)->key());
    else if (event->type() == QEvent::MouseMove)
      m_moves.append(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    return QObject::eventFilter(watched, event);
  }

private:
  QSet<int> m_keys;
  QList<QPoint> m_moves;
};
