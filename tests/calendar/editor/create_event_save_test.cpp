#include "calendar/create_schedule_port.h"
#include "entry_editor/create_event_widget_state.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/optional_zone.h"
#include "settings/settings_manager.h"
#include "utils/sqlite_database.h"

#include "calendar/event/event_store_fakes.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

namespace {

DateTime editorWall(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// The editor's save roads on a real events.db, with recording neighbours.
struct EditorFixture : EventStoreFixture {
  QList<std::optional<SeriesScope>> scopeAnswers;
  int closes = 0;
  int timeErrors = 0;

  EditorFixture() {
    engine->get<CalendarAccountManager>().setAccounts(
        {CalendarAccount{"default_account", "本地", {CalendarCategory{"default_category_work", "default_account", "工作"}}},
         CalendarAccount{"local_account", "我的电脑", {CalendarCategory{"local_cal", "local_account", "家庭"}}},
         CalendarAccount{"caldav_account", "订阅",
                         {CalendarCategory{"caldav_cal", "caldav_account", "节目单", true, false}}}});
  }

  std::unique_ptr<CreateEventWidgetState> form(EventPtr event = nullptr, std::optional<DateTime> initTime = {}) {
    CreateEventWidgetState::Inputs in;
    in.eventManager = &manager();
    in.event = std::move(event);
    in.initTime = initTime;
    CreateEventWidgetState::Hooks hooks;
    hooks.close = [this] { ++closes; };
    hooks.showTimeError = [this] { ++timeErrors; };
    hooks.askScope = [this](std::function<void(std::optional<SeriesScope>)> answer) {
      answer(scopeAnswers.isEmpty() ? std::nullopt : scopeAnswers.takeFirst());
    };
    return std::make_unique<CreateEventWidgetState>(*engine, in, hooks);
  }

  // Saves and waits for the answer (the rows are on disk when it comes).
  std::optional<bool> save(CreateEventWidgetState& f) {
    std::optional<bool> result;
    f.onSave(true, [&](bool ok) { result = ok; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result;
  }

  EventPtr addStored(EventPtr e) {
    manager().addEvent(e);
    flush();
    fakes.sync->tasks.clear();
    return manager().storedEvent(e->id);
  }

  // Every stored event after a reload from the file.
  QList<EventPtr> reloaded() {
    flush();
    open();
    load();
    return manager().getAllEvents();
  }
};

EventPtr editorTimedEvent(const QString& id, const QString& title, const QString& category, const DateTime& start,
                          const DateTime& end) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = title;
  e->categoryId = category;
  e->start = start;
  e->end = end;
  return e;
}

EventPtr editorWeeklyAtTen(const QString& id, const QString& category, std::optional<int> count = std::nullopt) {
  auto e = editorTimedEvent(id, "周会", category, editorWall(2025, 5, 5, 10), editorWall(2025, 5, 5, 11));  // a Monday
  EventRecurrence::Options o;
  o.byWeekdays = QList<Weekday>{Weekday::mo};
  o.count = count;
  e->recurrence = EventRecurrence(FrequencyType::weekly, o);
  return e;
}

EventPtr editorOccurrence(EventManager& m, const EventPtr& master, const DateTime& day) {
  auto copy = m.getEvent(master->getEventInstanceId(day));
  EXPECT_TRUE(copy);
  return copy;
}

TEST(EventEditorSave, NewEventReachesTheFileAndTheSyncQueueOnce) {
  EditorFixture s;
  auto f = s.form(nullptr, editorWall(2025, 5, 6, 14, 20));
  EXPECT_EQ(f->_startTime, editorWall(2025, 5, 6, 14, 20));
  EXPECT_EQ(f->_endTime, editorWall(2025, 5, 6, 15, 20));
  f->setTitleText("写周报\n草稿 ");
  f->_categoryId = "default_category_work";
  int committed = 0;
  EXPECT_EQ(s.save(*f), true);
  EXPECT_EQ(s.closes, 1);
  ASSERT_EQ(s.fakes.sync->tasks.size(), 1);
  EXPECT_EQ(s.fakes.sync->tasks[0].second, EventSyncQueue::Operation::create);
  (void)committed;
  const auto all = s.reloaded();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0]->title, "写周报 草稿");
  EXPECT_EQ(all[0]->start, editorWall(2025, 5, 6, 14, 20));
  EXPECT_EQ(all[0]->color, 0xFF2196F3u);
  EXPECT_TRUE(isEmptyZone(all[0]->startTimezone));
}

TEST(EventEditorSave, EndBeforeStartAcrossZonesIsRefusedAndWritesNothing) {
  EditorFixture s;
  auto f = s.form(nullptr, editorWall(2025, 5, 6, 10));
  f->setTitleText("跨时区会议");
  f->_showTimezonePicker = true;
  f->_startTimezone = "Asia/Shanghai";
  f->_endTimezone = "Asia/Tokyo";
  f->_startTime = editorWall(2025, 5, 6, 10);
  f->_endTime = editorWall(2025, 5, 6, 10, 30);  // 09:30 in Shanghai
  EXPECT_EQ(s.save(*f), false);
  EXPECT_EQ(s.timeErrors, 1);
  EXPECT_EQ(s.closes, 0);
  EXPECT_TRUE(s.fakes.sync->tasks.isEmpty());
  EXPECT_TRUE(s.reloaded().isEmpty());

  // 11:30 in Tokyo is 10:30 in Shanghai: saved with both zones.
  EditorFixture t;
  auto g = t.form(nullptr, editorWall(2025, 5, 6, 10));
  g->setTitleText("跨时区会议");
  g->_showTimezonePicker = true;
  g->_startTimezone = "Asia/Shanghai";
  g->_endTimezone = "Asia/Tokyo";
  g->_endTime = editorWall(2025, 5, 6, 11, 30);
  EXPECT_EQ(t.save(*g), true);
  const auto all = t.reloaded();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0]->startTimezone, "Asia/Shanghai");
  EXPECT_EQ(all[0]->endTimezone, "Asia/Tokyo");
  EXPECT_EQ(all[0]->end, editorWall(2025, 5, 6, 11, 30));
}

