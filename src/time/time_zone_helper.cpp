#include "time/time_zone_helper.h"

#include "engine/engine.h"

#include "utils/log.h"
#include "time/time_zone_database.h"
#include "time/utils_zones.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Calls `query`; whichever comes first, its answer or the time-out, is handled
// once, on the event loop.
template <class Value>
void askWithTimeout(QObject* context, int timeoutMs,
                    const std::function<void(std::function<void(Value, QString)>)>& query,
                    std::function<void(Value, QString)> onAnswer, std::function<void()> onTimeout) {
  auto settled = std::make_shared<bool>(false);
  QTimer::singleShot(timeoutMs, context, [settled, onTimeout] {
    if (std::exchange(*settled, true)) return;
    onTimeout();
  });
  query([context, settled, onAnswer](Value value, QString error) {
    QMetaObject::invokeMethod(
        context,
        [settled, onAnswer, value = std::move(value), error = std::move(error)] {
          if (std::exchange(*settled, true)) return;
          onAnswer(value, error);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

TimeZoneHelper::TimeZoneHelper(Engine& engine)
    : _deviceRules(TimeZoneDatabase::deviceZoneRules()), _localZone(_deviceRules) {
  _queries.localTimezone = [](auto answer) {
    TimeZoneDatabase::refreshDeviceZone();
    answer(TimeZoneDatabase::deviceZoneId(), QString());
  };
  _queries.availableTimezones = [](auto answer) { answer(TimeZoneDatabase::instance().ids(), QString()); };
  watchDeviceZone();
  if (engine.isMain()) init();
}

TimeZoneHelper::~TimeZoneHelper() = default;

void TimeZoneHelper::watchDeviceZone() {
  _zoneCheckTimer = new QTimer(this);
  _zoneCheckTimer->setInterval(zoneCheckIntervalMs);
  connect(_zoneCheckTimer, &QTimer::timeout, this, [this] { checkDeviceZone(); });
  _zoneCheckTimer->start();
  // The link is replaced, not written, when the zone is set: watch the folder too.
  _zoneWatcher = new QFileSystemWatcher(this);
  for (const char* path : {"/etc/localtime", "/etc/timezone", "/etc"})
    if (QFileInfo::exists(QString::fromLatin1(path))) _zoneWatcher->addPath(QString::fromLatin1(path));
  const auto changed = [this] { checkDeviceZone(); };
  connect(_zoneWatcher, &QFileSystemWatcher::fileChanged, this, changed);
  connect(_zoneWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

bool TimeZoneHelper::checkDeviceZone() {
  TimeZoneDatabase::refreshDeviceZone();
  const TimeZoneRulesPtr device = TimeZoneDatabase::deviceZoneRules();
  if (device == _deviceRules) return false;
  _deviceRules = device;
  // A replaced /etc/localtime drops off the watch list; put it back.
  if (_zoneWatcher && !_zoneWatcher->files().contains(QStringLiteral("/etc/localtime")) &&
      QFileInfo::exists(QStringLiteral("/etc/localtime")))
    _zoneWatcher->addPath(QStringLiteral("/etc/localtime"));
  if (!_followsDevice) return false;
  const QString id = TimeZoneDatabase::deviceZoneId();
  ++_generation;  // an answer still due describes the old zone
  _localZone = device;
  if (!id.isEmpty() && Utils::hasDatabaseTimezone(id)) {
    _cachedId = id;
    _reliable = true;
  } else {
    _cachedId = resolveFallbackTimezone();
    _reliable = false;
  }
  if (!_availableTimezones.isEmpty() && !_availableTimezones.contains(_cachedId)) {
    _availableTimezones.append(_cachedId);
    std::sort(_availableTimezones.begin(), _availableTimezones.end());
  }
  _allTimezones.clear();  // sorted by offsets of the old zone's moment
  logLine(QStringLiteral("[TimeZoneHelper] 设备时区已变为: ") + _cachedId);
  Q_EMIT localZoneChanged();
  return true;
}

void TimeZoneHelper::setSystemQueries(SystemQueries queries, int timeoutMs) {
  _queries = std::move(queries);
  _timeoutMs = timeoutMs;
  ++_generation;
  _cachedId.clear();
  _availableTimezones.clear();
}

void TimeZoneHelper::init(std::function<void()> done) {
  if (!_cachedId.isEmpty() && !_availableTimezones.isEmpty()) {
    QTimer::singleShot(0, &_context, [done] {
      if (done) done();
    });
    return;
  }
  const int generation = _generation;
  const auto gotLocal = [this, done, generation](const QString& id) {
    if (generation != _generation) return;
    if (!id.isEmpty() && Utils::hasDatabaseTimezone(id)) {
      _cachedId = id;
      _reliable = true;
    } else {
      _cachedId = resolveFallbackTimezone();
      _reliable = false;
    }
    const auto gotList = [this, done, generation](const QStringList& ids) {
      if (generation != _generation) return;
      QStringList known;
      for (const QString& id : ids)
        if (Utils::hasDatabaseTimezone(id)) known.append(id);
      if (!known.contains(_cachedId)) known.append(_cachedId);
      std::sort(known.begin(), known.end());
      _availableTimezones = known;
      finishInit(done);
    };
    askWithTimeout<QStringList>(
        &_context, _timeoutMs, _queries.availableTimezones,
        [gotList](const QStringList& ids, const QString& error) {
          if (!error.isEmpty()) logLine(QStringLiteral("[TimeZoneHelper] getAvailableTimezones failed: ") + error);
          gotList(error.isEmpty() ? ids : QStringList());
        },
        [gotList] {
          logLine(QStringLiteral("[TimeZoneHelper] getAvailableTimezones timeout"));
          gotList({});
        });
  };
  askWithTimeout<QString>(
      &_context, _timeoutMs, _queries.localTimezone,
      [gotLocal](const QString& id, const QString& error) {
        if (!error.isEmpty()) logLine(QStringLiteral("[TimeZoneHelper] getLocalTimezone failed: ") + error);
        gotLocal(error.isEmpty() ? id : QString());
      },
      [gotLocal] {
        logLine(QStringLiteral("[TimeZoneHelper] getLocalTimezone timeout, using fallback"));
        gotLocal(QString());
      });
}

void TimeZoneHelper::finishInit(const std::function<void()>& done) {
  const QString id = getLocalTimezone();
  logLine(QStringLiteral("当前时区为: ") + id);
  if (!id.isEmpty() && _followsDevice) {
    if (auto rules = Utils::databaseTimezone(id)) _localZone = rules;
  }
  if (done) done();
}

QString TimeZoneHelper::resolveFallbackTimezone() const {
  const QString name = _localZone ? _localZone->name() : QString();
  if (!name.isEmpty() && Utils::hasDatabaseTimezone(name)) return name;
  return QStringLiteral("Etc/UTC");
}

QString TimeZoneHelper::getLocalTimezone() {
  if (!_cachedId.isEmpty() && Utils::hasDatabaseTimezone(_cachedId)) return _cachedId;
  _cachedId = resolveFallbackTimezone();
  return _cachedId;
}

QString TimeZoneHelper::getReliableLocalTimezoneForReminder() const {
  if (_reliable && !_cachedId.isEmpty() && Utils::hasDatabaseTimezone(_cachedId)) return _cachedId;
  return QString();
}

void TimeZoneHelper::setLocalZone(TimeZoneRulesPtr zone) {
  if (!zone) return;
  _localZone = std::move(zone);
  _followsDevice = false;
}

const QStringList& TimeZoneHelper::allTimezones(qint64 nowMicros) {
  if (!_allTimezones.isEmpty()) return _allTimezones;
  struct Entry {
    qint64 offset;
    QString id;
  };
  std::vector<Entry> entries;
  for (const QString& id : TimeZoneDatabase::instance().ids()) {
    const auto rules = Utils::databaseTimezone(id);
    entries.push_back({rules ? rules->offsetSecondsAtMicros(nowMicros) : 0, id});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.offset != b.offset ? a.offset < b.offset : a.id < b.id; });
  for (const auto& e : entries) _allTimezones.append(e.id);
  return _allTimezones;
}
