#include "todo/create_todo_widget_state.h"

#include "calendar/event/optional_zone.h"
#include "picker/date_info.h"
#include "settings/settings_manager.h"
#include "todo/common_reminder/common_reminder_templates.h"
#include "todo/todo_test_support.h"
#include "time/time_zone_helper.h"

#include <gtest/gtest.h>

namespace ctws {

// The editor's state over a real todos.db, with recording neighbours.
struct EditorStore : TodoStore {
  QList<std::optional<SeriesScope>> scopeAnswers;
  int scopeQuestions = 0;
  int closes = 0;

  std::unique_ptr<CreateTodoWidgetState> form(CreateTodoWidgetState::Inputs in = {}) {
    if (!in.todoManager) in.todoManager = &manager();
    CreateTodoWidgetState::Hooks hooks;
    hooks.close = [this] { ++closes; };
    hooks.askScope = [this](std::function<void(std::optional<SeriesScope>)> answer) {
      ++scopeQuestions;
      answer(scopeAnswers.isEmpty() ? std::nullopt : scopeAnswers.takeFirst());
    };
    return std::make_unique<CreateTodoWidgetState>(*engine, in, hooks);
  }
  std::unique_ptr<CreateTodoWidgetState> editing(const QString& id) {
    CreateTodoWidgetState::Inputs in;
    in.initTodo = manager().getTodoById(id);
    EXPECT_TRUE(in.initTodo) << id.toStdString();
    return form(in);
  }
  bool save(CreateTodoWidgetState& f, bool close = true) {
    std::optional<bool> result;
    f.onSave(close, [&](bool ok) { result = ok; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(false);
  }
  SettingsManager& settings() { return engine->get<SettingsManager>(); }
  QString localZone() { return engine->get<TimeZoneHelper>().getLocalTimezone(); }
  TodoItem stored(const QString& id) {
    const TodoPtr t = manager().getTodoById(id);
    EXPECT_TRUE(t) << id.toStdString();
    return t ? *t : TodoItem();
  }
  // Every stored to-do but those in `known`.
  QList<TodoItem> othersThan(const QStringList& known) {
    QList<TodoItem> out;
    for (const TodoPtr& t : manager().getAllTodos())
      if (!known.contains(t->id)) out << *t;
    return out;
  }
  void setNow(const DateTime& now) { clock->setMicros(now.microsecondsSinceEpoch()); }
};

TodoItem dailySeries(const QString& id, const DateTime& start, std::optional<int> count = std::nullopt) {
  TodoItemFields f;
  f.id = id;
  f.title = "晨跑";
  f.start = start;
  f.end = start.addMinutes(30);
  EventRecurrence::Options o;
  o.count = count;
  f.recurrence = EventRecurrence(FrequencyType::daily, o);
  f.tagIds = {"t1"};
  return TodoItem(f);
}

QString beforeStartMinutes(const QList<EventReminder>& reminders) {
  QStringList out;
  for (const EventReminder& r : reminders)
    out << QString::number(std::chrono::duration_cast<std::chrono::minutes>(r.trigger.offset).count());
  return out.join(u',');
}

}  // namespace ctws

using namespace ctws;

// --- opening ---

TEST(CreateTodoState, NewFormOpensAtTheNextWholeHour) {
  struct Case {
    const char* name;
    DateTime now;
    std::optional<bool> initAllDay;
    bool hasTime, allDay;
    DateTime start, end;
  };
  const Case cases[] = {
      {"23:30 timed", at(2025, 5, 1, 23, 30), std::nullopt, false, false, at(2025, 5, 2), at(2025, 5, 2)},
      {"23:30 all-day", at(2025, 5, 1, 23, 30), true, true, true, at(2025, 5, 2), at(2025, 5, 2, 23, 59)},
      {"10:15", at(2025, 5, 1, 10, 15), false, true, false, at(2025, 5, 1, 11), at(2025, 5, 1, 11)},
  };
  for (const Case& c : cases) {
    EditorStore s;
    s.setNow(c.now);
    CreateTodoWidgetState::Inputs in;
    in.initAllDay = c.initAllDay;
    auto f = s.form(in);
    EXPECT_EQ(f->_todoHasTime, c.hasTime) << c.name;
    EXPECT_EQ(f->_isAllDay, c.allDay) << c.name;
    EXPECT_EQ(f->_startTime, c.start) << c.name;
    EXPECT_EQ(f->_endTime, c.end) << c.name;
    EXPECT_EQ(f->_startTimezone, s.localZone()) << c.name;
  }
}

TEST(CreateTodoState, InitTimeAloneTakesTheRememberedAllDayChoice) {
  for (bool remembered : {false, true}) {
    EditorStore s;
    s.settings().set(Setting::formAllDayMode, "__last__");
    s.settings().set(Setting::lastAllDaySelection, remembered);
    CreateTodoWidgetState::Inputs in;
    in.initTime = at(2025, 5, 3, 14, 20);
    auto f = s.form(in);
    EXPECT_TRUE(f->_todoHasTime);
    EXPECT_EQ(f->_isAllDay, remembered);
  }
  EditorStore s;
  s.settings().set(Setting::lastAllDaySelection, true);
  auto f = s.form();
  EXPECT_FALSE(f->_todoHasTime);
  EXPECT_FALSE(f->_isAllDay);
}

TEST(CreateTodoState, DefaultReminderFollowsTheReminderSetting) {
  struct Case {
    const char* mode;
    bool dated;
    const char* minutes;
  };
  const Case cases[] = {{"none", true, ""}, {"default", true, "10"}, {"45", true, "45"}, {"default", false, ""}};
  for (const Case& c : cases) {
    EditorStore s;
    s.settings().set(Setting::formReminderMode, c.mode);
    CreateTodoWidgetState::Inputs in;
    if (c.dated) in.initTime = at(2025, 5, 3, 14);
    in.initAllDay = c.dated ? std::optional<bool>(false) : std::nullopt;
    auto f = s.form(in);
    EXPECT_EQ(beforeStartMinutes(f->_reminders), QString::fromLatin1(c.minutes)) << c.mode;
    for (const EventReminder& r : f->_reminders) EXPECT_EQ(r.trigger.type, ReminderTriggerType::beforeStart);
  }
}

// The recognition switch changes the setting while the editor is open; closing
// the editor puts back the value it had when the editor opened.
TEST(CreateTodoState, TheSmartParseSwitchHoldsTheSettingOnlyWhileOpen) {
  EditorStore s;
  s.settings().set(Setting::aiSmartDateParseEnabled, true);
  {
    auto f = s.form();
    f->_toggleSmartParse();
    EXPECT_FALSE(f->_smartParseEnabled);
    EXPECT_FALSE(s.settings().get(Setting::aiSmartDateParseEnabled));
    f->_toggleSmartParse();
    f->_toggleSmartParse();
    EXPECT_FALSE(s.settings().get(Setting::aiSmartDateParseEnabled));
  }
  EXPECT_TRUE(s.settings().get(Setting::aiSmartDateParseEnabled));
}

TEST(CreateTodoState, StoredToDoWithStartAndNoEndOpensWithItsDate) {
  EditorStore s;
  TodoItem t = makeTodo("a", "交房租", at(2025, 5, 3, 15));
  t.tagIds = {"own"};
  s.add(t);
  CreateTodoWidgetState::Inputs in;
  in.initTodo = s.manager().getTodoById("a");
  in.initTags = QStringList{"other"};
  auto f = s.form(in);
  EXPECT_TRUE(f->_isEditing);
  EXPECT_TRUE(f->_todoHasTime);
  EXPECT_EQ(f->_startTime, at(2025, 5, 3, 15));
  EXPECT_EQ(f->_endTime, at(2025, 5, 3, 15));
  EXPECT_EQ(f->_todoTagIds, QStringList{"own"});
  EXPECT_EQ(f->titleHighlighter(), nullptr);
}

TEST(CreateTodoState, ZonesOfAStoredToDo) {
  EditorStore s;
  TodoItem plain = makeTodo("plain", "A", at(2025, 1, 10, 9));
  TodoItem endZoned = makeTodo("endzone", "B", at(2025, 1, 10, 9));
  endZoned.end = at(2025, 1, 10, 10);
  endZoned.endTimezone = "Europe/London";
  s.add(plain);
  s.add(endZoned);
  auto f1 = s.editing("plain");
  EXPECT_FALSE(f1->_showTimezonePicker);
  EXPECT_EQ(f1->_startTimezone, s.localZone());
  auto f2 = s.editing("endzone");
  EXPECT_TRUE(f2->_showTimezonePicker);
  EXPECT_EQ(f2->_startTimezone, s.localZone());
  EXPECT_EQ(f2->_endTimezone, "Europe/London");
}

// --- hand-over with the event tab ---

TEST(CreateTodoState, EventHandOverDropsOnlyTheDefaultHour) {
  struct Case {
    DateTime start, end;
    DateTime todoEnd;
  };
  const Case cases[] = {{at(2025, 5, 3, 9), at(2025, 5, 3, 10), at(2025, 5, 3, 9)},
                        {at(2025, 5, 3, 9), at(2025, 5, 3, 11), at(2025, 5, 3, 11)}};
  for (const Case& c : cases) {
    EditorStore s;
    auto f = s.form();
    EditorFormData d;
    d.formType = "event";
    d.title = "评审";
    d.hasDates = true;
    d.startTime = c.start;
    d.endTime = c.end;
    d.isAllDay = false;
    f->importFormData(d);
    EXPECT_TRUE(f->_todoHasTime);
    EXPECT_EQ(f->_startTime, c.start);
    EXPECT_EQ(f->_endTime, c.todoEnd);
    EXPECT_TRUE(f->_expandedPanels.contains(CreateTodoWidgetState::timePanel));
    EXPECT_EQ(f->titleText, "评审");
  }
}

TEST(CreateTodoState, HandOverWithoutDatesOrTitleKeepsThem) {
  EditorStore s;
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 5, 3, 9);
  auto f = s.form(in);
  f->setTitleText("原标题");
  EditorFormData d;
  d.formType = "event";
  d.description = "备注";
  f->importFormData(d);
  EXPECT_EQ(f->_startTime, at(2025, 5, 3, 9));
  EXPECT_EQ(f->titleText, "原标题");
  EXPECT_EQ(f->_description, "备注");
  const EditorFormData out = f->exportFormData();
  EXPECT_TRUE(out.hasDates);
  EXPECT_EQ(out.formType, "todo");
}

// --- lunar dates and zones ---

TEST(CreateTodoState, LunarPicksAreHeldToRealDays) {
  EditorStore s;
  auto f = s.form();
  f->clearDate();  // no start: a picked date comes at 08:00
  // A leap sixth month asked for in a year whose leap month is another one.
  int year = 2024;
  while (PickerCalendar::leapMonth(year) == 6 || PickerCalendar::leapMonth(year) == 0) ++year;
  f->_applyStartDateSelection(DateInfo{year, 6, 1, true, true});
  const auto ordinary = PickerCalendar::toSolar(DateInfo{year, 6, 1, true, false});
  ASSERT_TRUE(ordinary);
  EXPECT_EQ(f->_startTime->year(), ordinary->year);
  EXPECT_EQ(f->_startTime->month(), ordinary->month);
  EXPECT_EQ(f->_startTime->day(), ordinary->day);
  EXPECT_EQ(f->_startTime->hour(), 8);  // no start before: 08:00
  // Day 30 of a 29-day month is its last day.
  int month = 1;
  while (PickerCalendar::monthLength(DateInfo{2024, month, 1, true}) != 29) ++month;
  f->_applyStartDateSelection(DateInfo{2024, month, 30, true});
  const auto last = PickerCalendar::toSolar(DateInfo{2024, month, 29, true});
  ASSERT_TRUE(last);
  EXPECT_EQ(DateTime::local(last->year, last->month, last->day), DateTime::local(f->_startTime->year(), f->_startTime->month(), f->_startTime->day()));
  EXPECT_TRUE(f->_isLunarDate);
}

TEST(CreateTodoState, LunarLabelsOfALeapMonth) {
  EditorStore s;
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 5, 3, 8, 5);
  in.initAllDay = false;
  auto f = s.form(in);
  ASSERT_EQ(PickerCalendar::leapMonth(2025), 6);
  f->_applyStartDateSelection(DateInfo{2025, 6, 1, true, true});
  EXPECT_EQ(f->_formatDateLabel(*f->_startTime), "农历2025年闰六月初一");
  EXPECT_EQ(f->_formatStartDateChipLabel(*f->_startTime), "农历闰六月初一 08:05");
  // A solar end clears the lunar start as well.
  f->_applyEndDateSelection(DateInfo{2025, 9, 1});
  EXPECT_FALSE(f->_isLunarDate);
  EXPECT_FALSE(f->_lunarMonth.has_value());
}