TEST(EventEditorSave, RefusalsKeepTheFormOpen) {
  EditorFixture s;
  struct Case {
    QString title;
    QString category;
    QString toast;
  };
  const QList<Case> cases = {
      {" \n  ", "default_category_work", "请输入日程标题"},
      {"节目", "caldav_cal", "只读日历不支持编辑"},
  };
  for (const Case& c : cases) {
    auto f = s.form(nullptr, editorWall(2025, 5, 6, 10));
    f->setTitleText(c.title);
    f->_categoryId = c.category;
    EXPECT_EQ(s.save(*f), false) << c.toast.toStdString();
    EXPECT_EQ(f->toasts().value(0), c.toast);
  }
  EXPECT_EQ(s.closes, 0);
  EXPECT_EQ(s.manager().eventCount(), 0);
}

TEST(EventEditorSave, PlainUpdateAndMoveBetweenLocalCalendars) {
  EditorFixture s;
  auto e = editorTimedEvent("plain", "体检", "default_category_work", editorWall(2025, 5, 8, 9),
                            editorWall(2025, 5, 8, 10));
  e->reminders = QList<EventReminder>{EventReminder()};
  const EventPtr stored = s.addStored(e);
  auto f = s.form(stored);
  EXPECT_EQ(f->_title, "体检");
  // The form edits its own list: dropping reminders and cancelling leaves
  // the stored event as it was.
  f->_reminders.clear();
  f.reset();
  EXPECT_EQ(s.manager().storedEvent("plain")->reminders->size(), 1);

  f = s.form(s.manager().storedEvent("plain"));
  f->setTitleText("年度体检");
  f->_categoryId = "local_cal";
  f->_startTime = editorWall(2025, 5, 8, 13);
  f->_endTime = editorWall(2025, 5, 8, 14);
  EXPECT_EQ(s.save(*f), true);
  const auto all = s.reloaded();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0]->title, "年度体检");
  EXPECT_EQ(all[0]->categoryId, "local_cal");
  EXPECT_EQ(all[0]->start, editorWall(2025, 5, 8, 13));
}

TEST(EventEditorSave, SingleOccurrenceExcludesTheMastersTimeAndAddsALinkedEvent) {
  EditorFixture s;
  const EventPtr master = s.addStored(editorWeeklyAtTen("series", "local_cal"));
  auto third = editorOccurrence(s.manager(), master, editorWall(2025, 5, 19));
  auto f = s.form(third);
  EXPECT_EQ(f->_recurrence, master->recurrence);
  f->_startTime = editorWall(2025, 5, 19, 14);
  f->_endTime = editorWall(2025, 5, 19, 15);
  s.scopeAnswers = {SeriesScope::single};
  EXPECT_EQ(s.save(*f), true);
  const auto all = s.reloaded();
  ASSERT_EQ(all.size(), 2);
  const EventPtr m = s.manager().storedEvent("series");
  ASSERT_TRUE(m->exDates);
  EXPECT_EQ(*m->exDates, QList<DateTime>{editorWall(2025, 5, 19, 10)});
  EventPtr single = all[0]->id == "series" ? all[1] : all[0];
  EXPECT_FALSE(single->recurrence);
  EXPECT_EQ(single->start, editorWall(2025, 5, 19, 14));
  EXPECT_TRUE(single->icsUid().endsWith("_EXCLUDE_DATE_20250519")) << single->icsUid().toStdString();
}

