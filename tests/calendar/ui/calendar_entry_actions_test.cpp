#include "accounts/calendar_account_manager.h"
#include "app/theme/theme_provider.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/calendar_view_notifiers.h"
#include "calendar/calendar_world.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/event/todo_priority.h"
#include "calendar/record_icon_port.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/ui/calendar_item_context_menu.h"
#include "calendar/ui/event_item_ui.h"
#include "calendar/ui/popup_event_info.h"
#include "calendar/ui/popup_event_list.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_radio_control.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "entry_editor/ui/entry_choice_forms.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"
#include "todo/event_item_actions.h"
#include "todo/todo_checklist_port.h"
#include "todo/todo_completion_sound.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QMap>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

DateTime eaAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// A window engine over a temporary events.db with coloured calendars, the
// holidays and solar terms, and answers for the delete dialogs.
struct EntryWorld : calendar_test::CalendarWorld {
  std::unique_ptr<QWidget> window;
  std::optional<QString> scopeAnswer;
  bool confirmAnswer = true;
  QStringList asked, toasts;

  explicit EntryWorld(bool dark = false) : CalendarWorld(eaAt(2026, 3, 18, 9), dark) {
    fakes.calendars->categories.insert(
        "subscribed", CalendarCategoryInfo{"subscribed", "subscription_account", true, 0xFF9C27B0u, false, "ics"});
    useAccounts({{"default_account", "我的日历", {{"default_category_work", "default_account", "工作", true, true}}},
                 {"subscription_account", "订阅", {{"subscribed", "subscription_account", "节目表", true, false}}}});
    window = std::make_unique<QWidget>();
    window->resize(1000, 720);
    window->show();
  }
  EntryPrompts prompts() {
    EntryPrompts p;
    p.askScope = [this](const QString& label, const QString& verb, std::function<void(std::optional<SeriesScope>)> a) {
      asked << "scope " + verb + label;
      a(scopeAnswer ? seriesScopeFromText(*scopeAnswer) : std::nullopt);
    };
    p.confirm = [this](const QString& title, const QString& message, std::function<void(bool)> a) {
      asked << title + "|" + message;
      a(confirmAnswer);
    };
    p.toast = [this](const QString& m) { toasts << m; };
    return p;
  }
  // Runs the delete action on an entry and waits for it to end.
  void remove(const Event& e, bool fromMenu = false) {
    EventItemActions::Context c;
    c.engine = engine.get();
    c.events = &events();
    c.event = e;
    c.prompts = prompts();
    c.context = window.get();
    c.toastWhenDeleted = fromMenu;
    bool finished = false;
    EventItemActions::deleteEntry(c, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    flush();
  }
  Event entry(const QString& id) {
    const auto item = events().getEvent(id);
    EXPECT_TRUE(item) << id.toStdString();
    return EventConverter::toEvent(*engine, *item);
  }
  // The entry of one occurrence, as the views hand it over.
  Event occurrence(const QString& masterId, const DateTime& day) {
    for (const auto& item : events().getEventsInRange(day, day))
      if (item->id.startsWith(masterId)) return EventConverter::toEvent(*engine, *item);
    ADD_FAILURE() << "no occurrence on " << day.toIso8601().toStdString();
    return {};
  }
};

EventRecurrence weekly() { return EventRecurrence(FrequencyType::weekly); }

// ---- Conversion ----

TEST(EventConversion, TimedEventMovesBetweenItsZoneAndTheLocalOne) {
  EntryWorld w;
  // The engine's local zone is pinned, whatever the device's: 09:00 in New York
  // is 21:00 in Shanghai in summer and 22:00 in winter, and the other way round.
  const struct {
    const char* localZone;
    const char* eventZone;
    DateTime stored;
    DateTime shown;
  } cases[] = {
      {"Asia/Shanghai", "America/New_York", eaAt(2026, 7, 1, 9), eaAt(2026, 7, 1, 21)},
      {"Asia/Shanghai", "America/New_York", eaAt(2026, 1, 15, 9), eaAt(2026, 1, 15, 22)},
      {"America/New_York", "Asia/Shanghai", eaAt(2026, 7, 1, 9), eaAt(2026, 6, 30, 21)},
      {"America/New_York", "Asia/Shanghai", eaAt(2026, 1, 15, 9), eaAt(2026, 1, 14, 20)},
  };
  for (const auto& c : cases) {
    w.engine->get<TimeZoneHelper>().setLocalZone(Utils::databaseTimezone(QString::fromLatin1(c.localZone)));
    auto e = w.add("tz", "跨时区会议", c.stored, c.stored.addHours(1));
    e->startTimezone = QString::fromLatin1(c.eventZone);
    e->endTimezone = e->startTimezone;
    w.events().updateEvent(e);
    const Event shown = EventConverter::toEvent(*w.engine, *w.events().storedEvent("tz"));
    EXPECT_EQ(shown.start, c.shown) << c.stored.toIso8601().toStdString();
    EXPECT_EQ(*shown.end, c.shown.addHours(1));
    const Event kept = EventConverter::toEvent(*w.engine, *w.events().storedEvent("tz"), false);
    EXPECT_EQ(kept.start, c.stored);
    const auto back = EventConverter::toCalendarEvent(*w.engine, w.events(), shown);
    EXPECT_EQ(*back->start, c.stored);
    EXPECT_EQ(back->startTimezone, e->startTimezone);
  }
}

TEST(EventConversion, AllDayKeepsItsDatesAndColoursFollowTheCalendar) {
  EntryWorld w;
  auto trip = w.add("trip", "旅行", eaAt(2026, 4, 3), eaAt(2026, 4, 5), true);
  trip->color = 0xFFFF9800u;
  trip->startTimezone = QStringLiteral("Pacific/Auckland");
  w.events().updateEvent(trip);
  const Event shown = EventConverter::toEvent(*w.engine, *w.events().storedEvent("trip"));
  EXPECT_EQ(shown.start, eaAt(2026, 4, 3));
  EXPECT_EQ(*shown.end, eaAt(2026, 4, 5));
  // The calendar's colour wins over the event's own.
  EXPECT_EQ(shown.color, 0xFF2196F3u);
  const auto editable = EventConverter::toEditableCalendarEvent(*w.engine, w.events(), shown);
  EXPECT_EQ(*editable->start, eaAt(2026, 4, 3));
  EXPECT_EQ(*editable->end, eaAt(2026, 4, 5));
  // Converting back keeps the colour the event was stored with.
  EXPECT_EQ(EventConverter::toCalendarEvent(*w.engine, w.events(), shown)->color, 0xFFFF9800u);
  // A calendar that no longer exists: the event's own colour.
  auto orphan = w.add("orphan", "孤儿", eaAt(2026, 4, 3, 8), eaAt(2026, 4, 3, 9), false, "gone_calendar");
  orphan->color = 0xFF795548u;
  w.events().updateEvent(orphan);
  EXPECT_EQ(EventConverter::toEvent(*w.engine, *w.events().storedEvent("orphan")).color, 0xFF795548u);
}

TEST(EventConversion, UnknownIdBecomesANewUnsavedEvent) {
  EntryWorld w;
  Event vm;
  vm.id = "not-stored";
  vm.title = "新的";
  vm.start = eaAt(2026, 5, 1, 10);
  vm.end = eaAt(2026, 5, 1, 11);
  vm.categoryId = "default_category_work";
  const auto e = EventConverter::toCalendarEvent(*w.engine, w.events(), vm);
  EXPECT_EQ(e->id, "not-stored");
  EXPECT_EQ(e->startTimezone.value_or(QString()), QString());
  EXPECT_FALSE(e->reminders.has_value() && !e->reminders->isEmpty());
  EXPECT_EQ(w.events().storedEvent("not-stored"), nullptr);
}

TEST(EventConversion, DayOrderPutsMultiDayThenAllDayThenTimed) {
  EntryWorld w;
  w.add("late", "晚会", eaAt(2026, 5, 6, 19), eaAt(2026, 5, 6, 21));
  w.add("early", "早会", eaAt(2026, 5, 6, 8), eaAt(2026, 5, 6, 9));
  w.add("allday", "全天", eaAt(2026, 5, 6), eaAt(2026, 5, 6), true);
  w.add("twoday", "两天", eaAt(2026, 5, 6, 10), eaAt(2026, 5, 7, 18));
  QStringList ids;
  for (const Event& e : EventConverter::fetchForDay(*w.engine, w.events(), eaAt(2026, 5, 6, 15)))
    if (!e.categoryId || !e.categoryId->startsWith("default_category_solar")) ids << e.id;
  EXPECT_EQ(ids, (QStringList{"twoday", "allday", "early", "late"}));
}

// ---- Delete texts ----

TEST(EntryDeleteTexts, MessagesByScope) {
  Event e;
  e.title = "  周会 ";
  const struct {
    std::optional<SeriesScope> scope;
    const char* message;
  } cases[] = {
      {std::nullopt, "确定删除日程「周会」吗？此操作不可撤销。"},
      {SeriesScope::single, "确定删除当前日程「周会」吗？"},
      {SeriesScope::future, "确定删除当前及以后所有日程「周会」吗？此操作不可撤销。"},
      {SeriesScope::all, "确定删除整个系列「周会」吗？此操作不可撤销。"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EventItemActions::getDeleteConfirmContent(e, "日程", c.scope), QString::fromUtf8(c.message));
  e.title = "   ";
  EXPECT_EQ(EventItemActions::getDeleteConfirmContent(e, "待办", std::nullopt),
            QStringLiteral("确定删除待办「无标题」吗？此操作不可撤销。"));
  EXPECT_EQ(EventItemActions::confirmDeleteTitle("日程", std::nullopt), QStringLiteral("删除日程"));
  EXPECT_EQ(EventItemActions::confirmDeleteTitle("日程", SeriesScope::all), QStringLiteral("确认删除"));
}

TEST(EntryDeleteTexts, KindWordsAndVirtualIds) {
  Event e;
  e.categoryId = "default_category_note";
  EXPECT_EQ(EventItemActions::getEventDeleteLabel(e), QStringLiteral("便签"));
  e.categoryId = "default_category_holiday";
  EXPECT_EQ(EventItemActions::getEventDeleteLabel(e), QStringLiteral("节日"));
  e.categoryId = "default_category_work";
  e.specialData = SpecialEventData(SpecialEventType::birthday);
  EXPECT_EQ(EventItemActions::getEventDeleteLabel(e), QStringLiteral("生日"));
  e.eventType = EventType::todo;
  EXPECT_EQ(EventItemActions::getEventDeleteLabel(e), QStringLiteral("待办"));
  EXPECT_EQ(EventItemActions::parseVirtualItemLocalId("note_42", "note_"), 42);
  EXPECT_EQ(EventItemActions::parseVirtualItemLocalId("note_abc", "note_"), std::nullopt);
  EXPECT_EQ(EventItemActions::parseVirtualItemLocalId("record_7", "note_"), std::nullopt);
  EXPECT_EQ(EventItemActions::holidayIdOf("holiday_12_2026"), 12);
  EXPECT_EQ(EventItemActions::holidayIdOf("holiday_12"), std::nullopt);
  EXPECT_EQ(EventItemActions::holidayIdOf("holiday_x_2026"), std::nullopt);
}

// ---- Delete roads against events.db ----

// A weekly series on Mondays from 2 March 2026, 09:00; the fifth Monday is 30
// March, after the clocks changed in New York (8 March) and Berlin (29 March).
EventPtr addWeekly(EntryWorld& w) {
  auto e = w.add("weekly", "周会", eaAt(2026, 3, 2, 9), eaAt(2026, 3, 2, 10));
  e->recurrence = weekly();
  w.events().updateEvent(e);
  w.flush();
  return e;
}

TEST(EntryDelete, SingleOccurrenceTwiceAddsOneExcludedDate) {
  EntryWorld w;
  addWeekly(w);
  w.scopeAnswer = "single";
  // The same entry twice, as from a popover left open.
  const Event fifth = w.occurrence("weekly", eaAt(2026, 3, 30));
  w.remove(fifth);
  w.remove(fifth);
  const auto stored = w.events().storedEvent("weekly");
  ASSERT_TRUE(stored->exDates.has_value());
  ASSERT_EQ(stored->exDates->size(), 1);
  EXPECT_TRUE(stored->exDates->first().isSameDate(eaAt(2026, 3, 30)));
  EXPECT_TRUE(w.asked.contains("scope 删除日程"));
  EXPECT_TRUE(w.asked.contains(QStringLiteral("确认删除|确定删除当前日程「周会」吗？")));
  // Reloading events.db gives the same series.
  w.events().loadFromDatabase(false);
  w.flush();
  EXPECT_EQ(w.events().storedEvent("weekly")->exDates->size(), 1);
}

// A milestone of an anniversary is deleted alone, without the series
// question: the anniversary stays, without that milestone.
TEST(EntryDelete, AnAnniversaryMilestoneGoesAloneAndTheAnniversaryStays) {
  EntryWorld w;
  auto e = w.add("ann", "在一起", eaAt(2026, 1, 1), eaAt(2026, 1, 1));
  e->allDay = true;
  e->recurrence = EventRecurrence(FrequencyType::yearly);
  SpecialEventData data(SpecialEventType::anniversary);
  data.anniversary = Json{{"version", 1}, {"annual", true}, {"enabled", true}, {"includeStart", false}, {"reminder", 0},
                          {"nodes", Json::array({Json{{"days", 100}, {"label", "百日"}}, Json{{"days", 1000}, {"label", "千日"}}})}};
  e->specialData = data;
  w.events().updateEvent(e);
  w.flush();
  auto milestoneIn = [&](int days) -> std::optional<Event> {
    for (const auto& item : w.events().getEventsInRange(eaAt(2026, 1, 1), eaAt(2028, 12, 31)))
      if (item->id.endsWith(QStringLiteral("__milestone_%1").arg(days))) return EventConverter::toEvent(*w.engine, *item);
    return std::nullopt;
  };
  const auto hundred = milestoneIn(100);
  ASSERT_TRUE(hundred.has_value());
  w.scopeAnswer = "all";  // were it asked, "全部" would take the anniversary
  w.remove(*hundred);
  EXPECT_FALSE(w.asked.contains("scope 删除天数纪念"));
  EXPECT_TRUE(w.asked.value(0).startsWith(QStringLiteral("删除天数纪念|确定删除天数纪念"))) << w.asked.value(0).toStdString();
  ASSERT_TRUE(w.events().storedEvent("ann"));
  EXPECT_FALSE(milestoneIn(100).has_value());
  EXPECT_TRUE(milestoneIn(1000).has_value());
}

TEST(EntryDelete, FutureEndsTheSeriesOnTheCalendarDayBefore) {
  EntryWorld w;
  addWeekly(w);
  w.scopeAnswer = "future";
  w.remove(w.occurrence("weekly", eaAt(2026, 3, 30)));
  const auto stored = w.events().storedEvent("weekly");
  ASSERT_TRUE(stored && stored->recurrence && stored->recurrence->until());
  const DateTime until = *stored->recurrence->until();
  EXPECT_EQ(QDate(until.year(), until.month(), until.day()), QDate(2026, 3, 29));
  EXPECT_FALSE(w.occurrence("weekly", eaAt(2026, 3, 23)).id.isEmpty());
  for (const auto& i : w.events().getEventsInRange(eaAt(2026, 3, 30), eaAt(2026, 4, 30)))
    EXPECT_FALSE(i->id.startsWith("weekly")) << i->id.toStdString();
}

// A series limited by a count ends as a split does: it keeps the count of
// the occurrences before the deleted one, never an end date beside a count.
TEST(EntryDelete, FutureOnACountedSeriesKeepsTheCountBefore) {
  EntryWorld w;
  auto e = w.add("counted", "周会", eaAt(2026, 3, 2, 9), eaAt(2026, 3, 2, 10));
  EventRecurrence::Options o;
  o.count = 10;
  e->recurrence = EventRecurrence(FrequencyType::weekly, o);
  w.events().updateEvent(e);
  w.flush();
  w.scopeAnswer = "future";
  w.remove(w.occurrence("counted", eaAt(2026, 3, 30)));
  w.events().loadFromDatabase(false);
  w.flush();
  const auto stored = w.events().storedEvent("counted");
  ASSERT_TRUE(stored && stored->recurrence);
  EXPECT_EQ(stored->recurrence->count(), 4);
  EXPECT_FALSE(stored->recurrence->until());
  EXPECT_FALSE(w.occurrence("counted", eaAt(2026, 3, 23)).id.isEmpty());
  for (const auto& i : w.events().getEventsInRange(eaAt(2026, 3, 30), eaAt(2026, 6, 30)))
    EXPECT_FALSE(i->id.startsWith("counted")) << i->id.toStdString();
}

TEST(EntryDelete, FutureFromTheFirstOccurrenceDeletesTheSeries) {
  EntryWorld w;
  addWeekly(w);
  w.scopeAnswer = "future";
  w.remove(w.entry("weekly"));
  EXPECT_EQ(w.events().storedEvent("weekly"), nullptr);
  EXPECT_TRUE(w.asked.contains(QStringLiteral("确认删除|确定删除整个系列「周会」吗？此操作不可撤销。")));
}

TEST(EntryDelete, CancelledScopeOrConfirmChangesNothing) {
  EntryWorld w;
  addWeekly(w);
  w.scopeAnswer.reset();
  w.remove(w.occurrence("weekly", eaAt(2026, 3, 16)));
  w.scopeAnswer = "all";
  w.confirmAnswer = false;
  w.remove(w.occurrence("weekly", eaAt(2026, 3, 16)));
  const auto stored = w.events().storedEvent("weekly");
  ASSERT_NE(stored, nullptr);
  EXPECT_FALSE(stored->exDates.has_value() && !stored->exDates->isEmpty());
}

TEST(EntryDelete, RefusalsForSolarTermsAndReadOnlyCalendars) {
  EntryWorld w;
  Event term;
  for (const Event& e : EventConverter::fetchForDay(*w.engine, w.events(), eaAt(2026, 3, 20)))
    if (e.categoryId == QStringLiteral("default_category_solar_term")) term = e;
  ASSERT_FALSE(term.id.isEmpty());
  w.remove(term);
  w.add("show", "节目", eaAt(2026, 3, 20, 20), eaAt(2026, 3, 20, 21), false, "subscribed");
  w.remove(w.entry("show"));
  EXPECT_EQ(w.toasts, (QStringList{"节气不支持删除", "只读日历不支持删除"}));
  EXPECT_NE(w.events().storedEvent("show"), nullptr);
  EXPECT_TRUE(w.asked.isEmpty());
}

TEST(EntryDelete, EntryWithoutEndIsDeletedAndRefreshedOverItsStart) {
  EntryWorld w;
  w.add("open", "无结束", eaAt(2026, 3, 21, 9), std::nullopt);
  w.remove(w.entry("open"));
  EXPECT_EQ(w.events().storedEvent("open"), nullptr);
}

// The context menu says "已删除" once the store has the entry gone; the
// popover (which closes) and a cancelled or refused delete say nothing.
TEST(EntryDelete, TheMenuSaysDeletedOnceTheEntryIsGone) {
  EntryWorld w;
  w.add("one", "一次", eaAt(2026, 3, 21, 9), eaAt(2026, 3, 21, 10));
  w.add("two", "两次", eaAt(2026, 3, 22, 9), eaAt(2026, 3, 22, 10));
  w.remove(w.entry("one"));
  EXPECT_TRUE(w.toasts.isEmpty());
  w.confirmAnswer = false;
  w.remove(w.entry("two"), true);
  EXPECT_TRUE(w.toasts.isEmpty());
  w.confirmAnswer = true;
  w.remove(w.entry("two"), true);
  EXPECT_EQ(w.toasts, QStringList{"已删除"});
  EXPECT_EQ(w.events().storedEvent("two"), nullptr);
  addWeekly(w);
  w.scopeAnswer = "single";
  w.remove(w.occurrence("weekly", eaAt(2026, 3, 30)), true);
  EXPECT_EQ(w.toasts, (QStringList{"已删除", "已删除"}));
}

// ---- Context menu ----

QStringList menuLabels(const QList<ContextMenuSection>& sections) {
  QStringList out;
  for (const auto& s : sections) {
    QStringList row;
    for (const auto& i : s.items) row << i.label;
    out << row.join("·");
  }
  return out;
}

TEST(CalendarEntryMenu, SectionsByKindOfEntry) {
  EntryWorld w;
  w.add("plain", "普通", eaAt(2026, 3, 20, 9), eaAt(2026, 3, 20, 10));
  w.add("show", "节目", eaAt(2026, 3, 20, 20), eaAt(2026, 3, 20, 21), false, "subscribed");
  Event term;
  for (const Event& e : EventConverter::fetchForDay(*w.engine, w.events(), eaAt(2026, 3, 20)))
    if (e.categoryId == QStringLiteral("default_category_solar_term")) term = e;
  auto build = [&](const Event& e) {
    CalendarItemContextMenu::Input in{w.engine.get(), w.window.get(), 2026, 3, 20, e, &w.events(), nullptr, {}};
    return menuLabels(CalendarItemContextMenu::buildEventSections(in));
  };
  EXPECT_EQ(build(w.entry("plain")), (QStringList{"显示简介", "移动", "设置日期…", "编辑·删除"}));
  // A subscribed event and a solar term offer their reminders, nothing that changes them.
  EXPECT_EQ(build(w.entry("show")), (QStringList{"显示简介", "编辑提醒"}));
  EXPECT_EQ(build(term), (QStringList{"显示简介", "设置提醒"}));
  // Once the solar term has reminders, the entry reads "编辑提醒".
  auto& builtIns = w.engine->get<BuiltInEventReminderManager>();
  const CalendarEvent termEvent = *EventConverter::toCalendarEvent(*w.engine, w.events(), term);
  ASSERT_TRUE(builtIns
                  .setRemindersForTarget({termEvent.categoryId, termEvent.id, termEvent.title},
                                         {EventReminder(ReminderTrigger::relative(Duration(0), ReminderTriggerType::afterStart),
                                                        ReminderAction::notification)})
                  .isEmpty());
  EXPECT_EQ(build(term), (QStringList{"显示简介", "编辑提醒"}));
  // A birthday changes its day but not its calendar; a note too.
  auto birthday = w.add("birthday", "妈妈生日", eaAt(2026, 3, 20), eaAt(2026, 3, 21), true);
  birthday->specialData = SpecialEventData(SpecialEventType::birthday);
  w.events().updateEvent(birthday);
  EXPECT_EQ(build(w.entry("birthday")), (QStringList{"显示简介", "设置日期…", "编辑·删除"}));
  Event note;
  note.id = "note_3";
  note.title = "读书笔记";
  note.start = eaAt(2026, 3, 20, 21);
  note.categoryId = "default_category_note";
  EXPECT_EQ(build(note), (QStringList{"显示简介", "设置日期…", "编辑·删除"}));
}

// Each entry carries the icon of its meaning: the date change a calendar with a
// pencil, the reminders a bell (they were a plain calendar and circles).
TEST(CalendarEntryMenu, EntriesCarryTheIconsOfTheirMeaning) {
  EntryWorld w;
  w.add("plain", "普通", eaAt(2026, 3, 20, 9), eaAt(2026, 3, 20, 10));
  Event term;
  for (const Event& e : EventConverter::fetchForDay(*w.engine, w.events(), eaAt(2026, 3, 20)))
    if (e.categoryId == QStringLiteral("default_category_solar_term")) term = e;
  const auto icons = [&](const Event& e) {
    CalendarItemContextMenu::Input in{w.engine.get(), w.window.get(), 2026, 3, 20, e, &w.events(), nullptr, {}};
    QMap<QString, OvIconSource> out;
    for (const auto& section : CalendarItemContextMenu::buildEventSections(in))
      for (const auto& item : section.items) out.insert(item.label, item.icon);
    return out;
  };
  const auto plain = icons(w.entry("plain"));
  EXPECT_EQ(plain.value("显示简介"), OvIconSource(OvIcon::info));
  EXPECT_EQ(plain.value("设置日期…"), OvIconSource(QStringLiteral("edit_calendar_outlined")));
  EXPECT_EQ(plain.value("编辑"), OvIconSource(OvIcon::edit));
  EXPECT_EQ(plain.value("删除"), OvIconSource(OvIcon::deleteOutline));
  EXPECT_EQ(icons(term).value("设置提醒"), OvIconSource(QStringLiteral("notifications_outlined")));
}

// A cycle entry's menu is the one entry that opens the cycle page at the menu's day.
TEST(CalendarEntryMenu, ACycleEntryOffersTheCyclePageAtItsDay) {
  EntryWorld w;
  QStringList opened;
  w.engine->get<CalendarEntryOpener>().openCycleDay = [&](QWidget*, const QString& id, std::optional<DateTime> date) {
    opened << id + (date ? QStringLiteral(" %1-%2-%3 %4:%5").arg(date->year()).arg(date->month()).arg(date->day())
                                 .arg(date->hour()).arg(date->minute())
                         : QStringLiteral(" today"));
  };
  Event cycle;
  cycle.id = QStringLiteral("private_cycle:estimated");
  cycle.title = QStringLiteral("预计经期");
  cycle.categoryId = QStringLiteral("private_cycle");
  cycle.start = eaAt(2026, 3, 18);
  cycle.end = eaAt(2026, 3, 23);
  cycle.fullDay = true;
  CalendarItemContextMenu::Input in{w.engine.get(), w.window.get(), 2026, 3, 20, cycle, &w.events(), nullptr, {}};
  const auto sections = CalendarItemContextMenu::buildEventSections(in);
  ASSERT_EQ(menuLabels(sections), QStringList{"查看生理周期"});
  EXPECT_EQ(sections[0].items[0].icon, OvIcon::waterDrop);
  saveScreenshot(ovIconPixmap(OvIcon::waterDrop, 48, Qt::black), QStringLiteral("calendar/menu_water_drop_icon"));
  sections[0].items[0].onTap();
  EXPECT_EQ(opened, QStringList{"private_cycle:estimated 2026-3-20 0:0"});
}

// A series that began years ago still offers both neighbours of the clicked
// occurrence; the window is counted from the occurrence, not the series' start.
TEST(CalendarEntryMenu, RecurrenceJumpsAroundAnOccurrenceYearsIntoTheSeries) {
  EntryWorld w;
  auto e = w.add("old", "旧周会", eaAt(2016, 3, 7, 9), eaAt(2016, 3, 7, 10));
  e->recurrence = weekly();
  w.events().updateEvent(e);
  const Event occurrence = w.occurrence("old", eaAt(2026, 3, 16));
  CalendarItemContextMenu::Input in{w.engine.get(), w.window.get(), 2026, 3, 16, occurrence, &w.events(), nullptr, {}};
  const auto jumps = CalendarItemContextMenu::recurrenceJumps(in);
  ASSERT_TRUE(jumps.previous && jumps.next);
  EXPECT_TRUE(jumps.previous->isSameDate(eaAt(2026, 3, 9)));
  EXPECT_TRUE(jumps.next->isSameDate(eaAt(2026, 3, 23)));
  EXPECT_EQ(menuLabels(CalendarItemContextMenu::buildEventSections(in)),
            (QStringList{"显示简介", "移动", "设置日期…", "前往下一个重复·前往上一个重复", "编辑·删除"}));
  // The first occurrence has only a next one.
  CalendarItemContextMenu::Input first{w.engine.get(), w.window.get(), 2016, 3, 7, w.entry("old"), &w.events(), nullptr, {}};
  const auto firstJumps = CalendarItemContextMenu::recurrenceJumps(first);
  EXPECT_FALSE(firstJumps.previous);
  EXPECT_TRUE(firstJumps.next);
  // The jump shows the date and highlights the series for a while.
  QList<DateTime> shown;
  CalendarViewNotifiers::of(w.events()).navigateCallback = [&](const DateTime& d) { shown << d; };
  CalendarItemContextMenu::jumpToOccurrence(*w.engine, w.events(), jumps.seriesId, *jumps.next);
  EXPECT_EQ(shown, QList<DateTime>{*jumps.next});
  EXPECT_TRUE(w.engine->get<CalendarViewHighlight>().globalHighlightedRecurrence().has_value());
}

// ---- Popovers ----

TEST(PopupEventInfo, RowsOfAnAllDayTripAndAScreenshot) {
  for (bool dark : {false, true}) {
    EntryWorld w(dark);
    auto trip = w.add("trip", "杭州旅行", eaAt(2026, 4, 3), eaAt(2026, 4, 5), true);
    trip->location = QStringLiteral("西湖");
    trip->description = QStringLiteral("订酒店 https://example.com/hotel");
    w.events().updateEvent(trip);
    OvModalDialog* dialog =
        ShowPopupEventInfo(*w.engine, w.window.get(), w.entry("trip"), w.events(), nullptr, [] {});
    ASSERT_NE(dialog, nullptr);
    auto* body = dialog->findChild<PopupEventInfo*>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->repeatText(), QStringLiteral("单次"));
    EXPECT_EQ(body->dayCountText(), QStringLiteral("共2天"));
    EXPECT_EQ(body->categoryLabel(), QStringLiteral("工作"));
    EXPECT_FALSE(body->isReadOnly());
    EXPECT_NE(dialog->findChild<QWidget*>("popup_delete"), nullptr);
    QTest::qWait(50);
    saveScreenshot(dialog->card(), dark ? "calendar_event_popover_dark" : "calendar_event_popover_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
    dialog->closeWith(std::nullopt);
  }
}

// The long rows scroll within a share of the window's height: the title past
// 0.28 of 0.6 of it, held within 64..120; the description past half of that.
// A read-only calendar shows its lock, a tracking record its tracker's icon.
TEST(PopupEventInfo, LongRowsScrollAndTheCalendarRowShowsItsMarks) {
  EntryWorld w;
  const struct {
    int windowHeight;
    int titleMax;
    int descriptionMax;
  } sizes[] = {{620, 104, 186}, {900, 120, 270}, {400, 67, 120}, {300, 64, 90}};
  QString longTitle, longText;
  for (int i = 0; i < 40; ++i) longTitle += QStringLiteral("很长的日程标题");
  for (int i = 0; i < 80; ++i) longText += QStringLiteral("一行又一行的说明文字。");
  auto talk = w.add("talk", longTitle, eaAt(2026, 4, 3, 9), eaAt(2026, 4, 3, 10), false, "subscribed");
  talk->description = longText;
  w.events().updateEvent(talk);
  for (const auto& size : sizes) {
    w.window->resize(900, size.windowHeight);
    OvModalDialog* dialog = ShowPopupEventInfo(*w.engine, w.window.get(), w.entry("talk"), w.events(), nullptr, [] {});
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(30);
    auto* title = dialog->findChild<QScrollArea*>("popup_title_scroll");
    auto* description = dialog->findChild<QScrollArea*>("popup_description_scroll");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(title->maximumHeight(), size.titleMax) << size.windowHeight;
    EXPECT_EQ(description->maximumHeight(), size.descriptionMax) << size.windowHeight;
    EXPECT_LE(title->height(), size.titleMax);
    EXPECT_GT(title->verticalScrollBar()->maximum(), 0) << "the long title scrolls";
    if (size.windowHeight == 620)
      saveScreenshot(dialog->card(), "calendar_event_popover_long_900x620",
                     w.engine->get<ThemeProvider>().scheme().surface);
    dialog->closeWith(std::nullopt);
    QTest::qWait(10);
  }
  // The read-only subscribed calendar: the 13-pixel lock beside the dot.
  w.window->resize(1000, 720);
  OvModalDialog* dialog = ShowPopupEventInfo(*w.engine, w.window.get(), w.entry("talk"), w.events(), nullptr, [] {});
  auto* lock = dialog->findChild<QWidget*>("read_only_lock");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->size(), QSize(13, 13));
  EXPECT_EQ(dialog->findChild<PopupEventInfo*>()->calendarMarkIcon(), QString()) << "a dot";
  dialog->closeWith(std::nullopt);
  // A tracking record's entry: its tracker's icon in place of the dot.
  w.engine->get<RecordIconPort>().resolve = [](const QString& id, const std::optional<QColor>& color, const QColor&) {
    return RecordIconLook{id == QStringLiteral("record_7") ? QStringLiteral("fitness_center") : QString(),
                          color.value_or(Qt::red)};
  };
  Event record;
  record.id = QStringLiteral("record_7");
  record.title = QStringLiteral("跑步");
  record.start = eaAt(2026, 4, 3, 7);
  record.end = eaAt(2026, 4, 3, 8);
  record.categoryId = QStringLiteral("default_category_record");
  record.color = 0xFF4CAF50u;
  dialog = ShowPopupEventInfo(*w.engine, w.window.get(), record, w.events(), nullptr, [] {});
  EXPECT_EQ(dialog->findChild<PopupEventInfo*>()->calendarMarkIcon(), QStringLiteral("fitness_center"));
  dialog->closeWith(std::nullopt);
}

// The rows that the popover holds to their lines cut a long text with "…"
// rather than clip it: the location at two lines, the calendar's name at one.
// The calendar's dot is as large as the row's mark.
TEST(PopupEventInfo, LongLocationAndCalendarNamesEndWithAnEllipsis) {
  EntryWorld w;
  QString longName, longPlace;
  for (int i = 0; i < 12; ++i) longName += QStringLiteral("部门共享日历");
  for (int i = 0; i < 20; ++i) longPlace += QStringLiteral("园区三号楼会议室");
  w.useAccounts({{"default_account", "我的日历", {{"default_category_work", "default_account", longName, true, true}}}});
  auto talk = w.add("talk", "评审", eaAt(2026, 4, 3, 9), eaAt(2026, 4, 3, 10));
  talk->location = longPlace;
  w.events().updateEvent(talk);
  for (const QSize size : {QSize(900, 620), QSize(1024, 768)}) {
    w.window->resize(size);
    OvModalDialog* dialog = ShowPopupEventInfo(*w.engine, w.window.get(), w.entry("talk"), w.events(), nullptr, [] {});
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(30);
    const struct {
      const char* name;
      QString full;
      int lines;
    } rows[] = {{"popup_location", longPlace, 2}, {"popup_category", longName, 1}};
    for (const auto& row : rows) {
      auto* label = dialog->findChild<QLabel*>(row.name);
      ASSERT_NE(label, nullptr) << row.name;
      const QStringList shown = label->text().split(u'\n');
      EXPECT_EQ(shown.size(), row.lines) << row.name;
      EXPECT_TRUE(shown.last().endsWith(QStringLiteral("…"))) << row.name << " " << label->text().toStdString();
      EXPECT_LE(label->geometry().right(), label->parentWidget()->width()) << row.name << " stays within its row";
    }
    // The short title stands level with its mark: its first inked line at the top.
    auto* title = dialog->findChild<QLabel*>("popup_title");
    ASSERT_NE(title, nullptr);
    const QImage titleInk = title->grab().toImage();
    const QRgb paper = titleInk.pixel(titleInk.width() - 1, titleInk.height() - 1);
    int firstInk = -1;
    for (int y = 0; y < titleInk.height() && firstInk < 0; ++y)
      for (int x = 0; x < titleInk.width(); ++x)
        if (titleInk.pixel(x, y) != paper) {
          firstInk = y;
          break;
        }
    EXPECT_GE(firstInk, 0);
    EXPECT_LE(firstInk / titleInk.devicePixelRatio(), 8) << "of a title " << title->height() << " high";
    // The calendar's dot fills its 16-pixel mark.
    auto* mark = dialog->findChild<QWidget*>("calendar_mark");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->size(), QSize(16, 16));
    const QImage dot = mark->grab().toImage();
    const QColor colour = QColor::fromRgba(*w.entry("talk").color);
    for (const QPoint at : {QPoint(1, 8), QPoint(8, 1), QPoint(14, 8), QPoint(8, 14)})
      EXPECT_EQ(dot.pixelColor(at * dot.devicePixelRatio()).name(), colour.name()) << at.x() << "," << at.y();
    if (size.height() == 620)
      saveScreenshot(dialog->card(), "calendar_event_popover_long_place_900x620",
                     w.engine->get<ThemeProvider>().scheme().surface);
    dialog->closeWith(std::nullopt);
    QTest::qWait(10);
  }
}

