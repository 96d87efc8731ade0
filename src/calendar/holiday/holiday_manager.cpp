#include "calendar/holiday/holiday_manager.h"

#include "engine/data_alerts.h"

#include "engine/engine.h"
#include "utils/log.h"

#include <QDir>

#include <algorithm>

HolidayManager::HolidayManager(Engine& engine) : _engine(engine) {
  // Only the main window owns the file; the others get the list as a snapshot.
  if (engine.isMain() && !engine.dataDir().isEmpty()) init();
}
HolidayManager::~HolidayManager() = default;

QString HolidayManager::databasePath(const QString& dataDir) {
  return QDir(dataDir).filePath(QStringLiteral("databases/tavuri/holiday.db"));
}

bool HolidayManager::init(const QString& seedPath) {
  _initError.clear();
  _dbReady = _db.init(databasePath(_engine.dataDir()), seedPath);
  if (!_db.movedAside().isEmpty())
    _engine.get<DataAlerts>().raise(QStringLiteral("节日数据库已损坏，已另存为 ") + _db.movedAside() +
                                    QStringLiteral("，并以默认节日重建"));
  const auto failed = [this](const QString& error) {
    // The store stays empty, and every change says why instead of pretending.
    logLine(QStringLiteral("holiday.db init failed"));
    _dbReady = false;
    _initError = error.isEmpty() ? QStringLiteral("holiday.db could not be opened") : error;
    _engine.get<DataAlerts>().raise(QStringLiteral("节日数据无法读取：") + _initError);
    return false;
  };
  if (!_dbReady) return failed(_db.lastError());
  logLine(QStringLiteral("holiday.db init ok"));
  auto all = _db.getAll();
  if (!all) return failed(_db.lastError());
  _holidayList = std::move(*all);
  _sort();
  logLine(QStringLiteral("holidayList length:%1").arg(_holidayList.size()));
  logLine(QStringLiteral("[HolidayManager] 初始化完成，节日将按需加载缓存"));
  return true;
}

HolidayResult HolidayManager::reload() {
  auto all = _db.getAll();
  if (!all) return HolidayResult::failure(_db.lastError());
  _holidayList = std::move(*all);
  _sort();
  _invalidateCachesAndRefresh(StoreChange::of(StoreKind::holidays, StoreChange::Kind::reloaded));
  return {};
}

std::optional<HolidayItem> HolidayManager::getHoliday(int id) const {
  auto it = std::find_if(_holidayList.begin(), _holidayList.end(), [id](const HolidayItem& h) { return h.id == id; });
  if (it == _holidayList.end()) return std::nullopt;
  return *it;
}

HolidayResult HolidayManager::create(HolidayItem& item) {
  if (!_initError.isEmpty()) return HolidayResult::failure(_initError);
  if (!_dbReady) return {};
  auto id = _db.create(item);
  if (!id) return HolidayResult::failure(_db.lastError());
  item.id = *id;
  _holidayList.push_back(item);
  _sort();
  _invalidateCachesAndRefresh(StoreChange::of(StoreKind::holidays, StoreChange::Kind::saved, {QString::number(item.id)}));
  _changed(Json{{"action", "create"}, {"holiday", item.toJson()}});
  return {};
}

HolidayResult HolidayManager::update(const HolidayItem& item) {
  if (!_initError.isEmpty()) return HolidayResult::failure(_initError);
  if (!_dbReady) return {};
  auto it = std::find_if(_holidayList.begin(), _holidayList.end(),
                         [&](const HolidayItem& h) { return h.id == item.id; });
  if (it == _holidayList.end()) return {};
  *it = item;
  _sort();
  auto changed = _db.update(item);
  if (!changed) {
    // The list already shows the change; bring it back in line with the file.
    const QString error = _db.lastError();
    reload();
    return HolidayResult::failure(error);
  }
  _invalidateCachesAndRefresh(StoreChange::of(StoreKind::holidays, StoreChange::Kind::saved, {QString::number(item.id)}));
  _changed(Json{{"action", "update"}, {"holiday", item.toJson()}});
  return {};
}

HolidayResult HolidayManager::remove(int id) {
  if (!_initError.isEmpty()) return HolidayResult::failure(_initError);
  if (!_dbReady) return {};
  auto it = std::find_if(_holidayList.begin(), _holidayList.end(), [id](const HolidayItem& h) { return h.id == id; });
  if (it == _holidayList.end()) return {};
  _holidayList.erase(it);
  auto removed = _db.remove(id);
  if (!removed) {
    const QString error = _db.lastError();
    reload();
    return HolidayResult::failure(error);
  }
  _invalidateCachesAndRefresh(StoreChange::of(StoreKind::holidays, StoreChange::Kind::removed, {QString::number(id)}));
  _changed(Json{{"action", "remove"}, {"id", id}});
  return {};
}

HolidayResult HolidayManager::applyChange(const Json& change) {
  const QString action = json::optString(change, "action").value_or(QString());
  if (action == QLatin1String("remove")) {
    const auto it = change.find("id");
    if (it == change.end() || !it->is_number_integer()) return HolidayResult::failure(QStringLiteral("id must be an integer"));
    return remove(it->get<int>());
  }
  const auto it = change.find("holiday");
  if (it == change.end() || !it->is_object()) return HolidayResult::failure(QStringLiteral("holiday must be a map"));
  HolidayItem item = HolidayItem::fromJson(*it);
  if (action == QLatin1String("create")) {
    item.id = 0;  // the row id is this file's to give
    return create(item);
  }
  if (action == QLatin1String("update")) return update(item);
  return HolidayResult::failure(QStringLiteral("unknown holiday change: ") + action);
}

void HolidayManager::_changed(const Json& change) {
  if (onHolidayChanged) onHolidayChanged(change);
}

Json HolidayManager::exportPopupSnapshot() const {
  Json list = Json::array();
  for (const auto& item : _holidayList) list.push_back(item.toJson());
  return list;
}

void HolidayManager::applyPopupSnapshot(const Json& list) {
  _dbReady = true;
  std::vector<HolidayItem> items;
  if (list.is_array())
    for (const Json& element : list)
      if (element.is_object()) items.push_back(HolidayItem::fromJson(element));
  _holidayList = std::move(items);
  _sort();
  _invalidateCachesAndRefresh(StoreChange::of(StoreKind::holidays, StoreChange::Kind::reloaded));
}

void HolidayManager::_sort() {
  std::stable_sort(_holidayList.begin(), _holidayList.end(),
                   [](const HolidayItem& a, const HolidayItem& b) { return a.compareTo(b) < 0; });
}

void HolidayManager::_invalidateCachesAndRefresh(const StoreChange& change) {
  _holidayCache.clear();
  _holidayEventCache.clear();
  _yearDateCache.clear();
  ++_version;
  Q_EMIT versionChanged(_version);
  // Every day may show another holiday: the calendar's queries, the widgets
  // and (in the popup) the main window follow.
  StoreChange told = change;
  told.whole = true;
  _engine.get<StoreChanges>().announce(told);
}
