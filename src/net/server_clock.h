#pragma once

#include "time/date_time.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

class Engine;

// How far this device's clock stands from the servers' own, learnt from the
// Date headers of their answers. One per engine (engine.get<net::ServerClock>()).
//
// No device's clock decides between two copies of an item: the stamps two
// devices write come from two clocks, and the offset learnt here says
// nothing of the other device's. The server's order of writes decides (the
// sync service refuses a push from a device that has not pulled its newest
// rows). The offset tells the user when this device's clock is far off.
namespace net {

class ServerClock final {
 public:
  // Off by more than this, the user is told to set the device's clock right.
  static constexpr std::chrono::minutes kFarOff{5};

  explicit ServerClock(Engine& engine);

  // An answer's Date header (any HTTP-date form), read now; an unreadable one changes nothing.
  void observeDateHeader(QByteArrayView value);
  void observe(const DateTime& serverTime);

  // Server time minus device time, from the latest answer; none before any.
  [[nodiscard]] std::optional<qint64> offsetMillis() const { return _offsetMs; }
  // What the user reads when the device's clock is far off, else none.
  [[nodiscard]] std::optional<QString> farOffNotice() const;

 private:
  Engine& _engine;
  std::optional<qint64> _offsetMs;
};

}  // namespace net
