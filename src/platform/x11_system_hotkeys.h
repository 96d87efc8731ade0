#pragma once

#include "platform/system_hotkeys.h"

#include <QHash>
#include <QObject>

struct xcb_connection_t;
class QSocketNotifier;

// System hotkeys on X11: a passive key grab on the root window of an own
// connection to the X server; presses arrive through that connection's socket.
class X11SystemHotkeys final : public QObject, public SystemHotkeys {
  Q_OBJECT

 public:
  // `display` as in $DISPLAY; empty uses $DISPLAY.
  explicit X11SystemHotkeys(const QString& display);
  ~X11SystemHotkeys() override;

  [[nodiscard]] bool isConnected() const { return _connection != nullptr; }

  Result registerHotKey(const HotKey& hotKey, Handler handler) override;
  Result unregisterHotKey(const HotKey& hotKey) override;
  void unregisterAll() override;

 private:
  struct Grab {
    quint8 keycode = 0;
    quint16 modifiers = 0;
    Handler handler;
  };
  void readEvents();
  void ungrab(const Grab& grab);

  xcb_connection_t* _connection = nullptr;
  quint32 _root = 0;
  QSocketNotifier* _notifier = nullptr;
  QHash<QString, Grab> _grabs;  // by hotkey identifier
};