// A holiday's edit from the calendar opens its editor as a dialog 480 wide
// (the holiday list's own is narrower); a holiday id that cannot be read opens
// nothing, and from the menu says so.
TEST(EntryEdit, AHolidayOpensItsEditorInADialog480Wide) {
  EntryWorld w;
  const auto& all = w.engine->get<HolidayManager>().getAll();
  ASSERT_FALSE(all.empty());
  Event holiday;
  holiday.id = QStringLiteral("holiday_%1_2026").arg(all.front().id);
  holiday.title = all.front().name;
  holiday.start = eaAt(2026, 5, 1);
  holiday.fullDay = true;
  holiday.categoryId = QStringLiteral("default_category_holiday");
  EventItemActions::Context ctx;
  ctx.engine = w.engine.get();
  ctx.events = &w.events();
  ctx.event = holiday;
  ctx.prompts = w.prompts();
  ctx.context = w.window.get();
  int changed = 0;
  ctx.onChanged = [&changed] { ++changed; };
  EventItemActions::editEntry(ctx);
  auto* dialog = w.window->findChild<OvModalDialog*>();
  ASSERT_NE(dialog, nullptr);
  QTest::qWait(30);
  EXPECT_EQ(dialog->card()->width(), 480);
  dialog->closeWith(std::nullopt);
  QTest::qWait(10);
  EXPECT_EQ(changed, 1) << "the menu hears of the editor's close";
  ctx.event.id = QStringLiteral("holiday_x");
  EventItemActions::editEntry(ctx);
  EXPECT_EQ(w.window->findChild<OvModalDialog*>(), nullptr);
  EXPECT_EQ(w.toasts, QStringList{QStringLiteral("找不到节日数据")}) << "the menu";
  w.toasts.clear();
  int closed = 0;
  ctx.close = [&closed] { ++closed; };  // the popover's edit
  EventItemActions::editEntry(ctx);
  EXPECT_EQ(w.window->findChild<OvModalDialog*>(), nullptr);
  EXPECT_TRUE(w.toasts.isEmpty()) << "the popover";
  EXPECT_EQ(closed, 1);
}

