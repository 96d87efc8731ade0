#include "calendar/event/calendar_event.h"
#include "calendar/event/event_recurrence_description.h"
#include "engine/engine.h"
#include "time/utils_labels.h"

#include <gtest/gtest.h>

namespace {

SpecialEventData lunarData() {
  SpecialEventData data(SpecialEventType::none);
  data.isLunar = true;
  return data;
}

CalendarEvent itemOf(const QString& id, DateTime start, DateTime end, bool allDay,
                     std::optional<SpecialEventData> data = std::nullopt,
                     std::optional<EventRecurrence> rule = std::nullopt) {
  CalendarEventFields f;
  f.id = id;
  f.title = QStringLiteral("t");
  f.start = start;
  f.end = end;
  f.allDay = allDay;
  f.specialData = std::move(data);
  f.recurrence = std::move(rule);
  return CalendarEvent(f);
}

TEST(ItemDisplayTextTest, LunarDateLabels) {
  struct Case {
    DateTime date;
    const char* label;
  };
  const Case cases[] = {
      {DateTime::local(2025, 1, 29), "农历2025年正月初一 周三"},
      {DateTime::local(2025, 7, 25, 14, 30), "农历2025年闰六月初一 周五"},
      {DateTime::local(2025, 1, 28), "农历2024年腊月廿九 周二"},
      {DateTime::local(2024, 12, 1), "农历2024年冬月初一 周日"},
  };
  for (const Case& c : cases) EXPECT_EQ(CalendarItem::formatLunarDateLabel(c.date), QString::fromUtf8(c.label));
}

TEST(ItemDisplayTextTest, LunarRanges) {
  Engine engine{Engine::Options{}};
  struct Case {
    const char* name;
    DateTime start, end;
    bool allDay;
    const char* text;
  };
  const Case cases[] = {
      {"one day", DateTime::local(2025, 1, 29), DateTime::local(2025, 1, 29), true, "农历2025年正月初一 周三"},
      {"three days", DateTime::local(2025, 1, 29), DateTime::local(2025, 1, 31), true,
       "农历2025年正月初一 周三 - 农历2025年正月初三 周五"},
      {"one minute", DateTime::local(2025, 1, 29, 9), DateTime::local(2025, 1, 29, 9), false,
       "农历2025年正月初一 周三 09:00"},
      {"same day", DateTime::local(2025, 1, 29, 9), DateTime::local(2025, 1, 29, 10, 30), false,
       "农历2025年正月初一 周三 09:00 - 10:30"},
      {"two days", DateTime::local(2025, 1, 29, 22), DateTime::local(2025, 1, 30, 6, 5), false,
       "农历2025年正月初一 周三 22:00 - 农历2025年正月初二 周四 06:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CalendarEvent item = itemOf(QStringLiteral("a"), c.start, c.end, c.allDay, lunarData());
    EXPECT_EQ(item.formatDisplayScheduleRange(engine), QString::fromUtf8(c.text));
  }
}

TEST(ItemDisplayTextTest, LunarRangesIgnoreZones) {
  Engine engine{Engine::Options{}};
  Utils::ScheduleRangeOptions zones;
  zones.startTimezone = QStringLiteral("America/New_York");
  zones.endTimezone = QStringLiteral("Europe/Berlin");
  // The day summer time starts in New York: clocks shown exactly as stored.
  EXPECT_EQ(CalendarItem::formatDisplayScheduleRangeForValues(engine, DateTime::local(2025, 3, 9, 2, 30),
                                                              DateTime::local(2025, 3, 9, 3, 15), false, true, zones),
            QStringLiteral("农历2025年二月初十 周日 02:30 - 03:15"));
}

TEST(ItemDisplayTextTest, SolarRangesAreTheSharedFormattersText) {
  Engine engine{Engine::Options{}};
  Utils::ScheduleRangeOptions zones;
  zones.startTimezone = QStringLiteral("America/New_York");
  zones.endTimezone = QStringLiteral("Asia/Tokyo");
  const DateTime start = DateTime::local(2025, 3, 9, 9);
  const DateTime end = DateTime::local(2025, 3, 10, 8);
  for (bool skip : {false, true}) {
    zones.skipTimezoneConversion = skip;
    const QString text = CalendarItem::formatDisplayScheduleRangeForValues(engine, start, end, false, false, zones);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(text, Utils::formatScheduleRange(engine, start, end, false, zones));
  }

  CalendarEventFields f;
  f.title = QStringLiteral("t");
  f.start = start;
  f.startTimezone = zones.startTimezone;
  f.endTimezone = zones.endTimezone;
  f.end = end;
  zones.skipTimezoneConversion = false;
  EXPECT_EQ(CalendarEvent(f).formatDisplayScheduleRange(engine),
            Utils::formatScheduleRange(engine, start, end, false, zones));
  // No end: a range of one moment.
  f.end.reset();
  f.startTimezone.reset();
  f.endTimezone.reset();
  CalendarEvent noEnd(f);
  noEnd.end.reset();
  EXPECT_EQ(noEnd.formatDisplayScheduleRange(engine), Utils::formatScheduleRange(engine, start, start, false));
  noEnd.start.reset();
  EXPECT_EQ(noEnd.formatDisplayScheduleRange(engine), QString());
}

TEST(ItemDisplayTextTest, RecurrenceDescriptionFindsTheMaster) {
  const EventRecurrence weekly(FrequencyType::weekly, {.interval = 2});
  const EventRecurrence yearly(FrequencyType::yearly);
  const DateTime masterStart = DateTime::local(2025, 1, 29, 9);
  auto master = std::make_shared<CalendarEvent>(
      itemOf(QStringLiteral("m"), masterStart, masterStart.addHours(1), false, std::nullopt, weekly));
  auto lunarMaster = std::make_shared<CalendarEvent>(
      itemOf(QStringLiteral("lm"), masterStart, masterStart.addHours(1), false, lunarData(), yearly));
  QStringList asked;
  const CalendarItem::SeriesMasterLookup find = [&](const QString& id) -> std::shared_ptr<const CalendarItem> {
    asked << id;
    if (id == master->id) return master;
    if (id == lunarMaster->id) return lunarMaster;
    return nullptr;
  };
  const DateTime later = DateTime::local(2025, 2, 12, 9);

  EXPECT_EQ(master->getRecurrenceDescription(find), EventRecurrenceDescription::toDescription(weekly, masterStart));
  EXPECT_TRUE(asked.isEmpty());  // an item with its own rule asks nobody

  const CalendarEvent copy = itemOf(QStringLiteral("m__2025-02-12"), later, later.addHours(1), false);
  EXPECT_EQ(copy.getRecurrenceDescription(find), EventRecurrenceDescription::toDescription(weekly, masterStart));
  EXPECT_EQ(asked, QStringList{QStringLiteral("m")});

  const CalendarEvent orphan = itemOf(QStringLiteral("gone__2025-02-12"), later, later.addHours(1), false);
  EXPECT_EQ(orphan.getRecurrenceDescription(find), QStringLiteral("单次"));
  EXPECT_EQ(orphan.getRecurrenceDescription({}), QStringLiteral("单次"));

  // A lunar occurrence (the next lunar new year) is described from its master's date.
  const DateTime nextYear = DateTime::local(2026, 2, 17, 9);
  const CalendarEvent lunarCopy = itemOf(QStringLiteral("lm__2026-02-17"), nextYear, nextYear.addHours(1), false);
  const QString described = lunarCopy.getRecurrenceDescription(find);
  EXPECT_EQ(described, EventRecurrenceDescription::toDescription(yearly, masterStart, lunarData()));
  EXPECT_NE(described, QStringLiteral("单次"));
}

}  // namespace
