// The desktop calendar's sync plan, exclusion records and record conversion,
// as tables of plain values.

#include "accounts/desktop/system_calendar_pull.h"
#include "accounts/desktop/system_calendar_exclusions.h"
#include "accounts/desktop/system_calendar_sync_worker.h"
#include "time/time_zone_database.h"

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


TEST(SystemCalendarPlan, BlankAndRepeatedDeviceIdsCountOnce) {
  const auto r = buildSystemCalendarSyncPlan(message(Json::array(), Json::array({device(" ", "x", "2024-01-05T09:00:00"),
                                                                                 device("a", "first", "2024-01-05T09:00:00"),
                                                                                 device("a", "second", "2024-01-05T09:00:00")})));
  EXPECT_EQ(r.plan["fetchedCount"], 1);
  ASSERT_EQ(r.plan["insertEvents"].size(), 1u);
  EXPECT_EQ(json::getString(r.plan["insertEvents"][0], "eventTitle"), QStringLiteral("first"));
}

TEST(SystemCalendarPlan, LocalEventsWithoutRemoteOrOwnIdAreNeverDeleted) {
  const auto r = buildSystemCalendarSyncPlan(
      message(Json::array({local("keep", "", "no remote", "2024-01-05T09:00:00"), local("", "gone", "no id", "2024-01-05T09:00:00")}),
              Json::array()));
  EXPECT_TRUE(r.plan["deleteIds"].empty());
}

TEST(SystemCalendarPlan, DuplicatesOfOneDeviceEvent) {
  struct Case {
    const char* name;
    const char* firstTitle;
    const char* secondTitle;
    bool deviceExists;
    QStringList deleted;  // in the order found: the group's others, then what the device lacks
    int updates;
  } cases[] = {
      {"the equal one stays", "old", "same", true, {"l1", "l3"}, 0},
      {"none equal: the first stays and is updated", "old", "older", true, {"l2", "l3"}, 1},
      {"device gone: both go, once each", "same", "same", false, {"l2", "l3", "l1"}, 0},
  };
  for (const Case& c : cases) {
    const Json locals = Json::array({local("l1", "d", c.firstTitle, "2024-01-05T09:00:00"),
                                     local("l2", " d ", c.secondTitle, "2024-01-05T09:00:00"),
                                     local("l3", "gone", "gone from the device", "2024-01-05T09:00:00"),
                                     local("l3", "gone", "a second copy", "2024-01-05T09:00:00")});
    const Json devices = c.deviceExists ? Json::array({device("d", "same", "2024-01-05T09:00:00")}) : Json::array();
    const auto r = buildSystemCalendarSyncPlan(message(locals, devices));
    EXPECT_EQ(ids(r.plan["deleteIds"]), c.deleted) << c.name;
    EXPECT_EQ(int(r.plan["updateEvents"].size()), c.updates) << c.name;
  }
}

