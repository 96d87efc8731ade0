#include "calendar/event/zone_wall_clock_migration.h"

#include "time/date_time.h"
#include "utils/json.h"
#include "utils/sqlite_database.h"
#include "time/time_zone_database.h"

#include <sqlite3.h>

#include <optional>
#include <vector>

namespace zonemigration {

std::optional<QString> wallClockOf(const QString& stored, const QString& zone) {
  if (zone.isEmpty() || stored.isEmpty()) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(stored);
  if (!parsed) return std::nullopt;
  const auto rules = TimeZoneDatabase::instance().find(zone.trimmed());
  const DateTime local = parsed->toLocal();
  if (!rules) return local.toIso8601();
  return local.toWallClockIn(*rules).toIso8601();
}

// The excluded dates are a JSON list of times in the start zone.
std::optional<QString> exDatesWallClock(const QString& stored, const QString& zone) {
  if (stored.isEmpty() || zone.isEmpty()) return std::nullopt;
  const auto list = json::parse(stored);
  if (!list || !list->is_array()) return std::nullopt;
  Json out = Json::array();
  for (const Json& item : *list) {
    if (!item.is_string()) continue;
    if (auto moved = wallClockOf(QString::fromStdString(item.get<std::string>()), zone))
      out.push_back(moved->toStdString());
  }
  return json::dump(out);
}

bool isAllDay(const SqliteStatement& s, int i) {
  switch (s.type(i)) {
    case SQLITE_INTEGER: return s.int64(i) == 1;
    case SQLITE_FLOAT: return s.real(i) == 1;
    case SQLITE_TEXT: {
      const QString v = s.text(i);
      return v == QLatin1String("1") || v == QLatin1String("true");
    }
    default: return false;
  }
}

struct TimedRow {
  QString id, startZone, endZone, start, end, exDates;
  QStringList more;
};

}  // namespace zonemigration

bool migrateTimedRowsToZoneWallClock(SqliteDatabase& db, const QString& table, const QStringList& moreStartZoneTimes) {
  using namespace zonemigration;
  QStringList columns = {QStringLiteral("id"),  QStringLiteral("start"),         QStringLiteral("startTimezone"),
                         QStringLiteral("end"), QStringLiteral("endTimezone"),   QStringLiteral("allDay"),
                         QStringLiteral("exDates")};
  columns += moreStartZoneTimes;
  std::vector<TimedRow> rows;
  if (!db.query(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + table, {},
                [&](const SqliteStatement& s) {
                  if (isAllDay(s, 5)) return;
                  TimedRow row{s.text(0), s.text(2), s.text(4), s.text(1), s.text(3), s.text(6), {}};
                  if (row.startZone.isEmpty() && row.endZone.isEmpty()) return;
                  for (int i = 7; i < columns.size(); ++i) row.more << s.text(i);
                  rows.push_back(std::move(row));
                }))
    return false;
  for (const TimedRow& row : rows) {
    QStringList sets;
    std::vector<SqlValue> values;
    const auto change = [&](const QString& column, const std::optional<QString>& value) {
      if (!value) return;
      sets << column + QStringLiteral(" = ?");
      values.emplace_back(*value);
    };
    change(QStringLiteral("start"), wallClockOf(row.start, row.startZone));
    change(QStringLiteral("end"), wallClockOf(row.end, row.endZone.isEmpty() ? row.startZone : row.endZone));
    for (int i = 0; i < moreStartZoneTimes.size(); ++i)
      change(moreStartZoneTimes[i], wallClockOf(row.more[i], row.startZone));
    change(QStringLiteral("exDates"), exDatesWallClock(row.exDates, row.startZone));
    if (sets.isEmpty()) continue;
    values.emplace_back(row.id);
    if (!db.execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(u',') +
                        QStringLiteral(" WHERE id = ?"),
                    values))
      return false;
  }
  return true;
}