// The header offers reminders where an entry keeps them apart: a solar term
// its own ("设置提醒" by a plain bell, "编辑提醒" by a ringing one once it has
// some; no edit, no delete of a solar term is refused later), a
// subscribed event its local ones ("编辑提醒", no delete).
TEST(PopupEventInfo, HeaderOffersRemindersForSolarTermsAndSubscribedEvents) {
  EntryWorld w;
  w.add("show", "节目", eaAt(2026, 3, 20, 20), eaAt(2026, 3, 20, 21), false, "subscribed");
  Event term;
  for (const Event& e : EventConverter::fetchForDay(*w.engine, w.events(), eaAt(2026, 3, 20)))
    if (e.categoryId == QStringLiteral("default_category_solar_term")) term = e;
  ASSERT_FALSE(term.id.isEmpty());
  OvModalDialog* dialog = ShowPopupEventInfo(*w.engine, w.window.get(), term, w.events(), nullptr, [] {});
  auto* bell = dialog->findChild<QWidget*>("popup_reminders");
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->accessibleName(), QStringLiteral("设置提醒"));
  EXPECT_EQ(static_cast<OvAppBarActionButton*>(bell)->iconSource(), OvIconSource(QStringLiteral("notifications_outlined")));
  EXPECT_EQ(dialog->findChild<QWidget*>("popup_edit"), nullptr);
  dialog->closeWith(std::nullopt);
  // Once the solar term has reminders its bell rings: "编辑提醒".
  const CalendarEvent termEvent = *EventConverter::toCalendarEvent(*w.engine, w.events(), term);
  ASSERT_TRUE(w.engine->get<BuiltInEventReminderManager>()
                  .setRemindersForTarget({termEvent.categoryId, termEvent.id, termEvent.title},
                                         {EventReminder(ReminderTrigger::relative(Duration(0), ReminderTriggerType::afterStart),
                                                        ReminderAction::notification)})
                  .isEmpty());
  dialog = ShowPopupEventInfo(*w.engine, w.window.get(), term, w.events(), nullptr, [] {});
  bell = dialog->findChild<QWidget*>("popup_reminders");
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->accessibleName(), QStringLiteral("编辑提醒"));
  EXPECT_EQ(static_cast<OvAppBarActionButton*>(bell)->iconSource(),
            OvIconSource(QStringLiteral("notifications_active_outlined")));
  dialog->closeWith(std::nullopt);
  dialog = ShowPopupEventInfo(*w.engine, w.window.get(), w.entry("show"), w.events(), nullptr, [] {});
  bell = dialog->findChild<QWidget*>("popup_reminders");
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->accessibleName(), QStringLiteral("编辑提醒"));
  EXPECT_FALSE(dialog->findChild<QWidget*>("popup_delete")->isVisibleTo(dialog));
  dialog->closeWith(std::nullopt);
}

