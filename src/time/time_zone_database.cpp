#include "time/time_zone_database.h"

#include "time/tzif_reader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

QString systemZoneinfoDir() {
  const QString dir = qEnvironmentVariable("TZDIR");
  return dir.isEmpty() ? QStringLiteral("/usr/share/zoneinfo") : dir;
}

// Without tzdata.zi: every TZif file under the folder, but the posix/ and right/ copies.
void scanFiles(const QString& dir, QHash<QString, QString>& files) {
  QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString id = QDir(dir).relativeFilePath(path);
    if (id.startsWith(QLatin1String("posix/")) || id.startsWith(QLatin1String("right/")) ||
        id == QLatin1String("localtime") || id == QLatin1String("posixrules") || id.contains('.'))
      continue;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.read(4) == "TZif") files.insert(id, id);
  }
}

struct DeviceZone {
  TimeZoneRulesPtr rules;
  QString id;  // known to the database, else empty
};

DeviceZone detectDeviceZone() {
  const auto& db = TimeZoneDatabase::instance();
  const auto utc = [&db] {
    if (auto rules = db.find(QStringLiteral("Etc/UTC"))) return DeviceZone{rules, QString()};
    return DeviceZone{std::make_shared<const TimeZoneRules>(TimeZoneRules::fixed(QStringLiteral("UTC"), 0)), QString()};
  };
  const auto fromFile = [&db](const QString& path, const QString& fallbackName) -> std::optional<DeviceZone> {
    // A link into the zone folder names the zone.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString zoneDir = QFileInfo(db.directory()).canonicalFilePath();
    if (!zoneDir.isEmpty() && target.startsWith(zoneDir + '/')) {
      const QString id = target.mid(zoneDir.size() + 1);
      if (auto rules = db.find(id)) return DeviceZone{rules, id};
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    auto rules = readTzif(f.readAll(), fallbackName, TimeZoneDatabase::horizonYear);
    if (!rules) return std::nullopt;
    return DeviceZone{std::make_shared<const TimeZoneRules>(std::move(*rules)), QString()};
  };

  if (qEnvironmentVariableIsSet("TZ")) {
    QString tz = qEnvironmentVariable("TZ");
    if (tz.startsWith(':')) tz.remove(0, 1);
    if (tz.isEmpty()) return utc();
    if (auto rules = db.find(tz)) return DeviceZone{rules, tz};
    if (tz.startsWith('/')) {
      if (auto zone = fromFile(tz, tz)) return *zone;
    } else if (auto rules = rulesFromPosixTz(tz, tz, 1970, TimeZoneDatabase::horizonYear)) {
      return DeviceZone{std::make_shared<const TimeZoneRules>(std::move(*rules)), QString()};
    }
    return utc();
  }
  if (auto zone = fromFile(QStringLiteral("/etc/localtime"), QStringLiteral("localtime"))) {
    if (zone->id.isEmpty()) {  // a copied file: /etc/timezone may still name it
      QFile f(QStringLiteral("/etc/timezone"));
      if (f.open(QIODevice::ReadOnly)) {
        const QString id = QString::fromUtf8(f.readAll()).trimmed();
        if (db.contains(id)) zone->id = id;
      }
    }
    return *zone;
  }
  return utc();
}

// What the device zone is read from: TZ, and the /etc/localtime link (or
// file) and /etc/timezone as they stand. A change of it means the zone must
// be read again.
QString deviceZoneSource() {
  QString source = qEnvironmentVariableIsSet("TZ") ? QStringLiteral("TZ=") + qEnvironmentVariable("TZ") : QString();
  for (const char* path : {"/etc/localtime", "/etc/timezone"}) {
    const QFileInfo info(QString::fromLatin1(path));
    source += u'|' + info.canonicalFilePath() + u'@' +
              QString::number(info.lastModified().toMSecsSinceEpoch()) + u'#' + QString::number(info.size());
  }
  return source;
}

// The device zone as last read. Every zone ever read stays alive (a handful
// per process at most), so references handed out earlier stay valid while
// the current one is swapped for a newer reading.
struct DeviceZoneState {
  std::mutex mutex;
  std::vector<std::unique_ptr<const DeviceZone>> readings;
  std::atomic<const DeviceZone*> current{nullptr};
  QString source;
};

DeviceZoneState& deviceZoneState() {
  static DeviceZoneState state;
  return state;
}

const DeviceZone& deviceZoneInstance() {
  DeviceZoneState& state = deviceZoneState();
  if (const DeviceZone* zone = state.current.load(std::memory_order_acquire)) return *zone;
  std::lock_guard lock(state.mutex);
  if (const DeviceZone* zone = state.current.load(std::memory_order_acquire)) return *zone;
  state.source = deviceZoneSource();
  state.readings.push_back(std::make_unique<const DeviceZone>(detectDeviceZone()));
  state.current.store(state.readings.back().get(), std::memory_order_release);
  return *state.readings.back();
}

}  // namespace

