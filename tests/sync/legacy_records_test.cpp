// The flat records in which events and to-dos travel to the sync service:
// each fixture item beside the record it must give, and tables of the codes.

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "sync/legacy_record_world.h"
#include "sync/push/legacy_records.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kLegacyDir = QStringLiteral(TEST_DATA_DIR "/sync/legacy");

std::vector<std::string> legacyFixtureNames() {
  std::vector<std::string> names;
  for (const QString& f : QDir(kLegacyDir).entryList({QStringLiteral("*.item.json")}, QDir::Files, QDir::Name))
    names.push_back(f.chopped(10).toStdString());
  return names;
}

Json legacyReadJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return Json::parse(file.readAll().toStdString());
}

// A main engine whose local zone is Shanghai's, with the calendar "work" of
// the app's cloud known to the service as 42.
struct LegacyWorld {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  LegacyWorld() { setUpLegacyRecordEngine(engine); }
  Json recordOf(const Json& fixture) {
    const Json& item = fixture["item"];
    if (fixture["kind"] == "todo") return convertTodoToLegacyFormat(engine, TodoItem::fromJson(item), nullptr);
    return convertEventToLegacyFormat(engine, CalendarEvent::fromJson(item));
  }
};

class LegacyRecordGolden : public ::testing::TestWithParam<std::string> {};

EventReminder legacyReminder(ReminderTriggerType type, Duration offset) {
  return EventReminder(ReminderTrigger::relative(offset, type), ReminderAction::notification);
}

}  // namespace

