#include "net/server_clock.h"

#include "engine/engine.h"
#include "net/http_date.h"

#include <cstdlib>

namespace net {

ServerClock::ServerClock(Engine& engine) : _engine(engine) {}

void ServerClock::observeDateHeader(QByteArrayView value) {
  if (const std::optional<DateTime> at = parseHttpDate(value)) observe(*at);
}

void ServerClock::observe(const DateTime& serverTime) {
  _offsetMs = serverTime.millisecondsSinceEpoch() - _engine.clock().nowMillis();
}

std::optional<QString> ServerClock::farOffNotice() const {
  if (!_offsetMs) return std::nullopt;
  const qint64 off = std::llabs(*_offsetMs);
  if (off <= std::chrono::duration_cast<std::chrono::milliseconds>(kFarOff).count()) return std::nullopt;
  constexpr qint64 minute = 60'000, hour = 60 * minute, day = 24 * hour;
  const QString amount = off >= day    ? QString::number((off + day / 2) / day) + QStringLiteral(" 天")
                         : off >= hour ? QString::number((off + hour / 2) / hour) + QStringLiteral(" 小时")
                                       : QString::number((off + minute / 2) / minute) + QStringLiteral(" 分钟");
  return QStringLiteral("本机时间比云端") + (*_offsetMs < 0 ? QStringLiteral("快") : QStringLiteral("慢")) +
         QStringLiteral("约 ") + amount + QStringLiteral("，请校准系统时间");
}

}  // namespace net