TEST(EventEditorSave, FollowingKeepsTheTotalOfACountedSeries) {
  EditorFixture s;
  const EventPtr master = s.addStored(editorWeeklyAtTen("counted", "default_category_work", 10));
  auto third = editorOccurrence(s.manager(), master, editorWall(2025, 5, 19));
  auto f = s.form(third);
  f->_startTime = editorWall(2025, 5, 19, 15);
  f->_endTime = editorWall(2025, 5, 19, 16);
  s.scopeAnswers = {SeriesScope::future};
  EXPECT_EQ(s.save(*f), true);
  const auto all = s.reloaded();
  ASSERT_EQ(all.size(), 2);
  const EventPtr old = s.manager().storedEvent("counted");
  const EventPtr next = all[0]->id == "counted" ? all[1] : all[0];
  ASSERT_TRUE(old->recurrence && next->recurrence);
  EXPECT_EQ(old->recurrence->count(), 2);
  EXPECT_FALSE(old->recurrence->until());
  EXPECT_EQ(next->recurrence->count(), 8);
  EXPECT_FALSE(next->recurrence->until());
  EXPECT_EQ(next->start, editorWall(2025, 5, 19, 15));
}

// The series' exclusion or cut and the new event are one write: when the
// file refuses the series' row, no new event is left behind either.
TEST(EventEditorSave, SplitLandsTogetherOrNotAtAll) {
  for (const SeriesScope scope : {SeriesScope::single, SeriesScope::future}) {
    SCOPED_TRACE(seriesScopeText(scope).toStdString());
    EditorFixture s;
    const EventPtr master = s.addStored(editorWeeklyAtTen("refused", "default_category_work", 10));
    {
      QString error;
      auto db = SqliteDatabase::open(s.dir.filePath("events.db"), &error);
      ASSERT_TRUE(db) << error.toStdString();
      ASSERT_TRUE(db->exec("CREATE TRIGGER refuse_series BEFORE UPDATE ON events WHEN OLD.id = 'refused' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    auto f = s.form(editorOccurrence(s.manager(), master, editorWall(2025, 5, 19)));
    f->_startTime = editorWall(2025, 5, 19, 15);
    f->_endTime = editorWall(2025, 5, 19, 16);
    s.scopeAnswers = {scope};
    EXPECT_EQ(s.save(*f), false);
    const auto all = s.reloaded();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->id, "refused");
    EXPECT_EQ(all[0]->recurrence->count(), 10);
    EXPECT_FALSE(all[0]->exDates.has_value() && !all[0]->exDates->isEmpty());
  }
}

TEST(EventEditorSave, FollowingOnAnOpenSeriesEndsTheDayBefore) {
  EditorFixture s;
  auto e = editorWeeklyAtTen("open", "default_category_work");
  e->exDates = QList<DateTime>{editorWall(2025, 5, 12, 10), editorWall(2025, 6, 2, 10)};
  const EventPtr master = s.addStored(e);
  auto f = s.form(editorOccurrence(s.manager(), master, editorWall(2025, 5, 19)));
  s.scopeAnswers = {SeriesScope::future};
  f->setTitleText("新周会");
  EXPECT_EQ(s.save(*f), true);
  const EventPtr old = s.manager().storedEvent("open");
  EXPECT_EQ(old->recurrence->until(), editorWall(2025, 5, 18));
  EXPECT_FALSE(old->recurrence->count());
  QList<EventPtr> news;
  for (const auto& x : s.manager().getAllEvents())
    if (x->id != "open") news << x;
  ASSERT_EQ(news.size(), 1);
  EXPECT_EQ(news[0]->title, "新周会");
  // Only the excluded date after the split goes with the new series.
  ASSERT_TRUE(news[0]->exDates);
  EXPECT_EQ(*news[0]->exDates, QList<DateTime>{editorWall(2025, 6, 2, 10)});
}

// Splitting "this and following" by dragging an occurrence and by saving the
// editor goes one way: the new part's excluded dates are counted from the
// split occurrence (not from the series' first start) and carry its time.
struct SplitExDatesCase {
  const char* name;
  FrequencyType frequency;
  int interval;
  DateTime seriesStart;
  QList<DateTime> exDates;
  DateTime occurrenceDay;
  DateTime newStart;
  QList<DateTime> expected;
};

class SplitExDates : public testing::TestWithParam<SplitExDatesCase> {
 protected:
  static EventPtr series(const SplitExDatesCase& c) {
    auto e = editorTimedEvent("split", "例会", "default_category_work", c.seriesStart, c.seriesStart.addMinutes(60));
    EventRecurrence::Options o;
    o.interval = c.interval;
    e->recurrence = EventRecurrence(c.frequency, o);
    e->exDates = c.exDates;
    return e;
  }
  static QList<DateTime> followingExDates(EventManager& m) {
    for (const auto& x : m.getAllEvents())
      if (x->id != "split") return x->exDates.value_or(QList<DateTime>{});
    ADD_FAILURE() << "no following part";
    return {};
  }
};

TEST_P(SplitExDates, DragAndEditorAgree) {
  const SplitExDatesCase& c = GetParam();
  QList<DateTime> byDrag, byEditor;
  {
    EditorFixture s;
    const EventPtr master = s.addStored(series(c));
    const EventPtr occurrence = editorOccurrence(s.manager(), master, c.occurrenceDay);
    std::optional<bool> moved;
    s.manager().handleRecurrenceEventMove(
        occurrence, c.newStart, c.newStart.addMinutes(60),
        [](std::function<void(std::optional<SeriesScope>)> answer) { answer(SeriesScope::future); },
        [&](bool ok) { moved = ok; });
    ASSERT_EQ(moved, true);
    s.reloaded();
    byDrag = followingExDates(s.manager());
  }
  {
    EditorFixture s;
    const EventPtr master = s.addStored(series(c));
    auto f = s.form(editorOccurrence(s.manager(), master, c.occurrenceDay));
    f->_startTime = c.newStart;
    f->_endTime = c.newStart.addMinutes(60);
    s.scopeAnswers = {SeriesScope::future};
    ASSERT_EQ(s.save(*f), true);
    s.reloaded();
    byEditor = followingExDates(s.manager());
  }
  EXPECT_EQ(byDrag, c.expected);
  EXPECT_EQ(byEditor, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, SplitExDates,
    testing::Values(
        // Mondays from 5 May, split on 26 May and moved to Wednesday 15:00.
        SplitExDatesCase{"WeeklyMovedTwoDaysLater", FrequencyType::weekly, 1, editorWall(2025, 5, 5, 10),
                         {editorWall(2025, 5, 12, 10), editorWall(2025, 6, 2, 10), editorWall(2025, 6, 16, 10)},
                         editorWall(2025, 5, 26), editorWall(2025, 5, 28, 15),
                         {editorWall(2025, 6, 4, 15), editorWall(2025, 6, 18, 15)}},
        // Every other day from 1 May, split on 7 May and moved a day on.
        SplitExDatesCase{"EveryOtherDayMovedADayOn", FrequencyType::daily, 2, editorWall(2025, 5, 1, 9),
                         {editorWall(2025, 5, 3, 9), editorWall(2025, 5, 9, 9), editorWall(2025, 5, 13, 9)},
                         editorWall(2025, 5, 7), editorWall(2025, 5, 8, 9),
                         {editorWall(2025, 5, 10, 9), editorWall(2025, 5, 14, 9)}},
        // Nothing excluded after the cut: the new part has none.
        SplitExDatesCase{"NoneAfterTheCut", FrequencyType::weekly, 1, editorWall(2025, 5, 5, 10),
                         {editorWall(2025, 5, 12, 10)}, editorWall(2025, 5, 19), editorWall(2025, 5, 19, 11), {}}),
    [](const testing::TestParamInfo<SplitExDatesCase>& info) { return std::string(info.param.name); });

TEST(EventEditorSave, WholeSeriesFromAnOccurrenceMovesStartAndExcludedDates) {
  EditorFixture s;
  auto e = editorWeeklyAtTen("all", "default_category_work");
  e->exDates = QList<DateTime>{editorWall(2025, 5, 26, 10)};
  const EventPtr master = s.addStored(e);
  auto f = s.form(editorOccurrence(s.manager(), master, editorWall(2025, 5, 19)));
  f->_startTime = editorWall(2025, 5, 19, 12);
  f->_endTime = editorWall(2025, 5, 19, 13);
  s.scopeAnswers = {SeriesScope::all};
  EXPECT_EQ(s.save(*f), true);
  s.reloaded();
  const EventPtr m = s.manager().storedEvent("all");
  EXPECT_EQ(m->start, editorWall(2025, 5, 5, 12));
  EXPECT_EQ(m->end, editorWall(2025, 5, 5, 13));
  EXPECT_EQ(*m->exDates, QList<DateTime>{editorWall(2025, 5, 26, 12)});

  // Only the title changed: times, rule and excluded dates stay.
  auto g = s.form(editorOccurrence(s.manager(), m, editorWall(2025, 5, 19)));
  g->setTitleText("全员周会");
  s.scopeAnswers = {SeriesScope::all};
  EXPECT_EQ(s.save(*g), true);
  const EventPtr after = s.manager().storedEvent("all");
  EXPECT_EQ(after->title, "全员周会");
  EXPECT_EQ(after->start, editorWall(2025, 5, 5, 12));
  EXPECT_EQ(*after->exDates, QList<DateTime>{editorWall(2025, 5, 26, 12)});
}

TEST(EventEditorSave, CancelledScopeAndUnreadableOccurrenceWriteNothing) {
  EditorFixture s;
  const EventPtr master = s.addStored(editorWeeklyAtTen("m", "default_category_work"));
  auto f = s.form(editorOccurrence(s.manager(), master, editorWall(2025, 5, 19)));
  f->setTitleText("改了");
  s.scopeAnswers = {std::nullopt};
  EXPECT_EQ(s.save(*f), false);

  // An occurrence id whose date part cannot be read: reported, not closed.
  auto broken = std::make_shared<CalendarEvent>(*master);
  broken->id = "m__not-a-date";
  auto g = s.form(broken);
  s.scopeAnswers = {SeriesScope::single};
  EXPECT_EQ(s.save(*g), false);
  EXPECT_FALSE(g->toasts().isEmpty());
  EXPECT_EQ(s.closes, 0);
  EXPECT_TRUE(s.fakes.sync->tasks.isEmpty());
  EXPECT_EQ(s.manager().storedEvent("m")->title, "周会");
  EXPECT_FALSE(s.manager().storedEvent("m")->exDates);
}

TEST(EventEditorSave, BirthdayKeepsItsSpecialDayData) {
  EditorFixture s;
  auto e = std::make_shared<CalendarEvent>();
  e->id = "bday";
  e->title = "妈妈生日";
  e->categoryId = "default_category_work";
  e->allDay = true;
  e->start = editorWall(2025, 8, 10);
  e->end = editorWall(2025, 8, 10);
  e->recurrence = EventRecurrence(FrequencyType::yearly);
  SpecialEventData data(SpecialEventType::birthday);
  data.originYear = 1960;
  data.coverPresetKey = QString("cake");
  e->specialData = data;
  const EventPtr stored = s.addStored(e);
  auto f = s.form(stored);
  f->setTitleText("母亲生日");
  s.scopeAnswers = {SeriesScope::all};
  EXPECT_EQ(s.save(*f), true);
  s.reloaded();
  const EventPtr after = s.manager().storedEvent("bday");
  EXPECT_EQ(after->title, "母亲生日");
  ASSERT_TRUE(after->specialData);
  EXPECT_EQ(after->specialData->type, SpecialEventType::birthday);
  EXPECT_EQ(after->specialData->originYear, 1960);
  EXPECT_EQ(after->specialData->coverPresetKey, QString("cake"));
}

TEST(EventEditorForm, OpeningDefaultsAndRemembering) {
  EditorFixture s;
  s.clock->setMicros(editorWall(2025, 5, 1, 23, 40).microsecondsSinceEpoch());
  auto& settings = s.engine->get<SettingsManager>();
  settings.set(Setting::formReminderMode, "__last__");
  settings.set(Setting::lastReminderMinutesNormal, 30);
  auto f = s.form();
  EXPECT_EQ(f->_startTime, editorWall(2025, 5, 2, 0, 0));
  EXPECT_EQ(f->_endTime, editorWall(2025, 5, 2, 1, 0));
  ASSERT_EQ(f->_reminders.size(), 1);
  EXPECT_EQ(f->_reminders[0].trigger.offset, std::chrono::minutes(30));

  // No reminders: the next timed form opens without one.
  f->_reminders.clear();
  f->setTitleText("睡觉");
  EXPECT_EQ(s.save(*f), true);
  EXPECT_EQ(settings.get(Setting::lastReminderMinutesNormal), -1);
  EXPECT_TRUE(s.form()->_reminders.isEmpty());

  // The all-day default gives an all-day event of the next day, unless a
  // start is given.
  settings.set(Setting::formAllDayMode, "true");
  auto g = s.form();
  EXPECT_TRUE(g->_isAllDay);
  EXPECT_EQ(g->_startTime, editorWall(2025, 5, 2));
  EXPECT_EQ(g->_endTime, editorWall(2025, 5, 2, 23, 59));
  EXPECT_FALSE(s.form(nullptr, editorWall(2025, 5, 3, 9))->_isAllDay);
}

TEST(EventEditorForm, RememberedAllDayReminderDays) {
  struct Case {
    int hoursBefore;
    qint64 days;
  };
  for (const Case c : {Case{15, 1}, Case{39, 2}, Case{24, 1}}) {
    EditorFixture s;
    auto f = s.form(nullptr, editorWall(2025, 5, 6));
    f->setAllDay(true);
    f->_reminders = {EventReminder(ReminderTrigger::relative(std::chrono::hours(c.hoursBefore),
                                                             ReminderTriggerType::beforeStart),
                                   ReminderAction::notification)};
    f->setTitleText("交房租");
    EXPECT_EQ(s.save(*f), true);
    EXPECT_EQ(s.engine->get<SettingsManager>().get(Setting::lastAllDayReminderDaysBefore), c.days) << c.hoursBefore;
    const auto all = s.reloaded();
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0]->allDay);
    EXPECT_TRUE(isEmptyZone(all[0]->startTimezone));
  }
}

TEST(EventEditorForm, DraftsOfBothKindsGetTheDefaultReminder) {
  for (bool allDay : {false, true}) {
    EditorFixture s;
    auto draft = std::make_shared<CalendarEvent>();
    draft->id = "draft";
    draft->isDraft = true;
    draft->allDay = allDay;
    draft->start = editorWall(2025, 5, 6, allDay ? 0 : 10);
    draft->end = editorWall(2025, 5, 6, allDay ? 0 : 11);
    s.manager().addEvent(draft);
    auto f = s.form(s.manager().storedEvent("draft"));
    EXPECT_EQ(f->_reminders.size(), 1) << allDay;
  }
}

TEST(EventEditorForm, HandOverBetweenTabs) {
  EditorFixture s;
  auto f = s.form(nullptr, editorWall(2025, 5, 6, 10));
  EXPECT_EQ(f->exportFormData().keyCount(), 4);
  f->_location = "会议室";

  struct Case {
    QString formType;
    int spanMinutes;
    int expectedMinutes;
  };
  for (const Case& c : {Case{"todo", 0, 60}, Case{"event", 90, 90}, Case{"event", 60, 60}, Case{"todo", 30, 30}}) {
    EditorFormData d;
    d.formType = c.formType;
    d.hasDates = true;
    d.startTime = editorWall(2025, 6, 1, 8, 0);
    d.endTime = editorWall(2025, 6, 1, 8, 0).addMinutes(c.spanMinutes);
    d.isAllDay = false;
    f->importFormData(d);
    EXPECT_EQ(f->_endTime - f->_startTime, std::chrono::minutes(c.expectedMinutes)) << c.formType.toStdString();
  }
  EXPECT_EQ(f->_location, "会议室");  // an empty location never clears it

  EditorFormData lunar;
  lunar.hasDates = true;
  lunar.startTime = editorWall(2025, 1, 29, 9);  // 正月初一
  lunar.isLunarDate = true;
  f->importFormData(lunar);
  EXPECT_EQ(f->_lunarMonth, 1);
  EXPECT_EQ(f->_lunarDay, 1);
  EXPECT_EQ(f->_lunarYear, 2025);
  EXPECT_EQ(f->exportFormData().keyCount(), 18);
}

// Dates typed into a new event's title move the form; the saved title leaves
// the recognised words at its ends out. Today is Thursday 2025-05-01.
struct SmartTitleCase {
  const char* typed;
  const char* saved;
  DateTime start;
  DateTime end;
  std::optional<EventRecurrence> recurrence;
};

TEST(EventEditorSmartDates, TypedDatesMoveTheFormAndLeaveTheTitle) {
  const SmartTitleCase cases[] = {
      {"明天下午3点开会", "开会", editorWall(2025, 5, 2, 15), editorWall(2025, 5, 2, 16), std::nullopt},
      // A day without a time: midnight, an hour long, not all-day.
      {"明天复盘", "复盘", editorWall(2025, 5, 2), editorWall(2025, 5, 2, 1), std::nullopt},
      {"每月5号、20号交报告", "交报告", editorWall(2025, 5, 5, 20), editorWall(2025, 5, 5, 21),
       EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyType(MonthlyDay::multiple({5, 20}))})},
      // No word colours a bare day number, so the title keeps it.
      {"5号开会", "5号开会", editorWall(2025, 5, 5), editorWall(2025, 5, 5, 1), std::nullopt},
      // A recognised word in the middle stays.
      {"和张三 明天 吃饭", "和张三 明天 吃饭", editorWall(2025, 5, 2), editorWall(2025, 5, 2, 1), std::nullopt},
  };
  for (const SmartTitleCase& c : cases) {
    SCOPED_TRACE(c.typed);
    EditorFixture s;
    auto f = s.form(nullptr, editorWall(2025, 5, 6, 14, 20));
    ASSERT_TRUE(f->titleHighlighter());
    const QString typed = QString::fromUtf8(c.typed);
    for (int n = 1; n <= typed.size(); ++n) f->setTitleText(typed.left(n));
    EXPECT_EQ(f->_startTime, c.start);
    EXPECT_EQ(f->_endTime, c.end);
    EXPECT_FALSE(f->_isAllDay);
    f->_categoryId = "default_category_work";
    EXPECT_EQ(s.save(*f), true);
    const auto all = s.reloaded();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->title, QString::fromUtf8(c.saved));
    EXPECT_EQ(all[0]->start, c.start);
    EXPECT_EQ(all[0]->end, c.end);
    EXPECT_EQ(all[0]->recurrence.has_value(), c.recurrence.has_value());
    if (all[0]->recurrence && c.recurrence) { EXPECT_TRUE(*all[0]->recurrence == *c.recurrence); }
  }
}