TEST(CreateTodoState, ChipLabelOfATimedToDoTomorrow) {
  EditorStore s;
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 5, 2, 8, 5);
  in.initAllDay = false;
  auto f = s.form(in);
  EXPECT_EQ(f->_formatStartDateChipLabel(*f->_startTime), "明天 08:05");
}

TEST(CreateTodoState, StartAndEndMovesKeepTheLength) {
  EditorStore s;
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 5, 3, 9);
  in.initAllDay = false;
  auto f = s.form(in);
  f->_endTime = at(2025, 5, 3, 10, 30);
  f->_updateStartTimePreservingDuration(at(2025, 5, 4, 14));
  EXPECT_EQ(f->_endTime, at(2025, 5, 4, 15, 30));
  // An end before the start pulls the start back, keeping the length.
  f->_applyEndDateSelection(DateInfo{2025, 5, 2});
  EXPECT_EQ(f->_endTime, at(2025, 5, 2, 15, 30));
  EXPECT_EQ(f->_startTime, at(2025, 5, 2, 14));
  // One after the start leaves the start.
  f->_applyEndDateSelection(DateInfo{2025, 5, 6});
  EXPECT_EQ(f->_startTime, at(2025, 5, 2, 14));
  EXPECT_EQ(f->_endTime, at(2025, 5, 6, 15, 30));
}

