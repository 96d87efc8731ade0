#include "calendar/holiday/holiday_event_source.h"

#include "calendar/built_in_calendar_fixture.h"

namespace {

// Reminders set for some holidays and solar terms, by id.
struct FakeBuiltInReminders final : BuiltInEventReminders {
  QHash<QString, QList<EventReminder>> set;
  bool isSupportedTarget(const BuiltInEventReminderTarget& t) const override {
    return t.id.startsWith("holiday_") || t.id.startsWith("solar_term_");
  }
  QList<EventReminder> remindersForTarget(const BuiltInEventReminderTarget& t) const override { return set.value(t.id); }
};

EventReminder dayBefore() {
  return EventReminder(ReminderTrigger::relative(Duration(-86'400'000'000LL), ReminderTriggerType::beforeStart),
                       ReminderAction::notification);
}

TEST(BuiltInEventLookup, IdsResolveWithinTheirYearAlsoWhenHidden) {
  auto reminders = std::make_shared<FakeBuiltInReminders>();
  BuiltInCalendar c(reminders);
  const QString national = c.holidayEventId("国庆节", 2025);
  ASSERT_FALSE(national.isEmpty());
  const EventPtr holiday = c.events().getBuiltInEventById(national);
  ASSERT_TRUE(holiday);
  EXPECT_EQ(holiday->start->month(), 10);
  // The solar-term calendar switched off: the term is still found.
  c.fakes.calendars->categories["default_category_solar_term"].isEnabled = false;
  const EventPtr term = c.events().getBuiltInEventById("solar_term_2025_立春");
  ASSERT_TRUE(term);
  EXPECT_EQ(term->start->year(), 2025);
  EXPECT_EQ(term->start->month(), 2);

  for (const char* id : {"holiday_12_25", "solar_term_25_立春", "solar_term_2025_", "holiday__2025", "note_1"})
    EXPECT_FALSE(c.events().getBuiltInEventById(id)) << id;
  // The year in the id is the one searched.
  QString otherYear = national;
  otherYear.chop(4);
  EXPECT_EQ(c.events().getBuiltInEventById(otherYear + "2026")->start->year(), 2026);
}

TEST(BuiltInEventLookup, BuiltInRemindersReachQueriesWithoutChangingTheHolidayList) {
  auto reminders = std::make_shared<FakeBuiltInReminders>();
  BuiltInCalendar c(reminders);
  const QString national = c.holidayEventId("国庆节", 2025);
  reminders->set.insert(national, {dayBefore()});
  reminders->set.insert("solar_term_2025_寒露", {dayBefore()});
  const DateTime from = DateTime::local(2025, 10, 1), to = DateTime::local(2025, 10, 8);

  QStringList withReminders;
  for (const EventPtr& e : c.events().getBuiltInReminderEventsInRange(from, to)) withReminders << e->id;
  EXPECT_EQ(withReminders, (QStringList{national, "solar_term_2025_寒露"}));

  for (const auto& item : c.events().getEventsInRange(from, to)) {
    const bool expected = item->id == national || item->id == "solar_term_2025_寒露";
    EXPECT_EQ(item->reminders.value_or(QList<EventReminder>{}).size(), expected ? 1 : 0) << item->id.toStdString();
  }
  // The holiday list's own event keeps no reminder.
  for (const auto& item : c.engine.get<BuiltInCalendarSources>().holidays().itemsInRange(from, to))
    EXPECT_FALSE(item->reminders && !item->reminders->isEmpty()) << item->id.toStdString();
}

}  // namespace
