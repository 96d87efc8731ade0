#include "calendar/event/long_span_repeat.h"

#include <gtest/gtest.h>

namespace {

using LongSpanRepeat::ItemKind;

TEST(LongSpanRepeatTest, SpanDaysCountsCalendarDates) {
  struct Case {
    DateTime start, end;
    qint64 days;
  };
  const Case cases[] = {
      {DateTime::local(2025, 3, 1, 23), DateTime::local(2025, 3, 2, 1), 1},
      {DateTime::local(2025, 3, 2), DateTime::local(2025, 3, 1), -1},
      {DateTime::local(2025, 3, 1, 0, 5), DateTime::local(2025, 3, 1, 23, 55), 0},
      // Across the change to summer time in New York (9 March) and in Berlin
      // (30 March): wall clocks of those zones, still whole days.
      {DateTime::local(2025, 3, 8, 12), DateTime::local(2025, 3, 10, 1), 2},
      {DateTime::local(2025, 3, 29), DateTime::local(2025, 3, 31), 2},
      // A UTC value reads its own fields.
      {DateTime::utc(2025, 12, 31, 23), DateTime::utc(2026, 1, 1, 0, 30), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.toIso8601().toStdString());
    EXPECT_EQ(LongSpanRepeat::spanDays(c.start, c.end), c.days);
  }
}

TEST(LongSpanRepeatTest, OfferStartsAfterFifteenDays) {
  const DateTime start = DateTime::local(2025, 3, 1, 9);
  EXPECT_FALSE(LongSpanRepeat::offersDailyRepeat(false, start, DateTime::local(2025, 3, 16, 18)));
  EXPECT_TRUE(LongSpanRepeat::offersDailyRepeat(false, start, DateTime::local(2025, 3, 17, 8)));
  EXPECT_FALSE(LongSpanRepeat::offersDailyRepeat(true, start, DateTime::local(2025, 3, 17, 8)));
}

TEST(LongSpanRepeatTest, DailyEndOfTheFirstOccurrence) {
  struct Case {
    const char* name;
    bool allDay;
    DateTime start;
    QString startZone;
    DateTime end;
    QString endZone;
    std::optional<DateTime> expected;
  };
  const Case cases[] = {
      {"overnight", false, DateTime::local(2025, 3, 1, 22), {}, DateTime::local(2025, 3, 20, 6), {},
       DateTime::local(2025, 3, 2, 6)},
      {"same day", false, DateTime::local(2025, 3, 1, 9), {}, DateTime::local(2025, 3, 20, 18), {},
       DateTime::local(2025, 3, 1, 18)},
      {"all-day keeps the start's date", true, DateTime::local(2025, 3, 1), QStringLiteral("America/New_York"),
       DateTime::local(2025, 3, 20), QStringLiteral("Asia/Tokyo"), DateTime::local(2025, 3, 1)},
      // 23:30 in New York on the night summer time starts; 03:00 (EDT) the
      // next morning is 2.5 hours later.
      {"overnight across the gap", false, DateTime::local(2025, 3, 8, 23, 30), QStringLiteral("America/New_York"),
       DateTime::local(2025, 3, 30, 3), QStringLiteral("America/New_York"), DateTime::local(2025, 3, 9, 3)},
      // Ends in Tokyo, 14 hours ahead: 17:00 in New York is 07:00 the next
      // morning in Tokyo, so the first end is 08:00 Tokyo on the next date.
      {"end zone ahead", false, DateTime::local(2025, 3, 1, 17), QStringLiteral("America/New_York"),
       DateTime::local(2025, 3, 30, 8), QStringLiteral("Asia/Tokyo"), DateTime::local(2025, 3, 2, 8)},
      {"end zone far ahead", false, DateTime::local(2025, 3, 1, 23), QStringLiteral("Pacific/Pago_Pago"),
       DateTime::local(2025, 3, 30, 1), QStringLiteral("Pacific/Kiritimati"), DateTime::local(2025, 3, 3, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LongSpanRepeat::dailyEnd(c.allDay, c.end, c.endZone, {}, c.start, c.startZone, {}), c.expected);
  }
}

TEST(LongSpanRepeatTest, ConversionCoversTheSpanDayByDay) {
  // 1 March 22:00 to 20 March 06:00: nineteen nights.
  auto nights = LongSpanRepeat::toDailyRepeat(false, DateTime::local(2025, 3, 1, 22), {}, {},
                                               DateTime::local(2025, 3, 20, 6), {}, {});
  ASSERT_TRUE(nights);
  EXPECT_EQ(*nights, (LongSpanRepeat::DailyConversion{DateTime::local(2025, 3, 2, 6), 19}));
  // 1 to 20 March all day: twenty days.
  auto days = LongSpanRepeat::toDailyRepeat(true, DateTime::local(2025, 3, 1), {}, {}, DateTime::local(2025, 3, 20),
                                            {}, {});
  ASSERT_TRUE(days);
  EXPECT_EQ(*days, (LongSpanRepeat::DailyConversion{DateTime::local(2025, 3, 1), 20}));
}

TEST(LongSpanRepeatTest, Messages) {
  EXPECT_EQ(LongSpanRepeat::offerMessage(ItemKind::event), QStringLiteral("当前是一条连续跨天的日程。"));
  EXPECT_EQ(LongSpanRepeat::offerMessage(ItemKind::todo), QStringLiteral("当前是一条连续跨天的待办。"));
  const DateTime s = DateTime::local(2025, 3, 1, 22);
  EXPECT_EQ(LongSpanRepeat::convertedMessage(ItemKind::todo, true, false, s, s),
            QStringLiteral("已改为每天一条全天待办。"));
  EXPECT_EQ(LongSpanRepeat::convertedMessage(ItemKind::event, true, true, s, s),
            QStringLiteral("已改为每天一条全天日程。"));
  EXPECT_EQ(LongSpanRepeat::convertedMessage(ItemKind::event, false, false, s, DateTime::local(2025, 3, 2, 6, 5)),
            QStringLiteral("已改为每天 22:00—次日06:05。"));
  EXPECT_EQ(LongSpanRepeat::convertedMessage(ItemKind::event, false, false, DateTime::local(2025, 3, 1, 9),
                                             DateTime::local(2025, 3, 1, 18)),
            QStringLiteral("已改为每天 09:00—18:00。"));
  EXPECT_EQ(LongSpanRepeat::convertedMessage(ItemKind::event, false, true, s, DateTime::local(2025, 3, 2, 6)),
            QStringLiteral("已调整每次起止日期，请核对时区和时间。"));
}

}  // namespace