TEST(CreateTodoState, ZoneSwitchAndZoneChangesKeepTheInstant) {
  EditorStore s;
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 1, 10, 10);
  in.initAllDay = false;
  auto f = s.form(in);
  f->_setTimezoneEnabled(true);
  f->setStartTimezone("Asia/Shanghai");
  f->_startTime = at(2025, 1, 10, 10);
  f->setStartTimezone("Europe/London");
  EXPECT_EQ(f->_startTime, at(2025, 1, 10, 2));
  EXPECT_EQ(f->_endTime, at(2025, 1, 10, 10));  // the end keeps its value
  // Off: the same instants as device wall clocks, zones back to the device's.
  f->_startTime = at(2025, 1, 10, 9);
  f->_endTimezone = "Europe/London";
  f->_endTime = at(2025, 1, 10, 9);
  f->_setTimezoneEnabled(false);
  EXPECT_EQ(f->_startTime, DateTime::utc(2025, 1, 10, 9).toLocal());
  EXPECT_EQ(f->_startTimezone, s.localZone());
  EXPECT_FALSE(f->_showTimezonePicker);
}

// --- time panel ---

TEST(CreateTodoState, LongSpanHintAndDailyConversion) {
  struct Case {
    DateTime end;
    bool hint;
  };
  for (const Case& c : {Case{at(2025, 1, 16, 18), false}, Case{at(2025, 1, 17, 18), true}}) {
    EditorStore s;
    CreateTodoWidgetState::Inputs in;
    in.initTime = at(2025, 1, 1, 9);
    in.initAllDay = false;
    auto f = s.form(in);
    f->_endTime = c.end;
    EXPECT_EQ(f->spanHint().has_value(), c.hint);
    if (c.hint) {
      EXPECT_EQ(f->spanHint()->message, "当前是一条连续跨天的待办。");
    }
  }
  EditorStore s;
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 1, 1, 9);
  in.initAllDay = false;
  auto f = s.form(in);
  f->_endTime = at(2025, 1, 20, 18);
  f->_applySuggestedDailyRepeat();
  ASSERT_TRUE(f->_recurrence);
  EXPECT_EQ(f->_recurrence->count(), 20);
  EXPECT_EQ(f->_endTime, at(2025, 1, 1, 18));
  EXPECT_FALSE(f->spanHint());
}