TEST(SystemCalendarPlan, SignatureRulesTreatBothSidesAlike) {
  struct Case {
    const char* name;
    Json local;
    Json device;
    bool equal;
  } cases[] = {
      {"blanks at the ends and the flag forms", local("l", "d", " 组会 ", "2024-01-05T09:00:00", Json{{"allDay", 1}}),
       device("d", "组会\t", "2024-01-05T09:00:00", Json{{"eventAllDay", true}}), true},
      {"an ideographic space and a byte-order mark at the ends", local("l", "d", "\u3000组会", "2024-01-05T09:00:00"),
       device("d", "\uFEFF组会\u00A0", "2024-01-05T09:00:00"), true},
      {"white space inside a text counts", local("l", "d", "组 会", "2024-01-05T09:00:00"),
       device("d", "组会", "2024-01-05T09:00:00"), false},
      {"a reminder 15 minutes before", local("l", "d", "t", "2024-01-05T09:00:00",
                                             Json{{"reminders", R"([{"trigger":{"type":0,"offset":900000000},"action":0}])"}}),
       device("d", "t", "2024-01-05T09:00:00", Json{{"reminders", Json::array({Json{{"minutes", 15}}})}}), true},
      {"an empty device reminder list against none",
       local("l", "d", "t", "2024-01-05T09:00:00"),
       device("d", "t", "2024-01-05T09:00:00", Json{{"reminders", Json::array()}}), false},
      {"a wall clock in another zone", local("l", "d", "t", "2024-01-05T09:00:00.000", Json{{"startTimezone", "America/New_York"}}),
       device("d", "t", "2024-01-05T09:00:00", Json{{"eventStartTimeZone", "America/New_York"}}), true},
      {"a moved start", local("l", "d", "t", "2024-01-05T09:00:00"), device("d", "t", "2024-01-05T10:00:00"), false},
  };
  for (Case& c : cases) {
    // The wall-clock case: the device instant of 09:00 in New York.
    if (QString::fromLatin1(c.name).contains(QStringLiteral("zone"))) {
      const auto ny = TimeZoneDatabase::instance().find(QStringLiteral("America/New_York"));
      const qint64 ms = DateTime::local(2024, 1, 5, 9).wallClockToUtc(*ny)->millisecondsSinceEpoch();
      c.device["eventStartDate"] = ms;
      c.device["eventEndDate"] = ms;
      c.device["eventEndTimeZone"] = "America/New_York";
      c.local["endTimezone"] = "America/New_York";
    }
    const Json color = 0xFF2196F3LL;
    EXPECT_EQ(_localSignature(c.local) == _deviceSignature(c.device, &color, nullptr, nullptr), c.equal) << c.name;
  }
}

TEST(SystemCalendarPlan, DeviceRulesInTheLocalRulesShape) {
  struct Case {
    const char* name;
    Json rule;
    const char* byWeekDays;
    const char* monthlyType;
  } cases[] = {
      {"weekly on Monday and Wednesday", Json{{"frequency", 1}, {"byWeekDays", Json::array({3, 1})}}, "[0,2]", "null"},
      {"monthly on the second Tuesday", Json{{"frequency", 2}, {"byWeekDays", Json::array({Json{{"day", 2}, {"occurrence", 2}}})}},
       "[]", R"({"type":"MonthlyWeekday","days":[],"weekday":1,"weekNumber":2})"},
      {"monthly on days 31 and 1", Json{{"frequency", 2}, {"byMonthDays", Json::array({31, 1})}}, "[]",
       R"({"type":"MonthlyDay","days":[1,31],"weekday":null,"weekNumber":null})"},
      {"monthly on Tuesdays at set position 2",
       Json{{"frequency", 2}, {"byWeekDays", Json::array({Json{{"day", 2}}})}, {"bySetPositions", Json::array({2})}}, "[]",
       R"({"type":"MonthlyWeekday","days":[],"weekday":1,"weekNumber":2})"},
      {"weekly on Tuesdays ignores a set position",
       Json{{"frequency", 1}, {"byWeekDays", Json::array({2})}, {"bySetPositions", Json::array({2})}}, "[1]", "null"},
  };
  for (const Case& c : cases) {
    const auto signature = json::parse(_deviceRecurrenceSignature(&c.rule));
    ASSERT_TRUE(signature) << c.name;
    EXPECT_EQ(json::dump((*signature)["byWeekDays"]), QString::fromLatin1(c.byWeekDays)) << c.name;
    EXPECT_EQ(json::dump((*signature)["monthlyType"]), QString::fromUtf8(c.monthlyType)) << c.name;
  }
  const Json notAList{{"frequency", 1}, {"byWeekDays", 3}};
  EXPECT_THROW((void)_deviceRecurrenceSignature(&notAList), std::invalid_argument);
  const Json bad = message(Json::array(), Json::array({device("d", "t", "2024-01-05T09:00:00", Json{{"recurrenceRule", notAList}})}));
  EXPECT_FALSE(buildSystemCalendarSyncPlan(bad).error.isEmpty()) << "a malformed rule fails the whole plan";
  EXPECT_FALSE(buildSystemCalendarSyncPlan(Json{{"localEvents", "x"}}).error.isEmpty());
}

