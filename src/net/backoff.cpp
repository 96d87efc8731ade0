#include "net/backoff.h"

#include "net/http_client.h"
#include "net/http_date.h"
#include "time/date_time.h"

#include <algorithm>
#include <cmath>

namespace net {

std::optional<std::chrono::milliseconds> retryAfterValue(QByteArrayView value, const DateTime& now) {
  const QByteArray text = value.toByteArray().trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool whole = false;
  const qint64 seconds = text.toLongLong(&whole);
  if (whole) {
    if (seconds < 0) return std::nullopt;
    return std::chrono::seconds(std::min<qint64>(seconds, kMaxRetryAfter.count()));
  }
  const std::optional<DateTime> at = parseHttpDate(text);
  if (!at) return std::nullopt;
  const qint64 ms = at->millisecondsSinceEpoch() - now.millisecondsSinceEpoch();
  return std::clamp<std::chrono::milliseconds>(std::chrono::milliseconds(ms), std::chrono::milliseconds(0),
                                                kMaxRetryAfter);
}

std::optional<std::chrono::milliseconds> retryAfter(const HttpResponse& response, const DateTime& now) {
  const QByteArray header = response.header("retry-after");
  if (header.isEmpty()) return std::nullopt;
  return retryAfterValue(header, now);
}

Backoff::Backoff(Policy policy, std::uint64_t seed) : _policy(policy), _random(seed) {}

int Backoff::nextDelayMs() {
  const double ceiling =
      std::min<double>(_policy.maxMs, _policy.baseMs * std::pow(_policy.factor, std::min(_failures, 62)));
  ++_failures;
  const double jitter = std::clamp(_policy.jitter, 0.0, 1.0);
  if (jitter == 0.0) return int(ceiling);
  std::uniform_real_distribution<double> draw(ceiling * (1.0 - jitter), ceiling);
  return int(std::lround(draw(_random)));
}

}  // namespace net
