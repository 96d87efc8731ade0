#include "calendar/event/event_recurrence_description.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(RecurrenceRrule, WritingTable) {
  struct Case {
    EventRecurrence rule;
    bool allDay;
    std::optional<QString> zone;
    const char* text;
  };
  const auto until = DateTime::local(2025, 6, 30);
  const Case cases[] = {
      {EventRecurrence(FrequencyType::weekly, {.interval = 2, .byWeekdays = QList<Weekday>{Weekday::mo, Weekday::we}}), false,
       std::nullopt, "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=MO"},
      {EventRecurrence(FrequencyType::weekly), false, std::nullopt, "RRULE:FREQ=WEEKLY"},
      {EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyWeekday{-1, Weekday::fr}, .count = 10}), false,
       std::nullopt, "RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=10"},
      {EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyDay::multiple({1, -1})}), false, std::nullopt,
       "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,-1"},
      {EventRecurrence(FrequencyType::yearly, {.monthlyType = MonthlyDay(15), .byMonths = QList<Month>{Month::mar}}), true,
       std::nullopt, "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15"},
      {EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday}), false, std::nullopt,
       "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;WKST=MO"},
      {EventRecurrence(FrequencyType::daily, {.interval = 3, .weekStart = Weekday::su, .dateFilter = RecurrenceDateFilter::legalHoliday}),
       false, std::nullopt, "RRULE:FREQ=WEEKLY;BYDAY=SA,SU;WKST=SU"},
      {EventRecurrence(FrequencyType::daily, {.until = until}), true, std::nullopt, "RRULE:FREQ=DAILY;UNTIL=20250630"},
      {EventRecurrence(FrequencyType::daily, {.until = until}), false, std::nullopt, "RRULE:FREQ=DAILY;UNTIL=20250630T235959"},
      {EventRecurrence(FrequencyType::daily, {.until = until}), false, QStringLiteral("Asia/Shanghai"),
       "RRULE:FREQ=DAILY;UNTIL=20250630T155959Z"},
      {EventRecurrence(FrequencyType::daily, {.until = DateTime::local(2025, 6, 30, 10, 30), .count = 5}), false, std::nullopt,
       "RRULE:FREQ=DAILY;UNTIL=20250630T103000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.rule.toIcsString(c.allDay, std::nullopt, c.zone).toStdString(), std::string(c.text));

  // A floating rule gets a floating UNTIL: a UTC end is read on the device's clock.
  const QString localEnd = QDateTime(QDate(2025, 6, 30), QTime(2, 0), Qt::UTC).toLocalTime().toString(u"yyyyMMdd'T'HHmmss");
  EXPECT_EQ(EventRecurrence(FrequencyType::daily, {.until = DateTime::utc(2025, 6, 30, 2, 0)}).toIcsString(false, std::nullopt, std::nullopt),
            QStringLiteral("RRULE:FREQ=DAILY;UNTIL=") + localEnd);
}