TEST(SystemCalendarPlan, ConvertedSeriesEqualTheirDeviceRecord) {
  // What a pull stores compares equal at the next pull: no rewrite of unchanged series.
  const Json rules[] = {
      Json{{"frequency", 1}, {"interval", 2}, {"byWeekDays", Json::array({1, 3})}, {"weekStart", 1}, {"until", "2025-12-31T00:00:00.000Z"}},
      Json{{"frequency", 2}, {"byWeekDays", Json::array({Json{{"day", 2}, {"occurrence", 2}}})}},
      Json{{"frequency", 2}, {"byMonthDays", Json::array({31, 1})}, {"count", 10}},
      Json{{"frequency", 3}, {"byMonths", Json::array({3})}},
      Json{{"frequency", 2}, {"byWeekDays", Json::array({Json{{"day", 2}}})}, {"bySetPositions", Json::array({2})}},
      Json{{"frequency", 2}, {"byWeekDays", Json::array({2})}, {"bySetPositions", Json::array({-1})}},
      Json{{"frequency", 2}, {"byWeekDays", Json::array({1, 2, 3, 4, 5})}, {"bySetPositions", Json::array({-1})}},
  };
  for (Json rule : rules) {
    rule["weekStart"] = rule.value("weekStart", 1);  // as the data server's records always carry it
    const Json d = device("d", "t", "2025-04-07T08:30:00",
                          Json{{"recurrenceRule", rule}, {"reminders", Json::array({Json{{"minutes", 10}}})}});
    const CalendarEvent e = convertSystemDeviceEventToCalendarEvent(QStringLiteral("cal"), 0xFF2196F3u, d);
    const Json color = 0xFF2196F3LL;
    EXPECT_EQ(_localSignature(e.toJsonFull()).toStdString(), _deviceSignature(d, &color, nullptr, nullptr).toStdString())
        << rule.dump();
  }
}

// "The last weekday of the month" and "the last Monday" share their nearest
// N-th weekday: a stored copy of one never passes for the other, so a pull
// repairs a series once stored reduced and follows a desktop edit between them.
TEST(SystemCalendarPlan, ASetPositionOverWeekdaysIsNotTheNthWeekdayItResembles) {
  const Json lastWeekday{{"frequency", 2}, {"byWeekDays", Json::array({1, 2, 3, 4, 5})}, {"bySetPositions", Json::array({-1})},
                         {"weekStart", 1}};
  const Json lastMonday{{"frequency", 2}, {"byWeekDays", Json::array({Json{{"day", 1}, {"occurrence", -1}}})}, {"weekStart", 1}};
  const auto deviceWith = [](const Json& rule) {
    return device("d", "t", "2025-05-30T08:30:00", Json{{"recurrenceRule", rule}, {"reminders", Json::array({Json{{"minutes", 10}}})}});
  };
  const auto stored = [&](const Json& rule) {
    return convertSystemDeviceEventToCalendarEvent(QStringLiteral("cal"), 0xFF2196F3u, deviceWith(rule)).toJsonFull();
  };
  // The same series as an older pull stored it: the last Monday, no kept rule.
  Json reduced = stored(lastWeekday);
  Json reducedRule = *json::parse(reduced["recurrence"].get<QString>());
  reducedRule.erase("icsRuleText");
  reduced["recurrence"] = json::dump(reducedRule);
  struct Case {
    const char* name;
    Json local;
    Json device;
    bool equal;
  } cases[] = {
      {"the last weekday as pulled", stored(lastWeekday), deviceWith(lastWeekday), true},
      {"the last Monday as pulled", stored(lastMonday), deviceWith(lastMonday), true},
      {"the last weekday stored as the last Monday", reduced, deviceWith(lastWeekday), false},
      {"the last weekday changed on the desktop to the last Monday", stored(lastWeekday), deviceWith(lastMonday), false},
      {"the last Monday changed on the desktop to the last weekday", stored(lastMonday), deviceWith(lastWeekday), false},
  };
  const Json color = 0xFF2196F3LL;
  for (const Case& c : cases)
    EXPECT_EQ(_localSignature(c.local) == _deviceSignature(c.device, &color, nullptr, nullptr), c.equal) << c.name;
}

