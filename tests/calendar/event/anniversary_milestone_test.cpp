#include "calendar/event/calendar_event.h"

#include <gtest/gtest.h>

namespace {

const DateTime kNow = DateTime::utc(2025, 5, 1, 12);

Json settingsJson(bool enabled, int reminder, bool includeStart = false, bool annual = true) {
  return Json{{"version", 1},
              {"annual", annual},
              {"enabled", enabled},
              {"includeStart", includeStart},
              {"reminder", reminder},
              {"nodes", Json::array({Json{{"days", 100}, {"label", "百日"}}, Json{{"days", 1000}, {"label", "千日"}}})}};
}

CalendarEvent anniversary(const Json& settings, DateTime start = DateTime::local(2024, 11, 22)) {
  CalendarEventFields f;
  f.id = QStringLiteral("ann1");
  f.categoryId = QStringLiteral("default_category_anniversary");
  f.title = QStringLiteral("在一起");
  f.description = QStringLiteral("desc");
  f.location = QStringLiteral("西湖");
  f.allDay = true;
  f.start = start;
  f.star = true;
  f.color = 0xFFE91E63u;
  f.remoteId = QStringLiteral("srv-9");
  f.recurrence = EventRecurrence(FrequencyType::yearly);
  f.reminders = QList<EventReminder>{};
  SpecialEventData data(SpecialEventType::anniversary);
  data.coverPresetKey = QStringLiteral("sunset");
  data.anniversary = settings;
  f.specialData = data;
  return CalendarEvent(f);
}

}  // namespace

TEST(AnniversaryMilestones, BuildsOneVirtualEventPerNode) {
  const CalendarEvent source = anniversary(settingsJson(true, 1));
  const QList<CalendarEvent> ms = source.anniversaryMilestones(kNow);
  ASSERT_EQ(ms.size(), 2);
  // 2024-11-22 + 100 days = 2025-03-02.
  const CalendarEvent& m = ms[0];
  EXPECT_EQ(m.id, "ann1__2025-03-02__milestone_100");
  EXPECT_EQ(m.title, "在一起 · 百日（满100天）");
  EXPECT_EQ(ms[1].id, "ann1__2027-08-19__milestone_1000");
  EXPECT_TRUE(m.allDay);
  EXPECT_EQ(m.start, DateTime::local(2025, 3, 2));
  EXPECT_EQ(m.end, DateTime::local(2025, 3, 2));
  EXPECT_FALSE(m.recurrence);
  EXPECT_FALSE(m.exDates);
  EXPECT_EQ(m.categoryId, source.categoryId);
  EXPECT_EQ(m.remoteId, "srv-9");
  EXPECT_EQ(m.description, source.description);
  EXPECT_EQ(m.location, source.location);
  EXPECT_TRUE(m.star);
  EXPECT_EQ(m.color, source.color);
  ASSERT_TRUE(m.specialData);
  EXPECT_EQ(m.specialData->type, SpecialEventType::anniversary);
  EXPECT_EQ(m.specialData->coverPresetKey, "sunset");
  EXPECT_FALSE(m.specialData->anniversary);
  EXPECT_EQ(m.specialData->originYear, 0);
  EXPECT_EQ(m.anniversaryDays(), 100);
  EXPECT_EQ(m.anniversarySourceId(), "ann1");
  EXPECT_EQ(m.createdAt, kNow);
  EXPECT_EQ(m.updatedAt, kNow);
  EXPECT_EQ(m.syncStatus, SyncStatus::pending);
  EXPECT_TRUE(m.icsUid().isEmpty());
  EXPECT_TRUE(m.isAnniversaryMilestone());
  ASSERT_TRUE(m.reminders);
  ASSERT_EQ(m.reminders->size(), 1);
  EXPECT_EQ(m.reminders->at(0).trigger.type, ReminderTriggerType::absoluteTime);
  EXPECT_EQ(m.reminders->at(0).trigger.absoluteTime, DateTime::local(2025, 3, 2, 9));
}

TEST(AnniversaryMilestones, IncludeStartCountsTheFirstDayAndSaysSo) {
  const QList<CalendarEvent> ms = anniversary(settingsJson(true, 0, true)).anniversaryMilestones(kNow);
  ASSERT_EQ(ms.size(), 2);
  EXPECT_EQ(ms[0].id, "ann1__2025-03-01__milestone_100");
  EXPECT_EQ(ms[0].title, "在一起 · 百日（第100天）");
  ASSERT_TRUE(ms[0].reminders);
  EXPECT_TRUE(ms[0].reminders->isEmpty());
}

TEST(AnniversaryMilestones, ReminderTwoAlsoRemindsOnTheDayBeforeAcrossMonthEnd) {
  // 2024-11-21 + 100 days = 2025-03-01; the day before is 28 February.
  const QList<CalendarEvent> ms =
      anniversary(settingsJson(true, 2), DateTime::local(2024, 11, 21)).anniversaryMilestones(kNow);
  ASSERT_FALSE(ms.isEmpty());
  ASSERT_EQ(ms[0].start, DateTime::local(2025, 3, 1));
  ASSERT_TRUE(ms[0].reminders);
  ASSERT_EQ(ms[0].reminders->size(), 2);
  EXPECT_EQ(ms[0].reminders->at(0).trigger.absoluteTime, DateTime::local(2025, 3, 1, 9));
  EXPECT_EQ(ms[0].reminders->at(1).trigger.absoluteTime, DateTime::local(2025, 2, 28, 9));
  for (const EventReminder& r : *ms[0].reminders) {
    EXPECT_EQ(r.action, ReminderAction::notification);
    EXPECT_FALSE(r.continuous);
    EXPECT_FALSE(r.description);
    EXPECT_FALSE(r.repeatCount);
  }
}

