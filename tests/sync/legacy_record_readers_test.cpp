// Reading the flat records of the sync service back into events and to-dos:
// golden records beside the item each must give, tables of the field rules,
// and items that go out through the writer and come back whole.

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/lunar_helper.h"
#include "calendar/event/todo_item.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "sync/legacy/legacy_event_reader.h"
#include "sync/legacy/legacy_record_reading.h"
#include "sync/legacy/legacy_todo_reader.h"
#include "sync/legacy_record_world.h"
#include "sync/push/legacy_records.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kReaderYear = 2026;
const QString kReaderDir = QStringLiteral(TEST_DATA_DIR "/sync/legacy/read");
const QString kWriterDir = QStringLiteral(TEST_DATA_DIR "/sync/legacy");

Json readerJsonFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return Json::parse(file.readAll().toStdString());
}

std::vector<std::string> readerFixtureNames() {
  std::vector<std::string> names;
  for (const QString& f : QDir(kReaderDir).entryList({QStringLiteral("*.record.json")}, QDir::Files, QDir::Name))
    names.push_back(f.chopped(12).toStdString());
  return names;
}

// A main engine on 1 March 2026 in Shanghai with real tag and list stores:
// the tag 客户 (cloud id c_work) and the list 项目 (server id 900), and the
// calendar "work" that the service numbers 42.
struct ReaderWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(kReaderYear, 3, 1, 9).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock}};

  ReaderWorld() {
    setUpLegacyRecordEngine(engine);
    settle([&](auto done) { tags().init(done); });
    settle([&](auto done) { engine.get<TodoAccountManager>().init(done); });
    TodoTagFields tag;
    tag.id = QStringLiteral("tag_work");
    tag.cloudId = QStringLiteral("c_work");
    tag.name = QStringLiteral("客户");
    settle([&](auto done) { tags().addTag(TodoTag(tag), false, [done](auto, QString e) { done(e); }); });
    TodoListItemFields list;
    list.accountId = QString::fromLatin1(TodoAccountManager::defaultAccountId);
    list.id = QStringLiteral("list_project");
    list.name = QStringLiteral("项目");
    list.remoteId = QStringLiteral("900");
    settle([&](auto done) { engine.get<TodoAccountManager>().addList(TodoListItem(list), false, done); });
  }
  TodoTagManager& tags() { return engine.get<TodoTagManager>(); }

  void settle(const std::function<void(std::function<void(const QString&)>)>& step) {
    std::optional<QString> error;
    step([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    ASSERT_EQ(*error, QString());
  }

  struct TodoResult {
    std::optional<TodoItem> todo;
    QString error;
  };
  TodoResult todo(const Json& record, const QString& serverId = {}, bool require = false) {
    std::optional<TodoResult> result;
    legacy::convertLegacyTodo(engine, record, serverId, require, &tags(),
                              [&](std::optional<TodoItem> t, QString e) { result = TodoResult{std::move(t), e}; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(TodoResult{});
  }
  // Through the pull's two steps.
  legacy::LegacyEventReading pulled(const Json& record, const QString& serverId = QStringLiteral("r1"),
                                    QString* restoreError = nullptr) {
    legacy::LegacyEventReading r =
        legacy::convertLegacyEvent(record, serverId, {{QStringLiteral("42"), QStringLiteral("work")}}, kReaderYear);
    if (r.event) {
      const QString error = legacy::restorePulledEventFields(*r.event, record, kReaderYear);
      if (restoreError) *restoreError = error;
    }
    return r;
  }
};

// The item form of a reading, without the fresh random id.
Json readerItemForm(const Json& fixture, ReaderWorld& w) {
  const Json& record = fixture["record"];
  const QString serverId = json::toQ(fixture.value("serverId", std::string()));
  if (fixture.value("kind", std::string()) == "todo") {
    const auto r = w.todo(record, serverId, fixture.value("requireResolvedRelations", false));
    if (!r.todo) return Json{{"error", json::toStd(r.error)}};
    Json j = r.todo->toJson();
    j.erase("id");
    return j;
  }
  QHash<QString, QString> map;
  const Json categories = fixture.value("categoryMap", Json::object());
  for (const auto& [k, v] : categories.items())
    map.insert(json::toQ(k), json::toQ(v.get<std::string>()));
  legacy::LegacyEventReading r = legacy::convertLegacyEvent(record, serverId, map, kReaderYear);
  if (!r.event) return Json{{"missingCategory", json::toStd(r.missingCategory->toString())}};
  if (fixture.value("restore", false)) {
    const QString error = legacy::restorePulledEventFields(*r.event, record, kReaderYear);
    if (!error.isEmpty()) return Json{{"restoreError", json::toStd(error)}};
  }
  Json j = r.event->toJsonFull();
  j.erase("id");
  return j;
}

class LegacyReaderGolden : public ::testing::TestWithParam<std::string> {};

EventReminder readerReminder(ReminderTriggerType type, Duration offset) {
  return EventReminder(ReminderTrigger::relative(offset, type), ReminderAction::notification);
}

Json readerEventRecord(Json fields) {
  Json r = Json{{"title", "记录"}};
  for (auto& [k, v] : fields.items()) r[k] = v;
  return r;
}

}  // namespace

// Each golden record gives the item beside it.
TEST_P(LegacyReaderGolden, GivesTheItemBesideIt) {
  const QString name = QString::fromStdString(GetParam());
  ReaderWorld w;
  const Json fixture = readerJsonFile(kReaderDir + u'/' + name + QStringLiteral(".record.json"));
  ASSERT_TRUE(fixture.is_object());
  const Json actual = readerItemForm(fixture, w);
  const QString expectedPath = kReaderDir + u'/' + name + QStringLiteral(".item.json");
  if (qEnvironmentVariableIsSet("UPDATE_GOLDEN")) {
    QFile out(expectedPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(actual.dump(2)) + "\n");
    GTEST_SKIP() << "golden written";
  }
  EXPECT_EQ(actual.dump(2), readerJsonFile(expectedPath).dump(2));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LegacyReaderGolden, ::testing::ValuesIn(readerFixtureNames()),
                         [](const auto& info) { return info.param; });

// ---- field rules

TEST(LegacyReadingRules, IntegersFlagsAndTexts) {
  struct Case {
    Json value;
    std::optional<qint64> integer;
    bool flag;
  };
  const std::vector<Case> cases = {
      {12, 12, false},       {"12", 12, false},      {"-3", -3, false}, {" 12", std::nullopt, false},
      {3.0, std::nullopt, false}, {"word", std::nullopt, false}, {nullptr, std::nullopt, false},
      {1, 1, true},          {true, std::nullopt, true}, {"1", 1, false},    {"true", std::nullopt, false},
      {1.0, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(legacy::readInt(c.value), c.integer);
    EXPECT_EQ(legacy::readFlag(Json{{"k", c.value}}, "k"), c.flag);
  }
  EXPECT_EQ(legacy::readText(Json{{"k", 5}}, "k"), QStringLiteral("5"));
  EXPECT_EQ(legacy::readText(Json{{"k", nullptr}}, "k"), std::nullopt);
  EXPECT_EQ(legacy::readText(Json::object(), "k"), std::nullopt);
}

// Parts carry over; past the year 9999 (or before year 1) there is no date
// instead of an overflowing sum.
TEST(LegacyReadingRules, DatePartsCarryOverWithinTheCalendarOnly) {
  EXPECT_EQ(legacy::wallClock(2024, 13, 1), DateTime::local(2025, 1, 1));
  EXPECT_EQ(legacy::wallClock(2024, 4, 31), DateTime::local(2024, 5, 1));
  EXPECT_EQ(legacy::wallClock(2024, 2, 30), DateTime::local(2024, 3, 1));
  EXPECT_EQ(legacy::wallClock(2024, 1, 1, 25, 70), DateTime::local(2024, 1, 2, 2, 10));
  EXPECT_EQ(legacy::wallClock(2024, 0, 0), DateTime::local(2023, 11, 30));
  EXPECT_EQ(legacy::wallClock(9999, 12, 31, 23, 59), DateTime::local(9999, 12, 31, 23, 59));
  EXPECT_EQ(legacy::wallClock(9999, 13, 1), std::nullopt);
  EXPECT_EQ(legacy::wallClock(1, 1, 0), std::nullopt);
  EXPECT_EQ(legacy::wallClock(2024, 1, std::numeric_limits<qint64>::max()), std::nullopt);
  EXPECT_EQ(legacy::wallClock(std::numeric_limits<qint64>::min(), 1, 1), std::nullopt);
  EXPECT_EQ(legacy::wallClock(2024, 1, 1, 0, 0, std::numeric_limits<qint64>::max()), std::nullopt);
  EXPECT_EQ(legacy::fromSeconds(0), std::nullopt);
  EXPECT_EQ(legacy::fromSeconds(253'402'300'800LL), std::nullopt);
  EXPECT_EQ(legacy::fromSeconds(1'700'000'000), DateTime::fromMillis(1'700'000'000'000LL));
  EXPECT_EQ(legacy::fromSeconds(std::numeric_limits<qint64>::max()), std::nullopt);
}

TEST(LegacyReadingRules, ExcludedDatesDropWhatIsNotEightDigits) {
  const auto dates = legacy::readExcludedDates(Json{{"exclude_date", "20240105,2024010,,20240230,2024ab01"}});
  ASSERT_TRUE(dates);
  EXPECT_EQ(*dates, (QList<DateTime>{DateTime::local(2024, 1, 5), DateTime::local(2024, 3, 1)}));
  EXPECT_EQ(legacy::readExcludedDates(Json{{"exclude_date", ""}}), std::nullopt);
}

TEST(LegacyReadingRules, MonthDays) {
  struct Case {
    Json value;
    QList<int> days;
  };
  const std::vector<Case> cases = {
      {"[3, 3, 40, -1]", {3, -1}}, {2.5, {3}},           {-2.5, {-3}},         {"5, x, 0", {5}},
      {nullptr, {}},               {"null", {}},         {" ", {}},            {7, {7}},
      {Json::array({1, "2", 2.4, true, -31, -32}), {1, 2, -31}},               {"[oops", {}},
      {"1,2,3", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(legacy::parseLegacyMonthDays(c.value), c.days);
  }
}

TEST(LegacyReadingRules, ReminderCodes) {
  using std::chrono::hours;
  using std::chrono::seconds;
  const auto before = [](qint64 s) { return readerReminder(ReminderTriggerType::beforeStart, seconds(s)); };
  EXPECT_EQ(legacy::convertLegacyReminders(QStringLiteral(" 3,x,0,13")), (QList<EventReminder>{before(300), before(658800)}));
  EXPECT_EQ(legacy::convertLegacyReminders(QStringLiteral("1,1")), (QList<EventReminder>{before(0), before(0)}));
  EXPECT_EQ(legacy::convertLegacyReminder(9, true), readerReminder(ReminderTriggerType::afterStart, hours(9)));
  EXPECT_EQ(legacy::convertLegacyReminder(9), before(54000));
  EXPECT_EQ(legacy::convertLegacyReminder(13, true), before(159 * 3600));
  EXPECT_EQ(legacy::convertLegacyReminder(10, true), before(15 * 3600));
  EXPECT_EQ(legacy::convertLegacyReminder(14, true), before(900));
  EXPECT_EQ(legacy::convertLegacyReminder(14), before(900));
}

// ---- repeat rules

TEST(LegacyRecurrence, WeeklyDaysAndTheirFallback) {
  const DateTime wednesday = DateTime::local(2024, 3, 13);
  const auto weekly = [&](const char* days) {
    return legacy::convertLegacyRecurrence(Json{{"repeat_week_days", days}}, 2, wednesday, std::nullopt);
  };
  EXPECT_EQ(weekly("0,1,0,1,0,0,0")->byWeekdays(), (QList<Weekday>{Weekday::tu, Weekday::th}));
  EXPECT_EQ(weekly("0,1,0,1,0,0")->byWeekdays(), QList<Weekday>{Weekday::we});
  EXPECT_EQ(weekly("0,0,0,0,0,0,0")->byWeekdays(), QList<Weekday>{Weekday::we});
  EXPECT_EQ(weekly("0, 1,0,0,0,0,0")->byWeekdays(), QList<Weekday>{Weekday::we});
  EXPECT_EQ(legacy::convertLegacyRecurrence(Json::object(), 9, wednesday, std::nullopt), std::nullopt);
}

TEST(LegacyRecurrence, MonthDayRuleAndEnds) {
  const DateTime march12 = DateTime::local(2024, 3, 12);
  const auto yearly = legacy::convertLegacyRecurrence(Json{{"repeat_month_days", ""}}, 4, march12, std::nullopt);
  EXPECT_EQ(yearly->frequency(), FrequencyType::yearly);
  EXPECT_EQ(yearly->byMonths(), QList<Month>{Month::mar});
  EXPECT_EQ(yearly->monthlyType(), MonthlyType(MonthlyDay(12)));
  SpecialEventData lunar(SpecialEventType::none);
  lunar.isLunar = true;
  lunar.lunarDay = 15;
  EXPECT_EQ(legacy::convertLegacyRecurrence(Json::object(), 4, march12, lunar)->monthlyType(), MonthlyType(MonthlyDay(15)));
  const auto lastFriday = legacy::convertLegacyRecurrence(
      Json{{"repeat_month_week_ordinal", -1}, {"repeat_month_week_day", 4}}, 3, march12, std::nullopt);
  EXPECT_EQ(lastFriday->monthlyType(), MonthlyType(MonthlyWeekday{-1, Weekday::fr}));
  EXPECT_EQ(legacy::convertLegacyRecurrence(Json{{"repeat_month_week_ordinal", -1}, {"repeat_month_week_day", 7}}, 3,
                                            march12, std::nullopt)
                ->monthlyType(),
            MonthlyType(MonthlyDay(12)));
  const Json ends = {{"repeat_end_count", 5}, {"repeat_end_year", 2024}, {"repeat_end_month", 6}, {"repeat_end_day", 1}};
  const auto counted = legacy::convertLegacyRecurrence(ends, 1, march12, std::nullopt);
  EXPECT_EQ(counted->count(), 5);
  EXPECT_EQ(counted->until(), std::nullopt);
  const auto carried = legacy::convertLegacyRecurrence(
      Json{{"repeat_end_year", 2024}, {"repeat_end_month", 2}, {"repeat_end_day", 30}}, 1, march12, std::nullopt);
  EXPECT_EQ(carried->until(), DateTime::local(2024, 3, 1, 23, 59, 59, 999));
  const auto lunarEnd = legacy::convertLegacyRecurrence(
      Json{{"repeat_end_year", 2024}, {"repeat_end_month", 8}, {"repeat_end_day", 15}}, 1, march12, lunar);
  EXPECT_EQ(lunarEnd->until(), LunarHelper::lunarToSolar(2024, 8, 15, false)->withTime(23, 59, 59, 999));
}

TEST(LegacyRecurrence, SkipFlagsTakeOnlyTheBooleanTrue) {
  const DateTime start = DateTime::local(2024, 3, 12);
  const auto withSkip = [&](Json skip) {
    return legacy::convertLegacyRecurrence(Json{{"ext_data", Json{{"recurrenceSkip", skip}}}}, 1, start, std::nullopt);
  };
  EXPECT_TRUE(withSkip(Json{{"skipHolidays", true}})->skipHolidays());
  EXPECT_FALSE(withSkip(Json{{"skipHolidays", 1}})->skipHolidays());
  // Extension text is not read here: the event reader decodes it first.
  EXPECT_FALSE(legacy::convertLegacyRecurrence(Json{{"ext_data", R"({"recurrenceSkip":{"skipHolidays":true}})"}}, 1,
                                               start, std::nullopt)
                   ->skipHolidays());
}

TEST(LegacyRecurrence, ExtensionOverlayKeepsTheFlatShapeItLeavesOut) {
  const EventRecurrence flat(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::mo}});
  const auto merged = legacy::applyExtRecurrenceOverlay(flat, Json{{"ext_data", {{"recurrence", {{"frequency", 2}}}}}});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->frequency(), FrequencyType::monthly);
  EXPECT_EQ(merged->interval(), 1);
  EXPECT_EQ(merged->count(), std::nullopt);
  EXPECT_EQ(merged->byWeekdays(), QList<Weekday>{Weekday::mo});
  const auto broken =
      legacy::applyExtRecurrenceOverlay(flat, Json{{"ext_data", {{"recurrence", {{"frequency", "often"}}}}}});
  EXPECT_EQ(broken, flat);
}

// ---- events

TEST(LegacyEventReader, TitleOnly) {
  const auto local = legacy::convertLegacyEventForImport(Json{{"title", "会"}}, kReaderYear);
  ASSERT_TRUE(local.event);
  const CalendarEvent& e = *local.event;
  EXPECT_EQ(e.title, QStringLiteral("会"));
  EXPECT_EQ(e.categoryId, QStringLiteral("default_category_none"));
  EXPECT_FALSE(e.start || e.end || e.recurrence || e.reminders || e.specialData || e.createdAt || e.updatedAt);
  EXPECT_EQ(*e.color, 0xFF9E9E9Eu);
  EXPECT_EQ(e.syncStatus, SyncStatus::pending);
  EXPECT_FALSE(e.id.isEmpty());
  EXPECT_EQ(legacy::convertLegacyEvent(Json{{"title", "会"}}, "r9", {}, kReaderYear).event->syncStatus,
            SyncStatus::synced);
}

TEST(LegacyEventReader, MissingCategoryOnlyForPlainEvents) {
  const auto plain = legacy::convertLegacyEventForImport(Json{{"title", "会"}, {"rss_id", 7}}, kReaderYear);
  ASSERT_TRUE(plain.missingCategory);
  EXPECT_EQ(*plain.missingCategory, (legacy::MissingLegacyCategory{7, 0, QStringLiteral("会")}));
  EXPECT_EQ(plain.missingCategory->toString(),
            QStringLiteral("MissingLegacyCategoryException(rssId: 7, eventType: 0, title: 会)"));
  const auto birthday =
      legacy::convertLegacyEventForImport(Json{{"title", "会"}, {"rss_id", 7}, {"event_type", 2}}, kReaderYear);
  ASSERT_TRUE(birthday.event);
  EXPECT_EQ(birthday.event->categoryId, QStringLiteral("default_category_birthday"));
  EXPECT_TRUE(legacy::shouldSkipLegacyEventForDeletedCategory(Json{{"rss_id", "12"}}, {QStringLiteral("12")}));
  EXPECT_FALSE(legacy::shouldSkipLegacyEventForDeletedCategory(Json{{"rss_id", 0}}, {QStringLiteral("0")}));
  EXPECT_FALSE(legacy::shouldSkipLegacyEventForDeletedCategory(Json{{"rss_id", 12}}, {}));
}

TEST(LegacyEventReader, ColoursAndAllDay) {
  const auto read = [](Json fields) { return *legacy::convertLegacyEventForImport(readerEventRecord(fields), kReaderYear).event; };
  EXPECT_EQ(*read({{"color", "-1"}}).color, 0xFFFFFFFFu);
  EXPECT_EQ(*read({{"color", "blue"}}).color, 0xFF9E9E9Eu);
  EXPECT_EQ(*read({{"color", -14575885}}).color, 0xFF2196F3u);
  const Json dated = {{"start_year", 2024}, {"start_month", 5}, {"start_day", 3}};
  Json textOne = dated;
  textOne["whole_day"] = "1";
  Json intOne = dated;
  intOne["whole_day"] = 1;
  EXPECT_FALSE(read(textOne).allDay);
  EXPECT_TRUE(read(intOne).allDay);
}

TEST(LegacyEventReader, EndPartsFallBackToTheStart) {
  const auto e = *legacy::convertLegacyEventForImport(
                      readerEventRecord({{"start_year", 2024}, {"start_month", 5}, {"start_day", 3}, {"start_hour", 9},
                                         {"end_month", "word"}, {"end_day", 4}, {"end_hour", 10}}),
                      kReaderYear)
                      .event;
  EXPECT_EQ(e.end, DateTime::local(2024, 5, 4, 10));
  // An end year of 0 is taken as it stands: no date there, so the end is the start.
  const auto zero = *legacy::convertLegacyEventForImport(
                         readerEventRecord({{"start_year", 2024}, {"start_month", 5}, {"start_day", 3}, {"end_year", 0}}),
                         kReaderYear)
                         .event;
  EXPECT_EQ(zero.start, DateTime::local(2024, 5, 3));
  EXPECT_EQ(zero.end, zero.start);
}

// A lunar event on a day its month lacks keeps its parts read as a solar date.
TEST(LegacyEventReader, LunarDayThatDoesNotExistKeepsTheSolarReading) {
  int month = 0;
  for (int m = 1; m <= 12 && month == 0; ++m)
    if (LunarHelper::lunarMonthDays(2025, m) == 29) month = m;
  ASSERT_NE(month, 0);
  const auto e = *legacy::convertLegacyEventForImport(
                      readerEventRecord({{"is_lunar", true}, {"start_year", 2025}, {"start_month", month},
                                         {"start_day", 30}, {"start_hour", 8}}),
                      kReaderYear)
                      .event;
  EXPECT_EQ(e.start, legacy::wallClock(2025, month, 30, 8));
  EXPECT_EQ(e.specialData->lunarDay, 30);
  int noLeap = 1;
  while (LunarHelper::leapMonthOf(2025) == noLeap) ++noLeap;
  const auto leap = *legacy::convertLegacyEventForImport(
                         readerEventRecord({{"is_lunar", true}, {"start_year", 2025}, {"start_month", noLeap},
                                            {"start_day", 3}, {"start_leap_month", true}}),
                         kReaderYear)
                         .event;
  EXPECT_EQ(leap.start, DateTime::local(2025, noLeap, 3));
  // The to-do reader forgives both: the day goes to the month's last.
  ReaderWorld w;
  const auto todo = w.todo(Json{{"content", "t"}, {"is_remind", true}, {"is_lunar", true}, {"year", 2025},
                                {"month", month}, {"day", 30}});
  ASSERT_TRUE(todo.todo);
  EXPECT_EQ(todo.todo->start, LunarHelper::exactLunarToSolar(2025, month, 29));
}

TEST(LegacyEventReader, BirthdaysWithoutAYear) {
  const auto leapDay = *legacy::convertLegacyEventForImport(
                            readerEventRecord({{"event_type", 2}, {"start_year", 0}, {"start_month", 2}, {"start_day", 29}}),
                            kReaderYear)
                            .event;
  EXPECT_EQ(leapDay.start, DateTime::local(2028, 2, 29));
  ASSERT_TRUE(leapDay.recurrence);
  EXPECT_EQ(leapDay.recurrence->frequency(), FrequencyType::yearly);
  EXPECT_EQ(leapDay.recurrence->byMonths(), QList<Month>{Month::feb});
  EXPECT_EQ(leapDay.recurrence->monthlyType(), MonthlyType(MonthlyDay(29)));
  const auto old = *legacy::convertLegacyEventForImport(
                        readerEventRecord({{"event_type", 2}, {"start_year", 1850}, {"start_month", 5}, {"start_day", 3}}),
                        kReaderYear)
                        .event;
  EXPECT_EQ(old.specialData->originYear, 0);
  EXPECT_EQ(old.start, DateTime::local(kReaderYear, 5, 3));
  const auto lunar = *legacy::convertLegacyEventForImport(
                          readerEventRecord({{"event_type", 2}, {"is_lunar", true}, {"start_month", 8}, {"start_day", 15},
                                             {"start_hour", 7}, {"end_day", 20}}),
                          kReaderYear)
                          .event;
  EXPECT_EQ(lunar.start, LunarHelper::exactLunarToSolar(kReaderYear, 8, 15)->withTime(7));
  EXPECT_EQ(lunar.end, lunar.start);
  EXPECT_EQ(legacy::placeholderYearForUnknownYearDate(2, 30, kReaderYear), kReaderYear);
}

TEST(LegacyEventReader, AnniversaryWithoutYearlyRepeatKeepsNoRuleOrReminders) {
  const Json record = readerEventRecord(
      {{"event_type", 1}, {"start_year", 2020}, {"start_month", 5}, {"start_day", 1}, {"repeat_type", 4},
       {"remind_list", "1,3"}, {"ext_data", Json{{"anniversary", {{"version", 1}, {"annual", false}, {"enabled", true}}}}}});
  const auto e = *legacy::convertLegacyEventForImport(record, kReaderYear).event;
  EXPECT_EQ(e.specialData->type, SpecialEventType::anniversary);
  EXPECT_FALSE(e.recurrence);
  EXPECT_EQ(e.reminders, QList<EventReminder>());
}

// ---- the extension's fields

TEST(LegacyEventReader, RestoredExtensionFields) {
  ReaderWorld w;
  const Json base = readerEventRecord({{"start_year", 2024}, {"start_month", 5}, {"start_day", 3}, {"start_hour", 9},
                                       {"end_year", 2024}, {"end_month", 5}, {"end_day", 3}, {"end_hour", 10},
                                       {"remind_list", "3"}});
  const CalendarEvent plain = *w.pulled(base).event;
  Json withExt = base;
  withExt["ext_data"] = Json{{"startTimezone", "Asia/Tokyo"},
                             {"createdAt", "soon"},
                             {"updatedAt", "2024-05-01T08:00:00.000"},
                             {"icsUid", "uid-1"},
                             {"reminders", Json::array({readerReminder(ReminderTriggerType::beforeStart, std::chrono::minutes(7)).toJson(),
                                                        readerReminder(ReminderTriggerType::afterStart, std::chrono::minutes(1)).toJson()})}};
  const CalendarEvent e = *w.pulled(withExt).event;
  EXPECT_EQ(e.startTimezone, QStringLiteral("Asia/Tokyo"));
  EXPECT_FALSE(e.startTimezoneDefinition);
  EXPECT_FALSE(e.createdAt);
  EXPECT_EQ(e.updatedAt, DateTime::local(2024, 5, 1, 8));
  EXPECT_EQ(e.icsUid(), QStringLiteral("uid-1"));
  EXPECT_EQ(e.reminders->size(), 2);
  EXPECT_EQ(e.reminders->at(0).trigger.offset, std::chrono::minutes(7));
  // Without an extension the restore changes nothing.
  CalendarEvent again = plain;
  EXPECT_EQ(legacy::restorePulledEventFields(again, base, kReaderYear), QString());
  EXPECT_EQ(again, plain);
  // A value of the wrong kind is reported; what came before it stays restored.
  Json wrong = base;
  wrong["ext_data"] = Json{{"icsUid", "uid-2"}, {"startTimezone", 5}};
  QString error;
  const CalendarEvent partly = *w.pulled(wrong, QStringLiteral("r1"), &error).event;
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(partly.icsUid(), QStringLiteral("uid-2"));
  // Extension text is decoded too.
  Json text = base;
  text["ext_data"] = json::dump(Json{{"etag", "e1"}});
  EXPECT_EQ(w.pulled(text).event->etag(), QStringLiteral("e1"));
}

TEST(LegacyEventReader, LunarBirthdayMovesToItsLunarDayKeepingItsLength) {
  ReaderWorld w;
  const Json data = {{"type", 2}, {"isLunar", 1}, {"originYear", 1990}, {"lunarMonth", 8}, {"lunarDay", 15}};
  const Json record = readerEventRecord({{"event_type", 2}, {"start_year", 1990}, {"start_month", 9}, {"start_day", 1},
                                         {"start_hour", 8}, {"end_hour", 9}, {"ext_data", {{"specialData", data}}}});
  const CalendarEvent e = *w.pulled(record).event;
  const DateTime day = *LunarHelper::exactLunarToSolar(1990, 8, 15);
  EXPECT_EQ(e.start, day.withTime(8));
  EXPECT_EQ(e.end, day.withTime(9));
  Json implausible = data;
  implausible["originYear"] = 1850;
  Json record2 = record;
  record2["ext_data"]["specialData"] = implausible;
  EXPECT_EQ(w.pulled(record2).event->start->isSameDate(*LunarHelper::exactLunarToSolar(kReaderYear, 8, 15)), true);
}

TEST(LegacyEventReader, MergeTakesMissingLunarDaysFromTheRawStartOrTheFlatData) {
  SpecialEventData ext(SpecialEventType::anniversary);
  ext.isLunar = true;
  SpecialEventData flat(SpecialEventType::anniversary);
  flat.isLunar = true;
  flat.lunarMonth = 3;
  flat.lunarDay = 4;
  flat.coverPresetKey = QStringLiteral("cover");
  const DateTime solar = DateTime::local(2023, 4, 20);  // in 2023's leap second month
  const LunarDate lunar = *LunarHelper::solarToLunar(2023, 4, 20);
  const SpecialEventData fromRaw = legacy::mergeSpecialDataWithLegacyFallback(ext, flat, solar, kReaderYear);
  EXPECT_EQ(fromRaw.lunarMonth, std::abs(lunar.month));
  EXPECT_EQ(fromRaw.lunarDay, lunar.day);
  EXPECT_EQ(fromRaw.isLeapMonth, lunar.isLeap());
  EXPECT_EQ(fromRaw.coverPresetKey, QStringLiteral("cover"));
  const SpecialEventData fromFlat = legacy::mergeSpecialDataWithLegacyFallback(
      ext, flat, legacy::rawLegacyStartAsSolarDate(Json{{"start_year", 2024}, {"start_month", 2}, {"start_day", 30}}, kReaderYear),
      kReaderYear);
  EXPECT_EQ(fromFlat.lunarMonth, 3);
  EXPECT_EQ(fromFlat.lunarDay, 4);
  EXPECT_EQ(legacy::rawLegacyStartAsSolarDate(Json{{"start_year", 1}, {"start_month", 2}, {"start_day", 3}}, kReaderYear),
            DateTime::local(kReaderYear, 2, 3));
}

// ---- to-dos

TEST(LegacyTodoReader, PriorityDatesAndExactTimes) {
  ReaderWorld w;
  const auto priorityOf = [&](Json p) { return w.todo(Json{{"content", "t"}, {"priority", p}}).todo->priority; };
  EXPECT_EQ(priorityOf(3), TodoPriority::none);
  EXPECT_EQ(priorityOf(-1), TodoPriority::none);
  EXPECT_EQ(priorityOf("2"), TodoPriority::low);
  EXPECT_EQ(w.todo(Json{{"content", "t"}}).todo->priority, TodoPriority::high);
  const Json dated = {{"content", "t"}, {"year", 2024}, {"month", 5}, {"day", 3}, {"hour", 9}};
  EXPECT_FALSE(w.todo(dated).todo->start);
  Json exact = dated;
  exact["ext_data"] = Json{{"start", "2024-05-04T09:00:00.000"}};
  const TodoItem t = *w.todo(exact).todo;
  EXPECT_EQ(t.start, DateTime::local(2024, 5, 4, 9));
  EXPECT_EQ(t.end, t.start);
  Json endless = dated;
  endless["is_remind"] = true;
  endless["end_year"] = 2024;
  endless["end_day"] = 0;
  EXPECT_EQ(w.todo(endless).todo->end, DateTime::local(2024, 5, 3, 9));
}

TEST(LegacyTodoReader, SecondsProgressAndSubTasks) {
  ReaderWorld w;
  const Json record = {
      {"content", "t"},
      {"is_remind", true},
      {"year", 2024},
      {"month", 1},
      {"day", 1},
      {"repeat_type", 1},
      {"create_time", 1'700'000'000},
      {"complete_time", "0"},
      {"complete_list", R"([{"date":"20240105"},{"date":"20240301"},{"date":"2024"},7])"},
      {"checklist", R"([{"content":"a","completed":1,"complete_time":"1700000100"},{"completed":true},{"content":"b","completed":"1"}])"}};
  const TodoItem t = *w.todo(record).todo;
  EXPECT_EQ(t.createdAt, DateTime::fromMillis(1'700'000'000'000LL));
  EXPECT_FALSE(t.updatedAt);
  EXPECT_FALSE(t.completedAt);
  EXPECT_EQ(t.repeatOffsetDate, DateTime::local(2024, 3, 1, 23, 59, 59));
  ASSERT_EQ(t.checklist.size(), 2);
  EXPECT_TRUE(t.checklist[0].isCompleted);
  EXPECT_EQ(t.checklist[0].completedAt, DateTime::fromMillis(1'700'000'100'000LL));
  EXPECT_FALSE(t.checklist[1].isCompleted);
  Json once = record;
  once.erase("repeat_type");
  EXPECT_FALSE(w.todo(once).todo->repeatOffsetDate);
  Json broken = record;
  broken["complete_list"] = "{";
  broken["checklist"] = "nope";
  const TodoItem b = *w.todo(broken).todo;
  EXPECT_FALSE(b.repeatOffsetDate);
  EXPECT_TRUE(b.checklist.isEmpty());
}

TEST(LegacyTodoReader, TagsByIdByNameAndCreatedOnce) {
  ReaderWorld w;
  const auto first = w.todo(Json{{"content", "t"}, {"tag", "新标签"}});
  ASSERT_TRUE(first.todo);
  ASSERT_EQ(first.todo->tagIds.size(), 1);
  EXPECT_TRUE(first.todo->tagIds[0].startsWith(QStringLiteral("auto_tag_")));
  const auto stored = w.tags().getTagById(first.todo->tagIds[0]);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->color, legacy::generateColorFromName(QStringLiteral("新标签")));
  EXPECT_EQ(w.todo(Json{{"content", "u"}, {"tag", "新标签"}}).todo->tagIds, first.todo->tagIds);
  const Json byName = {{"content", "t"}, {"ext_data", {{"tagIds", {"gone"}}, {"tagNames", {"客户"}}}}};
  EXPECT_EQ(w.todo(byName).todo->tagIds, QStringList{QStringLiteral("tag_work")});
  const Json byCloudId = {{"content", "t"}, {"ext_data", {{"tagIds", {"c_work", "tag_work"}}}}};
  EXPECT_EQ(w.todo(byCloudId).todo->tagIds, QStringList{QStringLiteral("tag_work")});
  const Json unknown = {{"content", "t"}, {"ext_data", {{"tagIds", {"gone"}}}}};
  EXPECT_EQ(w.todo(unknown).todo->tagIds, QStringList());
  EXPECT_EQ(w.todo(unknown, QStringLiteral("r1"), true).error, QStringLiteral("待办关联标签尚未就绪"));
}

TEST(LegacyTodoReader, Lists) {
  ReaderWorld w;
  const auto listOf = [&](Json ext, bool require = false) {
    const auto r = w.todo(Json{{"content", "t"}, {"ext_data", ext}}, QStringLiteral("r1"), require);
    return r.todo ? r.todo->listId : r.error;
  };
  EXPECT_EQ(listOf(Json{{"listId", "inbox"}}), QStringLiteral("inbox"));
  EXPECT_EQ(listOf(Json{{"listId", " list_project "}}), QStringLiteral("list_project"));
  EXPECT_EQ(listOf(Json{{"listRemoteId", "900"}}), QStringLiteral("list_project"));
  EXPECT_EQ(listOf(Json{{"listName", "项目"}}), QStringLiteral("list_project"));
  EXPECT_EQ(listOf(Json{{"listRemoteId", "901"}}), QStringLiteral("inbox"));
  EXPECT_EQ(listOf(Json{{"listRemoteId", "901"}}, true), QStringLiteral("待办关联清单尚未就绪"));
  EXPECT_EQ(listOf(Json::object(), true), QStringLiteral("inbox"));
}

TEST(LegacyTodoReader, StarComesFromTheExtensionWhenThereIsOne) {
  ReaderWorld w;
  EXPECT_TRUE(w.todo(Json{{"content", "t"}, {"is_topmost", true}}).todo->star);
  EXPECT_FALSE(w.todo(Json{{"content", "t"}, {"is_topmost", true}, {"ext_data", Json::object()}}).todo->star);
}

// ---- out through the writer and back

namespace {

// What a record carries of an item, as the reader gives it back.
void expectSameEvent(const CalendarEvent& back, const CalendarEvent& item) {
  const bool annual = item.annualAnniversaryEnabled();
  EXPECT_EQ(back.title, item.title);
  EXPECT_EQ(back.description.value_or(QString()), item.description.value_or(QString()));
  EXPECT_EQ(back.location.value_or(QString()), item.location.value_or(QString()));
  EXPECT_EQ(back.allDay, item.allDay);
  EXPECT_EQ(back.recurrence, annual ? std::optional<EventRecurrence>(item.recurrence) : std::nullopt);
  EXPECT_EQ(back.reminders.value_or(QList<EventReminder>()),
            annual ? item.reminders.value_or(QList<EventReminder>()) : QList<EventReminder>());
  // Excluded occurrences travel as dates.
  QList<DateTime> days;
  for (const DateTime& d : item.exDates.value_or(QList<DateTime>())) days << d.startOfDay();
  EXPECT_EQ(back.exDates.value_or(QList<DateTime>()), days);
  EXPECT_EQ(back.color.value_or(0xFF9E9E9E), item.color.value_or(0xFF9E9E9E));
  EXPECT_EQ(back.star, item.star);
  EXPECT_EQ(back.icsUid(), item.icsUid());
  EXPECT_EQ(back.etag(), item.etag());
  EXPECT_EQ(back.startTimezone, item.startTimezone);
  EXPECT_EQ(back.endTimezone, item.endTimezone);
  EXPECT_EQ(back.startTimezoneDefinition.value_or(QString()), item.startTimezoneDefinition.value_or(QString()));
  EXPECT_EQ(back.endTimezoneDefinition.value_or(QString()), item.endTimezoneDefinition.value_or(QString()));
  EXPECT_EQ(back.createdAt, item.createdAt);
  EXPECT_EQ(back.updatedAt, item.updatedAt);
  EXPECT_EQ(back.specialData, specialDataWithLegacyLunarDate(item));
}

}  // namespace

TEST(LegacyRoundTrip, EventsOfTheWriterFixturesComeBack) {
  ReaderWorld w;
  // Where the record puts a lunar start elsewhere than the item had it: a
  // birthday at its birth year's date; an event of no type with its lunar
  // date in the Gregorian year of its start (the record's year field).
  const QHash<QString, DateTime> movedStarts = {
      {QStringLiteral("lunar_birthday_of_1990"), *LunarHelper::exactLunarToSolar(1990, 1, 27)},
      {QStringLiteral("lunar_event_of_no_type_and_origin_year_zero"), *LunarHelper::exactLunarToSolar(2026, 11, 22)},
  };
  int seen = 0;
  for (const QString& f : QDir(kWriterDir).entryList({QStringLiteral("*.item.json")}, QDir::Files, QDir::Name)) {
    const Json fixture = readerJsonFile(kWriterDir + u'/' + f);
    if (fixture.value("kind", std::string()) == "todo") continue;
    const QString name = f.chopped(10);
    SCOPED_TRACE(name.toStdString());
    const CalendarEvent item = CalendarEvent::fromJson(fixture["item"]);
    const Json record = convertEventToLegacyFormat(w.engine, item);
    const auto back = w.pulled(record);
    ASSERT_TRUE(back.event);
    expectSameEvent(*back.event, item);
    if (movedStarts.contains(name)) {
      EXPECT_EQ(back.event->start, movedStarts[name]);
      // Their flat ends fall before the moved start, so they end where they start.
      EXPECT_EQ(back.event->end, back.event->start);
    } else {
      EXPECT_EQ(back.event->start, item.start);
      EXPECT_EQ(back.event->end, item.end);
    }
    // Plain events come back to the calendar the service knows, or to none.
    if (!item.specialData || item.specialData->type == SpecialEventType::none) {
      EXPECT_EQ(back.event->categoryId,
                item.categoryId == QLatin1String("work") ? item.categoryId : QStringLiteral("default_category_none"));
    }
    ++seen;
  }
  EXPECT_GE(seen, 8);
}

TEST(LegacyRoundTrip, TodosComeBack) {
  ReaderWorld w;
  int seen = 0;
  for (const QString& f : QDir(kWriterDir).entryList({QStringLiteral("*.item.json")}, QDir::Files, QDir::Name)) {
    const Json fixture = readerJsonFile(kWriterDir + u'/' + f);
    if (fixture.value("kind", std::string()) != "todo") continue;
    SCOPED_TRACE(f.toStdString());
    const TodoItem item = TodoItem::fromJson(fixture["item"]);
    const Json record = convertTodoToLegacyFormat(w.engine, item, &w.tags());
    const auto back = w.todo(record, QStringLiteral("r1"));
    ASSERT_TRUE(back.todo) << back.error.toStdString();
    const TodoItem& t = *back.todo;
    EXPECT_EQ(t.title, item.title);
    EXPECT_EQ(t.start, item.start);
    EXPECT_EQ(t.end, item.start ? std::optional<DateTime>(item.end.value_or(*item.start)) : std::nullopt);
    EXPECT_EQ(t.recurrence, std::optional<EventRecurrence>(item.recurrence));
    EXPECT_EQ(t.isCompleted, item.isCompleted);
    EXPECT_EQ(t.priority, item.priority);
    EXPECT_EQ(t.star, item.star);
    EXPECT_EQ(t.order, item.order);
    EXPECT_EQ(t.checklist.size(), item.checklist.size());
    for (qsizetype i = 0; i < std::min(t.checklist.size(), item.checklist.size()); ++i) {
      EXPECT_EQ(t.checklist[i].content, item.checklist[i].content);
      EXPECT_EQ(t.checklist[i].isCompleted, item.checklist[i].isCompleted);
    }
    // Whole seconds travel.
    if (item.createdAt) {
      ASSERT_TRUE(t.createdAt);
      EXPECT_EQ(t.createdAt->millisecondsSinceEpoch() / 1000, item.createdAt->millisecondsSinceEpoch() / 1000);
    }
    // The series is done to its last done occurrence on or before the day it was done to.
    if (item.recurrence && item.repeatOffsetDate && item.start) {
      ASSERT_TRUE(t.repeatOffsetDate);
      EXPECT_LE(t.repeatOffsetDate->startOfDay().wallMicros(), item.repeatOffsetDate->plain().startOfDay().wallMicros());
      EXPECT_EQ(t.repeatOffsetDate->hour(), 23);
    }
    ++seen;
  }
  EXPECT_GE(seen, 3);
}

// A to-do with a tag, a list and a lunar date keeps them on the way back.
TEST(LegacyRoundTrip, TodoRelationsAndLunarData) {
  ReaderWorld w;
  TodoItemFields f;
  f.id = QStringLiteral("t1");
  f.title = QStringLiteral("中秋");
  f.listId = QStringLiteral("list_project");
  f.tagIds = {QStringLiteral("tag_work")};
  f.start = *LunarHelper::exactLunarToSolar(2025, 8, 15);
  f.start = f.start->withTime(10);
  f.end = f.start->withTime(11);
  SpecialEventData lunar(SpecialEventType::none);
  lunar.isLunar = true;
  lunar.lunarMonth = 8;
  lunar.lunarDay = 15;
  lunar.originYear = 2025;
  f.specialData = lunar;
  f.recurrence = EventRecurrence(FrequencyType::yearly, {.monthlyType = MonthlyDay(15), .byMonths = QList<Month>{Month::aug}});
  f.reminders = QList<EventReminder>{readerReminder(ReminderTriggerType::beforeStart, std::chrono::minutes(30))};
  const TodoItem item(std::move(f));
  const auto back = w.todo(convertTodoToLegacyFormat(w.engine, item, &w.tags()), QStringLiteral("r1"), true);
  ASSERT_TRUE(back.todo) << back.error.toStdString();
  EXPECT_EQ(back.todo->listId, QStringLiteral("list_project"));
  EXPECT_EQ(back.todo->tagIds, item.tagIds);
  EXPECT_EQ(back.todo->start, item.start);
  EXPECT_EQ(back.todo->end, item.end);
  EXPECT_EQ(back.todo->specialData, item.specialData);
  EXPECT_EQ(back.todo->recurrence, std::optional<EventRecurrence>(item.recurrence));
  EXPECT_EQ(back.todo->reminders, std::optional<QList<EventReminder>>(item.reminders));
}