// A to-do's star in the event popover shows its state: a grey outline "标记星标",
// then, pressed, a filled star in orange accent "取消星标", the to-do starred.
TEST(PopupEventInfo, TheStarButtonShowsWhetherTheTodoIsStarred) {
  EntryWorld w;
  w.addTodo(calendar_test::todoAt("report", "写周报", eaAt(2026, 4, 21, 10), eaAt(2026, 4, 21, 11)));
  Event todo;
  for (const Event& e : EventConverter::fetchForDay(*w.engine, w.events(), eaAt(2026, 4, 21)))
    if (e.id == QStringLiteral("report")) todo = e;
  ASSERT_EQ(todo.eventType, EventType::todo);
  OvModalDialog* dialog = ShowPopupEventInfo(*w.engine, w.window.get(), todo, w.events(), &w.todos(), [] {});
  auto* star = dialog->findChild<OvAppBarActionButton*>(QStringLiteral("popup_star"));
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(star->accessibleName(), QStringLiteral("标记星标"));
  EXPECT_EQ(star->tooltip()->text().message, QStringLiteral("标记星标"));
  EXPECT_EQ(star->iconSource(), OvIconSource(QStringLiteral("star_outline")));
  EXPECT_EQ(star->options().foregroundColor, QColor(0xFF9E9E9Eu));
  QTest::mouseClick(star, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return w.todos().getTodoById("report")->star; }));
  EXPECT_EQ(star->accessibleName(), QStringLiteral("取消星标"));
  EXPECT_EQ(star->tooltip()->text().message, QStringLiteral("取消星标"));
  EXPECT_EQ(star->iconSource(), OvIconSource(OvIcon::star));
  EXPECT_EQ(star->options().foregroundColor, QColor(0xFFFFAB40u));
  // The header's order: the star, then the edit and delete buttons.
  QStringList order;
  for (auto* b : dialog->findChild<QWidget*>(QStringLiteral("popup_event_header"))->findChildren<OvAppBarActionButton*>())
    order << b->objectName();
  EXPECT_EQ(order, (QStringList{"popup_star", "popup_edit", "popup_delete"}));
  dialog->closeWith(std::nullopt);
}