// "全天" makes the form all-day from the recognised day.
TEST(EventEditorSmartDates, AllDayWordsMakeTheFormAllDay) {
  EditorFixture s;
  auto f = s.form(nullptr, editorWall(2025, 5, 6, 14, 20));
  f->setTitleText("后天全天 团建");
  EXPECT_TRUE(f->_isAllDay);
  EXPECT_EQ(f->_startTime, editorWall(2025, 5, 3));
  EXPECT_EQ(f->_cleanTitleForSave(), "全天 团建");
}

// The smart-date button sets the shared setting while its form is open (any
// other form open then follows it); closing the form puts the setting back.
TEST(EventEditorSmartDates, TheToggleHoldsTheSettingWhileItsFormIsOpen) {
  EditorFixture s;
  auto& settings = s.engine->get<SettingsManager>();
  settings.set(Setting::aiSmartDateParseEnabled, true);
  auto f = s.form(nullptr, editorWall(2025, 5, 6, 14, 20));
  f->setTitleText("明天复盘");
  EXPECT_EQ(f->titleHighlighter()->tokens().size(), 1);
  f->toggleSmartParse();
  EXPECT_FALSE(f->_smartParseEnabled);
  EXPECT_FALSE(settings.get(Setting::aiSmartDateParseEnabled));
  EXPECT_TRUE(f->titleHighlighter()->tokens().isEmpty());
  // Off: typing a date changes nothing, and the earlier reading stays.
  f->setTitleText("后天复盘");
  EXPECT_EQ(f->_startTime, editorWall(2025, 5, 2));
  EXPECT_EQ(f->_cleanTitleForSave(), "后天复盘");

  // A form opened now starts with recognition off.
  auto g = s.form(nullptr, editorWall(2025, 5, 6, 14, 20));
  EXPECT_FALSE(g->_smartParseEnabled);
  g->setTitleText("后天复盘");
  EXPECT_TRUE(g->titleHighlighter()->tokens().isEmpty());
  g.reset();
  EXPECT_FALSE(settings.get(Setting::aiSmartDateParseEnabled));

  // Back on: the current text is read again at once.
  f->toggleSmartParse();
  EXPECT_TRUE(settings.get(Setting::aiSmartDateParseEnabled));
  EXPECT_EQ(f->_startTime, editorWall(2025, 5, 3));
  f->toggleSmartParse();
  f.reset();
  EXPECT_TRUE(settings.get(Setting::aiSmartDateParseEnabled));

  // An existing event's title is plain text, and its form leaves the setting alone.
  const EventPtr stored = s.addStored(editorWeeklyAtTen("plain", "default_category_work"));
  settings.set(Setting::aiSmartDateParseEnabled, false);
  {
    auto e = s.form(stored);
    EXPECT_FALSE(e->titleHighlighter());
    settings.set(Setting::aiSmartDateParseEnabled, true);
  }
  EXPECT_TRUE(settings.get(Setting::aiSmartDateParseEnabled));
}