// Each fixture item gives the record beside it.
TEST_P(LegacyRecordGolden, GivesTheRecordBesideIt) {
  const QString name = QString::fromStdString(GetParam());
  LegacyWorld w;
  const Json fixture = legacyReadJson(kLegacyDir + u'/' + name + QStringLiteral(".item.json"));
  ASSERT_TRUE(fixture.is_object());
  const Json actual = w.recordOf(fixture);
  const QString expectedPath = kLegacyDir + u'/' + name + QStringLiteral(".record.json");
  if (qEnvironmentVariableIsSet("UPDATE_GOLDEN")) {
    QFile out(expectedPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(actual.dump(2)) + "\n");
    GTEST_SKIP() << "golden written";
  }
  const Json expected = legacyReadJson(expectedPath);
  ASSERT_FALSE(expected.is_null()) << "no record for " << name.toStdString();
  // The dump compares the key order too, which the service's older readers rely on.
  EXPECT_EQ(actual.dump(2), expected.dump(2));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LegacyRecordGolden, ::testing::ValuesIn(legacyFixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A colour goes up as a signed 32-bit number, the grey of an event without
// colour unsigned.
TEST(LegacyEventRecord, AColourGoesUpAsASigned32BitNumber) {
  LegacyWorld w;
  const struct {
    Json color;
    qint64 sent;
  } cases[] = {
      {Json(0xFF2196F3LL), -14575885},     {Json(0x80000000LL), -2147483648LL}, {Json(0x7FFFFFFFLL), 2147483647},
      {Json(0x00FF0000LL), 0x00FF0000LL}, {Json(nullptr), 4288585374LL},
  };
  for (const auto& c : cases) {
    Json item{{"id", "ev-c"}, {"title", "色"}, {"start", "2026-03-02T09:00:00.000"}};
    if (!c.color.is_null()) item["color"] = c.color;
    const Json record = w.recordOf(Json{{"kind", "event"}, {"item", item}});
    EXPECT_EQ(record.at("color").get<qint64>(), c.sent) << c.color.dump();
  }
}

TEST(LegacyReminderCodes, OrdinaryCodesCountWholeMinutesBeforeTheStart) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  const struct {
    Duration offset;
    int code;
  } cases[] = {
      {minutes(0), 1},     {minutes(1), 2},      {minutes(3), 2},     {minutes(5), 3},     {minutes(7), 3},
      {minutes(10), 4},    {minutes(15), 5},     {minutes(20), 5},    {minutes(30), 6},    {minutes(45), 6},
      {minutes(60), 7},    {minutes(120), 7},    {minutes(1440), 8},  {minutes(2880), 8},  {minutes(900), 9},
      {minutes(2340), 10}, {minutes(3780), 11},  {minutes(5220), 12},
      // 183 hours: what the service reads code 13 as, so a code alone brings the same reminder back.
      {minutes(10980), 13},
      // 193 hours is no code of its own.
      {minutes(11580), 8},
      // Seconds are cut off: 5 min 59 s counts as 5 minutes.
      {seconds(359), 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(convertReminderToLegacyType(legacyReminder(ReminderTriggerType::beforeStart, c.offset)), c.code)
        << c.offset.count();
  EXPECT_EQ(convertReminderToLegacyType(legacyReminder(ReminderTriggerType::afterStart, minutes(10))), 0);
  EXPECT_EQ(convertReminderToLegacyType(legacyReminder(ReminderTriggerType::beforeEnd, minutes(10))), 0);
  EXPECT_EQ(convertReminderToLegacyType(
                EventReminder(ReminderTrigger::absolute(DateTime::local(2026, 3, 1, 9)), ReminderAction::notification)),
            0);
}

TEST(LegacyReminderCodes, CountdownCodesMatchExactSecondsOnEitherSideOfTheStart) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  const struct {
    ReminderTriggerType type;
    Duration offset;
    int code;
  } cases[] = {
      {ReminderTriggerType::beforeStart, seconds(0), 1},   {ReminderTriggerType::afterStart, seconds(0), 1},
      {ReminderTriggerType::beforeStart, minutes(1), 2},   {ReminderTriggerType::beforeStart, minutes(60), 7},
      {ReminderTriggerType::beforeStart, hours(24), 8},    {ReminderTriggerType::afterStart, hours(9), 9},
      {ReminderTriggerType::beforeStart, hours(15), 10},   {ReminderTriggerType::beforeStart, hours(39), 11},
      {ReminderTriggerType::beforeStart, hours(63), 12},   {ReminderTriggerType::beforeStart, hours(159), 13},
      {ReminderTriggerType::beforeStart, minutes(20), 0},  {ReminderTriggerType::afterStart, minutes(1), 0},
      {ReminderTriggerType::beforeStart, seconds(61), 0},  {ReminderTriggerType::beforeEnd, minutes(0), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(convertReminderToLegacyType(legacyReminder(c.type, c.offset), true), c.code)
        << int(c.type) << " " << c.offset.count();
}

TEST(LegacyRecurrenceFields, RulesBecomeTheirRepeatCodes) {
  const DateTime monday = DateTime::local(2026, 3, 2, 9);
  const auto week = [](QList<Weekday> days, int interval) {
    return EventRecurrence(FrequencyType::weekly, {.interval = interval, .byWeekdays = std::move(days)});
  };
  const QList<Weekday> workWeek{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr};
  const struct {
    const char* name;
    std::optional<EventRecurrence> rule;
    int type;
    const char* weekDays;
  } cases[] = {
      {"none", std::nullopt, 0, "0,0,0,0,0,0,0"},
      {"daily", EventRecurrence(FrequencyType::daily), 1, "1,0,0,0,0,0,0"},
      {"working days", EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday}), 7,
       "1,0,0,0,0,0,0"},
      {"rest days", EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalHoliday}), 8,
       "1,0,0,0,0,0,0"},
      {"Monday to Friday", week(workWeek, 1), 5, "1,1,1,1,1,0,0"},
      {"Monday to Friday every other week", week(workWeek, 2), 2, "1,1,1,1,1,0,0"},
      {"weekend", week({Weekday::su, Weekday::sa}, 1), 6, "0,0,0,0,0,1,1"},
      {"four weekdays", week({Weekday::mo, Weekday::tu, Weekday::we, Weekday::th}, 1), 2, "1,1,1,1,0,0,0"},
      {"monthly", EventRecurrence(FrequencyType::monthly), 3, "1,0,0,0,0,0,0"},
      {"yearly", EventRecurrence(FrequencyType::yearly), 4, "1,0,0,0,0,0,0"},
  };
  for (const auto& c : cases) {
    Json record = Json::object();
    addRecurrenceFields(record, c.rule, monday, std::nullopt);
    EXPECT_EQ(record["repeat_type"], c.type) << c.name;
    EXPECT_EQ(record["repeat_week_days"], c.weekDays) << c.name;
    EXPECT_EQ(record.size(), 11u) << c.name;
  }
  // Monthly by weekday: the second Tuesday.
  Json record = Json::object();
  addRecurrenceFields(record,
                      EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyWeekday{2, Weekday::tu}}),
                      monday, std::nullopt);
  EXPECT_EQ(record["repeat_month_days"], "");
  EXPECT_EQ(record["repeat_month_week_ordinal"], 2);
  EXPECT_EQ(record["repeat_month_week_day"], 1);
  // Without a start nor a monthly type the month keys are left out.
  record = Json::object();
  addRecurrenceFields(record, EventRecurrence(FrequencyType::daily), std::nullopt, std::nullopt);
  EXPECT_FALSE(record.contains("repeat_month_days"));
  EXPECT_EQ(record["repeat_week_days"], "0,0,0,0,0,0,0");
  // A lunar item repeats monthly on its lunar day; a count wins over an end date.
  SpecialEventData lunar;
  lunar.isLunar = true;
  lunar.lunarMonth = 8;
  lunar.lunarDay = 15;
  record = Json::object();
  addRecurrenceFields(record,
                      EventRecurrence(FrequencyType::monthly, {.until = DateTime::local(2027, 1, 1), .count = 6}),
                      monday, lunar);
  EXPECT_EQ(record["repeat_month_days"], "15");
  EXPECT_EQ(record["repeat_end_count"], 6);
  EXPECT_EQ(record["repeat_end_year"], 0);
}

TEST(LegacyTodoUserData, SaysWhetherItRemindsAndWhetherItIsDone) {
  TodoItem todo;
  EXPECT_EQ(buildTodoUserData(todo), "00");
  todo.isCompleted = true;
  EXPECT_EQ(buildTodoUserData(todo), "01");
  todo.reminders = QList<EventReminder>{legacyReminder(ReminderTriggerType::beforeStart, std::chrono::minutes(5))};
  EXPECT_EQ(buildTodoUserData(todo), "11");
  todo.isCompleted = false;
  EXPECT_EQ(buildTodoUserData(todo), "10");
}