TEST(SystemCalendarPull, ConversionTable) {
  const auto ruleOf = [](Json rule) {
    return convertSystemDeviceEventToCalendarEvent(QStringLiteral("c"), 0, device("d", "t", "2025-04-07T08:30:00",
                                                                                 Json{{"recurrenceRule", rule}}))
        .recurrence;
  };
  EXPECT_EQ(ruleOf(Json{{"frequency", 0}})->frequency(), FrequencyType::daily) << "hourly and finer become daily";
  const auto secondTuesday = ruleOf(Json{{"frequency", 2}, {"byWeekDays", Json::array({Json{{"day", 2}, {"occurrence", 2}}})}});
  EXPECT_EQ(std::get<MonthlyWeekday>(*secondTuesday->monthlyType()), (MonthlyWeekday{2, Weekday::tu}));
  const auto lastTuesday = ruleOf(Json{{"frequency", 2}, {"byWeekDays", Json::array({2})}, {"bySetPositions", Json::array({-1})}});
  EXPECT_EQ(std::get<MonthlyWeekday>(*lastTuesday->monthlyType()), (MonthlyWeekday{-1, Weekday::tu}));
  EXPECT_FALSE(ruleOf(Json{{"frequency", 2}, {"byWeekDays", Json::array({2})}})->monthlyType());
  // "The last weekday of the month" is not the last Monday: the desktop's rule
  // is kept, written back as it came, and its dates are the months' last weekdays.
  const Json lastWeekdayRule{{"frequency", 2}, {"byWeekDays", Json::array({1, 2, 3, 4, 5})}, {"bySetPositions", Json::array({-1})}};
  const CalendarEvent lastWeekday = convertSystemDeviceEventToCalendarEvent(
      QStringLiteral("c"), 0, device("d", "t", "2025-04-30T08:30:00", Json{{"recurrenceRule", lastWeekdayRule}}));
  ASSERT_TRUE(lastWeekday.recurrence);
  EXPECT_EQ(lastWeekday.recurrence->keptRrule(), QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"));
  QStringList lastWeekdays;
  for (const DateTime& at : lastWeekday.generateAllOccurrences(DateTime::local(2025, 9, 1), DateTime::local(2025, 5, 1)))
    lastWeekdays << at.toLocal().toIso8601().left(10);
  EXPECT_EQ(lastWeekdays, (QStringList{"2025-05-30", "2025-06-30", "2025-07-31", "2025-08-29"}));
  const auto days = ruleOf(Json{{"frequency", 2}, {"byMonthDays", Json::array({0, 15, 32, -1})}});
  EXPECT_EQ(std::get<MonthlyDay>(*days->monthlyType()).days, (QList<int>{15, -1}));
  const EventReminder after = _deviceReminderTriggerFromMinutes(-15);
  EXPECT_EQ(after.trigger.type, ReminderTriggerType::afterStart);
  EXPECT_EQ(after.trigger.offset, Duration(15LL * 60'000'000));
  EXPECT_EQ(_deviceReminderTriggerFromMinutes(std::nullopt).trigger.offset, Duration(0));
}

TEST(SystemCalendarPull, DeviceIndexPrefersTheEarliestSeries) {
  const Json series{{"frequency", 1}};
  const Json events = Json::array({device("a", "single", "2024-01-01T00:00:00"),
                                   device("a", "late series", "2024-03-01T00:00:00", Json{{"recurrenceRule", series}}),
                                   device("a", "early series", "2024-02-01T00:00:00", Json{{"recurrenceRule", series}}),
                                   device("a", "single again", "2024-01-01T00:00:00")});
  const SystemDeviceIndex index = SystemCalendarPull::_indexSystemDeviceEvents(events);
  ASSERT_EQ(index.order.size(), 1);
  EXPECT_EQ(json::getString(index.byId["a"], "eventTitle"), QStringLiteral("early series"));
}

TEST(SystemCalendarPull, AutomaticModeTracksTheWindowAndSeries) {
  const DateTime now = DateTime::local(2025, 5, 1);
  const DateTime start = now.addDays(-365), end = now.addDays(365);
  const auto event = [](const char* remote, DateTime at, bool series) {
    CalendarEventFields f;
    f.remoteId = QString::fromLatin1(remote);
    f.title = QStringLiteral("t");
    f.start = at;
    if (series) f.recurrence = EventRecurrence(FrequencyType::weekly);
    return CalendarEvent(f);
  };
  const CalendarEvent old = event("r", now.addDays(-400), false);
  EXPECT_FALSE(SystemCalendarPull::_shouldTrackForAutomaticSystemSync(old, start, end));
  EXPECT_FALSE(SystemCalendarPull::_canDeleteInAutomaticSystemSync(old, start, end)) << "a single event 400 days ago stays";
  const CalendarEvent series = event("r", now.addDays(-400), true);
  EXPECT_TRUE(SystemCalendarPull::_shouldTrackForAutomaticSystemSync(series, start, end));
  EXPECT_FALSE(SystemCalendarPull::_canDeleteInAutomaticSystemSync(series, start, end)) << "series are never deleted";
  EXPECT_FALSE(SystemCalendarPull::_shouldTrackForAutomaticSystemSync(event("", now, false), start, end));
  EXPECT_TRUE(SystemCalendarPull::_canDeleteInAutomaticSystemSync(event("r", now, false), start, end));
}

TEST(SystemCalendarExclusions, EdgeCases) {
  const auto zone = [](const char* id) { return TimeZoneDatabase::instance().find(QString::fromLatin1(id)); };
  struct Case {
    const char* name;
    Json record;
    const char* zone;
    QStringList days;
  } cases[] = {
      {"zoned values count by their date", Json{{"exdate", "EXDATE;TZID=Asia/Shanghai:20240105T090000,20240106T090000"}},
       "America/New_York", {"2024-01-05", "2024-01-06"}},
      {"a date", Json{{"exdate", "EXDATE;VALUE=DATE:20240105"}}, "UTC", {"2024-01-05"}},
      {"UTC in Shanghai", Json{{"exdate", "EXDATE:20240104T200000Z"}}, "Asia/Shanghai", {"2024-01-05"}},
      {"UTC in New York", Json{{"exdate", "EXDATE:20240104T200000Z"}}, "America/New_York", {"2024-01-04"}},
      {"impossible and dashed dates", Json{{"exdate", "EXDATE:20240230,2024-01-05"}}, "UTC", {}},
      {"one day twice", Json{{"exdate", "EXDATE:20240104T200000Z\nEXDATE;VALUE=DATE:20240105"}}, "Asia/Shanghai", {"2024-01-05"}},
      {"detached starts, non-numbers skipped", Json{{"exceptionStartsMs", Json::array({1704384000000LL, "x"})}}, "UTC",
       {"2024-01-04"}},
      {"lines sorted", Json{{"exdate", "EXDATE:20240107\r\nEXDATE:20240105"}}, "UTC", {"2024-01-05", "2024-01-07"}},
  };
  for (const Case& c : cases) {
    const auto days = parseSystemCalendarExclusions(c.record, *zone(c.zone));
    ASSERT_TRUE(days) << c.name;
    QStringList texts;
    for (const DateTime& d : *days) texts << d.toIso8601().left(10);
    EXPECT_EQ(texts, c.days) << c.name;
  }
  EXPECT_FALSE(parseSystemCalendarExclusions(Json{{"exceptionStartsMs", 5}}, *zone("UTC")));
  EXPECT_FALSE(parseSystemCalendarExclusions(Json{{"exceptionStartsMs", Json::array({1e22})}}, *zone("UTC")));
}

}  // namespace system_calendar_plan_test