// The span hint of a new event over many days, step by step.
struct SpanHintCase {
  const char* name;
  bool allDay;
  DateTime start;
  DateTime end;
  std::optional<QString> offered;  // none: no hint
  DateTime endAfterSuggestion;
  int count;
};

class EventEditorSpanHint : public testing::TestWithParam<SpanHintCase> {};

TEST_P(EventEditorSpanHint, OfferAndDailyRepeat) {
  const SpanHintCase& c = GetParam();
  EditorFixture s;
  auto f = s.form(nullptr, c.start);
  f->_categoryId = "default_category_work";
  f->setAllDay(c.allDay);
  f->_startTime = c.start;
  f->_endTime = c.end;
  const auto hint = f->spanHint();
  EXPECT_EQ(hint ? std::optional<QString>(hint->message) : std::nullopt, c.offered);
  if (!c.offered) return;
  EXPECT_FALSE(hint->converted);
  f->_applySuggestedDailyRepeat();
  EXPECT_EQ(f->_endTime, c.endAfterSuggestion);
  ASSERT_TRUE(f->_recurrence);
  EXPECT_EQ(f->_recurrence->frequency(), FrequencyType::daily);
  EXPECT_EQ(f->_recurrence->count(), c.count);
  EXPECT_EQ(f->_recurrenceDescription(), QStringLiteral("每天，共%1次（含首次）").arg(c.count));
  EXPECT_FALSE(f->spanHint());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, EventEditorSpanHint,
    testing::Values(
        SpanHintCase{"FifteenDaysIsNotLong", false, editorWall(2025, 1, 1, 9), editorWall(2025, 1, 16, 18), std::nullopt,
                     {}, 0},
        SpanHintCase{"SixteenDays", false, editorWall(2025, 1, 1, 9), editorWall(2025, 1, 17, 18),
                     QStringLiteral("当前是一条连续跨天的日程。"), editorWall(2025, 1, 1, 18), 17},
        SpanHintCase{"DayTimes", false, editorWall(2025, 1, 1, 9), editorWall(2025, 1, 20, 18),
                     QStringLiteral("当前是一条连续跨天的日程。"), editorWall(2025, 1, 1, 18), 20},
        SpanHintCase{"Overnight", false, editorWall(2025, 1, 1, 22), editorWall(2025, 1, 20, 6),
                     QStringLiteral("当前是一条连续跨天的日程。"), editorWall(2025, 1, 2, 6), 19},
        SpanHintCase{"AllDay", true, editorWall(2025, 1, 1), editorWall(2025, 1, 20, 23, 59),
                     QStringLiteral("当前是一条连续跨天的日程。"), editorWall(2025, 1, 1, 23, 59), 20}),
    [](const testing::TestParamInfo<SpanHintCase>& info) { return std::string(info.param.name); });

