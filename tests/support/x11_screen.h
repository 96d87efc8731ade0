#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QPoint>
#include <QString>

#include <cstdint>

struct xcb_connection_t;

// The whole screen of `display`, read from the X server as a client of it
// (null when the display cannot be opened).
QImage grabX11Screen(const QString& display);

// The screen of `display` read again and again, as a wait that watches it
// does: one connection, and the pixels put by the server into a segment of
// shared memory (MIT-SHM) instead of sent through the socket into a new buffer
// at each read (without the extension, through the socket).
class X11ScreenReader {
 public:
  explicit X11ScreenReader(const QString& display);
  ~X11ScreenReader();
  X11ScreenReader(const X11ScreenReader&) = delete;
  X11ScreenReader& operator=(const X11ScreenReader&) = delete;

  // Reads the screen; false when it could not be read.
  bool read();
  // The screen as last read (null before a read that succeeded). Its pixels
  // are the reader's, read over at the next read: copy() keeps them.
  [[nodiscard]] const QImage& image() const { return _image; }

 private:
  xcb_connection_t* _connection = nullptr;
  std::uint32_t _root = 0;
  int _width = 0, _height = 0;
  void* _shared = nullptr;
  std::uint32_t _segment = 0;  // 0: none, the pixels come through the socket
  QImage _image;
};

// A click (press, then release) of a pointer button (1: left, 3: right) at a
// point of the screen of `display`, made through the XTest extension as a
// user's pointer would: false when it could not be sent.
bool clickX11Screen(const QString& display, QPoint global, quint8 button = 1);

// The top-level windows of `display` that are mapped (shown), with their places on
// the screen, in stacking order from the bottom.
QList<QRect> mappedX11Windows(const QString& display);