TEST(CreateTodoState, DailyRepeatChosenForALongSpan) {
  struct Case {
    DateTime end;
    DateTime firstEnd;
    const char* message;
  };
  const Case cases[] = {{at(2025, 1, 20, 18), at(2025, 1, 1, 18), "已改为每天 09:00—18:00。"},
                        {at(2025, 1, 20, 8), at(2025, 1, 2, 8), "已改为每天 09:00—次日08:00。"}};
  for (const Case& c : cases) {
    EditorStore s;
    CreateTodoWidgetState::Inputs in;
    in.initTime = at(2025, 1, 1, 9);
    in.initAllDay = false;
    auto f = s.form(in);
    f->_endTime = c.end;
    f->_applyRecurrenceSelection(EventRecurrence(FrequencyType::daily));
    EXPECT_EQ(f->_endTime, c.firstEnd);
    ASSERT_TRUE(f->spanHint());
    EXPECT_TRUE(f->spanHint()->converted);
    EXPECT_EQ(f->spanHint()->message, QString::fromUtf8(c.message));
    // Another start time makes the hint stale.
    f->setStartTimeOfDay(10, 0);
    EXPECT_FALSE(f->spanHint());
  }
}

TEST(CreateTodoState, PanelSwitchesAndClearingTheDate) {
  EditorStore s;
  s.setNow(at(2025, 5, 1, 23, 30));
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 5, 3, 0);
  in.initAllDay = true;
  auto f = s.form(in);
  f->setAllDay(false);
  EXPECT_EQ(f->_startTime, at(2025, 5, 3, 9));
  EXPECT_EQ(f->_endTime, at(2025, 5, 3, 9));
  f->_applyRecurrenceSelection(EventRecurrence(FrequencyType::weekly));
  f->_togglePanel(CreateTodoWidgetState::timePanel);
  f->clearDate();
  EXPECT_FALSE(f->_todoHasTime);
  EXPECT_FALSE(f->_startTime);
  EXPECT_FALSE(f->_recurrence);
  EXPECT_TRUE(f->_reminders.isEmpty());
  EXPECT_FALSE(f->_expandedPanels.contains(CreateTodoWidgetState::timePanel));
  // The date button gives a form without a date the default one back.
  f->pressDateButton();
  EXPECT_TRUE(f->_todoHasTime);
  EXPECT_EQ(f->_startTime, at(2025, 5, 3, 0));
}