// With the assistant installed and switched on, a plain event's popover offers
// to decompose it into a new to-do's steps, and shows the work while it runs.
TEST(PopupEventInfo, TheDecomposeLinkShowsTheAssistantAtWork) {
  EntryWorld w;
  w.add("plan", "准备发布会", eaAt(2026, 3, 20, 9), eaAt(2026, 3, 20, 10));
  auto& port = w.engine->get<TodoChecklistPort>();
  std::optional<TodoChecklistPort::Flow> asked;
  QString askedTitle;
  port.generateAndShow = [&](QWidget*, const TodoItem& todo, TodoManager&, TodoChecklistPort::Flow flow) {
    askedTitle = todo.title;
    if (flow.onStart) flow.onStart();
    asked = std::move(flow);
  };
  port.generate = [](const TodoItem&, std::function<void(std::optional<TodoItem>)> done) { done(std::nullopt); };
  OvModalDialog* dialog = ShowPopupEventInfo(*w.engine, w.window.get(), w.entry("plan"), w.events(), &w.todos(), [] {});
  auto* link = dialog->findChild<QWidget*>("popup_event_split");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->accessibleName(), QStringLiteral("转成待办任务并智能分解任务"));
  QTest::qWait(30);
  saveScreenshot(dialog->card(), "calendar_event_popover_decompose", w.engine->get<ThemeProvider>().scheme().surface);
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, link->height() / 2));
  ASSERT_TRUE(asked);
  EXPECT_EQ(askedTitle, QStringLiteral("准备发布会"));
  EXPECT_FALSE(asked->importToMain);
  EXPECT_TRUE(dialog->isVisible()) << "the popover stays while the assistant works";
  EXPECT_EQ(link->accessibleName(), QStringLiteral("正在分解任务..."));
  saveScreenshot(dialog->card(), "calendar_event_popover_decomposing", w.engine->get<ThemeProvider>().scheme().surface);
  asked->onFailed();
  EXPECT_EQ(link->accessibleName(), QStringLiteral("转成待办任务并智能分解任务"));
  dialog->closeWith(std::nullopt);
  // With the assistant switched off remotely there is no link.
  ASSERT_TRUE(w.engine->get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", false}}));
  dialog = ShowPopupEventInfo(*w.engine, w.window.get(), w.entry("plan"), w.events(), &w.todos(), [] {});
  EXPECT_EQ(dialog->findChild<QWidget*>("popup_event_split"), nullptr);
  dialog->closeWith(std::nullopt);
}