TimeZoneDatabase::TimeZoneDatabase(const QString& zoneinfoDir) : _dir(zoneinfoDir) {
  QFile zi(_dir + QStringLiteral("/tzdata.zi"));
  if (zi.open(QIODevice::ReadOnly)) {
    // "Z <zone> …" names a zone, "L <target> <link>" a link. Read whole and
    // looked at in place: most lines are rules, skipped at their first letter.
    const QByteArray text = zi.readAll();
    for (qsizetype start = 0; start < text.size();) {
      const qsizetype newline = text.indexOf('\n', start);
      const qsizetype end = newline < 0 ? text.size() : newline + 1;
      const QByteArrayView line = QByteArrayView(text).sliced(start, end - start);
      start = end;
      if (line.size() < 3 || line[1] != ' ' || (line[0] != 'Z' && line[0] != 'L')) continue;
      const QList<QByteArray> parts = line.toByteArray().simplified().split(' ');
      if (line[0] == 'Z' && parts.size() >= 2) {
        const QString id = QString::fromUtf8(parts[1]);
        _files.insert(id, id);
      } else if (line[0] == 'L' && parts.size() >= 3) {
        _files.insert(QString::fromUtf8(parts[2]), QString::fromUtf8(parts[1]));
      }
    }
  } else {
    scanFiles(_dir, _files);
  }
  _ids = _files.keys();
  std::sort(_ids.begin(), _ids.end());
}

const TimeZoneDatabase& TimeZoneDatabase::instance() {
  static const TimeZoneDatabase db(systemZoneinfoDir());  // loaded once; only its cache fills
  return db;
}

const TimeZoneRules& TimeZoneDatabase::deviceZone() { return *deviceZoneInstance().rules; }

TimeZoneRulesPtr TimeZoneDatabase::deviceZoneRules() { return deviceZoneInstance().rules; }

QString TimeZoneDatabase::deviceZoneId() { return deviceZoneInstance().id; }

bool TimeZoneDatabase::refreshDeviceZone() {
  (void)deviceZoneInstance();
  DeviceZoneState& state = deviceZoneState();
  std::lock_guard lock(state.mutex);
  const QString source = deviceZoneSource();
  if (source == state.source) return false;
  state.source = source;
  auto fresh = std::make_unique<const DeviceZone>(detectDeviceZone());
  const DeviceZone* current = state.current.load(std::memory_order_acquire);
  if (current && current->id == fresh->id && current->rules->name() == fresh->rules->name() && !fresh->id.isEmpty())
    return false;
  state.readings.push_back(std::move(fresh));
  state.current.store(state.readings.back().get(), std::memory_order_release);
  return true;
}

TimeZoneRulesPtr TimeZoneDatabase::find(const QString& id) const {
  const auto file = _files.constFind(id);
  if (file == _files.constEnd()) return nullptr;
  {
    std::shared_lock read(_mutex);
    if (auto it = _parsed.constFind(id); it != _parsed.constEnd()) return *it;
  }
  std::lock_guard lock(_mutex);
  if (auto it = _parsed.constFind(id); it != _parsed.constEnd()) return *it;
  TimeZoneRulesPtr rules;
  QFile f(_dir + '/' + *file);
  if (f.open(QIODevice::ReadOnly)) {
    if (auto read = readTzif(f.readAll(), id, horizonYear)) rules = std::make_shared<const TimeZoneRules>(std::move(*read));
  }
  _parsed.insert(id, rules);
  return rules;
}
