#include "calendar/calendar_manager.h"
#include "calendar/work_state_manager.h"
#include "calendar/work_state_snapshot.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSignalSpy>

namespace {

Json table(const Json& version, std::initializer_list<std::pair<const char*, const char*>> entries) {
  Json data = Json::array();
  for (auto [date, state] : entries) data.push_back(Json{{"date", date}, {"state", state}});
  return Json{{"version", version}, {"data", data}};
}

struct WorkStateFixture {
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<Engine> engine;
  WorkStateFixture() {
    Engine::Options o;
    o.preferences = prefs;
    engine = std::make_unique<Engine>(o);
  }
  CalendarManager& calendar() { return engine->get<CalendarManager>(); }
  WorkStateManager& manager() { return engine->get<WorkStateManager>(); }
};

TEST(WorkStateSnapshot, BuiltInTableHasTheKnownDays) {
  const auto& bundled = WorkStateSnapshot::bundled();
  EXPECT_EQ(bundled.version(), "2611");
  ASSERT_EQ(bundled.data().size(), 106u);
  std::map<QString, std::pair<int, int>> perYear;  // year → (rest, work)
  for (const auto& [key, mark] : bundled.data()) {
    auto& counts = perYear[key.left(4)];
    (mark == "休" ? counts.first : counts.second)++;
  }
  EXPECT_EQ(perYear["2025"], std::make_pair(28, 5));
  EXPECT_EQ(perYear["2026"], std::make_pair(33, 6));
  EXPECT_EQ(perYear["2027"], std::make_pair(29, 5));
  // The built-in table passes its own validation.
  auto reparsed = WorkStateSnapshot::parse(bundled.toJson());
  ASSERT_TRUE(reparsed);
  EXPECT_EQ(reparsed->data().size(), 106u);
}

TEST(WorkStateSnapshot, ParseRejectsAnyBadEntry) {
  Json tooMany = table("2612", {});
  for (int i = 0; i < 10001; ++i) {
    const QDate d = QDate(1990, 1, 1).addDays(i);
    tooMany["data"].push_back(Json{{"date", d.toString("yyyyMMdd")}, {"state", "休"}});
  }
  Json exactlyMax = tooMany;
  exactlyMax["data"].erase(exactlyMax["data"].size() - 1);

  struct Case {
    const char* what;
    Json value;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"good", table("2612", {{"20260101", "休"}, {"20260104", "班"}}), true},
      {"29 Feb of a common year", table("2612", {{"20250229", "休"}}), false},
      {"29 Feb of a leap year", table("2612", {{"20240229", "休"}}), true},
      {"month 13", table("2612", {{"20251301", "休"}}), false},
      {"year 1899", table("2612", {{"18991231", "休"}}), false},
      {"year 2101", table("2612", {{"21010101", "休"}}), false},
      {"short key", table("2612", {{"2026011", "休"}}), false},
      {"non-digit key", table("2612", {{"2026-1-1", "休"}}), false},
      {"unknown mark", table("2612", {{"20260101", "假"}}), false},
      {"repeated date", table("2612", {{"20260101", "休"}, {"20260101", "休"}}), false},
      {"version 0", table("0", {{"20260101", "休"}}), false},
      {"version 000", table("000", {{"20260101", "休"}}), false},
      {"version 12a", table("12a", {{"20260101", "休"}}), false},
      {"numeric version", table(2612, {{"20260101", "休"}}), false},
      {"21 digits", table("123456789012345678901", {{"20260101", "休"}}), false},
      {"20 digits", table("12345678901234567890", {{"20260101", "休"}}), true},
      {"empty data", table("2612", {}), false},
      {"10001 entries", tooMany, false},
      {"10000 entries", exactlyMax, true},
      {"not an object", Json::array(), false},
      {"missing state", Json{{"version", "2612"}, {"data", Json::array({Json{{"date", "20260101"}}})}}, false},
      {"element not a map", Json{{"version", "2612"}, {"data", Json::array({"20260101"})}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkStateSnapshot::parse(c.value).has_value(), c.accepted) << c.what;
}

TEST(WorkStateSnapshot, VersionsCompareAsBigIntegers) {
  EXPECT_GT(WorkStateSnapshot::compareVersions("12345678901234567890", "2611"), 0);
  EXPECT_LT(WorkStateSnapshot::compareVersions("2611", "99999999999999999999"), 0);
  EXPECT_EQ(WorkStateSnapshot::compareVersions("002611", "2611"), 0);
  EXPECT_GT(WorkStateSnapshot::compareVersions("2612", "2611"), 0);
  EXPECT_LT(WorkStateSnapshot::compareVersions("999", "1000"), 0);
  EXPECT_EQ(WorkStateSnapshot::parseVersion(Json("007")), QString("007"));  // leading zeros stay
}

TEST(WorkState, KnownDatesOfTheBuiltInTable) {
  WorkStateFixture f;
  auto& cal = f.calendar();
  struct Case {
    int y, m, d;
    const char* state;
    bool legalHoliday, legalWorkday, weekend;
  };
  const Case cases[] = {
      {2025, 1, 26, "班", false, true, true},   // an adjusted Sunday
      {2025, 10, 8, "休", true, false, false},  // a rest Wednesday
      {2025, 3, 8, "", true, false, true},      // an ordinary Saturday
      {2025, 3, 10, "", false, true, false},    // an ordinary Monday
      {2026, 2, 15, "休", true, false, true},
      {2026, 2, 28, "班", false, true, true},
      {2027, 6, 9, "休", true, false, false},
      {2027, 10, 9, "班", false, true, true},
      {2030, 10, 1, "", false, true, false},    // outside the table: weekdays only
      {2030, 10, 5, "", true, false, true},
      {2025, 2, 30, "", true, false, true},     // invalid: rolls to Sunday 2 March
      {2025, 13, 1, "", false, true, false},    // rolls to Thursday 1 January 2026
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
    EXPECT_EQ(cal.getWorkState(c.y, c.m, c.d), QString::fromUtf8(c.state));
    EXPECT_EQ(cal.isLegalHoliday(c.y, c.m, c.d), c.legalHoliday);
    EXPECT_EQ(cal.isLegalWorkday(c.y, c.m, c.d), c.legalWorkday);
    EXPECT_EQ(CalendarManager::isWeekend(c.y, c.m, c.d), c.weekend);
  }
}

TEST(WorkState, EqualVersionIsNotAppliedAgain) {
  WorkStateFixture f;
  QSignalSpy spy(&f.calendar(), &CalendarManager::workStateChanged);
  EXPECT_FALSE(f.calendar().applyWorkStateSnapshot(table("2611", {{"20260101", "休"}})));
  EXPECT_FALSE(f.calendar().applyWorkStateSnapshot(Json("garbage")));
  EXPECT_EQ(f.calendar().workStateChanges(), 0);
  EXPECT_EQ(spy.count(), 0);
}

TEST(WorkState, ANewerTableReplacesWholeYears) {
  WorkStateFixture f;
  auto& cal = f.calendar();
  ASSERT_TRUE(cal.applyWorkStateSnapshot(table("2612", {{"20260101", "休"}})));
  EXPECT_EQ(cal.workStateChanges(), 1);
  EXPECT_EQ(cal.workStateVersion(), "2612");
  EXPECT_EQ(cal.getWorkState(2026, 1, 1), "休");
  EXPECT_EQ(cal.getWorkState(2026, 1, 4), "");  // 2026's other marks are gone
  EXPECT_EQ(cal.getWorkState(2026, 10, 1), "");
  EXPECT_EQ(cal.getWorkState(2025, 1, 26), "班");  // 2025 and 2027 stay
  EXPECT_EQ(cal.getWorkState(2027, 10, 9), "班");
  EXPECT_EQ(cal.workState().size(), 106u - 39u + 1u);

  ASSERT_TRUE(cal.applyWorkStateSnapshot(table("2700", {{"20281002", "休"}, {"20281007", "班"}})));
  EXPECT_EQ(cal.getWorkState(2028, 10, 2), "休");
  EXPECT_EQ(cal.getWorkState(2028, 10, 7), "班");
  EXPECT_EQ(cal.getWorkState(2026, 1, 1), "休");
  EXPECT_EQ(cal.getWorkState(2025, 10, 8), "休");
  EXPECT_EQ(cal.workStateChanges(), 2);

  // The export reads back as the same table.
  auto exported = WorkStateSnapshot::parse(cal.exportWorkStateSnapshot());
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->version(), "2700");
  EXPECT_EQ(exported->data(), cal.workState());
}

TEST(WorkState, PopupEngineTakesTheMainWindowsExport) {
  WorkStateFixture mainWindow, popup;
  ASSERT_TRUE(mainWindow.calendar().applyWorkStateSnapshot(table("2612", {{"20260102", "班"}})));
  EXPECT_TRUE(popup.calendar().applyWorkStateSnapshot(mainWindow.calendar().exportWorkStateSnapshot()));
  EXPECT_EQ(popup.calendar().workState(), mainWindow.calendar().workState());
  EXPECT_FALSE(popup.calendar().applyWorkStateSnapshot(mainWindow.calendar().exportWorkStateSnapshot()));
}

TEST(WorkState, MakeupHolidayTable) {
  EXPECT_EQ(CalendarManager::getMakeupHolidayDate("20260214"), QString("20260217"));
  EXPECT_EQ(CalendarManager::getMakeupHolidayDate("20250126"), QString("20250129"));
  EXPECT_EQ(CalendarManager::getMakeupHolidayDate("20271009"), QString("20271001"));
  EXPECT_FALSE(CalendarManager::getMakeupHolidayDate("20260215"));
  EXPECT_FALSE(CalendarManager::getMakeupHolidayDate(""));
}

TEST(WorkState, PassedWorkdaysCountsEveryKindOfDay) {
  WorkStateFixture f;
  auto& cal = f.calendar();
  struct Case {
    int y, m, d, days;
    PassedWorkdays expected;
  };
  const Case cases[] = {
      // 1–8 Oct rest, 9–10 weekdays, 11 Oct a Saturday made a working day.
      {2025, 10, 1, 10, {3, 0, 8, 1, 11}},
      // Backward: Sat 4 Oct ("休") and the two days before it (2, 3 Oct "休").
      {2025, 10, 4, -2, {0, 0, 3, 0, 3}},
      // Mon 3 Mar 2025 … Sun 16 Mar: two ordinary weeks.
      {2025, 3, 3, 13, {10, 4, 0, 0, 14}},
      // A single ordinary Saturday.
      {2025, 3, 8, 0, {0, 1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1-%2-%3 %4").arg(c.y).arg(c.m).arg(c.d).arg(c.days).toStdString());
    auto got = cal.getPassedWorkdays(c.y, c.m, c.d, c.days);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.expected);
    EXPECT_EQ(got->workdayCount + got->weekendCount + got->holidayCount, got->totalDays);
  }
  // A whole year against a day-by-day count.
  PassedWorkdays slow;
  for (int i = 0; i <= 364; ++i) {
    const auto d = CalendarManager::addDays(2026, 1, 1, i);
    const QString mark = cal.getWorkState(d.year, d.month, d.day);
    slow.totalDays++;
    if (mark == "休") {
      slow.holidayCount++;
    } else if (mark == "班") {
      slow.workdayCount++;
      slow.makeupWorkdayCount++;
    } else if (CalendarManager::isWeekend(d.year, d.month, d.day)) {
      slow.weekendCount++;
    } else {
      slow.workdayCount++;
    }
  }
  EXPECT_EQ(cal.getPassedWorkdays(2026, 1, 1, 364), slow);
  EXPECT_EQ(slow.holidayCount, 33);
  EXPECT_EQ(cal.getPassedWorkdays(2026, 12, 31, -364), slow);
  EXPECT_EQ(cal.getPassedWorkdays(2025, 10, 1, 10)->toMap(),
            (Json{{"workday_count", 3}, {"weekend_count", 0}, {"holiday_count", 8}, {"makeup_workday_count", 1},
                  {"total_days", 11}}));
  EXPECT_FALSE(cal.getPassedWorkdays(2025, 2, 30, 3));
  // A huge span answers at once, without overflow.
  auto huge = cal.getPassedWorkdays(1900, 1, 1, std::numeric_limits<int>::max());
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->totalDays, std::numeric_limits<int>::max());
}

TEST(WorkStateManager, LoadsTheSavedCopyOverTheBuiltInTable) {
  WorkStateFixture f;
  f.prefs->setString(WorkStateManager::kPreferenceKey, json::dump(table("2612", {{"20260101", "班"}})));
  f.manager().init();
  EXPECT_EQ(f.manager().current().version(), "2612");
  EXPECT_EQ(f.calendar().getWorkState(2026, 1, 1), "班");
  EXPECT_EQ(f.calendar().getWorkState(2025, 1, 1), "休");
  EXPECT_EQ(f.calendar().workStateChanges(), 1);
  f.manager().init();  // once only
  EXPECT_EQ(f.calendar().workStateChanges(), 1);
}

TEST(WorkStateManager, BadOrOlderSavedCopiesAreIgnored) {
  for (const QString& saved : {QString("{not json"), json::dump(table("2610", {{"20260101", "班"}})),
                               json::dump(table("2612", {{"20260230", "班"}}))}) {
    WorkStateFixture f;
    f.prefs->setString(WorkStateManager::kPreferenceKey, saved);
    f.manager().init();
    EXPECT_EQ(f.manager().current().version(), "2611");
    EXPECT_EQ(f.calendar().workStateChanges(), 0);
    EXPECT_EQ(f.calendar().getWorkState(2026, 1, 4), "班");
  }
}

TEST(WorkStateManager, AFailedSaveKeepsTheTableAndDoesNotBlockTheNext) {
  WorkStateFixture f;
  std::vector<std::pair<int, bool>> results;
  f.prefs->setFailWrites(true);
  f.manager().applyServerSnapshot(table("2612", {{"20260101", "班"}}), [&](bool ok) {
    results.push_back({1, ok});
    f.prefs->setFailWrites(false);  // the next one, queued behind, can be saved
  });
  f.manager().applyServerSnapshot(table("2613", {{"20280101", "休"}}), [&](bool ok) { results.push_back({2, ok}); });
  EXPECT_TRUE(results.empty());  // answered once the store has written
  ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
  EXPECT_EQ(f.calendar().workStateChanges(), 1);
  EXPECT_EQ(f.calendar().getWorkState(2026, 1, 1), "休");  // the failed table was never used
  EXPECT_EQ(f.calendar().getWorkState(2028, 1, 1), "休");
  EXPECT_EQ(f.manager().current().version(), "2613");
}

TEST(WorkStateManager, AppliesAndSavesANewerServerTable) {
  WorkStateFixture f;
  std::vector<int> order;
  f.manager().applyServerSnapshot(table("2612", {{"20260101", "班"}}), [&](bool ok) {
    EXPECT_TRUE(ok);
    order.push_back(1);
  });
  f.manager().applyServerSnapshot(table("2612", {{"20260102", "班"}}), [&](bool ok) {
    EXPECT_FALSE(ok);  // not newer than the one before it
    order.push_back(2);
  });
  f.manager().applyServerSnapshot(Json{{"version", "2700"}}, [&](bool ok) {
    EXPECT_FALSE(ok);
    order.push_back(3);
  });
  f.manager().applyServerSnapshot(table("2700", {{"20280101", "休"}}), [&](bool ok) {
    EXPECT_TRUE(ok);
    order.push_back(4);
  });
  ASSERT_TRUE(waitUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(f.calendar().workStateChanges(), 2);
  EXPECT_EQ(f.calendar().getWorkState(2026, 1, 1), "班");
  EXPECT_EQ(f.calendar().getWorkState(2028, 1, 1), "休");

  // The saved copy is the merged table; a new engine over the same store starts with it.
  auto saved = WorkStateSnapshot::parse(*json::parse(*f.prefs->getString(WorkStateManager::kPreferenceKey)));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->version(), "2700");
  Engine::Options o;
  o.preferences = f.prefs;
  Engine next(o);
  next.get<WorkStateManager>().init();
  EXPECT_EQ(next.get<CalendarManager>().getWorkState(2026, 1, 1), "班");
  EXPECT_EQ(next.get<CalendarManager>().getWorkState(2028, 1, 1), "休");
  EXPECT_EQ(next.get<CalendarManager>().getWorkState(2025, 10, 8), "休");
}

}  // namespace
