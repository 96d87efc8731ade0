// The desktop calendar's sync plan, exclusion records and record conversion,
// as tables of plain values.

#include "calendar/event/system_calendar_pull.h"
#include "calendar/system_calendar_exclusions.h"
#include "calendar/system_calendar_sync_worker.h"
#include "utils/time_zone_database.h"

#include <gtest/gtest.h>

namespace system_calendar_plan_test {

using namespace system_calendar_signature;

Json local(const char* id, const char* remote, const char* title, const char* start, Json extra = Json::object()) {
  Json j{{"id", id}, {"remoteId", remote}, {"title", title}, {"start", start}, {"end", start}, {"allDay", 0},
         {"color", 0xFF2196F3LL}};
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  return j;
}
Json device(const char* id, const char* title, const char* start, Json extra = Json::object()) {
  const qint64 ms = DateTime::parseIso8601(QString::fromLatin1(start))->millisecondsSinceEpoch();
  Json j{{"eventId", id}, {"eventTitle", title}, {"eventStartDate", ms}, {"eventEndDate", ms}, {"eventAllDay", false}};
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  return j;
}
Json message(Json locals, Json devices) {
  return Json{{"colorValue", 0xFF2196F3LL}, {"localEvents", locals}, {"deviceEvents", devices}, {"deviceExDates", Json::object()}};
}
QStringList ids(const Json& list, const char* key = nullptr) {
  QStringList out;
  for (const Json& e : list) out << (key ? json::getString(e, key) : e.get<QString>());
  return out;
}

TEST(SystemCalendarPlan, EmptyMessageGivesAnEmptyPlan) {
  const auto result = buildSystemCalendarSyncPlan(Json::object());
  ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  EXPECT_TRUE(result.plan["insertEvents"].empty());
  EXPECT_TRUE(result.plan["updateEvents"].empty());
  EXPECT_TRUE(result.plan["deleteIds"].empty());
  EXPECT_EQ(result.plan["fetchedCount"], 0);
}

}  // namespace system_calendar_plan_test
namespace system_calendar_plan_test {
TEST(SystemCalendarPlan, Probe) {
  Json m = Json::object();
  m["categoryId"] = QStringLiteral("birthdays");
  m["colorValue"] = qint64(0xFF2196F3u);
  m["localEvents"] = Json::array();
  m["deviceEvents"] = Json::array();
  m["deviceExDates"] = Json::object();
  const auto r = buildSystemCalendarSyncPlan(m);
  EXPECT_TRUE(r.error.isEmpty());
}
}
