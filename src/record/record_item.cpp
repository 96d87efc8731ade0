#include "record/record_item.h"

#include <cmath>
#include <limits>

namespace {

// A row value read strictly: missing or null gives the default; another kind
// than asked sets `error` and reports false.
struct StrictReader {
  const Json& map;
  QString* error;
  bool ok = true;

  const Json* present(const char* key) const {
    if (!map.is_object()) return nullptr;
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return nullptr;
    return &*it;
  }
  void fail(const char* key, const char* kind) {
    if (ok && error) *error = QStringLiteral("type error: \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(kind));
    ok = false;
  }
  qint64 integer(const char* key) {
    const Json* v = present(key);
    if (!v) return 0;
    if (!v->is_number_integer()) {
      fail(key, "an integer");
      return 0;
    }
    return v->get<qint64>();
  }
  QString text(const char* key) {
    const Json* v = present(key);
    if (!v) return {};
    if (!v->is_string()) {
      fail(key, "a text");
      return {};
    }
    return QString::fromStdString(v->get<std::string>());
  }
  // True only for exactly 1.
  bool flag(const char* key) { return integer(key) == 1; }
};

// The text form of any value ("12345" for a number).
QString anyText(const Json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

const char* kBehaviorNames[] = {"auto", "direct", "prompt"};

}  // namespace

// --- RecordItem ---

Json RecordItem::toMap() const {
  return Json{{"id", id},
              {"remote_id", remoteId.toStdString()},
              {"name", name.toStdString()},
              {"type", type.toStdString()},
              {"desc", desc.toStdString()},
              {"unit", unit.toStdString()},
              {"value", value.toStdString()},
              {"year", year},
              {"month", month},
              {"day", day},
              {"hour", hour},
              {"minute", minute},
              {"is_deleted", isDeleted ? 1 : 0},
              {"needs_cloud_sync", needsCloudSync ? 1 : 0},
              {"server_revision", serverRevision},
              {"updated_at", updatedAt}};
}

std::optional<RecordItem> RecordItem::fromMap(const Json& map, QString* error) {
  StrictReader r{map, error};
  RecordItem out;
  out.id = r.integer("id");
  if (const Json* v = r.present("remote_id")) out.remoteId = anyText(*v);
  out.name = r.text("name");
  out.type = r.text("type");
  out.desc = r.text("desc");
  out.unit = r.text("unit");
  out.value = r.text("value");
  out.year = int(r.integer("year"));
  out.month = int(r.integer("month"));
  out.day = int(r.integer("day"));
  out.hour = int(r.integer("hour"));
  out.minute = int(r.integer("minute"));
  out.isDeleted = r.flag("is_deleted");
  out.needsCloudSync = r.flag("needs_cloud_sync");
  out.serverRevision = r.integer("server_revision");
  out.updatedAt = r.integer("updated_at");
  if (!r.ok) return std::nullopt;
  return out;
}

Json RecordItem::toJson() const {
  return Json{{"name", name.toStdString()},
              {"type", type.toStdString()},
              {"desc", desc.toStdString()},
              {"unit", unit.toStdString()},
              {"value", value.toStdString()},
              {"year", year},
              {"month", month},
              {"day", day},
              {"hour", hour},
              {"minute", minute},
              {"min", minute},
              {"updated_at", updatedAt}};
}

qint64 RecordItem::_readInt(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return 0;
    return qint64(std::trunc(d));
  }
  if (v.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;
}

qint64 RecordItem::_readTimestampMs(const Json& row) {
  if (!row.is_object()) return 0;
  for (const char* key : {"updated_at", "update_time"}) {
    auto it = row.find(key);
    if (it == row.end()) continue;
    const qint64 v = _readInt(*it);
    if (v <= 0) continue;
    return v >= 100000000000LL ? v : v * 1000;
  }
  return 0;
}

std::optional<RecordItem> RecordItem::fromServerJson(const Json& row, QString* error) {
  StrictReader r{row, error};
  RecordItem out;
  if (const Json* v = r.present("id")) out.remoteId = anyText(*v);
  out.name = r.text("name");
  out.type = r.text("type");
  out.desc = r.text("desc");
  out.unit = r.text("unit");
  out.value = r.text("value");
  if (!r.ok) return std::nullopt;
  const auto lenient = [&](const char* key) -> qint64 {
    const Json* v = r.present(key);
    return v ? _readInt(*v) : 0;
  };
  out.year = int(lenient("year"));
  out.month = int(lenient("month"));
  out.day = int(lenient("day"));
  out.hour = int(lenient("hour"));
  out.minute = int(r.present("minute") ? lenient("minute") : lenient("min"));
  out.updatedAt = _readTimestampMs(row);
  return out;
}

int RecordItem::compareTo(const RecordItem& other) const {
  const qint64 a = minuteKey();
  const qint64 b = other.minuteKey();
  if (a != b) return a > b ? -1 : 1;
  if (id != other.id) return id > other.id ? -1 : 1;
  return 0;
}

// --- RecordCategory ---

QString quickCheckInBehaviorName(RecordQuickCheckInBehavior behavior) {
  return QLatin1String(kBehaviorNames[int(behavior)]);
}

RecordQuickCheckInBehavior _parseQuickCheckInBehavior(const Json& value) {
  if (!value.is_string()) return RecordQuickCheckInBehavior::autoMode;
  const std::string& s = value.get_ref<const std::string&>();
  if (s == "direct") return RecordQuickCheckInBehavior::direct;
  if (s == "prompt") return RecordQuickCheckInBehavior::prompt;
  return RecordQuickCheckInBehavior::autoMode;
}

RecordCategory RecordCategory::make(const QString& name, qint64 nowMs) {
  RecordCategory c;
  c.name = name;
  c.updatedAt = nowMs;
  return c;
}

Json RecordCategory::toMap() const {
  return Json{{"id", id},
              {"remote_id", remoteId.toStdString()},
              {"name", name.toStdString()},
              {"is_star", isStar ? 1 : 0},
              {"is_lock", isLock ? 1 : 0},
              {"tag", tag.toStdString()},
              {"icon_code_point", iconCodePoint},
              {"color_value", colorValue},
              {"is_check_in", isCheckIn ? 1 : 0},
              {"quick_check_in_behavior", quickCheckInBehaviorName(quickCheckInBehavior).toStdString()},
              {"updated_at", updatedAt},
              {"synced_at", syncedAt}};
}

namespace {

// The fields that the row map and the cloud map share, read strictly.
bool readCategoryFields(StrictReader& r, RecordCategory& c) {
  c.remoteId = r.text("remote_id");
  c.name = r.text("name");
  c.isStar = r.flag("is_star");
  c.isLock = r.flag("is_lock");
  c.tag = r.text("tag");
  c.iconCodePoint = r.integer("icon_code_point");
  c.colorValue = r.integer("color_value");
  c.isCheckIn = r.flag("is_check_in");
  if (const Json* v = r.present("quick_check_in_behavior")) c.quickCheckInBehavior = _parseQuickCheckInBehavior(*v);
  c.updatedAt = r.integer("updated_at");
  return r.ok;
}

}  // namespace

std::optional<RecordCategory> RecordCategory::fromMap(const Json& map, QString* error) {
  StrictReader r{map, error};
  RecordCategory c;
  c.id = r.integer("id");
  if (!readCategoryFields(r, c)) return std::nullopt;
  c.syncedAt = r.integer("synced_at");
  if (!r.ok) return std::nullopt;
  return c;
}

Json RecordCategory::toServerJson() const {
  return Json{{"name", name.toStdString()},
              {"is_star", isStar ? 1 : 0},
              {"is_lock", isLock ? 1 : 0},
              {"tag", tag.toStdString()},
              {"icon_code_point", iconCodePoint},
              {"color_value", colorValue},
              {"is_check_in", isCheckIn ? 1 : 0},
              {"quick_check_in_behavior", quickCheckInBehaviorName(quickCheckInBehavior).toStdString()},
              {"updated_at", updatedAt}};
}

std::optional<RecordCategory> RecordCategory::fromServerJson(const Json& row, QString* error) {
  StrictReader r{row, error};
  RecordCategory c;
  if (!readCategoryFields(r, c)) return std::nullopt;
  return c;
}