TEST(CreateTodoState, TemplateOverATimedForm) {
  EditorStore s;
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 5, 3, 14);
  in.initAllDay = false;
  in.initListId = "work";
  auto f = s.form(in);
  f->setTagIds({"t1"});
  const auto tmpl = CommonReminderTemplates::byId("rent_payment");
  ASSERT_TRUE(tmpl);
  f->_applyCommonReminderTemplate(*tmpl);
  EXPECT_TRUE(f->_isAllDay);
  EXPECT_EQ(f->_startTime, at(2025, 5, 3));
  EXPECT_EQ(f->_endTime, at(2025, 5, 3, 23, 59));
  ASSERT_TRUE(f->_recurrence);
  EXPECT_EQ(f->_recurrence->frequency(), FrequencyType::monthly);
  EXPECT_EQ(f->_todoListId, "work");
  EXPECT_EQ(f->_todoTagIds, QStringList{"t1"});
  EXPECT_EQ(f->_startTimezone, s.localZone());
  // The template's title is not read for dates.
  EXPECT_EQ(f->titleText, tmpl->draftTitle);
}

// --- sub-tasks ---

TEST(CreateTodoState, SubTasksTypedAndSaved) {
  EditorStore s;
  auto f = s.form();
  f->setTitleText("搬家");
  EXPECT_TRUE(f->submitNewSubTask("打包"));
  EXPECT_TRUE(f->submitNewSubTask("  叫车 "));
  EXPECT_FALSE(f->submitNewSubTask("   "));
  EXPECT_EQ(f->subTaskRowCount(), 2);
  f->setSubTaskText(2, "没按回车");  // typed into the trailing entry
  EXPECT_FALSE(f->canToggleSubTasks());
  ASSERT_TRUE(s.save(*f));
  const auto created = s.othersThan({});
  ASSERT_EQ(created.size(), 1);
  QStringList contents;
  for (const ChecklistItem& c : created[0].checklist) {
    contents << c.content;
    EXPECT_TRUE(c.createdAt.has_value());
  }
  EXPECT_EQ(contents, (QStringList{"打包", "叫车", "没按回车"}));
}

TEST(CreateTodoState, DeletingASubTaskOfAStoredToDoStoresTheRestAtOnce) {
  EditorStore s;
  TodoItem t = makeTodo("a", "清单");
  const DateTime made = at(2025, 4, 1, 8);
  t.checklist = {ChecklistItem{"一", false, std::nullopt, made}, ChecklistItem{"二", true, at(2025, 4, 2), made},
                 ChecklistItem{"三", false, std::nullopt, made}};
  s.add(t);
  auto f = s.editing("a");
  EXPECT_TRUE(f->_expandedPanels.contains(CreateTodoWidgetState::subTaskPanel));
  f->deleteSubTask(0);
  ASSERT_TRUE(waitUntil([&] { return s.stored("a").checklist.size() == 2; }));
  const auto kept = s.stored("a").checklist;
  EXPECT_EQ(kept[0].content, "二");
  EXPECT_TRUE(kept[0].isCompleted);
  // What the sub-tasks had is kept, not rebuilt from their text.
  EXPECT_EQ(kept[0].completedAt, at(2025, 4, 2));
  EXPECT_EQ(kept[1].createdAt, made);
}

// --- saving ---

TEST(CreateTodoState, SaveRemembersTheFormsChoices) {
  EditorStore s;
  s.settings().set(Setting::formReminderMode, "none");
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 5, 3, 9);
  in.initAllDay = false;
  in.initListId = "work";
  auto f = s.form(in);
  f->setTitleText("写周报");
  f->setPriority(TodoPriority::high);
  ASSERT_TRUE(s.save(*f));
  EXPECT_EQ(s.settings().get(Setting::lastReminderMinutesNormal), -1);
  EXPECT_EQ(s.settings().get(Setting::lastTodoListId), "work");
  EXPECT_EQ(s.settings().get(Setting::lastTodoPriority), 3);
  EXPECT_TRUE(s.settings().get(Setting::lastTodoHasTime));
  EXPECT_EQ(s.closes, 1);
  f->applyReminders({EventReminder(ReminderTrigger::relative(std::chrono::minutes(30), ReminderTriggerType::beforeStart),
                                   ReminderAction::notification)});
  EXPECT_EQ(s.settings().get(Setting::lastReminderMinutesNormal), 30);
  f->setAllDay(true);
  f->applyReminders({EventReminder(ReminderTrigger::relative(std::chrono::hours(15), ReminderTriggerType::beforeStart),
                                   ReminderAction::notification)});
  EXPECT_EQ(s.settings().get(Setting::lastAllDayReminderDaysBefore), 1);
}

