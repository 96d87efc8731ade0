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
// Newer-wins between two copies of an item compares stamps that two devices
// wrote with their own clocks: a stamp this device wrote while its clock ran
// ahead would beat every later edit elsewhere until that time came. A stamp
// later than the servers' present is therefore not believed, and while no
// server has told its time (answers without Date) no local stamp is: the
// server's order of changes decides.
namespace net {

class ServerClock final {
 public:
  // Later than the servers' present by more than this, a stamp is from the future.
  static constexpr std::chrono::seconds kStampSlack{60};
  // Off by more than this, the user is told to set the device's clock right.
  static constexpr std::chrono::minutes kFarOff{5};

  explicit ServerClock(Engine& engine);

  // An answer's Date header (any HTTP-date form), read now; an unreadable one changes nothing.
  void observeDateHeader(QByteArrayView value);
  void observe(const DateTime& serverTime);

  // Server time minus device time, from the latest answer; none before any.
  [[nodiscard]] std::optional<qint64> offsetMillis() const { return _offsetMs; }
  // Whether `stamp` lies later than the servers' present by more than the slack
  // (false while no server has told its time).
  [[nodiscard]] bool isFromTheFuture(const DateTime& stamp) const;
  // Whether a pulled copy stamped `pulled` loses to a local copy stamped
  // `local`: it is older, and the local stamp is not from the future (never
  // while the servers' time is unknown: the pulled copy, later in the
  // server's order, wins).
  [[nodiscard]] bool localCopyWins(const std::optional<DateTime>& local, const std::optional<DateTime>& pulled) const;
  // What the user reads when the device's clock is far off, else none.
  [[nodiscard]] std::optional<QString> farOffNotice() const;

 private:
  Engine& _engine;
  std::optional<qint64> _offsetMs;
};

}  // namespace net
