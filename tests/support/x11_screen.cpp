#include "support/x11_screen.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace {
xcb_connection_t* connectX11(const QString& display) {
  xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
  if (c && xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return nullptr;
  }
  return c;
}
}  // namespace

QImage grabX11Screen(const QString& display) {
  xcb_connection_t* c = connectX11(display);
  if (!c) return {};
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const auto w = screen->width_in_pixels;
  const auto h = screen->height_in_pixels;
  QImage image;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, w, h, ~0u), nullptr),
      &std::free);
  // A 24-bit screen comes as 32-bit pixels, blue first: Qt's RGB32 on this machine.
  if (reply && xcb_get_image_data_length(reply.get()) >= int(w) * h * 4)
    image = QImage(xcb_get_image_data(reply.get()), w, h, QImage::Format_RGB32).copy();
  xcb_disconnect(c);
  return image;
}

bool clickX11Screen(const QString& display, QPoint global, quint8 button) {
  xcb_connection_t* c = connectX11(display);
  if (!c) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  bool ok = true;
  const auto send = [&](quint8 type, quint8 detail, qint16 x, qint16 y, xcb_window_t root) {
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_test_fake_input_checked(c, type, detail, XCB_CURRENT_TIME, root, x, y, 0));
    if (error) {
      ok = false;
      std::free(error);
    }
  };
  send(XCB_MOTION_NOTIFY, 0, qint16(global.x()), qint16(global.y()), screen->root);
  send(XCB_BUTTON_PRESS, button, 0, 0, XCB_NONE);
  send(XCB_BUTTON_RELEASE, button, 0, 0, XCB_NONE);
  xcb_disconnect(c);
  return ok;
}

QList<QRect> mappedX11Windows(const QString& display) {
  QList<QRect> out;
  xcb_connection_t* c = connectX11(display);
  if (!c) return out;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr), &std::free);
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
          xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &std::free);
      if (geometry) out << QRect(geometry->x, geometry->y, geometry->width, geometry->height);
    }
  }
  xcb_disconnect(c);
  return out;
}
