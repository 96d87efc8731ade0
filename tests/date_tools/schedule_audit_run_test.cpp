#include "date_tools/schedule_audit_rules.h"
#include "date_tools/schedule_audit_run.h"
#include "accounts/calendar_account_manager.h"

#include "calendar/event/event_store_fakes.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

namespace {

DateTime runDay(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

TEST(ScheduleAuditRun, PresetsAreWholeCalendarDaysMondayToSunday) {
  struct Case {
    const char* name;
    AuditRangePreset preset;
    DateTime now;
    DateTime start, end;
  };
  const Case cases[] = {
      {"this week on a Sunday", AuditRangePreset::thisWeek, runDay(2026, 3, 8, 22), runDay(2026, 3, 2), runDay(2026, 3, 8)},
      {"next week on a Sunday", AuditRangePreset::nextWeek, runDay(2026, 3, 8, 22), runDay(2026, 3, 9), runDay(2026, 3, 15)},
      {"this week on a Monday", AuditRangePreset::thisWeek, runDay(2026, 3, 9, 0, 5), runDay(2026, 3, 9), runDay(2026, 3, 15)},
      {"next month in December", AuditRangePreset::nextMonth, runDay(2026, 12, 20), runDay(2027, 1, 1), runDay(2027, 1, 31)},
      {"this month, leap February", AuditRangePreset::thisMonth, runDay(2028, 2, 3), runDay(2028, 2, 1), runDay(2028, 2, 29)},
      {"future 30 days from 15 March", AuditRangePreset::future30Days, runDay(2026, 3, 15, 18), runDay(2026, 3, 15),
       runDay(2026, 4, 13)},
      // Across the autumn clock change of New York (1 November 2026): a week of
      // 24-hour spans from the Monday's midnight would start on Sunday 23:00.
      {"next week across a clock change", AuditRangePreset::nextWeek, runDay(2026, 10, 28, 9), runDay(2026, 11, 2),
       runDay(2026, 11, 8)},
      {"this week across the spring change", AuditRangePreset::thisWeek, runDay(2026, 3, 12), runDay(2026, 3, 9),
       runDay(2026, 3, 15)},
  };
  for (const Case& c : cases) {
    const AuditRange r = ScheduleAuditRun::rangeForPreset(c.preset, c.now);
    EXPECT_EQ(r.start, c.start) << c.name << " " << r.start.toIso8601().toStdString();
    EXPECT_EQ(r.end, c.end) << c.name << " " << r.end.toIso8601().toStdString();
    EXPECT_EQ(r.start.hour(), 0) << c.name;
  }
}

TEST(ScheduleAuditRun, CustomRangeAllowsAtMost366DaysAlsoOverAClockChange) {
  struct Case {
    DateTime start, end;
    bool allowed;
  };
  const Case cases[] = {
      {runDay(2028, 1, 1), runDay(2028, 12, 31), true},   // a whole leap year: 366 days
      {runDay(2027, 1, 1), runDay(2028, 1, 2), false},    // 367 days
      {runDay(2026, 3, 5), runDay(2026, 3, 5), true},     // one day
      {runDay(2026, 3, 6), runDay(2026, 3, 5), false},    // end before start
      {runDay(2026, 3, 1), runDay(2027, 3, 1), true},     // 366 days with both clock changes inside
      {runDay(2026, 3, 1), runDay(2027, 3, 2), false},    // 367
      {runDay(2026, 3, 1, 23), runDay(2027, 3, 1, 1), true},  // times of day do not count
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScheduleAuditPolicy::isCustomRangeAllowed(c.start, c.end), c.allowed)
        << c.start.toIso8601().toStdString() << " .. " << c.end.toIso8601().toStdString();
}

TEST(ScheduleAuditRun, DialogSizeAndInclusiveEnd) {
  EXPECT_EQ(ScheduleAuditRun::resolveDialogSize({700, 500}), QSize(636, 436));
  EXPECT_EQ(ScheduleAuditRun::resolveDialogSize({1920, 1200}), QSize(800, 660));
  EXPECT_EQ(ScheduleAuditRun::resolveDialogSize({50, 40}), QSize(0, 0));
  const DateTime end = ScheduleAuditRun::inclusiveRangeEnd({runDay(2026, 3, 5), runDay(2026, 3, 5)});
  EXPECT_EQ(end, DateTime::local(2026, 3, 5, 23, 59, 59, 999));
}

ScheduleAuditOccurrence timelineOccurrence(const QString& id, const DateTime& start, const DateTime& end) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = id;
  ScheduleAuditOccurrence o;
  o.event = e;
  o.seriesId = id;
  o.start = start;
  o.end = end;
  return o;
}

TEST(ScheduleAuditRun, TimelineBarsAreAtLeast70WideAndStopAtTheEdge) {
  ScheduleConflictGroup group;
  group.occurrences = {timelineOccurrence("a", runDay(2026, 3, 5, 8), runDay(2026, 3, 5, 18)),
                       timelineOccurrence("b", runDay(2026, 3, 5, 9), runDay(2026, 3, 5, 9, 5)),
                       timelineOccurrence("c", runDay(2026, 3, 5, 17, 50), runDay(2026, 3, 5, 17, 55))};
  const auto bars = conflictTimelineBars(group, 600);
  ASSERT_EQ(bars.size(), 3);
  EXPECT_EQ(bars[0], QRectF(0, 0, 600, 24));
  EXPECT_EQ(bars[1], QRectF(60, 30, 70, 24));             // 5 minutes of 600: still 70 wide
  EXPECT_DOUBLE_EQ(bars[2].top(), 60);
  EXPECT_DOUBLE_EQ(bars[2].left(), 590);                  // 590 of 600 minutes
  EXPECT_DOUBLE_EQ(bars[2].right(), 600);                 // cut by the right edge
}

TEST(ScheduleAuditRun, TextsOfOccurrencesConflictsAndTheConfirmation) {
  auto timed = timelineOccurrence("t", runDay(2026, 3, 5, 23), runDay(2026, 3, 6, 1));
  EXPECT_EQ(ScheduleAuditText::occurrenceRange(timed), QStringLiteral("3月5日 23:00–01:00"));
  auto allDay = timelineOccurrence("d", runDay(2026, 3, 5), runDay(2026, 3, 5));
  std::const_pointer_cast<CalendarEvent>(allDay.event)->allDay = true;
  EXPECT_EQ(ScheduleAuditText::occurrenceRange(allDay), QStringLiteral("3月5日 · 全天"));
  ScheduleConflictGroup g;
  g.occurrences = {timelineOccurrence("a", runDay(2026, 3, 5, 9), runDay(2026, 3, 5, 10)),
                   timelineOccurrence("b", runDay(2026, 3, 5, 9, 30), runDay(2026, 3, 5, 12))};
  EXPECT_EQ(ScheduleAuditText::conflictRange(g, runDay(2026, 3, 5, 8)), QStringLiteral("今天 09:00–12:00"));
  EXPECT_EQ(ScheduleAuditText::conflictRange(g, runDay(2026, 3, 4, 8)), QStringLiteral("3月5日 09:00–12:00"));
  EXPECT_EQ(ScheduleAuditText::deleteStatement(3, 2, 1), QStringLiteral("将删除 3 个重复日程，其中 2 个实例来自 1 个循环系列。"));
  EXPECT_EQ(ScheduleAuditText::deleteStatement(2, 0, 0), QStringLiteral("将删除 2 个重复日程。"));
  EXPECT_EQ(ScheduleAuditText::deleteScope({runDay(2026, 3, 1), runDay(2026, 3, 31)}),
            QStringLiteral("仅影响 2026年3月1日–3月31日，循环系列将在其他日期继续。"));
  EXPECT_EQ(ScheduleAuditText::customChipLabel({runDay(2026, 3, 5), runDay(2026, 3, 5)}), QStringLiteral("3.5–3.5"));
  EXPECT_EQ(ScheduleAuditText::rangeLine({runDay(2026, 3, 1), runDay(2026, 3, 31)}), QStringLiteral("2026.3.1 — 2026.3.31"));
}

// --- the run and the deletion over the real store and accounts ---

struct AuditStoreFixture : EventStoreFixture {
  AuditStoreFixture() {
    load();
    setAccounts();
  }
  // Accounts of every kind (again after a reopen: they live in the engine).
  void setAccounts() {
    CalendarCategory orphan{"orphan_cal", "ghost_account", "无主"};
    auto account = [](const char* id, const char* name, CalendarAccountType type, QList<CalendarCategory> cals) {
      CalendarAccount a{id, name, std::move(cals)};
      a.type = type;
      return a;
    };
    engine->get<CalendarAccountManager>().setAccounts(
        {account("default_account", "本地", CalendarAccountType::local,
                 {CalendarCategory{"default_category_work", "default_account", "工作"},
                  CalendarCategory{"local_off", "default_account", "停用", false, true}, orphan}),
         account("caldav_account", "CalDAV", CalendarAccountType::caldav,
                 {CalendarCategory{"caldav_cal", "caldav_account", "家庭"},
                  CalendarCategory{"caldav_ro", "caldav_account", "只读日历", true, false}}),
         account("exchange_account", "Exchange", CalendarAccountType::exchange,
                 {CalendarCategory{"exchange_cal", "exchange_account", "公司"}}),
         account("google_account", "Google", CalendarAccountType::google,
                 {CalendarCategory{"google_cal", "google_account", "Google"}}),
         account("outlook_account", "Outlook", CalendarAccountType::outlook,
                 {CalendarCategory{"outlook_cal", "outlook_account", "Outlook"}}),
         account("sub_account", "订阅", CalendarAccountType::subscription,
                 {CalendarCategory{"sub_cal", "sub_account", "节假日订阅"}}),
         account("system_account", "系统日历", CalendarAccountType::system,
                 {CalendarCategory{"system_cal", "system_account", "系统"}}),
         account("special_account", "纪念日", CalendarAccountType::local,
                 {CalendarCategory{"special_cal", "special_account", "纪念日"}})});
  }

