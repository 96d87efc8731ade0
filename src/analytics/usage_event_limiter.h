#pragma once

#include "analytics/usage_params.h"

#include <QHash>
#include <QString>

#include <optional>

class DateTime;

// A permit to report one usage event, handed out by UsageEventLimiter.
struct UsagePermit {
  bool allowed = false;
  std::optional<QString> key;  // none: an unlimited event
  QString day;                 // the local day it was granted on
  bool released = false;
};

// Keeps repetitive usage events from flooding the telemetry: each limited event
// maps to a key that may pass 20 or 1 times a local day, at most 256 keys a day.
// The counts live in memory only.
class UsageEventLimiter final {
 public:
  static constexpr int maxKeysPerDay = 256;
  static constexpr int maxPartLength = 64;

  [[nodiscard]] static std::optional<QString> keyFor(const QString& name, const UsageParams& params);
  [[nodiscard]] static int limitFor(const QString& key);

  [[nodiscard]] UsagePermit reserve(const QString& name, const UsageParams& params, const DateTime& localNow);
  void release(UsagePermit& permit);

  [[nodiscard]] int countFor(const QString& key) const { return _counts.value(key); }

 private:
  QString _day;
  QHash<QString, UsagePermit> _permits;
  QHash<QString, int> _counts;
};
