#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "cycle/cycle_test_support.h"
#include "utils/sqlite_database.h"
#include "wiring/cycle_install.h"

namespace {

const QString kA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString kB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");

QList<CycleRow> storedRows(CycleWorld& w, const QString& account) {
  QList<CycleRow> rows;
  bool done = false;
  w.manager().repository().load(account, [&](CycleRepository::Loaded l, QString) {
    rows = l.rows;
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return rows;
}

const CycleRow* rowOf(const QList<CycleRow>& rows, const QString& key) {
  for (const CycleRow& r : rows)
    if (r.entityKey == key) return &r;
  return nullptr;
}

TEST(CycleManager, DefaultsAndOrderOfPeriods) {
  CycleWorld w;
  w.load();
  EXPECT_EQ(w.manager().currentAccount(), "guest");
  EXPECT_EQ(w.manager().settings().cycleLength, 28);
  EXPECT_EQ(w.manager().settings().periodLength, 5);
  EXPECT_FALSE(w.manager().options().reminders);
  EXPECT_EQ(w.manager().options().reminderDays, 2);
  EXPECT_EQ(w.manager().options().reminderMinutes, 540);
  EXPECT_EQ(w.write([&](auto d) { w.manager().savePeriod(CycleWorld::period(QDate(2024, 1, 28), 5, kA), d); }), "");
  EXPECT_EQ(w.write([&](auto d) { w.manager().savePeriod(CycleWorld::period(QDate(2024, 3, 1), 5, kB), d); }), "");
  ASSERT_EQ(w.manager().periods().size(), 2);
  EXPECT_EQ(w.manager().periods().first().id, kB);
  EXPECT_TRUE(w.manager().hasPendingSync());
  EXPECT_TRUE(w.manager().guestRecords().isEmpty());
  // Overlap and future dates are refused and change nothing.
  EXPECT_EQ(w.write([&](auto d) { w.manager().savePeriod(CycleWorld::period(QDate(2024, 3, 4), 3), d); }),
            "这段日期与已有经期重叠，请修改已有记录");
  EXPECT_EQ(w.write([&](auto d) { w.manager().savePeriod(CycleWorld::period(w.today().addDays(1), 1), d); }),
            "请记录已经发生的日期，结束日期不能早于开始日期");
  EXPECT_EQ(storedRows(w, "guest").size(), 2);
}

TEST(CycleManager, RevisionsOnlyGrowAlsoWithTheClockSetBack) {
  CycleWorld w;
  w.load();
  CycleDay day{w.today().addDays(-1), 1};
  ASSERT_EQ(w.write([&](auto d) { w.manager().saveDay(day, d); }), "");
  const qint64 r = rowOf(storedRows(w, "guest"), "day:" + day.id())->revision;
  EXPECT_EQ(r, w.clock->nowMicros() / 1000);
  day.flow = 2;
  ASSERT_EQ(w.write([&](auto d) { w.manager().saveDay(day, d); }), "");
  EXPECT_EQ(rowOf(storedRows(w, "guest"), "day:" + day.id())->revision, r + 1);
  w.clock->advanceMillis(-86'400'000);
  day.flow = 3;
  ASSERT_EQ(w.write([&](auto d) { w.manager().saveDay(day, d); }), "");
  EXPECT_EQ(rowOf(storedRows(w, "guest"), "day:" + day.id())->revision, r + 2);
}

// A stored row that fails its checks fails the whole load: the user is told
// why (the pages show it with 重试), nothing of the account is in memory, every
// write fails with the same text, and the row stays in the file as it is. Once
// the row is mended, 重试 (init) loads the account.
TEST(CycleManager, AStoredRowThatFailsItsChecksFailsTheLoad) {
  struct Case {
    const char* name;
    const char* row;  // the VALUES of a cycle_entities row of "guest"
    QString error;
  };
  const QString identity = QStringLiteral("周期资料读取失败：本机周期资料身份无效");
  const Case cases[] = {
      {"newer schema", R"('guest','day:2025-03-02','{"schema_version":2,"entity_type":"day","uuid":"2025-03-02"}',0,1,0,1)",
       QStringLiteral("周期资料读取失败：资料版本较新，请升级Oruvelia")},
      {"key other than the payload's",
       R"('guest','day:2025-03-03','{"schema_version":1,"entity_type":"day","uuid":"2025-03-04","date":"2025-03-04","flow":0,"pain":0,"symptoms":[],"notes":""}',0,1,0,1)",
       identity},
      {"negative revision",
       R"('guest','day:2025-03-04','{"schema_version":1,"entity_type":"day","uuid":"2025-03-04","date":"2025-03-04","flow":0,"pain":0,"symptoms":[],"notes":""}',0,1,0,-1)",
       identity},
      {"negative remote id",
       R"('guest','day:2025-03-04','{"schema_version":1,"entity_type":"day","uuid":"2025-03-04","date":"2025-03-04","flow":0,"pain":0,"symptoms":[],"notes":""}',-5,1,0,1)",
       identity},
      {"day record out of range",
       R"('guest','day:2025-03-04','{"schema_version":1,"entity_type":"day","uuid":"2025-03-04","date":"2025-03-04","flow":9,"pain":0,"symptoms":[],"notes":""}',0,1,0,1)",
       QStringLiteral("周期资料读取失败：每日记录无效")},
      {"day whose date does not read",
       R"('guest','day:2025-03-04','{"schema_version":1,"entity_type":"day","uuid":"2025-03-04","date":"2025-13-45","flow":0,"pain":0,"symptoms":[],"notes":""}',0,1,0,1)",
       QStringLiteral("周期资料读取失败：每日记录无效")},
      {"bad tombstone", R"('guest','period:x','{"schema_version":1,"entity_type":"period","uuid":"x"}',0,1,1,1)",
       QStringLiteral("周期资料读取失败：周期删除标记无效")},
      {"payload not JSON", R"('guest','day:2025-03-04','not json',0,1,0,1)",
       QStringLiteral("周期资料读取失败：") + cycleGenericErrorText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CycleWorld w;
    w.load();
    ASSERT_EQ(w.write([&](auto d) { w.manager().savePeriod(CycleWorld::period(QDate(2025, 1, 1), 5, kA), d); }), "");
    {
      auto db = SqliteDatabase::open(w.path());
      ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO cycle_entities VALUES(") + QString::fromUtf8(c.row) + ")"));
    }
    w.open();
    w.load();
    EXPECT_EQ(w.manager().loadError(), c.error);
    EXPECT_TRUE(w.manager().periods().isEmpty());
    EXPECT_TRUE(w.manager().days().isEmpty());
    EXPECT_EQ(w.write([&](auto d) { w.manager().saveDay(CycleDay{QDate(2025, 3, 5), 1}, d); }), c.error);
    {
      auto db = SqliteDatabase::open(w.path());
      int count = 0;
      ASSERT_TRUE(db->query("SELECT COUNT(*) FROM cycle_entities", {},
                            [&](const SqliteStatement& st) { count = int(st.int64(0)); }));
      EXPECT_EQ(count, 2);  // the file is as it was
    }
    // Mended outside, the account loads on the next try.
    {
      auto db = SqliteDatabase::open(w.path());
      ASSERT_TRUE(db->exec("DELETE FROM cycle_entities WHERE entity_key != 'period:" + kA + "'"));
    }
    w.load();
    EXPECT_FALSE(w.manager().loadError());
    EXPECT_EQ(w.manager().periods().size(), 1);
    EXPECT_EQ(w.write([&](auto d) { w.manager().saveDay(CycleDay{QDate(2025, 3, 5), 1}, d); }), "");
  }
}

// A write queued before a sign-in meets the new account's failed load: its
// error is the load's, which says what to do, not the switch.
TEST(CycleManager, AQueuedWriteMeetingAFailedLoadFailsWithTheLoadError) {
  CycleWorld w;
  w.load();
  {
    auto db = SqliteDatabase::open(w.path());
    ASSERT_TRUE(db->exec(
        R"(INSERT INTO cycle_entities VALUES('7','day:2025-03-02','{"schema_version":2,"entity_type":"day","uuid":"2025-03-02"}',0,1,0,1))"));
  }
  bool firstDone = false;
  w.manager().saveDay(CycleDay{QDate(2025, 3, 2), 1}, [&](auto) { firstDone = true; });
  QString error = "pending";
  w.manager().saveDay(CycleDay{QDate(2025, 3, 1), 1}, [&](auto e) { error = e ? cycleErrorMessage(*e) : QString(); });
  w.signIn(7);
  ASSERT_TRUE(waitUntil([&] { return firstDone && error != "pending"; }));
  EXPECT_EQ(error, "周期资料读取失败：资料版本较新，请升级Oruvelia");
  EXPECT_EQ(w.manager().loadError(), error);
}

TEST(CycleManager, PayloadChecks) {
  CycleWorld w;
  w.load();
  CycleDay twice{QDate(2025, 3, 1), 0, 0, {"cramps", "cramps"}};
  EXPECT_EQ(w.write([&](auto d) { w.manager().saveDay(twice, d); }), "每日记录无效");
  CycleDay unknown{QDate(2025, 3, 1), 0, 0, {"itching"}};
  EXPECT_EQ(w.write([&](auto d) { w.manager().saveDay(unknown, d); }), "每日记录无效");
  CycleDay longNotes{QDate(2025, 3, 1), 0, 0, {}, QString(2001, QLatin1Char('x'))};
  EXPECT_EQ(w.write([&](auto d) { w.manager().saveDay(longNotes, d); }), "备注最多 2000 字");
  EXPECT_EQ(w.write([&](auto d) { w.manager().saveDay(CycleDay{w.today().addDays(1), 1}, d); }),
            "每日感受只能记录已经发生的日期");
  CyclePeriod badId = CycleWorld::period(QDate(2025, 3, 1), 2, "p1");
  EXPECT_EQ(w.write([&](auto d) { w.manager().savePeriod(badId, d); }), "经期身份无效");
}

// Notes are limited in code points: an emoji (two UTF-16 units, four UTF-8 bytes) is one.
TEST(CycleManager, NotesCountCodePoints) {
  CycleWorld w;
  w.load();
  QString emoji;
  for (int i = 0; i < 2000; ++i) emoji += QStringLiteral("😀");
  CyclePeriod notes = CycleWorld::period(QDate(2025, 3, 1), 2);
  notes.notes = emoji + QStringLiteral("😀");
  EXPECT_EQ(w.write([&](auto d) { w.manager().savePeriod(notes, d); }), "备注最多 2000 字");
  notes.notes = emoji;
  EXPECT_EQ(w.write([&](auto d) { w.manager().savePeriod(notes, d); }), "");
}

TEST(CycleManager, AWriteQueuedBeforeASignOutFails) {
  CycleWorld w;
  w.signIn(7);
  w.load();
  // A first write keeps the chain busy until the loop turns, so the second is
  // still waiting its turn when the account changes (the first may land or not).
  bool firstDone = false;
  w.manager().saveDay(CycleDay{QDate(2025, 3, 2), 1}, [&](auto) { firstDone = true; });
  QString error = "pending";
  w.manager().saveDay(CycleDay{QDate(2025, 3, 1), 1}, [&](auto e) { error = e ? cycleErrorMessage(*e) : QString(); });
  w.signOut();
  ASSERT_TRUE(waitUntil([&] { return firstDone && error != "pending"; }));
  EXPECT_EQ(error, "账号已切换，请重新打开");
  EXPECT_EQ(rowOf(storedRows(w, "7"), "day:2025-03-01"), nullptr);
  // Each account keeps its own rows.
  ASSERT_TRUE(waitUntil([&] { return w.manager().isCurrent(); }));
  EXPECT_EQ(w.manager().currentAccount(), "guest");
}

TEST(CycleManager, RecordingAnAnswerMovesPeriodsAndMarks) {
  CycleWorld w;
  w.load();
  CycleManager& m = w.manager();
  const QDate t = w.today();
  // A no five days ago, then a yes ten days ago: the no-date stops the filling.
  auto answer = [&](const QDate& day, std::optional<bool> value) {
    const auto plan = m.planMenstruation(day, value);
    EXPECT_TRUE(std::holds_alternative<CycleDayChange>(plan));
    return w.write([&](auto d) { m.recordMenstruation(std::get<CycleDayChange>(plan), m.currentAccount(), d); });
  };
  ASSERT_EQ(answer(t.addDays(-7), false), "");
  ASSERT_EQ(answer(t.addDays(-10), true), "");
  ASSERT_EQ(m.periods().size(), 1);
  EXPECT_EQ(m.periods().first().start, t.addDays(-10));
  EXPECT_EQ(m.periods().first().end, t.addDays(-8));
  EXPECT_EQ(m.menstruationFor(t.addDays(-9)), true);
  EXPECT_EQ(m.menstruationFor(t.addDays(-7)), false);
  EXPECT_EQ(m.menstruationFor(t.addDays(-3)), std::nullopt);
  // A plan made before another change is stale.
  const auto stale = std::get<CycleDayChange>(m.planMenstruation(t.addDays(-9), false));
  ASSERT_EQ(w.write([&](auto d) { m.savePeriod(CycleWorld::period(t.addDays(-40), 4), d); }), "");
  EXPECT_EQ(w.write([&](auto d) { m.recordMenstruation(stale, m.currentAccount(), d); }),
            "记录已更新，请重新选择当天状态");
  // A no on the first day moves the start; the marked day inside keeps true.
  ASSERT_EQ(answer(t.addDays(-10), false), "");
  EXPECT_EQ(m.periods().first().start, t.addDays(-9));
  EXPECT_EQ(m.dayFor(t.addDays(-10))->details.menstruating, false);
}

// Saving a day keeps the fields no screen edits; clearing it ("删除当天记录")
// keeps only its menstruation mark, and a day left without one is deleted.
TEST(CycleManager, SavingADayKeepsTheFieldsNoScreenShowsAndClearingItKeepsOnlyTheMark) {
  CycleWorld w;
  w.load();
  const QDate day = w.today().addDays(-2);
  CycleDay stored{day, 1};
  stored.details.mood = 3;
  stored.details.temperature = 36.6;
  stored.details.menstruating = true;
  // And a day without a mark that holds only such fields and feelings.
  const QDate unmarked = w.today().addDays(-3);
  CycleDay bare{unmarked, 0, 1, {"fatigue"}, "困"};
  bare.details.mood = 2;
  bare.details.weight = 51.5;
  {
    // Written as another device would have: fields this app does not edit.
    auto db = SqliteDatabase::open(w.path());
    for (const CycleDay& d : {stored, bare})
      ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO cycle_entities VALUES('guest','day:%1','%2',3,0,0,1)")
                               .arg(d.id(), json::dump(d.toJson()))));
  }
  w.open();  // a new engine: the manager to use is the one it loads
  w.load();
  CycleManager& m = w.manager();
  CycleDay edit{day, 0, 2, {"fatigue"}, "累"};
  edit.details.flowLevel = 2;
  ASSERT_EQ(w.write([&](auto d) { m.saveDay(edit, d); }), "");
  CycleDay now = *m.dayFor(day);
  EXPECT_EQ(now.details.mood, 3);
  EXPECT_EQ(now.details.temperature, 36.6);
  EXPECT_EQ(now.details.flowLevel, 2);
  EXPECT_EQ(now.details.menstruating, true);
  EXPECT_EQ(now.symptoms, QStringList{"fatigue"});
  ASSERT_EQ(w.write([&](auto d) { m.clearDayFeelings(day, d); }), "");
  now = *m.dayFor(day);
  EXPECT_EQ(now, CycleDay{day}.withMenstruation(true));
  EXPECT_FALSE(rowOf(storedRows(w, "guest"), "day:" + cycleDateKey(day))->deleted);
  // Without a mark nothing is left of the day: its record is deleted, mood and
  // weight with it.
  ASSERT_EQ(m.dayFor(unmarked)->details.mood, 2);
  ASSERT_EQ(w.write([&](auto d) { m.clearDayFeelings(unmarked, d); }), "");
  EXPECT_FALSE(m.dayFor(unmarked));
  EXPECT_TRUE(rowOf(storedRows(w, "guest"), "day:" + cycleDateKey(unmarked))->deleted);
  // A day holding nothing is stored as a deletion.
  const QDate other = w.today().addDays(-1);
  ASSERT_EQ(w.write([&](auto d) { m.saveDay(CycleDay{other, 1}, d); }), "");
  ASSERT_EQ(w.write([&](auto d) { m.saveDay(CycleDay{other}, d); }), "");
  EXPECT_FALSE(m.dayFor(other));
  EXPECT_TRUE(rowOf(storedRows(w, "guest"), "day:" + cycleDateKey(other))->deleted);
}

TEST(CycleManager, DeletingAPeriodTakesItsDaysAndTheMarkThatEndedIt) {
  CycleWorld w;
  w.load();
  CycleManager& m = w.manager();
  const CyclePeriod p = CycleWorld::period(QDate(2025, 3, 1), 5, kA);
  ASSERT_EQ(w.write([&](auto d) { m.savePeriod(p, d); }), "");
  ASSERT_EQ(w.write([&](auto d) { m.savePeriod(CycleWorld::period(QDate(2025, 1, 1), 5, kB), d); }), "");
  for (const auto& [day, mark] : {std::pair{QDate(2025, 3, 3), true}, {QDate(2025, 3, 6), false}, {QDate(2025, 3, 7), false}}) {
    CycleDay record = CycleDay{day, 0, 0, {}, "x"}.withMenstruation(mark);
    ASSERT_EQ(w.write([&](auto d) { m.saveDay(record, d); }), "");
    // saveDay keeps the stored mark, so set the mark through a stored copy first.
    {
      auto db = SqliteDatabase::open(w.path());
      ASSERT_TRUE(db->execute("UPDATE cycle_entities SET payload=? WHERE entity_key=?",
                              {json::dump(record.toJson()), "day:" + record.id()}));
    }
  }
  w.open();
  w.load();
  // Marked remote id of the period survives the deletion.
  {
    auto db = SqliteDatabase::open(w.path());
    ASSERT_TRUE(db->execute("UPDATE cycle_entities SET remote_id=44 WHERE entity_key=?", {"period:" + kA}));
  }
  w.open();
  w.load();
  ASSERT_EQ(w.write([&](auto d) { w.manager().deletePeriod(p, d); }), "");
  const auto rows = storedRows(w, "guest");
  const CycleRow* gone = rowOf(rows, "period:" + kA);
  EXPECT_TRUE(gone->deleted);
  EXPECT_TRUE(gone->dirty);
  EXPECT_EQ(gone->remoteId, 44);
  EXPECT_EQ(json::dump(gone->data), R"({"schema_version":1,"entity_type":"period","uuid":")" + kA + R"("})");
  EXPECT_TRUE(rowOf(rows, "day:2025-03-03")->deleted);
  EXPECT_EQ(w.manager().dayFor(QDate(2025, 3, 6))->details.menstruating, std::nullopt);
  EXPECT_EQ(w.manager().dayFor(QDate(2025, 3, 7))->details.menstruating, false);
  // A uuid nobody has: nothing changes.
  EXPECT_EQ(w.write([&](auto d) { w.manager().deletePeriod(CycleWorld::period(QDate(2025, 2, 1), 1), d); }), "");
}

TEST(CycleManager, SettingsKeepTheReminderRule) {
  CycleWorld w;
  w.load();
  CycleManager& m = w.manager();
  CycleLocalOptions o = m.options();
  o.showInCalendar = true;
  ASSERT_EQ(w.write([&](auto d) { m.setOptions(o, false, d); }), "");
  EXPECT_TRUE(m.options().showInCalendar);
  EXPECT_FALSE(m.settings().hasReminderRule());
  o.reminders = true;
  o.reminderMinutes = 600;
  ASSERT_EQ(w.write([&](auto d) { m.setOptions(o, true, d); }), "");
  const CycleSettings rule = m.settings();
  EXPECT_TRUE(rule.hasReminderRule());
  EXPECT_EQ(rule.reminderMinutes, 600);
  EXPECT_FALSE(rule.reminderTimezone.isEmpty());
  EXPECT_EQ(rowOf(storedRows(w, "guest"), "settings:default")->data.at("reminder_rule_edit"), true);
  CycleSettings longer;
  longer.cycleLength = 32;
  ASSERT_EQ(w.write([&](auto d) { m.saveSettings(longer, d); }), "");
  EXPECT_EQ(m.settings().cycleLength, 32);
  EXPECT_EQ(m.settings().reminderRuleId, rule.reminderRuleId);
  EXPECT_EQ(m.settings().reminderMinutes, 600);
  EXPECT_EQ(rowOf(storedRows(w, "guest"), "settings:default")->data.at("reminder_rule_edit"), true);
}

TEST(CycleManager, GuestImportWaitsForCloudSync) {
  CycleWorld w;
  w.load();
  ASSERT_EQ(w.write([&](auto d) { w.manager().savePeriod(CycleWorld::period(QDate(2025, 3, 1), 5, kA), d); }), "");
  w.signIn(7);
  ASSERT_TRUE(waitUntil([&] { return w.manager().isCurrent() && !w.manager().loading(); }));
  EXPECT_EQ(w.manager().guestRecords().size(), 1);
  QString error;
  w.manager().importGuestRecords("7", [&](int, int, auto e) { error = cycleErrorMessage(*e); });
  EXPECT_EQ(error, "请登录并开启生理周期云同步，检查账号已有记录后再合并");
  EXPECT_EQ(storedRows(w, "guest").size(), 1);
}

TEST(CycleManager, CalendarEntriesInTheEventStoresDisplayQuery) {
  CycleWorld w;
  auto& accounts = w.engine->get<CalendarAccountManager>();
  w.engine->get<EventStorePorts>().calendars = std::make_shared<AccountCalendarDirectory>(accounts);
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  installCycle(*w.engine);
  w.load();
  auto& events = w.engine->get<EventManager>();
  ready = false;
  events.init(nullptr, {}, [&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  const QDate t = w.today();
  ASSERT_EQ(w.write([&](auto d) { w.manager().savePeriod(CycleWorld::period(t.addDays(-30), 5, kA), d); }), "");
  ASSERT_EQ(w.write([&](auto d) { w.manager().savePeriod(CyclePeriod{kB, t.addDays(-2), std::nullopt, {}}, d); }), "");
  auto ids = [&](const QDate& from, const QDate& to) {
    QStringList out;
    for (const auto& item : events.getDisplayEventsInRange(DateTime::local(from.year(), from.month(), from.day()),
                                                           DateTime::local(to.year(), to.month(), to.day(), 23, 59)))
      if (item->id.startsWith("private_cycle:")) out << item->id;
    return out;
  };
  EXPECT_TRUE(ids(t.addDays(-60), t.addDays(120)).isEmpty());  // display off
  CycleLocalOptions o = w.manager().options();
  o.showInCalendar = true;
  ASSERT_EQ(w.write([&](auto d) { w.manager().setOptions(o, false, d); }), "");
  EXPECT_EQ(ids(t.addDays(-60), t.addDays(120)),
            (QStringList{"private_cycle:" + kB, "private_cycle:" + kA, "private_cycle:estimated",
                         "private_cycle:estimated:2", "private_cycle:estimated:3"}));
  // A range ending on a period's first day holds it; one starting after its last day does not.
  EXPECT_EQ(ids(t.addDays(-40), t.addDays(-30)), QStringList{"private_cycle:" + kA});
  EXPECT_TRUE(ids(t.addDays(-25), t.addDays(-20)).isEmpty());
  // The open period reaches today.
  for (const auto& item : events.getDisplayEventsInRange(DateTime::local(t.year(), t.month(), t.day()),
                                                         DateTime::local(t.year(), t.month(), t.day(), 23)))
    if (item->id == "private_cycle:" + kB) {
      EXPECT_TRUE(item->allDay);
      EXPECT_EQ(item->title, "已记录经期");
      EXPECT_EQ(item->end->day(), t.day());
      EXPECT_EQ(item->color, 0xFFB62D54u);
    }
}

}  // namespace