// A new event from 09:00 on 1 January to 18:00 on 20 January.
std::unique_ptr<CreateEventWidgetState> editorLongRangeForm(EditorFixture& s) {
  auto f = s.form(nullptr, editorWall(2025, 1, 1, 9));
  f->_categoryId = "default_category_work";
  f->_startTime = editorWall(2025, 1, 1, 9);
  f->_endTime = editorWall(2025, 1, 20, 18);
  return f;
}

TEST(EventEditorSpanHint, ChoosingEveryDayShortensTheRangeUntilItChanges) {
  EditorFixture s;
  auto f = editorLongRangeForm(s);
  f->_applyRecurrenceSelection(EventRecurrence(FrequencyType::daily));
  EXPECT_EQ(f->_endTime, editorWall(2025, 1, 1, 18));
  auto hint = f->spanHint();
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->converted);
  EXPECT_EQ(hint->message, "已改为每天 09:00—18:00。");

  // The count picker's answer keeps the rule and takes the hint away.
  EventRecurrence::Options counted;
  counted.count = 20;
  f->applyRecurrenceCount(EventRecurrence(FrequencyType::daily, counted));
  EXPECT_FALSE(f->spanHint());
  EXPECT_EQ(f->_recurrence->count(), 20);

  // Moving the start afterwards removes the hint while the rule stays.
  auto g = editorLongRangeForm(s);
  g->_applyRecurrenceSelection(EventRecurrence(FrequencyType::daily));
  ASSERT_TRUE(g->spanHint());
  g->setStartTimeOfDay(10, 0);
  EXPECT_FALSE(g->spanHint());
  EXPECT_TRUE(g->_recurrence);

  // Another rule on a long range leaves the dates alone.
  auto h = editorLongRangeForm(s);
  h->_applyRecurrenceSelection(EventRecurrence(FrequencyType::weekly));
  EXPECT_EQ(h->_endTime, editorWall(2025, 1, 20, 18));
  EXPECT_FALSE(h->spanHint());
}