  EventPtr add(const QString& id, const QString& category, const DateTime& start, const DateTime& end,
               bool daily = false, const QString& remoteId = {},
               const std::function<void(CalendarEvent&)>& shape = {}) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = QStringLiteral("晨会");
    e->categoryId = category;
    e->start = start;
    e->end = end;
    e->remoteId = remoteId;
    if (daily) e->recurrence = EventRecurrence(FrequencyType::daily, EventRecurrence::Options{});
    if (shape) shape(*e);
    manager().addEvent(e);
    return e;
  }

  QList<ScheduleAuditOccurrence> gather(const AuditRange& range) {
    flush();
    return ScheduleAuditRun::gather(*engine, manager(), range);
  }

  ScheduleAuditDeletion::Outcome remove(const QList<ScheduleAuditOccurrence>& occurrences) {
    std::optional<ScheduleAuditDeletion::Outcome> outcome;
    ScheduleAuditDeletion::run(*engine, manager(), occurrences, [&](const auto& o) { outcome = o; });
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    flush();
    return outcome.value_or(ScheduleAuditDeletion::Outcome{});
  }
};

const AuditRange kMarch{DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 31)};

TEST(ScheduleAuditRun, GathersOnlyAuditedEventsWithTheirDeletabilityByAccount) {
  AuditStoreFixture s;
  const DateTime a = runDay(2026, 3, 10, 9), b = runDay(2026, 3, 10, 10);
  struct Row {
    const char* id;
    const char* category;
    bool daily;
    const char* remoteId;
    bool canDelete;
    const char* source;
  };
  const Row rows[] = {
      {"local_single", "default_category_work", false, "", true, "本地"},
      {"caldav_single", "caldav_cal", false, "", true, "CalDAV"},
      {"caldav_component", "caldav_cal", false, "/cal/x.ics#tavuri-component=2", false, "CalDAV"},
      {"caldav_readonly", "caldav_ro", false, "", false, "CalDAV"},
      {"exchange_single", "exchange_cal", false, "", false, "Exchange"},
      {"google_single", "google_cal", false, "", false, "Google"},
      {"outlook_single", "outlook_cal", false, "", true, "Outlook"},
      {"sub_single", "sub_cal", false, "", false, "订阅"},
      {"system_single", "system_cal", false, "", true, "系统日历"},
      {"orphan_single", "orphan_cal", false, "", false, "日历"},
  };
  for (const Row& r : rows) s.add(r.id, r.category, a, b, r.daily, r.remoteId);
  // Never audited: a disabled calendar, the special days' account, a draft, a birthday.
  s.add("off", "local_off", a, b);
  s.add("special", "special_cal", a, b);
  s.add("draft", "default_category_work", a, b, false, {}, [](CalendarEvent& e) { e.isDraft = true; });
  s.add("birthday", "default_category_work", a, b, false, {},
        [](CalendarEvent& e) { e.specialData = SpecialEventData(SpecialEventType::birthday); });

  const auto occurrences = s.gather(kMarch);
  QHash<QString, ScheduleAuditOccurrence> byId;
  for (const auto& o : occurrences) byId.insert(o.seriesId, o);
  EXPECT_EQ(byId.size(), int(std::size(rows)));
  for (const Row& r : rows) {
    ASSERT_TRUE(byId.contains(r.id)) << r.id;
    EXPECT_EQ(byId[r.id].canDelete, r.canDelete) << r.id;
    EXPECT_EQ(byId[r.id].sourceName, QString::fromUtf8(r.source)) << r.id;
    EXPECT_EQ(byId[r.id].start, a) << r.id;
    EXPECT_EQ(byId[r.id].deletionRestriction.has_value(), !r.canDelete) << r.id;
  }
  EXPECT_EQ(byId["caldav_readonly"].deletionRestriction, QStringLiteral("只读日历不能删除"));
  EXPECT_EQ(byId["google_single"].deletionRestriction, QStringLiteral("此来源暂不支持安全批量删除，请点击日程单独管理"));
}