// A to-do's circle in the day popover ticks it off; the row stays to show it.
TEST(PopupEventList, ATodosCircleCompletesIt) {
  EntryWorld w;
  w.engine->get<TodoCompletionSound>().setAssetPlayer([](const QString&, std::function<void(const QString&)> done) { done({}); });
  w.addTodo(calendar_test::todoAt("report", "写周报", eaAt(2026, 4, 21, 10), eaAt(2026, 4, 21, 11)));
  OvModalDialog* dialog = ShowPopupEventList(*w.engine, w.window.get(), 21, w.events(), 4, &w.todos(), 2026);
  auto* list = dialog->findChild<PopupEventList*>();
  ASSERT_TRUE(list);
  PopupEventWidget* row = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* r : list->rows())
      if (r->event().id == QStringLiteral("report")) row = r;
    if (row) row->repaint();
    return row && !row->completionCircle().isEmpty();
  }));
  QTest::mouseClick(row, Qt::LeftButton, {}, row->completionCircle().center().toPoint());
  EXPECT_TRUE(waitUntil([&] { return w.todos().getTodoById("report")->isCompleted; }));
  dialog->closeWith(std::nullopt);
}

// The day popover's to-do mark takes the to-do's priority colour.
TEST(PopupEventList, ATodosMarkTakesItsPriorityColour) {
  EntryWorld w;
  TodoItem report = calendar_test::todoAt("report", "写周报", eaAt(2026, 4, 21, 10), eaAt(2026, 4, 21, 11));
  report.priority = TodoPriority::high;
  report.isCompleted = true;
  w.addTodo(report);
  OvModalDialog* dialog = ShowPopupEventList(*w.engine, w.window.get(), 21, w.events(), 4, &w.todos(), 2026);
  auto* list = dialog->findChild<PopupEventList*>();
  ASSERT_TRUE(list);
  PopupEventWidget* row = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* r : list->rows())
      if (r->event().id == QStringLiteral("report")) row = r;
    if (row) row->repaint();
    return row && !row->completionCircle().isEmpty();
  }));
  const QImage image = row->grab().toImage();
  const QRectF mark = row->completionCircle();
  int red = 0;
  for (int y = int(mark.top()); y < int(mark.bottom()); ++y)
    for (int x = int(mark.left()); x < int(mark.right()); ++x) {
      const QColor c = image.pixelColor((QPointF(x, y) * image.devicePixelRatio()).toPoint());
      if (c.red() > 200 && c.green() < 110 && c.blue() < 110) ++red;
    }
  EXPECT_GT(red, 20) << "the filled check circle in the high priority's red";
  dialog->closeWith(std::nullopt);
}

