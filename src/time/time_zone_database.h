#pragma once

#include "time/time_zone_rules.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <shared_mutex>

// The IANA zones and links of the system's tzdata (/usr/share/zoneinfo): every
// id of tzdata.zi, each zone's history read from its TZif file on first use,
// with the zone's current recurring rule expanded through `horizonYear`.
//
// `instance()` is loaded once per process on first use and then never changes
// (only its cache of parsed zones fills), so engines and workers share it.
class TimeZoneDatabase final {
 public:
  // Rules following a recurring daylight-saving rule are expanded through this year.
  static constexpr int horizonYear = 2099;

  explicit TimeZoneDatabase(const QString& zoneinfoDir);
  TimeZoneDatabase(const TimeZoneDatabase&) = delete;
  TimeZoneDatabase& operator=(const TimeZoneDatabase&) = delete;

  // The system's database (TZDIR, else /usr/share/zoneinfo), loaded on first use.
  [[nodiscard]] static const TimeZoneDatabase& instance();

  // The zone of the device: TZ when set (a zone id, a TZif path or a POSIX
  // rule such as "CST-8"), else /etc/localtime, else UTC. Read on first use
  // and again by refreshDeviceZone() when TZ or /etc/localtime changed; a
  // reference handed out stays valid for the life of the process.
  [[nodiscard]] static const TimeZoneRules& deviceZone();
  [[nodiscard]] static TimeZoneRulesPtr deviceZoneRules();
  // Its IANA id, or the empty text when the system names none the database knows.
  [[nodiscard]] static QString deviceZoneId();
  // Reads the device zone again when what it is read from changed; true when
  // the zone itself changed. Cheap when nothing changed (a few file stats).
  static bool refreshDeviceZone();

  [[nodiscard]] bool isEmpty() const { return _files.isEmpty(); }
  [[nodiscard]] bool contains(const QString& id) const { return _files.contains(id); }
  // Every zone and link id, sorted.
  [[nodiscard]] const QStringList& ids() const { return _ids; }
  // The rules of an id (named by the id asked for), or null when unknown or unreadable.
  [[nodiscard]] TimeZoneRulesPtr find(const QString& id) const;
  [[nodiscard]] const QString& directory() const { return _dir; }

 private:
  QString _dir;
  QHash<QString, QString> _files;  // id -> file under _dir (a link's target zone)
  QStringList _ids;
  // Read by many threads at once (a range query's expansion threads each
  // resolve their series' zones), written once per zone.
  mutable std::shared_mutex _mutex;
  mutable QHash<QString, TimeZoneRulesPtr> _parsed;  // pure cache of derived rules
};