TEST(ScheduleAuditRun, SeriesOccurrencesAreDeletableOnlyWhereTheyCanBecomeExclusions) {
  AuditStoreFixture s;
  const DateTime a = runDay(2026, 3, 1, 9), b = runDay(2026, 3, 1, 10);
  s.add("local_series", "default_category_work", a, b, true);
  s.add("caldav_series", "caldav_cal", a, b, true);
  s.add("outlook_series", "outlook_cal", a, b, true);
  s.add("system_series", "system_cal", a, b, true, "EK-1");
  s.add("system_unlinked", "system_cal", a, b, true);
  const auto occurrences = s.gather({runDay(2026, 3, 3), runDay(2026, 3, 3)});
  QHash<QString, bool> deletable;
  for (const auto& o : occurrences) {
    EXPECT_TRUE(o.isRecurring);
    deletable.insert(o.seriesId, o.canDelete);
  }
  EXPECT_EQ(deletable, (QHash<QString, bool>{{"local_series", true},
                                             {"caldav_series", true},
                                             {"outlook_series", false},
                                             {"system_series", true},
                                             {"system_unlinked", false}}));
}

TEST(ScheduleAuditRun, DeletingTheProposedTwinSeriesExcludesEachDayAndTheSeriesGoesOn) {
  AuditStoreFixture s;
  // The richer copy is the one to keep.
  s.add("twin_keep", "default_category_work", runDay(2026, 2, 20, 9), runDay(2026, 2, 20, 10), true, {},
        [](CalendarEvent& e) { e.location = QStringLiteral("三楼"); });
  s.add("twin_drop", "default_category_work", runDay(2026, 2, 20, 9), runDay(2026, 2, 20, 10), true);
  s.flush();
  s.fakes.sync->tasks.clear();
  const auto report = ScheduleAuditService::analyze(s.gather({runDay(2026, 3, 1), runDay(2026, 3, 30)}));
  ASSERT_EQ(report.duplicateGroups.size(), 1);
  EXPECT_EQ(report.duplicateGroups[0].occurrenceSets.size(), 30);
  EXPECT_EQ(report.duplicateGroups[0].recommendedCandidateKey, QStringLiteral("twin_keep"));
  const auto selected = ScheduleAuditRules::selectedOccurrences(report, ScheduleAuditRules::proposedSelection(report));
  ASSERT_EQ(selected.size(), 30);

  // One day is excluded already: it counts, but is not added twice.
  auto dropped = std::make_shared<CalendarEvent>(*s.manager().storedEvent("twin_drop"));
  dropped->exDates = QList<DateTime>{runDay(2026, 3, 7, 9)};
  s.manager().updateEvent(dropped);
  s.flush();
  s.fakes.sync->tasks.clear();

  const auto outcome = s.remove(selected);
  EXPECT_EQ(outcome.deleted, 30);
  EXPECT_EQ(outcome.unprocessed, 0);
  EXPECT_EQ(outcome.message(), QStringLiteral("已删除 30 个重复日程"));
  const auto stored = s.manager().storedEvent("twin_drop");
  ASSERT_TRUE(stored && stored->exDates);
  EXPECT_EQ(stored->exDates->size(), 30);
  // The local series is queued for sync once, as an update.
  ASSERT_EQ(s.fakes.sync->tasks.size(), 1);
  EXPECT_EQ(s.fakes.sync->tasks[0], std::make_pair(QStringLiteral("twin_drop"), EventSyncQueue::Operation::update));
  // After a reload: March holds only the kept series; the dropped one goes on in April.
  s.open();
  s.load();
  s.setAccounts();
  const auto after = ScheduleAuditRun::gather(*s.engine, s.manager(), {runDay(2026, 3, 1), runDay(2026, 4, 2)});
  int keptDays = 0, droppedDays = 0;
  for (const auto& o : after) (o.seriesId == "twin_keep" ? keptDays : droppedDays)++;
  EXPECT_EQ(keptDays, 33);
  EXPECT_EQ(droppedDays, 3);  // 31 March, 1 and 2 April
}