TEST(RecurrenceRrule, ReadingTable) {
  const auto read = [](const char* t) { return EventRecurrence::fromIcsString(QString::fromLatin1(t)); };
  EXPECT_FALSE(read("rrule:freq=weekly;byday=mo")->byWeekdays());
  EXPECT_EQ(read("rrule:freq=weekly;byday=mo")->frequency(), FrequencyType::weekly);
  EXPECT_FALSE(read("FREQ=HOURLY"));
  EXPECT_FALSE(read("INTERVAL=2"));
  EXPECT_EQ(read("FREQ=DAILY;FREQ=SECONDLY")->frequency(), FrequencyType::daily);
  const auto monthlyMo = read("FREQ=MONTHLY;BYDAY=MO");
  EXPECT_EQ(*monthlyMo->byWeekdays(), QList<Weekday>{Weekday::mo});
  EXPECT_FALSE(monthlyMo->monthlyType());
  EXPECT_EQ(read("FREQ=MONTHLY;BYDAY=1MO,3MO")->monthlyType(), MonthlyType(MonthlyWeekday{3, Weekday::mo}));
  EXPECT_EQ(read("FREQ=MONTHLY;BYDAY=2TU;BYMONTHDAY=10")->monthlyType(), MonthlyType(MonthlyDay(10)));
  EXPECT_EQ(read("FREQ=MONTHLY;BYMONTHDAY=10;BYDAY=2TU")->monthlyType(), MonthlyType(MonthlyWeekday{2, Weekday::tu}));
  EXPECT_EQ(*read("FREQ=WEEKLY;BYDAY=MO, WE")->byWeekdays(), QList<Weekday>{Weekday::mo});
  EXPECT_EQ(*read("FREQ=YEARLY;BYMONTH=0,13")->byMonths(), QList<Month>{});
  EXPECT_FALSE(read("FREQ=MONTHLY;BYMONTHDAY=0,32")->monthlyType());
  // Numbers that are no day still replace an earlier N-th weekday.
  EXPECT_FALSE(read("FREQ=MONTHLY;BYDAY=2TU;BYMONTHDAY=0,32")->monthlyType());
  EXPECT_EQ(read("FREQ=MONTHLY;BYDAY=2TU;BYMONTHDAY=x")->monthlyType(), MonthlyType(MonthlyWeekday{2, Weekday::tu}));
  EXPECT_EQ(read("FREQ=DAILY;UNTIL=20250630T160000Z")->until(), DateTime::utc(2025, 6, 30, 16));
  EXPECT_EQ(read("FREQ=DAILY;UNTIL=20250630")->until(), DateTime::local(2025, 6, 30));
  EXPECT_FALSE(read("FREQ=DAILY;UNTIL=20250630T160000+0800")->until());
  EXPECT_EQ(read("FREQ=DAILY;INTERVAL=abc")->interval(), 1);
  EXPECT_EQ(read("FREQ=DAILY;INTERVAL=0")->interval(), 1);
  EXPECT_FALSE(read("FREQ=DAILY;COUNT=abc")->count());
}