TEST(PopupEventList, TitleEmptyDayAndLiveRows) {
  for (bool dark : {false, true}) {
    EntryWorld w(dark);
    EXPECT_EQ(popupEventListTitle(*w.engine, 2024, 9, 17), QStringLiteral("2024年9月17日 星期二 八月十五"));
    EXPECT_TRUE(popupEventListTitle(*w.engine, 2026, 3, 20).endsWith(QStringLiteral(" 春分")));
    OvModalDialog* empty = ShowPopupEventList(*w.engine, w.window.get(), 21, w.events(), 4, nullptr, 2026);
    auto* emptyList = empty->findChild<PopupEventList*>();
    ASSERT_NE(emptyList, nullptr);
    EXPECT_TRUE(emptyList->rows().isEmpty());
    EXPECT_NE(empty->findChild<QLabel*>("popup_empty_text"), nullptr);
    empty->closeWith(std::nullopt);

    w.add("yesterday", "跨夜值班", eaAt(2026, 4, 20, 22), eaAt(2026, 4, 22, 8));
    w.add("lunch", "午餐", eaAt(2026, 4, 21, 12), eaAt(2026, 4, 21, 13));
    OvModalDialog* dialog = ShowPopupEventList(*w.engine, w.window.get(), 21, w.events(), 4, nullptr, 2026);
    auto* list = dialog->findChild<PopupEventList*>();
    ASSERT_EQ(list->rows().size(), 2);
    // A new entry of the day appears while the popover is open.
    w.add("tea", "下午茶", eaAt(2026, 4, 21, 15), eaAt(2026, 4, 21, 16));
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 3; }));
    QStringList times;
    for (auto* row : list->rows()) times << row->timeText();
    EXPECT_TRUE(times.contains("12:00"));
    EXPECT_TRUE(times.contains(""));  // the overnight shift began the day before
    QTest::qWait(50);
    saveScreenshot(dialog->card(), dark ? "calendar_day_popover_dark" : "calendar_day_popover_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
    dialog->closeWith(std::nullopt);
  }
}

