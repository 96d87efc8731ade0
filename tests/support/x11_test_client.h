#pragma once

#include <QList>
#include <QString>

struct xcb_connection_t;

// Another program on an X display: one mapped window that holds the input focus and
// records the key presses that reach it.
class X11TestClient final {
 public:
  struct KeyPress {
    quint8 keycode = 0;
    quint16 state = 0;  // X modifier mask
  };
  static constexpr quint16 shiftMask = 1 << 0;
  static constexpr quint16 controlMask = 1 << 2;
  static constexpr quint16 altMask = 1 << 3;  // Mod1

  explicit X11TestClient(const QString& display);
  ~X11TestClient();
  X11TestClient(const X11TestClient&) = delete;
  X11TestClient& operator=(const X11TestClient&) = delete;

  [[nodiscard]] bool isConnected() const { return _connection != nullptr; }
  // The keycode that types `letter` ('a'…'z') on this display.
  [[nodiscard]] quint8 keycodeOf(char letter) const;
  // Reads what has arrived; the presses so far.
  const QList<KeyPress>& presses();

 private:
  xcb_connection_t* _connection = nullptr;
  quint32 _window = 0;
  QList<KeyPress> _presses;
};
