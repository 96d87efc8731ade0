#include "support/x11_test_client.h"

#include <xcb/xcb.h>

#include <cstdlib>

X11TestClient::X11TestClient(const QString& display) {
  const QByteArray name = display.toLocal8Bit();
  xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return;
  }
  _connection = c;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  _window = xcb_generate_id(c);
  const quint32 events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_EXPOSURE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, _window, screen->root, 0, 0, 100, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
  xcb_map_window(c, _window);
  // Without a window manager focus must be set by hand; a checked request makes sure the
  // window is mapped and focused before the test types.
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, _window, XCB_CURRENT_TIME));
  std::free(error);
}

X11TestClient::~X11TestClient() {
  if (_connection) xcb_disconnect(_connection);
}

quint8 X11TestClient::keycodeOf(char letter) const {
  if (!_connection) return 0;
  const xcb_setup_t* setup = xcb_get_setup(_connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      _connection, xcb_get_keyboard_mapping(_connection, setup->min_keycode, quint8(count)), nullptr);
  if (!reply) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  quint8 found = 0;
  for (int i = 0; i < count && !found; ++i)
    if (syms[i * reply->keysyms_per_keycode] == xcb_keysym_t(letter)) found = quint8(setup->min_keycode + i);
  std::free(reply);
  return found;
}

const QList<X11TestClient::KeyPress>& X11TestClient::presses() {
  if (!_connection) return _presses;
  while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
    if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
      const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
      _presses << KeyPress{press->detail, press->state};
    }
    std::free(event);
  }
  return _presses;
}