TEST(RecurrenceDescription, Table) {
  using D = std::optional<DateTime>;
  SpecialEventData lunar;
  lunar.isLunar = true;
  SpecialEventData midAutumn = lunar;
  midAutumn.lunarMonth = 8;
  midAutumn.lunarDay = 15;
  SpecialEventData leap = lunar;
  leap.lunarMonth = 4;
  leap.lunarDay = 8;
  leap.isLeapMonth = true;
  struct Case {
    EventRecurrence rule;
    D start;
    std::optional<SpecialEventData> data;
    const char* text;
  };
  const Case cases[] = {
      {EventRecurrence(FrequencyType::daily, {.count = 1}), D(), std::nullopt, "单次"},
      {EventRecurrence(FrequencyType::daily, {.interval = 2, .count = 1}), D(), std::nullopt, "每2天，共1次"},
      {EventRecurrence(FrequencyType::daily), D(), std::nullopt, "每天"},
      {EventRecurrence(FrequencyType::daily, {.interval = 3, .until = DateTime::local(2025, 6, 30)}), D(), std::nullopt,
       "每3天，直到2025年6月30日"},
      {EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday}), D(), std::nullopt, "法定工作日"},
      {EventRecurrence(FrequencyType::daily, {.interval = 2, .count = 10, .dateFilter = RecurrenceDateFilter::legalHoliday}), D(),
       std::nullopt, "每2天的法定节假日，共10次"},
      {EventRecurrence(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::fr, Weekday::mo, Weekday::tu, Weekday::we, Weekday::th}}),
       D(), std::nullopt, "周一到周五"},
      {EventRecurrence(FrequencyType::weekly, {.interval = 2, .byWeekdays = QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr}}),
       D(), std::nullopt, "每2周的一、二、三、四、五"},
      {EventRecurrence(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::we}}), D(), std::nullopt, "每周三"},
      {EventRecurrence(FrequencyType::weekly, {.interval = 2, .byWeekdays = QList<Weekday>{Weekday::we}}), D(), std::nullopt, "每2周的周三"},
      {EventRecurrence(FrequencyType::weekly, {.interval = 2}), DateTime::local(2025, 1, 1), std::nullopt, "每2周的三"},
      {EventRecurrence(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::we, Weekday::fr}}), D(), std::nullopt,
       "每周的一、三、五"},
      {EventRecurrence(FrequencyType::monthly), DateTime::local(2025, 1, 15), std::nullopt, "每月15号"},
      {EventRecurrence(FrequencyType::monthly, {.interval = 3, .monthlyType = MonthlyDay::multiple({1, -1})}), D(), std::nullopt,
       "每3个月1号、最后一天"},
      {EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyWeekday{-2, Weekday::fr}}), D(), std::nullopt, "每月的倒数第二个周五"},
      {EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyWeekday{6, Weekday::mo}}), D(), std::nullopt, "每月的6个周一"},
      // 2025-02-03 is 初六 of the first lunar month; 2025-02-02 is 初五.
      {EventRecurrence(FrequencyType::monthly), DateTime::local(2025, 2, 2), lunar, "每月初五"},
      {EventRecurrence(FrequencyType::yearly, {.monthlyType = MonthlyDay(1), .byMonths = QList<Month>{Month::mar, Month::sep}}), D(),
       std::nullopt, "每年的3月、9月1号"},
      {EventRecurrence(FrequencyType::yearly, {.monthlyType = MonthlyWeekday{2, Weekday::su}, .byMonths = QList<Month>{Month::mar}}), D(),
       std::nullopt, "每年3月第2个周日"},
      {EventRecurrence(FrequencyType::yearly), DateTime::local(2025, 12, 31), std::nullopt, "每年的12月31号"},
      {EventRecurrence(FrequencyType::yearly), DateTime::local(2025, 1, 1), midAutumn, "每年八月十五"},
      {EventRecurrence(FrequencyType::yearly), DateTime::local(2025, 1, 1), leap, "每年四月(闰)初八"},
      {EventRecurrence(FrequencyType::weekly, {.skipHolidays = true}), D(), std::nullopt, "每周，智能跳过休息日"},
      {EventRecurrence(FrequencyType::daily, {.skipHolidays = true, .skipAdjustedWorkdays = true}), D(), std::nullopt, "每天，智能跳过"},
      // Imported listed dates (RDATE alone): how many, no repeat to name.
      {EventRecurrence(FrequencyType::daily, {.count = 4, .icsRuleText = QStringLiteral("RDATE:20250110T090000,20250117T090000,20250124T090000")}),
       D(), std::nullopt, "共4次"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EventRecurrenceDescription::toDescription(c.rule, c.start, c.data), QString::fromUtf8(c.text));
}

// An imported rule that picks by set position among several weekdays keeps
// the nearest N-th weekday in its fields ("the last Monday"); its name says
// what the rule itself selects.
TEST(RecurrenceDescription, SetPositionRulesAreNamedByWhatTheySelect) {
  struct Case {
    const char* rrule;
    const char* text;
  } cases[] = {
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "每月最后一个工作日"},
      {"FREQ=MONTHLY;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;WKST=SU;UNTIL=20251231", "每月最后一个工作日，直到2025年12月31日"},
      {"FREQ=MONTHLY;BYDAY=FR,MO,TU,WE,TH;BYSETPOS=1;COUNT=6", "每月第1个工作日，共6次"},
      {"FREQ=MONTHLY;INTERVAL=2;BYSETPOS=1;BYDAY=SA,SU", "每2个月第1个周六或周日"},
      {"FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR;BYMONTH=12;BYSETPOS=-2", "每年12月倒数第二个工作日"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=1,-1", "每月第1天、最后一天"},
      {"FREQ=WEEKLY;BYDAY=MO,WE,FR;BYSETPOS=-1", "每周最后一个周一或周三或周五"},
  };
  for (const Case& c : cases) {
    IcsRuleSource source;
    source.rrule = QString::fromLatin1(c.rrule);
    source.start = DateTime::local(2025, 1, 31, 9);
    const auto rule = EventRecurrence::fromIcsRule(source).rule;
    ASSERT_TRUE(rule && rule->expandsIcsRuleText()) << c.rrule;
    EXPECT_EQ(EventRecurrenceDescription::toDescription(*rule, source.start).toStdString(), std::string(c.text)) << c.rrule;
  }
}