TEST(EventEditorSpanHint, NoneOnAReadOnlyCalendar) {
  EditorFixture s;
  auto f = s.form(s.addStored(editorTimedEvent("sub", "展期", "caldav_cal", editorWall(2025, 1, 1, 9),
                                               editorWall(2025, 1, 25, 18))));
  EXPECT_FALSE(f->_canEditRecurrence());
  EXPECT_FALSE(f->spanHint());
  f->_applySuggestedDailyRepeat();
  EXPECT_FALSE(f->_recurrence);
}

}  // namespace

// A picked day opens the sheet at the next whole hour of that day; in the last
// hour of the day that is midnight of the next day; a picked time stays.
TEST(CreateScheduleSuggestedTime, NextWholeHourOfThePickedDay) {
  const struct {
    DateTime anchor, now, expected;
  } cases[] = {
      {DateTime::local(2026, 3, 18), DateTime::local(2026, 3, 16, 10, 15), DateTime::local(2026, 3, 18, 11)},
      {DateTime::local(2026, 3, 18), DateTime::local(2026, 3, 18, 0, 0), DateTime::local(2026, 3, 18, 1)},
      {DateTime::local(2026, 12, 31), DateTime::local(2026, 12, 31, 23, 40), DateTime::local(2027, 1, 1)},
      {DateTime::local(2026, 3, 18, 14, 30), DateTime::local(2026, 3, 18, 9), DateTime::local(2026, 3, 18, 14, 30)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CreateSchedulePort::resolveSuggestedInitTime(c.anchor, c.now), c.expected)
        << c.anchor.toIso8601().toStdString() << " at " << c.now.toIso8601().toStdString();
}