TEST(AnniversaryMilestones, OriginYearAndLunarDateComeFromTheSpecialData) {
  CalendarEvent e = anniversary(settingsJson(true, 0));
  e.specialData->originYear = 2020;
  // Solar origin in another year than the start: 2020-11-22 + 100 days.
  EXPECT_EQ(e.anniversaryMilestones(kNow).value(0).start, DateTime::local(2021, 3, 2));
  // A lunar origin: 2020 lunar 1-1 is 2020-01-25; + 100 days = 2020-05-04.
  e.specialData->isLunar = true;
  e.specialData->lunarMonth = 1;
  e.specialData->lunarDay = 1;
  EXPECT_EQ(e.anniversaryMilestones(kNow).value(0).start, DateTime::local(2020, 5, 4));
  // The milestone itself is a plain solar date.
  EXPECT_FALSE(e.anniversaryMilestones(kNow).value(0).specialData->isLunar);
}

TEST(AnniversaryMilestones, NonQualifyingEventsGiveNone) {
  struct Case {
    const char* name;
    std::function<void(CalendarEvent&)> change;
  };
  const std::vector<Case> cases = {
      {"settings not enabled", [](CalendarEvent& e) { e.specialData->anniversary = settingsJson(false, 1); }},
      {"unreadable settings", [](CalendarEvent& e) { e.specialData->anniversary = Json("{not json"); }},
      {"deleted", [](CalendarEvent& e) { e.setDeletedAt(kNow); }},
      {"birthday", [](CalendarEvent& e) { e.specialData->type = SpecialEventType::birthday; }},
      {"no special data", [](CalendarEvent& e) { e.specialData.reset(); }},
      {"no start", [](CalendarEvent& e) { e.start.reset(); }},
      {"series instance", [](CalendarEvent& e) { e.id = QStringLiteral("ann1__2025-11-22"); }},
      {"a milestone", [](CalendarEvent& e) { e.setAnniversaryDays(100); }},
  };
  for (const Case& c : cases) {
    CalendarEvent e = anniversary(settingsJson(true, 1));
    c.change(e);
    EXPECT_TRUE(e.anniversaryMilestones(kNow).isEmpty()) << c.name;
  }
  // A milestone, and a copy of one read back from its row, make none either.
  const CalendarEvent milestone = anniversary(settingsJson(true, 1)).anniversaryMilestones(kNow).value(0);
  EXPECT_TRUE(milestone.anniversaryMilestones(kNow).isEmpty());
  CalendarEvent copy = CalendarEvent::fromJson(milestone.toJsonFull());
  copy.specialData->anniversary = settingsJson(true, 1);
  EXPECT_TRUE(copy.anniversaryMilestones(kNow).isEmpty());
}

TEST(AnniversaryMilestones, NodesWithoutADateAreSkipped) {
  Json settings = settingsJson(true, 1);
  settings["nodes"] = Json::array({Json{{"days", 100}, {"label", "a"}}, Json{{"days", 36500}, {"label", "b"}}});
  // 2090 + 36500 days is past 2100: only the first node gives a date.
  const QList<CalendarEvent> ms = anniversary(settings, DateTime::local(2090, 1, 1)).anniversaryMilestones(kNow);
  ASSERT_EQ(ms.size(), 1);
  EXPECT_EQ(ms[0].anniversaryDays(), 100);
}

TEST(AnniversaryMilestones, ReminderAndYearlyFlags) {
  EXPECT_TRUE(anniversary(settingsJson(true, 1)).hasAnniversaryReminders());
  EXPECT_FALSE(anniversary(settingsJson(true, 0)).hasAnniversaryReminders());
  EXPECT_FALSE(anniversary(settingsJson(false, 1)).hasAnniversaryReminders());
  Json noNodes = settingsJson(true, 1);
  noNodes["nodes"] = Json::array();
  EXPECT_FALSE(anniversary(noNodes).hasAnniversaryReminders());
  const CalendarEvent source = anniversary(settingsJson(true, 1, false, false));
  EXPECT_FALSE(source.annualAnniversaryEnabled());
  EXPECT_TRUE(anniversary(settingsJson(true, 1)).annualAnniversaryEnabled());
  // Milestones and other events keep their yearly repeat and have no milestone reminders.
  const CalendarEvent milestone = source.anniversaryMilestones(kNow).value(0);
  EXPECT_TRUE(milestone.annualAnniversaryEnabled());
  EXPECT_FALSE(milestone.hasAnniversaryReminders());
  EXPECT_TRUE(CalendarEvent().annualAnniversaryEnabled());
  EXPECT_FALSE(CalendarEvent().hasAnniversaryReminders());
}
