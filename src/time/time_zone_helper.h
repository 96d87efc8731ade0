#pragma once

#include "time/time_zone_rules.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QStringList>

#include <functional>

class Engine;

// The engine's view of the device zone: which IANA id it is, whether the
// system told us that reliably, which ids the picker offers, and the engine's
// local zone that zoned values and schedule labels are shown in.
//
// One per engine: `engine.get<TimeZoneHelper>()`, which starts `init` for
// the main engine. Until that has answered the local zone is the process's
// device zone (TZ, else /etc/localtime).
//
// The app lives in the tray for days, so the device zone is followed: it is
// checked again when /etc/localtime changes, once a minute (which also covers
// a resume and a day change), and on checkDeviceZone(). When it changed, the
// engine's local zone follows (unless one was set with setLocalZone) and
// localZoneChanged is emitted.
class TimeZoneHelper final : public QObject {
  Q_OBJECT

 public:
  // How the system is asked; each query answers once, through its callback,
  // with a value or an error text. Tests replace them.
  struct SystemQueries {
    std::function<void(std::function<void(QString id, QString error)>)> localTimezone;
    std::function<void(std::function<void(QStringList ids, QString error)>)> availableTimezones;
  };
  static constexpr int queryTimeoutMs = 2000;

  static constexpr int zoneCheckIntervalMs = 60'000;

  explicit TimeZoneHelper(Engine& engine);
  ~TimeZoneHelper() override;

  // Replaces the queries; an answer still due to the old ones is dropped.
  void setSystemQueries(SystemQueries queries, int timeoutMs = queryTimeoutMs);

  // Learns the local zone once (again only when that failed); `done` follows on
  // the event loop. It then makes that zone the engine's local zone.
  void init(std::function<void()> done = {});

  // The local zone's IANA id; never empty (falls back to the local zone's name or Etc/UTC).
  [[nodiscard]] QString getLocalTimezone();
  // The id only when the system gave it and the database knows it; else empty.
  [[nodiscard]] QString getReliableLocalTimezoneForReminder() const;
  // The ids offered for picking, sorted.
  [[nodiscard]] const QStringList& availableTimezones() const { return _availableTimezones; }

  // The engine's local zone.
  [[nodiscard]] const TimeZoneRulesPtr& localZone() const { return _localZone; }
  // Pins the engine's local zone: device changes no longer move it.
  void setLocalZone(TimeZoneRulesPtr zone);

  // Reads the device zone again if TZ or /etc/localtime changed and follows
  // it; true when the local zone changed.
  bool checkDeviceZone();

  // Every database id sorted by the offset in effect at `nowMicros` the first
  // time it is asked for; the same list afterwards.
  [[nodiscard]] const QStringList& allTimezones(qint64 nowMicros);

 Q_SIGNALS:
  void localZoneChanged();

 private:
  [[nodiscard]] QString resolveFallbackTimezone() const;
  void finishInit(const std::function<void()>& done);

  void watchDeviceZone();

  QObject _context;  // owns the timers of pending system queries
  int _generation = 0;  // answers of queries replaced meanwhile are dropped
  bool _followsDevice = true;
  TimeZoneRulesPtr _deviceRules;  // the device zone this engine last saw
  QTimer* _zoneCheckTimer = nullptr;
  QFileSystemWatcher* _zoneWatcher = nullptr;
  SystemQueries _queries;
  int _timeoutMs = queryTimeoutMs;
  QString _cachedId;
  bool _reliable = false;
  QStringList _availableTimezones;
  TimeZoneRulesPtr _localZone;
  QStringList _allTimezones;
};
