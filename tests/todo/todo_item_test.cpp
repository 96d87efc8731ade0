#include "calendar/event/todo_item.h"

#include "todo/todo_test_support.h"

#include <gtest/gtest.h>

namespace {

TodoSeriesContext ctxAt(const DateTime& now) { return {now, {}}; }

TodoItem fullTodo() {
  TodoItemFields f;
  f.id = "t1";
  f.title = "交电费";
  f.remoteId = "9001";
  f.categoryId = "default_category_todo";
  f.description = QStringLiteral("备注,含逗号");
  f.location = QStringLiteral("家");
  f.start = at(2025, 5, 1, 8, 30);
  f.end = at(2025, 5, 1, 9, 30);
  f.startTimezone = "Asia/Shanghai";
  f.recurrence = EventRecurrence(FrequencyType::weekly);
  f.exDates = QList<DateTime>{at(2025, 5, 8, 8, 30)};
  f.reminders = QList<EventReminder>{EventReminder(ReminderTrigger::relative(std::chrono::minutes(10),
                                                                             ReminderTriggerType::beforeStart),
                                                   ReminderAction::notification)};
  f.color = 0xFFF44336;
  f.star = true;
  f.createdAt = DateTime::utc(2025, 4, 1, 1, 2, 3);
  f.updatedAt = DateTime::utc(2025, 4, 2, 1, 2, 3);
  f.syncStatus = SyncStatus::synced;
  f.syncRetryCount = 2;
  f.needsCloudSync = true;
  f.listId = "work";
  f.tagIds = {"a", "b"};
  f.isCompleted = false;
  f.priority = TodoPriority::high;
  f.repeatOffsetDate = at(2025, 5, 1, 8, 30);
  f.order = 7;
  f.checklist = {ChecklistItem{"买票", true, DateTime::utc(2025, 4, 3), DateTime::utc(2025, 4, 2)}};
  return TodoItem(f, ctxAt(at(2025, 5, 2)));
}

TEST(TodoItem, StoredMapHasTheThirtyFiveKeysInOrder) {
  const Json j = fullTodo().toJson();
  QStringList keys;
  for (const auto& [k, v] : j.items()) keys << QString::fromStdString(k);
  EXPECT_EQ(keys, (QStringList{"id", "categoryId", "remoteId", "title", "description", "location", "start",
                               "startTimezone", "startTimezoneDefinition", "endTimezoneDefinition", "end", "endTimezone",
                               "allDay", "recurrence", "reminders", "exDates", "color", "specialData", "createdAt",
                               "updatedAt", "deletedAt", "syncStatus", "needsCloudSync", "syncRetryCount",
                               "lastSyncAttempt", "syncError", "isCompleted", "completedAt", "priority", "listId",
                               "tagIds", "repeatOffsetDate", "sortOrder", "star", "checklist"}));
  EXPECT_EQ(j["tagIds"], "a,b");
  EXPECT_EQ(j["sortOrder"], 7);
  EXPECT_EQ(j["start"], "2025-05-01T08:30:00.000");
  EXPECT_EQ(j["priority"], 3);
  EXPECT_EQ(j["color"], qint64(0xFFF44336));
}

// Booleans native (window messages) or as 0 and 1 (rows) read back alike.
TEST(TodoItem, RoundTripWithNativeAndNumericBooleans) {
  const TodoItem original = fullTodo();
  Json native = original.toJson();
  Json numeric = native;
  for (const char* k : {"allDay", "needsCloudSync", "isCompleted", "star"})
    numeric[k] = native[k].get<bool>() ? 1 : 0;
  for (const Json& map : {native, numeric}) {
    const TodoItem back = TodoItem::fromJson(map, ctxAt(at(2025, 5, 2)));
    EXPECT_EQ(back.toJson(), native);
    EXPECT_EQ(back.cachedNextOccurrence, original.cachedNextOccurrence);
    EXPECT_TRUE(back.needsCloudSync);
    EXPECT_TRUE(back.star);
    EXPECT_EQ(back.tagIds, (QStringList{"a", "b"}));
    EXPECT_EQ(back.checklist, original.checklist);
  }
}

TEST(TodoItem, TolerantReadingTable) {
  struct Case {
    const char* name;
    Json map;
    std::function<void(const TodoItem&)> check;
  };
  const QList<Case> cases = {
      {"empty tags", Json{{"title", "x"}, {"tagIds", ""}}, [](const TodoItem& t) { EXPECT_TRUE(t.tagIds.isEmpty()); }},
      {"absent tags", Json{{"title", "x"}}, [](const TodoItem& t) { EXPECT_TRUE(t.tagIds.isEmpty()); }},
      {"trailing comma", Json{{"title", "x"}, {"tagIds", "a,"}},
       [](const TodoItem& t) { EXPECT_EQ(t.tagIds, (QStringList{"a", ""})); }},
      {"order without sortOrder", Json{{"title", "x"}, {"order", 5}}, [](const TodoItem& t) { EXPECT_EQ(t.order, 0); }},
      {"single reminder", Json{{"title", "x"}, {"reminder", EventReminder().toJson()}},
       [](const TodoItem& t) { ASSERT_TRUE(t.reminders); EXPECT_EQ(t.reminders->size(), 1); }},
      {"reminders win over reminder",
       Json{{"title", "x"}, {"reminders", "[]"}, {"reminder", EventReminder().toJson()}},
       [](const TodoItem& t) { ASSERT_TRUE(t.reminders); EXPECT_TRUE(t.reminders->isEmpty()); }},
      {"no createdAt stays empty", Json{{"title", "x"}}, [](const TodoItem& t) { EXPECT_FALSE(t.createdAt); }},
      {"no id draws one", Json{{"title", "x"}}, [](const TodoItem& t) { EXPECT_EQ(t.id.size(), 36); }},
      {"colour as text", Json{{"title", "x"}, {"color", "4294198070"}},
       [](const TodoItem& t) { EXPECT_EQ(t.color, 0xFFF44336u); }},
      {"colour word", Json{{"title", "x"}, {"color", "red"}}, [](const TodoItem& t) { EXPECT_FALSE(t.color); }},
      {"checklist number", Json{{"title", "x"}, {"checklist", 3}}, [](const TodoItem& t) { EXPECT_TRUE(t.checklist.isEmpty()); }},
      {"all-day late UTC start in its zone",
       Json{{"title", "x"}, {"allDay", 1}, {"start", "2024-05-01T23:30:00.000Z"}, {"startTimezone", "Asia/Shanghai"}},
       [](const TodoItem& t) { EXPECT_EQ(t.toJson()["start"], "2024-05-02T00:00:00.000"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(TodoItem::fromJson(c.map, ctxAt(at(2025, 5, 2))));
  }
}

TEST(TodoItem, WrongKindsFail) {
  for (const Json& map : {Json{{"title", 5}}, Json{{"title", "x"}, {"syncStatus", 9}},
                          Json{{"title", "x"}, {"priority", "high"}}, Json{{"title", "x"}, {"recurrence", "[1]"}},
                          Json{{"title", "x"}, {"checklist", "[1]"}}})
    EXPECT_ANY_THROW((void)TodoItem::fromJson(map)) << map.dump();
}

TEST(TodoItem, CopyWithRules) {
  TodoItemFields f;
  f.title = "x";
  f.start = at(2025, 5, 1, 8);
  f.startTimezone = "Asia/Shanghai";
  f.startTimezoneDefinition = "BEGIN:VTIMEZONE";
  f.completedAt = at(2025, 5, 1, 9);
  f.recurrence = EventRecurrence(FrequencyType::daily);
  const TodoItem t(f);
  EXPECT_FALSE(t.copyWith({.startTimezone = QString("Europe/Berlin")}).startTimezoneDefinition);
  const TodoItem cleared = t.copyWith({.start = at(2025, 6, 1), .clearSchedule = true});
  EXPECT_FALSE(cleared.start);
  EXPECT_FALSE(cleared.end);
  EXPECT_FALSE(cleared.startTimezone);
  EXPECT_FALSE(cleared.recurrence);
  EXPECT_EQ(t.copyWith({}).completedAt, f.completedAt);  // a plain copy keeps the completion time
  TodoItemFields plain;
  plain.title = "x";
  const Json empty = TodoItem(plain).toJson();
  EXPECT_EQ(empty["checklist"], "[]");
  EXPECT_EQ(TodoPriorityExt::color(TodoPriority::low), 0xFF03A9F4u);
  EXPECT_EQ(TodoPriorityExt::toDescription(TodoPriority::high), QStringLiteral("高优先级"));
}

// --- series progress ---

TodoItem daily(const DateTime& start, std::optional<DateTime> offset = std::nullopt, int interval = 1,
               std::optional<int> count = std::nullopt, const TodoSeriesContext& ctx = {at(2025, 5, 2), {}}) {
  TodoItemFields f;
  f.id = "d";
  f.title = "daily";
  f.start = start;
  f.recurrence = EventRecurrence(FrequencyType::daily, {.interval = interval, .count = count});
  f.repeatOffsetDate = offset;
  return TodoItem(f, ctx);
}

TEST(TodoSeries, DoneUpToTheProgressDay) {
  TodoItem t = daily(at(2025, 5, 1, 9), at(2025, 5, 3, 8));
  EXPECT_TRUE(t.isCompletedInstance(at(2025, 5, 1, 9)));
  EXPECT_TRUE(t.isCompletedInstance(at(2025, 5, 3, 23)));
  EXPECT_FALSE(t.isCompletedInstance(at(2025, 5, 4, 9)));
  EXPECT_EQ(t.cachedNextOccurrence, at(2025, 5, 4, 9));
  t.exDates = QList<DateTime>{at(2025, 5, 4, 9)};
  t.updateCachedFields(ctxAt(at(2025, 5, 2)));
  EXPECT_EQ(t.cachedNextOccurrence, at(2025, 5, 5, 9));
}

TEST(TodoSeries, DaysFromNowTable) {
  const TodoSeriesContext now = ctxAt(at(2025, 5, 10, 12));
  TodoItem undated = makeTodo("u", "u");
  undated.updateCachedFields(now);
  EXPECT_EQ(undated.cachedDaysFromNow, -1);
  TodoItem yesterday = makeTodo("y", "y", at(2025, 5, 9, 8));
  yesterday.updateCachedFields(now);
  EXPECT_EQ(yesterday.cachedDaysFromNow, -1);
  TodoItem tomorrow = makeTodo("t", "t", at(2025, 5, 11, 8));
  tomorrow.updateCachedFields(now);
  EXPECT_EQ(tomorrow.cachedDaysFromNow, 1);
  TodoItem done = daily(at(2025, 5, 1, 9), at(2025, 5, 3), 1, 3, now);
  EXPECT_FALSE(done.cachedNextOccurrence);
  EXPECT_EQ(done.cachedDaysFromNow, TodoItem::noOpenOccurrenceDays);
}

TEST(TodoSeries, SearchWindowTable) {
  const DateTime now = at(2025, 5, 1);
  struct Case {
    FrequencyType f;
    int interval;
    int days;
  };
  for (const Case& c : {Case{FrequencyType::daily, 1, 90}, Case{FrequencyType::daily, 100, 130},
                        Case{FrequencyType::weekly, 30, 240}, Case{FrequencyType::monthly, 2, 800}}) {
    TodoItemFields f;
    f.title = "w";
    f.start = at(2025, 4, 1);
    f.recurrence = EventRecurrence(c.f, {.interval = c.interval});
    EXPECT_EQ(TodoItem(f)._uncompletedOccurrenceSearchEnd(now), now.addHours(24LL * c.days));
  }
}

TEST(TodoSeries, UntilMidnightCountsTheWholeDay) {
  TodoItemFields f;
  f.title = "u";
  f.start = at(2025, 5, 1, 10);
  f.recurrence = EventRecurrence(FrequencyType::daily, {.until = at(2025, 5, 10)});
  auto dates = TodoItem(f)._finiteSeriesOccurrenceDates();
  ASSERT_TRUE(dates);
  EXPECT_EQ(dates->last(), at(2025, 5, 10, 10));
  f.recurrence = EventRecurrence(FrequencyType::daily, {.until = at(2025, 5, 10, 9)});
  dates = TodoItem(f)._finiteSeriesOccurrenceDates();
  EXPECT_EQ(dates->last(), at(2025, 5, 9, 10));
}

TEST(TodoSeries, CountedSeriesCoveredOnItsLastDay) {
  EXPECT_TRUE(daily(at(2025, 5, 1, 9), at(2025, 5, 3, 9), 1, 3).isSeriesFullyCovered(false));
  EXPECT_TRUE(daily(at(2025, 5, 1, 9), at(2025, 5, 4, 9), 1, 3).isSeriesFullyCovered(false));
  EXPECT_FALSE(daily(at(2025, 5, 1, 9), at(2025, 5, 2, 9), 1, 3).isSeriesFullyCovered(false));
  EXPECT_FALSE(daily(at(2025, 5, 1, 9), at(2025, 5, 2, 9)).isSeriesFullyCovered(false));  // endless
}

// A daily series begun decades ago must stay readable: its walk starts at the
// progress day instead of failing at the step limit.
TEST(TodoSeries, OldDailySeriesDoesNotFailConstruction) {
  const TodoSeriesContext now = ctxAt(at(2025, 5, 2, 12));
  const TodoItem t = daily(at(1980, 1, 1, 9), at(2025, 4, 30, 9), 1, std::nullopt, now);
  EXPECT_EQ(t.cachedNextOccurrence, at(2025, 5, 1, 9));
  EXPECT_EQ(t.cachedDaysFromNow, -1);
}

TEST(TodoSeries, DisplayCopyOfTheNextOpenOccurrence) {
  // Weekly from Monday 14 April, done up to Monday 21 April, today Wednesday 30 April.
  const TodoSeriesContext now = ctxAt(at(2025, 4, 30, 12));
  TodoItemFields f;
  f.id = "w";
  f.title = "weekly";
  f.start = at(2025, 4, 14, 9);
  f.recurrence = EventRecurrence(FrequencyType::weekly);
  f.repeatOffsetDate = at(2025, 4, 21, 9);
  const TodoItem t(f, now);
  const TodoItem copy = buildDisplayTodoForInteraction(t, now);
  EXPECT_EQ(copy.id, "w__2025-04-28");
  EXPECT_EQ(copy.start, at(2025, 4, 28, 9));
  EXPECT_FALSE(copy.recurrence);
  f.repeatOffsetDate.reset();
  const TodoItem fresh(f, now);
  EXPECT_EQ(buildDisplayTodoForInteraction(fresh, now).id, "w");
}

}  // namespace
