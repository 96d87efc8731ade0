#include "support/x11_screen.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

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

X11ScreenReader::X11ScreenReader(const QString& display) : _connection(connectX11(display)) {
  if (!_connection) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
  _root = screen->root;
  _width = screen->width_in_pixels;
  _height = screen->height_in_pixels;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(_connection, &xcb_shm_id);
  if (!shm || !shm->present) return;
  // A 24-bit screen comes as 32-bit pixels, blue first: Qt's RGB32 on this machine.
  const int id = shmget(IPC_PRIVATE, size_t(_width) * size_t(_height) * 4, IPC_CREAT | 0600);
  if (id < 0) return;
  void* shared = shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(_connection);
  xcb_generic_error_t* error =
      shared == reinterpret_cast<void*>(-1) ? nullptr : xcb_request_check(_connection, xcb_shm_attach_checked(_connection, segment, id, 0));
  // Gone once both sides let it go, as the reader ends or the server does.
  shmctl(id, IPC_RMID, nullptr);
  if (shared == reinterpret_cast<void*>(-1)) return;
  if (error) {
    std::free(error);
    shmdt(shared);
    return;
  }
  _shared = shared;
  _segment = segment;
}

X11ScreenReader::~X11ScreenReader() {
  if (_connection && _segment) xcb_shm_detach(_connection, _segment);
  if (_connection) xcb_disconnect(_connection);
  if (_shared) shmdt(_shared);
}

bool X11ScreenReader::read() {
  if (!_connection) return false;
  const int bytes = _width * _height * 4;
  if (_segment) {
    std::unique_ptr<xcb_shm_get_image_reply_t, decltype(&std::free)> reply(
        xcb_shm_get_image_reply(_connection,
                                xcb_shm_get_image(_connection, _root, 0, 0, quint16(_width), quint16(_height), ~0u,
                                                  XCB_IMAGE_FORMAT_Z_PIXMAP, _segment, 0),
                                nullptr),
        &std::free);
    if (!reply || reply->size < quint32(bytes)) return false;
    if (_image.isNull()) _image = QImage(static_cast<uchar*>(_shared), _width, _height, QImage::Format_RGB32);
    return true;
  }
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
      xcb_get_image_reply(_connection,
                          xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, _root, 0, 0, quint16(_width),
                                        quint16(_height), ~0u),
                          nullptr),
      &std::free);
  if (!reply || xcb_get_image_data_length(reply.get()) < bytes) return false;
  _image = QImage(xcb_get_image_data(reply.get()), _width, _height, QImage::Format_RGB32).copy();
  return true;
}

QImage grabX11Screen(const QString& display) {
  X11ScreenReader reader(display);
  return reader.read() ? reader.image().copy() : QImage();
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
