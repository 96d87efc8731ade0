#include "calendar/event/event_recurrence.h"

#include <gtest/gtest.h>

#include <random>

namespace {

EventRecurrence fromJsonText(const char* text) { return EventRecurrence::fromJson(*json::parse(QByteArray(text))); }

}  // namespace

TEST(EventRecurrence, ConstructorInvariants) {
  const EventRecurrence r(FrequencyType::weekly,
                          {.interval = 0,
                           .byWeekdays = QList<Weekday>{Weekday::fr, Weekday::mo, Weekday::fr},
                           .monthlyType = MonthlyType(MonthlyDay::multiple({0, 40}))});
  EXPECT_EQ(r.interval(), 1);
  EXPECT_EQ(*r.byWeekdays(), (QList<Weekday>{Weekday::fr, Weekday::mo}));
  EXPECT_FALSE(r.monthlyType());
  EXPECT_EQ(EventRecurrence(FrequencyType::daily, {.interval = -3}).interval(), 1);
  EXPECT_EQ(r.copyWith({.interval = 0}).interval(), 1);
  // An empty list stays an empty list.
  const EventRecurrence empty(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{}});
  EXPECT_EQ(empty.toJson()["byWeekdays"].dump(), "[]");
}

TEST(EventRecurrence, JsonReadingTable) {
  struct Case {
    const char* json;
    std::function<void(const EventRecurrence&)> check;
  };
  const Case cases[] = {
      {R"({"frequency":0})", [](const EventRecurrence& r) { EXPECT_EQ(r.interval(), 1); }},
      {R"({"frequency":0,"interval":0})", [](const EventRecurrence& r) { EXPECT_EQ(r.interval(), 1); }},
      {R"({"frequency":0,"interval":-3})", [](const EventRecurrence& r) { EXPECT_EQ(r.interval(), 1); }},
      {R"({"frequency":2,"monthlyType":{"type":"MonthlyDay","days":[0,32,5,5,-1,-32]}})",
       [](const EventRecurrence& r) { EXPECT_EQ(std::get<MonthlyDay>(*r.monthlyType()).days, (QList<int>{5, -1})); }},
      {R"({"frequency":2,"monthlyType":{"type":"MonthlyDay","days":[3,"3","x"]}})",
       [](const EventRecurrence& r) { EXPECT_EQ(std::get<MonthlyDay>(*r.monthlyType()).days, (QList<int>{3})); }},
      {R"({"frequency":2,"monthlyType":{"type":"MonthlyDay","days":[0,40]}})",
       [](const EventRecurrence& r) { EXPECT_FALSE(r.monthlyType()); }},
      {R"({"frequency":2,"monthlyType":{"type":"MonthlyWeekday","weekday":7,"weekNumber":1}})",
       [](const EventRecurrence& r) { EXPECT_FALSE(r.monthlyType()); }},
      {R"({"frequency":2,"monthlyType":{"type":"MonthlyWeekday","weekday":"2","weekNumber":1}})",
       [](const EventRecurrence& r) { EXPECT_FALSE(r.monthlyType()); }},
      {R"({"frequency":2,"monthlyType":{"type":"MonthlyWeekday","weekday":2,"weekNumber":9}})",
       [](const EventRecurrence& r) {
         EXPECT_EQ(std::get<MonthlyWeekday>(*r.monthlyType()), (MonthlyWeekday{9, Weekday::we}));
       }},
      {R"({"frequency":0,"dateFilter":"legalHoliday"})",
       [](const EventRecurrence& r) { EXPECT_EQ(r.dateFilter(), RecurrenceDateFilter::legalHoliday); }},
      {R"({"frequency":0,"dateFilter":2})", [](const EventRecurrence& r) { EXPECT_FALSE(r.dateFilter()); }},
      {R"({"frequency":0,"dateFilter":-1})", [](const EventRecurrence& r) { EXPECT_FALSE(r.dateFilter()); }},
      {R"({"frequency":0,"dateFilter":"LegalHoliday"})", [](const EventRecurrence& r) { EXPECT_FALSE(r.dateFilter()); }},
      {R"({"frequency":0,"dateFilter":""})", [](const EventRecurrence& r) { EXPECT_FALSE(r.dateFilter()); }},
      {R"({"frequency":0,"skipHolidays":"true","skipAdjustedWorkdays":1})",
       [](const EventRecurrence& r) {
         EXPECT_FALSE(r.skipHolidays());
         EXPECT_FALSE(r.skipAdjustedWorkdays());
       }},
      {R"({"frequency":0,"until":""})", [](const EventRecurrence& r) { EXPECT_FALSE(r.until()); }},
      {R"({"frequency":0,"until":"2025-03-01"})",
       [](const EventRecurrence& r) { EXPECT_EQ(*r.until(), DateTime::local(2025, 3, 1)); }},
      {R"({"frequency":0,"until":"2025-03-01T15:59:59.000Z"})",
       [](const EventRecurrence& r) { EXPECT_EQ(*r.until(), DateTime::utc(2025, 3, 1, 15, 59, 59)); }},
      {R"({"frequency":1,"byWeekdays":[4,0,4]})",
       [](const EventRecurrence& r) { EXPECT_EQ(*r.byWeekdays(), (QList<Weekday>{Weekday::fr, Weekday::mo})); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(fromJsonText(c.json));
  }
}

TEST(EventRecurrence, JsonRejectsMalformedRules) {
  for (const char* bad : {R"({})", R"({"frequency":4})", R"({"frequency":"0"})", R"({"frequency":0,"interval":"2"})",
                          R"({"frequency":0,"count":1.5})", R"({"frequency":1,"byWeekdays":[7]})",
                          R"({"frequency":1,"byWeekdays":"1"})", R"({"frequency":1,"weekStart":9})",
                          R"({"frequency":3,"byMonths":[12]})", R"({"frequency":0,"until":"tomorrow"})",
                          R"({"frequency":0,"until":5})",
                          R"({"frequency":2,"monthlyType":{"type":"MonthlyWeekday","weekday":1,"weekNumber":"x"}})"}) {
    EXPECT_THROW(fromJsonText(bad), RecurrenceFormatError) << bad;
  }
}

TEST(EventRecurrence, JsonWritesElevenKeysInOrder) {
  const EventRecurrence r(FrequencyType::monthly, {.monthlyType = MonthlyWeekday{-1, Weekday::fr}, .count = 10});
  EXPECT_EQ(json::dump(r.toJson()),
            QStringLiteral(R"({"frequency":2,"interval":1,"byWeekdays":null,"weekStart":0,)"
                           R"("monthlyType":{"type":"MonthlyWeekday","weekNumber":-1,"weekday":4},"byMonths":null,)"
                           R"("until":null,"count":10,"dateFilter":null,"skipHolidays":false,"skipAdjustedWorkdays":false})"));
}

// Writing and reading back keeps every field, for randomly built rules.
TEST(EventRecurrence, RandomizedJsonRoundTrip) {
  std::mt19937 rng(20251216);
  const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  for (int i = 0; i < 500; ++i) {
    EventRecurrence::Options o;
    o.interval = pick(5) - 1;
    if (pick(2)) {
      QList<Weekday> days;
      for (int k = pick(5); k > 0; --k) days << Weekday(pick(7));
      o.byWeekdays = days;
    }
    o.weekStart = Weekday(pick(7));
    switch (pick(3)) {
      case 0: {
        QList<int> days;
        for (int k = pick(4) + 1; k > 0; --k) days << pick(70) - 35;
        o.monthlyType = MonthlyDay::multiple(days);
        break;
      }
      case 1: o.monthlyType = MonthlyWeekday{pick(11) - 5, Weekday(pick(7))}; break;
      default: break;
    }
    if (pick(2)) {
      QList<Month> months;
      for (int k = pick(4); k > 0; --k) months << Month(pick(12));
      o.byMonths = months;
    }
    if (pick(3) == 0) o.until = DateTime::local(2000 + pick(50), 1 + pick(12), 1 + pick(28), pick(24), pick(60), pick(60), pick(1000));
    else if (pick(3) == 0) o.until = DateTime::utc(2000 + pick(50), 1 + pick(12), 1 + pick(28), pick(24), 0, 0, 0, pick(1000));
    if (pick(2)) o.count = pick(100);
    if (pick(3) == 0) o.dateFilter = RecurrenceDateFilter(pick(2));
    o.skipHolidays = pick(2);
    o.skipAdjustedWorkdays = pick(2);
    const EventRecurrence rule(FrequencyType(pick(4)), o);
    const Json written = rule.toJson();
    const EventRecurrence back = EventRecurrence::fromJson(*json::parse(json::dump(written)));
    ASSERT_EQ(back, rule) << written.dump();
    ASSERT_EQ(back.toJson(), written);
  }
}

TEST(EventRecurrence, StandardFallback) {
  const EventRecurrence daily(FrequencyType::daily, {.interval = 3,
                                                     .until = DateTime::local(2025, 6, 30),
                                                     .dateFilter = RecurrenceDateFilter::legalWorkday});
  const EventRecurrence weekly = daily.toStandardRecurrenceFallback();
  EXPECT_EQ(weekly, EventRecurrence(FrequencyType::weekly,
                                    {.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th,
                                                                  Weekday::fr},
                                     .until = DateTime::local(2025, 6, 30)}));
  const EventRecurrence holidays(FrequencyType::daily, {.weekStart = Weekday::su,
                                                        .dateFilter = RecurrenceDateFilter::legalHoliday});
  EXPECT_EQ(*holidays.toStandardRecurrenceFallback().byWeekdays(), (QList<Weekday>{Weekday::sa, Weekday::su}));
  EXPECT_EQ(holidays.toStandardRecurrenceFallback().weekStart(), Weekday::su);
  const EventRecurrence monthly(FrequencyType::monthly, {.monthlyType = MonthlyDay(15),
                                                         .dateFilter = RecurrenceDateFilter::legalHoliday,
                                                         .skipHolidays = true});
  EXPECT_EQ(monthly.toStandardRecurrenceFallback(), EventRecurrence(FrequencyType::monthly,
                                                                    {.monthlyType = MonthlyDay(15), .skipHolidays = true}));
  const EventRecurrence plain(FrequencyType::daily);
  EXPECT_EQ(plain.toStandardRecurrenceFallback(), plain);
  EXPECT_FALSE(monthly.copyWith({.dateFilter = RecurrenceDateFilter::legalWorkday, .clearDateFilter = true}).dateFilter());
}