// A crowded day opens with its first screenful of rows and gets the rest a
// batch per turn, in the day's order; a change meanwhile starts over, without
// a row twice.
TEST(PopupEventList, ACrowdedDayComesInBatches) {
  EntryWorld w;
  constexpr int kEntries = 3 * PopupEventList::rowsAtOnce + 7;
  for (int i = 0; i < kEntries; ++i)
    w.add(QStringLiteral("e%1").arg(i), QStringLiteral("会议 %1").arg(i), eaAt(2026, 4, 21, 8).addMinutes(i),
          eaAt(2026, 4, 21, 9).addMinutes(i));
  OvModalDialog* dialog = ShowPopupEventList(*w.engine, w.window.get(), 21, w.events(), 4, nullptr, 2026);
  auto* list = dialog->findChild<PopupEventList*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows().size(), PopupEventList::rowsAtOnce);
  EXPECT_FALSE(list->complete());
  w.add("late", "晚到", eaAt(2026, 4, 21, 23), eaAt(2026, 4, 21, 23, 30));
  ASSERT_TRUE(waitUntil([&] { return list->complete() && list->rows().size() == kEntries + 1; }));
  QStringList shown, expected;
  for (auto* row : list->rows()) shown << row->event().id;
  for (const Event& e : EventConverter::fetchForDay(*w.engine, w.events(), DateTime::local(2026, 4, 21)))
    expected << e.id;
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(shown.size(), QSet<QString>(shown.begin(), shown.end()).size());
  // Batch after batch the rows stand one under the other across the list,
  // which scrolls over them all.
  QTest::qWait(30);
  const QList<PopupEventWidget*> rows = list->rows();
  const QWidget* body = rows.first()->parentWidget();
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->geometry(), QRect(0, i * PopupEventList::kRowPitch, body->width(), PopupEventList::kRowHeight));
    EXPECT_TRUE(rows[i]->isVisible());
  }
  EXPECT_GT(body->width(), 100);
  EXPECT_EQ(body->height(), rows.size() * PopupEventList::kRowPitch - PopupEventList::kRowSpacing);
  dialog->closeWith(std::nullopt);
}

TEST(CalendarEntryMenu, OpensAtThePointerWithItsSections) {
  for (bool dark : {false, true}) {
    EntryWorld w(dark);
    auto e = w.add("weekly", "周会", eaAt(2026, 3, 2, 9), eaAt(2026, 3, 2, 10));
    e->recurrence = weekly();
    w.events().updateEvent(e);
    const Event entry = w.occurrence("weekly", eaAt(2026, 3, 16));
    CalendarItemContextMenu::showForEvent(*w.engine, w.window.get(), w.window->mapToGlobal(QPoint(300, 200)), 2026, 3,
                                          16, entry, w.events(), nullptr);
    QTest::qWait(50);
    OvStyledMenu* menu = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (int i = 0; i < menu->entries().size(); ++i)
      if (const OvMenuItem* item = menu->itemAt(i)) labels << item->label;
    EXPECT_EQ(labels, (QStringList{"显示简介", "移动", "设置日期…", "前往下一个重复", "前往上一个重复", "编辑", "删除"}));
    saveScreenshot(menu, dark ? "calendar_context_menu_dark" : "calendar_context_menu_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
    menu->dismiss();
  }
}

// The move dialog lists calendars under account headings only when there is
// more than one account; it answers the selection, or nothing when cancelled.
// Many calendars scroll in a column (at most 420 high with the buttons); the
// divider and the buttons stay in view under it.
TEST(CalendarEntryMenu, ManyCalendarsScrollAboveTheButtons) {
  EntryWorld w(false);
  ChoiceGroup group{"我的日历", {}};
  for (int i = 0; i < 30; ++i) group.rows << ChoiceRow{QStringLiteral("c%1").arg(i), QStringLiteral("日历 %1").arg(i), QColor(0xFF2196F3)};
  OvModalDialog* dialog = showEntryChoiceDialog(*w.engine, w.window.get(), "移动到日历分类", {group}, "c0", {});
  ASSERT_NE(dialog, nullptr);
  QTest::qWait(30);
  auto* form = dialog->findChild<EntryChoiceForm*>();
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->rowsArea(), nullptr);
  EXPECT_LE(form->rowsArea()->height(), EntryChoiceForm::kRowsMaxHeight);
  EXPECT_LE(form->sizeHint().height(), EntryChoiceForm::kRowsMaxHeight);
  EXPECT_GT(form->rowsArea()->verticalScrollBar()->maximum(), 0);
  QPushButton* ok = nullptr;
  for (auto* b : form->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("确定")) ok = b;
  ASSERT_NE(ok, nullptr);
  // The button lies inside the card's shown part without any scrolling of the card.
  const QRect inCard(ok->mapTo(dialog->card(), QPoint(0, 0)), ok->size());
  EXPECT_TRUE(dialog->card()->rect().contains(inCard)) << inCard.y() << " in " << dialog->card()->height();
  for (auto* outer : dialog->card()->findChildren<QScrollArea*>())
    if (outer != form->rowsArea() && outer->isAncestorOf(form)) {
      const QRect inView(ok->mapTo(outer->viewport(), QPoint(0, 0)), ok->size());
      EXPECT_TRUE(outer->viewport()->rect().contains(inView));
    }
  saveScreenshot(dialog->card(), "calendar_move_dialog_many", w.engine->get<ThemeProvider>().scheme().surface);
  dialog->reject();
}

TEST(CalendarEntryMenu, MoveAndPriorityDialogs) {
  for (bool dark : {false, true}) {
    EntryWorld w(dark);
    const QList<ChoiceGroup> groups{
        {"我的日历", {{"work", "工作", QColor(0xFF2196F3)}, {"life", "生活", QColor(0xFF4CAF50)}}},
        {"公司 CalDAV", {{"team", "项目组", QColor(0xFFFF9800)}}}};
    std::optional<std::optional<QString>> answer;
    OvModalDialog* dialog = showEntryChoiceDialog(*w.engine, w.window.get(), "移动到日历分类", groups, "work",
                                                  [&](std::optional<QString> a) { answer = a; });
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(30);
    auto* form = dialog->findChild<EntryChoiceForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->headings(), (QStringList{"我的日历", "公司 CalDAV"}));
    EXPECT_EQ(form->tiles().size(), 3);
    form->select("team");
    saveScreenshot(dialog->card(), dark ? "calendar_move_dialog_dark" : "calendar_move_dialog_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
    form->confirm();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>("team"));

    std::optional<std::optional<TodoPriority>> priority;
    OvModalDialog* p = showPriorityDialog(*w.engine, w.window.get(), TodoPriority::medium,
                                          [&](std::optional<TodoPriority> v) { priority = v; });
    QTest::qWait(30);
    saveScreenshot(p->card(), dark ? "calendar_priority_dialog_dark" : "calendar_priority_dialog_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
    p->reject();
    ASSERT_TRUE(waitUntil([&] { return priority.has_value(); }));
    EXPECT_FALSE(priority->has_value());
  }
}

}  // namespace