TEST(ScheduleAuditRun, DeletionLooksEachSourceUpAfreshAndCountsWhatItLeaves) {
  AuditStoreFixture s;
  const DateTime a = runDay(2026, 3, 10, 9), b = runDay(2026, 3, 10, 10);
  s.add("single_local", "default_category_work", a, b);
  s.add("single_outlook", "outlook_cal", a, b);
  s.add("series_system", "system_cal", runDay(2026, 3, 1, 9), runDay(2026, 3, 1, 10), true, "EK-9");
  const auto all = s.gather({runDay(2026, 3, 9), runDay(2026, 3, 11)});
  QList<ScheduleAuditOccurrence> chosen;
  for (const auto& o : all)
    if (o.seriesId != "series_system" || o.start.day() != 11) chosen.append(o);
  ASSERT_EQ(chosen.size(), 4);  // two singles, the system series on the 9th and the 10th

  // The system calendar deletes the 9th and refuses the 10th.
  QList<SystemInstanceDeletion> asked;
  s.engine->get<ScheduleAuditPorts>().deleteSystemInstance = [&](const SystemInstanceDeletion& r, auto done) {
    asked.append(r);
    const bool ok = DateTime::fromMillis(r.startMs).day() == 9;
    done(ok, ok ? QString() : QStringLiteral("EKErrorDomain 3"));
  };
  // The Outlook calendar became read-only after the run.
  auto accounts = s.engine->get<CalendarAccountManager>().accounts();
  for (auto& account : accounts)
    for (auto& c : account.calendars)
      if (c.id == "outlook_cal") c.isWritable = false;
  s.engine->get<CalendarAccountManager>().setAccounts(accounts);

  const auto outcome = s.remove(chosen);
  EXPECT_EQ(outcome.deleted, 2);  // the local single and the system instance of the 9th
  EXPECT_EQ(outcome.unprocessed, 2);
  EXPECT_EQ(outcome.message(), QStringLiteral("已删除 2 个，另有 2 个未处理"));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0].calendarId, QStringLiteral("system_cal"));
  EXPECT_EQ(asked[0].eventId, QStringLiteral("EK-9"));
  EXPECT_EQ(asked[0].endMs - asked[0].startMs, 3'600'000);
  EXPECT_FALSE(s.manager().storedEvent("single_local"));
  EXPECT_TRUE(s.manager().storedEvent("single_outlook"));
  const auto series = s.manager().storedEvent("series_system");
  ASSERT_TRUE(series && series->exDates);
  ASSERT_EQ(series->exDates->size(), 1);
  EXPECT_EQ(series->exDates->first().day(), 9);
}

TEST(ScheduleAuditRun, WithoutASystemCalendarNothingOfItsSeriesIsDeleted) {
  AuditStoreFixture s;
  s.add("series_system", "system_cal", runDay(2026, 3, 1, 9), runDay(2026, 3, 1, 10), true, "EK-9");
  const auto all = s.gather({runDay(2026, 3, 9), runDay(2026, 3, 9)});
  ASSERT_EQ(all.size(), 1);
  const auto outcome = s.remove(all);
  EXPECT_EQ(outcome.deleted, 0);
  EXPECT_EQ(outcome.unprocessed, 1);
  EXPECT_EQ(outcome.message(), QStringLiteral("没有日程被删除，请刷新后重试"));
  EXPECT_FALSE(s.manager().storedEvent("series_system")->exDates.has_value());
}

}  // namespace