TEST(CreateTodoState, NewTimedToDoIsStoredInItsZone) {
  EditorStore s;
  CreateTodoWidgetState::Inputs in;
  in.initTime = at(2025, 5, 3, 9);
  in.initAllDay = false;
  auto f = s.form(in);
  f->setTitleText("开会");
  ASSERT_TRUE(s.save(*f));
  ASSERT_EQ(s.sync->tasks.size(), 1);
  EXPECT_EQ(s.sync->tasks[0].second, SyncOperationType::create);
  const TodoItem t = s.othersThan({})[0];
  EXPECT_EQ(t.title, "开会");
  EXPECT_EQ(t.start, at(2025, 5, 3, 9));
  EXPECT_EQ(t.end, at(2025, 5, 3, 9));
  EXPECT_TRUE(isEmptyZone(t.startTimezone));
  EXPECT_EQ(t.categoryId, "default_category_todo");
}

TEST(CreateTodoState, EndBeforeStartAcrossZonesIsRefused) {
  struct Case {
    const char* startZone;
    const char* endZone;
    bool saved;
  };
  for (const Case& c : {Case{"America/New_York", "Asia/Shanghai", false}, Case{"Asia/Shanghai", "America/New_York", true}}) {
    EditorStore s;
    CreateTodoWidgetState::Inputs in;
    in.initTime = at(2025, 5, 3, 9);
    in.initAllDay = false;
    auto f = s.form(in);
    f->setTitleText("跨时区");
    f->_showTimezonePicker = true;
    f->_startTimezone = c.startZone;
    f->_endTimezone = c.endZone;
    f->_startTime = at(2025, 5, 3, 9);
    f->_endTime = at(2025, 5, 3, 9);
    EXPECT_EQ(s.save(*f), c.saved) << c.startZone;
    if (!c.saved) {
      EXPECT_EQ(f->toasts().last(), "结束时间不能早于开始时间");
      EXPECT_TRUE(s.manager().getAllTodos().isEmpty());
    }
  }
}

TEST(CreateTodoState, RenameOfAToDoWithoutEndKeepsItsDates) {
  EditorStore s;
  TodoItem quick = makeTodo("q", "明天下午开会", at(2025, 5, 2, 15));
  quick.startTimezone = "Asia/Tokyo";
  quick.end.reset();
  s.add(quick);
  const TodoItem before = s.stored("q");
  auto f = s.editing("q");
  EXPECT_TRUE(f->_todoHasTime);
  f->setTitleText("开会");
  ASSERT_TRUE(s.save(*f));
  const TodoItem t = s.stored("q");
  EXPECT_EQ(t.title, "开会");
  EXPECT_EQ(t.start, before.start);
  EXPECT_EQ(t.end, before.end);
  EXPECT_EQ(t.startTimezone, before.startTimezone);
}

TEST(CreateTodoState, ClearedDateOnAPlainToDoDropsItsSchedule) {
  EditorStore s;
  TodoItem t = makeTodo("q", "读书", at(2025, 5, 2, 15));
  t.end = at(2025, 5, 2, 16);
  s.add(t);
  auto f = s.editing("q");
  f->clearDate();
  ASSERT_TRUE(s.save(*f));
  const TodoItem saved = s.stored("q");
  EXPECT_FALSE(saved.start);
  EXPECT_FALSE(saved.end);
  EXPECT_FALSE(saved.allDay);
}

TEST(CreateTodoState, SecondSaveWhileOneWaitsIsRefused) {
  EditorStore s;
  auto f = s.form();
  f->setTitleText("只一条");
  std::optional<bool> first, second;
  f->onSave(false, [&](bool ok) { first = ok; });
  f->onSave(false, [&](bool ok) { second = ok; });
  ASSERT_TRUE(waitUntil([&] { return first.has_value() && second.has_value(); }));
  EXPECT_TRUE(*first);
  EXPECT_FALSE(*second);
  EXPECT_EQ(s.manager().getAllTodos().size(), 1);
}

TEST(CreateTodoState, MetaOnlyChangeOfAnOccurrenceUpdatesTheMaster) {
  EditorStore s;
  TodoItem series = dailySeries("m", at(2025, 5, 1, 9));
  series.exDates = QList<DateTime>{at(2025, 5, 4, 9)};
  s.add(series);
  CreateTodoWidgetState::Inputs in;
  in.initTodo = s.manager().getTodoById("m__2025-05-06");
  ASSERT_TRUE(in.initTodo);
  auto f = s.form(in);
  EXPECT_TRUE(f->_isEditing);
  ASSERT_TRUE(f->_recurrence);
  f->setTitleText("慢跑");
  f->setTagIds({"t2"});
  ASSERT_TRUE(s.save(*f));
  EXPECT_EQ(s.scopeQuestions, 0);
  const TodoItem m = s.stored("m");
  EXPECT_EQ(m.title, "慢跑");
  EXPECT_EQ(m.tagIds, QStringList{"t2"});
  EXPECT_EQ(m.start, at(2025, 5, 1, 9));
  EXPECT_EQ(m.exDates->size(), 1);
  EXPECT_EQ(s.manager().getAllTodos().size(), 1);
}

TEST(CreateTodoState, SeriesSaveRoads) {
  struct Case {
    const char* name;
    SeriesScope scope;
  };
  for (const Case& c : {Case{"single", SeriesScope::single}, Case{"future", SeriesScope::future}, Case{"all", SeriesScope::all}}) {
    EditorStore s;
    TodoItem series = dailySeries("m", at(2025, 5, 1, 9));
    series.exDates = QList<DateTime>{at(2025, 5, 20, 9)};
    series.repeatOffsetDate = DateTime::local(2025, 5, 3, 23, 59, 59);
    s.add(series);
    s.sync->tasks.clear();
    CreateTodoWidgetState::Inputs in;
    in.initTodo = s.manager().getTodoById("m__2025-05-10");
    auto f = s.form(in);
    s.scopeAnswers = {c.scope};
    if (c.scope == SeriesScope::all)
      f->applyQuickDate(at(2025, 5, 12));  // two days later
    else
      f->setStartTimeOfDay(10, 0);
    ASSERT_TRUE(s.save(*f)) << c.name;
    EXPECT_EQ(s.scopeQuestions, 1);
    const TodoItem m = s.stored("m");
    const QList<TodoItem> others = s.othersThan({"m"});
    switch (c.scope) {
      case SeriesScope::single: {
        ASSERT_EQ(m.exDates->size(), 2);
        EXPECT_TRUE(m.isExcludedDay(at(2025, 5, 10)));
        ASSERT_EQ(others.size(), 1);
        EXPECT_FALSE(others[0].recurrence);
        EXPECT_EQ(others[0].start, at(2025, 5, 10, 10));
        EXPECT_EQ(others[0].end, at(2025, 5, 10, 10, 30));
        EXPECT_EQ(others[0].tagIds, QStringList{"t1"});
        break;
      }
      case SeriesScope::future: {
        ASSERT_TRUE(m.recurrence->until());
        EXPECT_EQ(DateTime::local(m.recurrence->until()->year(), m.recurrence->until()->month(), m.recurrence->until()->day()),
                  at(2025, 5, 9));
        ASSERT_EQ(others.size(), 1);
        EXPECT_EQ(others[0].start, at(2025, 5, 10, 10));
        ASSERT_TRUE(others[0].recurrence);
        EXPECT_EQ(others[0].recurrence->frequency(), FrequencyType::daily);
        ASSERT_TRUE(others[0].exDates);
        EXPECT_TRUE(others[0].isExcludedDay(at(2025, 5, 20)));
        EXPECT_FALSE(others[0].repeatOffsetDate);
        break;
      }
      case SeriesScope::all: {
        EXPECT_TRUE(others.isEmpty());
        EXPECT_EQ(m.start, at(2025, 5, 3, 9));
        EXPECT_EQ(m.end, at(2025, 5, 3, 9, 30));
        EXPECT_TRUE(m.isExcludedDay(at(2025, 5, 22)));
        EXPECT_EQ(m.repeatOffsetDate, DateTime::local(2025, 5, 5, 23, 59, 59));
        ASSERT_TRUE(m.recurrence);
        break;
      }
    }
  }
}

TEST(CreateTodoState, ScopeCancelledWritesNothing) {
  EditorStore s;
  s.add(dailySeries("m", at(2025, 5, 1, 9)));
  CreateTodoWidgetState::Inputs in;
  in.initTodo = s.manager().getTodoById("m__2025-05-10");
  auto f = s.form(in);
  f->setStartTimeOfDay(10, 0);
  EXPECT_FALSE(s.save(*f));
  EXPECT_EQ(s.closes, 0);
  EXPECT_EQ(s.stored("m"), s.stored("m"));
  EXPECT_FALSE(s.stored("m").exDates);
  EXPECT_EQ(s.manager().getAllTodos().size(), 1);
}

TEST(CreateTodoState, OccurrenceWhoseMasterIsGoneIsNotSaved) {
  EditorStore s;
  s.add(dailySeries("m", at(2025, 5, 1, 9)));
  CreateTodoWidgetState::Inputs in;
  in.initTodo = s.manager().getTodoById("m__2025-05-10");
  auto f = s.form(in);
  ASSERT_EQ(waitFor([&](auto done) { s.manager().deleteTodo("m", done); }), QString());
  f->setTitleText("改名");
  f->toggleStar();
  EXPECT_EQ(f->toasts().last(), "未找到循环待办主任务，无法更新");
  // Time changed, "all" chosen: the master is gone, nothing is written and the editor stays.
  f->setStartTimeOfDay(11, 0);
  s.scopeAnswers = {SeriesScope::all};
  EXPECT_FALSE(s.save(*f));
  EXPECT_EQ(s.closes, 0);
  EXPECT_TRUE(s.manager().getAllTodos().isEmpty());
}

TEST(CreateTodoState, FutureFromTheMasterItselfIsTheWholeSeries) {
  EditorStore s;
  s.add(dailySeries("m", at(2025, 5, 1, 9)));
  auto f = s.editing("m");
  f->_applyRecurrenceSelection(std::nullopt);
  s.scopeAnswers = {SeriesScope::future};
  ASSERT_TRUE(s.save(*f));
  EXPECT_FALSE(s.stored("m").recurrence);
  EXPECT_EQ(s.manager().getAllTodos().size(), 1);
}

TEST(CreateTodoState, PreviewStoreRewritesTheMasterWithoutAsking) {
  EditorStore s;
  TodoManager preview(*s.engine, TodoManager::Options{.isTemp = true});
  ASSERT_EQ(waitFor([&](auto done) { preview.addTodo(dailySeries("m", at(2025, 5, 1, 9)), done); }), QString());
  CreateTodoWidgetState::Inputs in;
  in.todoManager = &preview;
  in.initTodo = preview.getTodoById("m");
  auto f = s.form(in);
  f->setStartTimeOfDay(7, 0);
  ASSERT_TRUE(s.save(*f));
  EXPECT_EQ(s.scopeQuestions, 0);
  EXPECT_EQ(preview.getTodoById("m")->start, at(2025, 5, 1, 7));
  EXPECT_TRUE(s.sync->tasks.isEmpty());
}

TEST(CreateTodoState, ClearedDateOnAnOccurrenceForOneDay) {
  EditorStore s;
  s.add(dailySeries("m", at(2025, 5, 1, 9)));
  CreateTodoWidgetState::Inputs in;
  in.initTodo = s.manager().getTodoById("m__2025-05-10");
  auto f = s.form(in);
  f->clearDate();
  s.scopeAnswers = {SeriesScope::single};
  ASSERT_TRUE(s.save(*f));
  EXPECT_TRUE(s.stored("m").isExcludedDay(at(2025, 5, 10)));
  EXPECT_TRUE(s.stored("m").recurrence);
  const auto others = s.othersThan({"m"});
  ASSERT_EQ(others.size(), 1);
  EXPECT_FALSE(others[0].start);
}

// A daily 09:00 series cut on the day after a clock change keeps its 09:00
// occurrences and ends on the calendar day before (not 24 h before).
TEST(CreateTodoState, FutureSplitAcrossAClockChange) {
  EditorStore s;
  s.setNow(at(2025, 3, 1, 8));
  s.add(dailySeries("m", at(2025, 3, 1, 9)));
  CreateTodoWidgetState::Inputs in;
  in.initTodo = s.manager().getTodoById("m__2025-03-31");
  ASSERT_TRUE(in.initTodo);
  EXPECT_EQ(in.initTodo->start, at(2025, 3, 31, 9));
  auto f = s.form(in);
  f->setStartTimeOfDay(8, 0);
  s.scopeAnswers = {SeriesScope::future};
  ASSERT_TRUE(s.save(*f));
  const TodoItem m = s.stored("m");
  ASSERT_TRUE(m.recurrence->until());
  EXPECT_TRUE(m.recurrence->until()->isSameDate(at(2025, 3, 30)));
  const auto last = s.manager().getTodoById("m__2025-03-30");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->start->hour(), 9);
  const auto others = s.othersThan({"m"});
  ASSERT_EQ(others.size(), 1);
  EXPECT_EQ(others[0].start, at(2025, 3, 31, 8));
}
