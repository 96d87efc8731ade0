// The special-day editor without its screen, over a real events.db: loading
// per kind, date texts and badges, the countdown's repeat rules, reminders in
// the picker's form, and every save road with its refusals.

#include "calendar/event/lunar_helper.h"
#include "days_matter/create_special_event_widget_state.h"
#include "days_matter/special_event_cover.h"
#include "support/event_loop.h"

#include "special_day_store_fixture.h"

#include <gtest/gtest.h>

namespace {

using T = SpecialEventType;

struct Form {
  QStringList toasts;
  int closed = 0;
  std::function<bool()> commitPendingNode;
  std::unique_ptr<CreateSpecialEventWidgetState> state;

  Form(SpecialDayStoreFixture& f, T type, std::shared_ptr<CalendarEvent> event = nullptr,
       std::optional<DateTime> initTime = std::nullopt) {
    CreateSpecialEventWidgetState::Inputs in;
    in.type = type;
    in.event = std::move(event);
    in.initTime = initTime;
    CreateSpecialEventWidgetState::Hooks hooks;
    hooks.toast = [this](const QString& m) { toasts << m; };
    hooks.close = [this] { ++closed; };
    hooks.commitPendingNode = [this] { return !commitPendingNode || commitPendingNode(); };
    state = std::make_unique<CreateSpecialEventWidgetState>(*f.f.engine, f.events(), std::move(in), std::move(hooks));
  }
  CreateSpecialEventWidgetState* operator->() { return state.get(); }
  // Saves and waits for the answer.
  bool save(bool close = false) {
    std::optional<bool> result;
    state->onSave(close, [&](bool ok) { result = ok; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(false);
  }
};

EventPtr onlyEvent(SpecialDayStoreFixture& f) {
  const auto all = f.events().getAllEvents();
  EXPECT_EQ(all.size(), 1);
  return all.value(0);
}

std::shared_ptr<CalendarEvent> stored(SpecialDayStoreFixture& f, const QString& id) { return f.events().storedEvent(id); }

DateInfo solar(int y, int m, int d) { return DateInfo{y, m, d, false, false}; }
DateInfo lunar(int y, int m, int d, bool leap = false) { return DateInfo{y, m, d, true, leap}; }

// ---- creating -----------------------------------------------------------------------------

TEST(CreateSpecialEventWidgetState, NewCountdownIsStoredWithItsKindsCalendarAndTheDateOfTheSheet) {
  SpecialDayStoreFixture f;
  Form form(f, T::countdown, nullptr, DateTime::local(2026, 6, 7, 15, 30));
  EXPECT_FALSE(form->canSave());
  EXPECT_EQ(form->dateRowText(), QStringLiteral("2026年6月7日"));
  form->setTitle(QStringLiteral(" 考\n试 "));
  EXPECT_TRUE(form->canSave());
  ASSERT_TRUE(form.save(true));
  EXPECT_EQ(form.toasts, QStringList{QStringLiteral("已创建倒数日")});
  EXPECT_EQ(form.closed, 1);
  const auto e = onlyEvent(f);
  EXPECT_EQ(e->title, QStringLiteral("考 试"));
  EXPECT_EQ(e->categoryId, QStringLiteral("default_category_countdown"));
  EXPECT_TRUE(e->allDay);
  EXPECT_EQ(*e->start, DateTime::local(2026, 6, 7));
  EXPECT_FALSE(e->recurrence.has_value());
  EXPECT_EQ(e->specialData->type, T::countdown);
  EXPECT_EQ(e->specialData->originYear, 2026);
  EXPECT_EQ(e->specialData->coverPresetKey, defaultSpecialEventCoverKey(T::countdown));
}

TEST(CreateSpecialEventWidgetState, RefusalsLeaveTheFormAsItIs) {
  SpecialDayStoreFixture f;
  Form form(f, T::countdown);
  EXPECT_FALSE(form.save());
  form->setTitle(QStringLiteral("考试"));
  EXPECT_FALSE(form.save());
  form->pickDate(lunar(2026, 2, 30));  // the second lunar month of 2026 has 29 days
  EXPECT_FALSE(form.save());
  EXPECT_EQ(form.toasts, (QStringList{QStringLiteral("请输入名称"), QStringLiteral("请选择日期"),
                                      QStringLiteral("日期无效，请重新选择")}));
  EXPECT_EQ(form->_title, QStringLiteral("考试"));
  EXPECT_TRUE(f.events().getAllEvents().isEmpty());
}

TEST(CreateSpecialEventWidgetState, NoYearSolarBirthdayOn29FebruaryStaysOn29February) {
  SpecialDayStoreFixture f;
  Form form(f, T::birthday);
  form->setTitle(QStringLiteral("闰日宝宝"));
  form->setNoYear(true);
  EXPECT_TRUE(form->pickerMonthDayOnly());
  ASSERT_TRUE(form->pickDate(DateInfo{0, 2, 29, false, false}));  // the month-and-day picker gives no year
  EXPECT_EQ(form->dateRowText(), QStringLiteral("2月29日"));
  EXPECT_FALSE(form->_getInfoBadge());
  ASSERT_TRUE(form.save());
  const auto e = onlyEvent(f);
  EXPECT_EQ(e->specialData->originYear, 0);
  EXPECT_EQ(e->start->month(), 2);
  EXPECT_EQ(e->start->day(), 29);
  EXPECT_EQ(e->recurrence->frequency(), FrequencyType::yearly);
  EXPECT_EQ(e->categoryId, QStringLiteral("default_category_birthday"));
}

TEST(CreateSpecialEventWidgetState, NoYearLunarLeapMonthBirthdayGoesToTheNearestYearWithThatLeapMonth) {
  SpecialDayStoreFixture f;
  Form form(f, T::birthday);
  form->setTitle(QStringLiteral("闰月"));
  form->setNoYear(true);
  ASSERT_TRUE(form->pickDate(lunar(0, 6, 10, true)));
  ASSERT_TRUE(form.save());
  const auto e = onlyEvent(f);
  const int year = *LunarHelper::nearestLeapMonthYear(2026, 6);
  EXPECT_EQ(LunarHelper::leapMonthOf(year), 6);
  EXPECT_EQ(*e->start, *LunarHelper::exactLunarToSolar(year, -6, 10));
  EXPECT_TRUE(e->specialData->isLeapMonth);
  EXPECT_EQ(e->specialData->originYear, 0);
  EXPECT_EQ(e->specialData->lunarMonth, 6);
}

TEST(CreateSpecialEventWidgetState, ABirthDateAfterTodayIsRefusedAtPickAndAtSave) {
  SpecialDayStoreFixture f;
  Form form(f, T::birthday);
  form->setTitle(QStringLiteral("未来"));
  EXPECT_FALSE(form->pickDate(solar(2026, 3, 2)));
  EXPECT_FALSE(form->_date.has_value());
  // Picked without a year, then the year switched back on: the save checks again.
  form->setNoYear(true);
  ASSERT_TRUE(form->pickDate(solar(2026, 3, 2)));
  form->setNoYear(false);
  EXPECT_FALSE(form.save());
  EXPECT_EQ(form.toasts, (QStringList{QStringLiteral("生日不能晚于今天"), QStringLiteral("生日不能晚于今天")}));
  EXPECT_TRUE(f.events().getAllEvents().isEmpty());
}

// ---- badges -------------------------------------------------------------------------------

TEST(CreateSpecialEventWidgetState, Badges) {
  SpecialDayStoreFixture f;  // today 1 March 2026
  const struct {
    T type;
    DateInfo date;
    std::optional<QString> badge;
  } cases[] = {
      {T::countdown, solar(2026, 3, 1), QStringLiteral("就是今天！")},
      {T::countdown, solar(2026, 2, 28), QStringLiteral("已经 1 天")},
      {T::countdown, solar(2026, 3, 11), QStringLiteral("还有 10 天")},
      {T::birthday, solar(1990, 3, 1), QStringLiteral("下次将满 36 岁")},
      {T::birthday, solar(1990, 3, 2), QStringLiteral("下次将满 36 岁")},
      {T::birthday, solar(1990, 2, 28), QStringLiteral("下次将满 37 岁")},
      {T::birthday, solar(2026, 3, 1), std::nullopt},
      // Lunar: 正月十五 1990 was 9 February; this year's fell on 3 March 2026, still ahead.
      {T::birthday, lunar(1990, 1, 15), QStringLiteral("下次将满 36 岁")},
      {T::anniversary, solar(2026, 3, 1), std::nullopt},
      {T::anniversary, solar(2025, 3, 1), QStringLiteral("下次第 1 周年")},
      {T::anniversary, solar(2020, 5, 1), QStringLiteral("下次第 6 周年")},
      {T::anniversary, solar(2026, 4, 1), std::nullopt},
  };
  for (const auto& c : cases) {
    Form form(f, c.type);
    form->_date = c.date;
    EXPECT_EQ(form->_getInfoBadge(), c.badge) << int(c.type) << " " << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST(CreateSpecialEventWidgetState, ALunarBirthdayBadgeCountsByLunarDates) {
  SpecialDayStoreFixture f;  // today 1 March 2026
  // Born on the lunar day that was 1 March 1990: its solar month and day are today's,
  // but this year's lunar birthday is still ahead, so the next one turns 36.
  const auto born = *LunarHelper::solarToLunar(1990, 3, 1);
  const auto thisYear = LunarHelper::exactLunarToSolar(2026, std::abs(born.month), born.day);
  ASSERT_TRUE(thisYear && thisYear->isAfter(DateTime::local(2026, 3, 1)));
  Form form(f, T::birthday);
  form->_date = lunar(born.year, std::abs(born.month), born.day, born.isLeap());
  EXPECT_EQ(form->_getInfoBadge(), QStringLiteral("下次将满 36 岁"));
}

// ---- editing ------------------------------------------------------------------------------

TEST(CreateSpecialEventWidgetState, AnOccurrenceOfABirthdayEditsItsSeries) {
  SpecialDayStoreFixture f;
  const QString id = f.add(specialDay(T::birthday, "妈妈", d(1965, 3, 8), [](auto& s) { s.originYear = 1965; }));
  auto occurrence = std::make_shared<CalendarEvent>(stored(f, id)->copyWith({.id = id + QStringLiteral("__2026-03-08")}));
  Form form(f, T::birthday, occurrence);
  ASSERT_TRUE(form->_editEvent);
  EXPECT_EQ(form->_editEvent->id, id);
  EXPECT_EQ(form->_title, QStringLiteral("妈妈"));
  EXPECT_EQ(form->dateRowText(), QStringLiteral("1965年3月8日"));
  form->setTitle(QStringLiteral("母亲"));
  ASSERT_TRUE(form.save());
  EXPECT_EQ(form.toasts, QStringList{QStringLiteral("已更新生日")});
  EXPECT_EQ(f.events().getAllEvents().size(), 1);
  EXPECT_EQ(stored(f, id)->title, QStringLiteral("母亲"));
}

TEST(CreateSpecialEventWidgetState, AStoredNoYearBirthdayLoadsWithoutItsYear) {
  SpecialDayStoreFixture f;
  const QString id = f.add(specialDay(T::birthday, "同学", d(2000, 7, 9)));
  Form form(f, T::birthday, stored(f, id));
  EXPECT_TRUE(form->_noYear);
  EXPECT_EQ(form->dateRowText(), QStringLiteral("7月9日"));
  EXPECT_TRUE(form->pickerMonthDayOnly());
  EXPECT_FALSE(form->_getInfoBadge());
}

TEST(CreateSpecialEventWidgetState, ALunarDayWithoutYearLoadsInTheStartsLunarYear) {
  SpecialDayStoreFixture f;
  // 腊月二十 of lunar 2025 falls in February 2026: its lunar year is 2025, not 2026.
  const DateTime start = *LunarHelper::exactLunarToSolar(2025, 12, 20);
  ASSERT_EQ(start.year(), 2026);
  const QString id = f.add(specialDay(T::countdown, "小年后", start, [](auto& s) { lunarData(s, 12, 20); }));
  Form form(f, T::countdown, stored(f, id));
  ASSERT_TRUE(form->_date);
  EXPECT_EQ(form->_date->year, 2025);
  EXPECT_EQ(form->dateRowText(), QStringLiteral("农历2025年 腊月二十"));
  EXPECT_EQ(CreateSpecialEventWidgetState::_toSolarDateTime(*form->_date), start);
}

TEST(CreateSpecialEventWidgetState, ABirthdayKeepsItsTimeOfDayAndItsRemindersRoundTripThroughThePicker) {
  SpecialDayStoreFixture f;
  const EventReminder dayBefore(ReminderTrigger::relative(std::chrono::hours(24), ReminderTriggerType::beforeStart),
                                ReminderAction::notification, QStringLiteral("提前一天"));
  const QString id = f.add(specialDay(T::birthday, "爸爸", DateTime::local(1960, 5, 4, 8, 30),
                                      [](auto& s) { s.originYear = 1960; },
                                      [&](CalendarEventFields& e) {
                                        e.end = DateTime::local(1960, 5, 4, 9, 0);
                                        e.reminders = QList<EventReminder>{dayBefore};
                                      }));
  Form form(f, T::birthday, stored(f, id));
  const auto picker = form->remindersForPicker();
  ASSERT_EQ(picker.size(), 1);
  // One day before 08:30 is fifteen and a half hours before the day starts.
  EXPECT_EQ(picker[0].trigger.type, ReminderTriggerType::beforeStart);
  EXPECT_EQ(picker[0].trigger.offset, std::chrono::minutes(15 * 60 + 30));
  EXPECT_EQ(picker[0].description, dayBefore.description);
  form->setRemindersFromPicker(picker);
  ASSERT_TRUE(form->pickDate(solar(1960, 5, 6)));
  ASSERT_TRUE(form.save());
  const auto e = stored(f, id);
  EXPECT_EQ(*e->reminders, QList<EventReminder>{dayBefore});
  EXPECT_EQ(*e->start, DateTime::local(1960, 5, 6, 8, 30));
  EXPECT_EQ(*e->end, DateTime::local(1960, 5, 6, 9, 0));
}

TEST(CreateSpecialEventWidgetState, AnEditKeepsTheEventsCalendarAndNeverEndsBeforeItStarts) {
  SpecialDayStoreFixture f;
  const QString id = f.add(specialDay(T::birthday, "舅舅", DateTime::local(1970, 1, 2, 20, 0),
                                      [](auto& s) { s.originYear = 1970; },
                                      [](CalendarEventFields& e) {
                                        e.categoryId = QStringLiteral("family");
                                        e.end = DateTime::local(1970, 1, 3, 0, 0);
                                      }));
  Form form(f, T::birthday, stored(f, id));
  ASSERT_TRUE(form->pickDate(solar(1970, 1, 5)));
  ASSERT_TRUE(form.save());
  const auto e = stored(f, id);
  EXPECT_EQ(e->categoryId, QStringLiteral("family"));
  EXPECT_EQ(*e->start, DateTime::local(1970, 1, 5, 20, 0));
  EXPECT_FALSE(e->end->isBefore(*e->start));
}

TEST(CreateSpecialEventWidgetState, SavingASpecialDayDeletedMeanwhileSaysSoAndKeepsTheForm) {
  SpecialDayStoreFixture f;
  const QString id = f.add(specialDay(T::birthday, "小明", d(1990, 3, 5), [](auto& s) { s.originYear = 1990; }));
  Form form(f, T::birthday, stored(f, id));
  bool deleted = false;
  f.events().deleteEvent(id, [&](const QString&) { deleted = true; });
  ASSERT_TRUE(waitUntil([&] { return deleted; }));
  form->setTitle(QStringLiteral("小明明"));
  EXPECT_FALSE(form.save(true));
  EXPECT_EQ(form.toasts, QStringList{QStringLiteral("该生日已不存在")});
  EXPECT_EQ(form.closed, 0);
  EXPECT_EQ(form->_title, QStringLiteral("小明明"));
  EXPECT_TRUE(f.events().getAllEvents().isEmpty());
}

TEST(CreateSpecialEventWidgetState, AnEditedCardsStarSurvivesTheSave) {
  SpecialDayStoreFixture f;
  const QString id = f.add(specialDay(T::countdown, "旅行", d(2026, 5, 1)));
  Form form(f, T::countdown, stored(f, id));
  // Starred on the card while the form was open: the save re-reads the stored event.
  auto starred = std::make_shared<CalendarEvent>(stored(f, id)->copyWith({.star = true}));
  bool updated = false;
  f.events().updateEvent(starred, [&](const QString&) { updated = true; });
  ASSERT_TRUE(waitUntil([&] { return updated; }));
  form->setTitle(QStringLiteral("出国旅行"));
  ASSERT_TRUE(form.save());
  EXPECT_TRUE(stored(f, id)->star);
  EXPECT_EQ(stored(f, id)->title, QStringLiteral("出国旅行"));
}

// ---- anniversaries ------------------------------------------------------------------------

TEST(CreateSpecialEventWidgetState, AnAnniversaryWithoutYearlyRepetitionHasNoRuleAndNoReminders) {
  SpecialDayStoreFixture f;
  Form form(f, T::anniversary);
  form->setTitle(QStringLiteral("毕业"));
  form->pickDate(solar(2020, 6, 30));
  form->_reminders = {EventReminder(ReminderTrigger::relative(std::chrono::hours(9), ReminderTriggerType::afterStart),
                                    ReminderAction::notification)};
  form->setAnniversarySettings(form->_anniversarySettings.copyWith({.annual = false}));
  ASSERT_TRUE(form.save());
  const auto e = onlyEvent(f);
  EXPECT_FALSE(e->recurrence.has_value());
  EXPECT_TRUE(e->reminders.value_or(QList<EventReminder>{}).isEmpty());
  EXPECT_FALSE(e->specialData->anniversarySettings().annual);
  EXPECT_EQ(e->specialData->originYear, 2020);
}

TEST(CreateSpecialEventWidgetState, MilestoneRefusals) {
  SpecialDayStoreFixture f;
  Form form(f, T::anniversary);
  form->setTitle(QStringLiteral("在一起"));
  form->pickDate(solar(2025, 12, 1));
  form->setAnniversarySettings(form->_anniversarySettings.copyWith({.enabled = true}));
  EXPECT_FALSE(form.save());
  form.commitPendingNode = [] { return false; };  // the panel refused a half-typed node and shows why
  EXPECT_FALSE(form.save());
  form.commitPendingNode = {};
  form->setAnniversarySettings(form->_anniversarySettings.copyWith({.nodes = QList<AnniversaryNode>{{36500, "百年"}}}));
  EXPECT_FALSE(form.save());
  EXPECT_EQ(form.toasts, (QStringList{QStringLiteral("请添加至少一个纪念日期，或关闭天数纪念"),
                                      QStringLiteral("纪念日期超出支持范围，请调整起始日或天数")}));
  form->setAnniversarySettings(form->_anniversarySettings.copyWith({.nodes = QList<AnniversaryNode>{{100, "百天"}}}));
  ASSERT_TRUE(form.save());
  EXPECT_EQ(onlyEvent(f)->specialData->anniversarySettings().nodes, (QList<AnniversaryNode>{{100, "百天"}}));
}

TEST(CreateSpecialEventWidgetState, TheStoredAnniversaryMapIsKeptUntilTheSettingsChangeAndItsOtherEntriesSurvive) {
  SpecialDayStoreFixture f;
  Json map = AnniversarySettings{}.toJson();
  map["futureKey"] = "kept";
  map["reminder"] = 2;
  const QString id = f.add(specialDay(T::anniversary, "结婚", d(2018, 3, 1), [&](auto& s) {
    s.originYear = 2018;
    s.anniversary = map;
  }));
  {
    Form form(f, T::anniversary, stored(f, id));
    EXPECT_EQ(form->_anniversarySettings.reminder, 2);
    ASSERT_TRUE(form.save());
    EXPECT_EQ(*stored(f, id)->specialData->anniversary, map);
  }
  Form form(f, T::anniversary, stored(f, id));
  form->setAnniversarySettings(form->_anniversarySettings.copyWith({.reminder = 0}));
  ASSERT_TRUE(form.save());
  const Json saved = *stored(f, id)->specialData->anniversary;
  EXPECT_EQ(saved["futureKey"], "kept");
  EXPECT_EQ(saved["reminder"], 0);
}

// ---- countdown repeat rules ---------------------------------------------------------------

TEST(CreateSpecialEventWidgetState, CountdownRulesAsBuilt) {
  SpecialDayStoreFixture f;
  {  // Single: no rule, the plain date.
    Form form(f, T::countdown);
    form->pickDate(solar(2026, 3, 11));
    EXPECT_FALSE(form->_buildRecurrence());
    EXPECT_EQ(form->_cdDateTitle(), QStringLiteral("2026年3月11日"));
  }
  {  // Weekly without a date: Monday; with a date: its weekday (11 March 2026 is a Wednesday).
    Form form(f, T::countdown);
    EXPECT_EQ(form->_cdDateTitle(), QStringLiteral("选择目标日期"));
    form->chooseFrequency(CountdownFrequency::weekly);
    EXPECT_EQ(form->_cdDateTitle(), QStringLiteral("选择开始日期"));
    EXPECT_EQ(*form->_buildRecurrence()->byWeekdays(), QList<Weekday>{Weekday::mo});
    Form dated(f, T::countdown);
    dated->pickDate(solar(2026, 3, 11));
    dated->chooseFrequency(CountdownFrequency::weekly);
    EXPECT_EQ(*dated->_buildRecurrence()->byWeekdays(), QList<Weekday>{Weekday::we});
    EXPECT_TRUE(dated->_cdDateTitle().startsWith(QStringLiteral("从2026年3月11日起 · ")));
    EXPECT_FALSE(dated->_getInfoBadge());
  }
  {  // Monthly on a lunar date: by the lunar day, never by weekday.
    Form form(f, T::countdown);
    form->pickDate(lunar(2026, 1, 15));
    form->chooseFrequency(CountdownFrequency::monthly);
    form->_cdByMonthDay = false;
    const auto rule = form->_buildRecurrence();
    ASSERT_TRUE(rule && rule->monthlyType());
    EXPECT_EQ(std::get<MonthlyDay>(*rule->monthlyType()).days, QList<int>{15});
  }
  {  // Monthly by weekday, every 2 months, 3 times.
    Form form(f, T::countdown);
    form->pickDate(solar(2026, 3, 11));
    form->chooseFrequency(CountdownFrequency::monthly);
    EXPECT_EQ(form->_cdMonthDays, QList<int>{11});
    form->_cdByMonthDay = false;
    form->_cdWeekNumber = -1;
    form->_cdWeekday = Weekday::fr;
    form->_cdInterval = 2;
    form->setHasEnd(true);
    form->_cdCount = 3;
    const auto rule = form->_buildRecurrence();
    EXPECT_EQ(rule->interval(), 2);
    EXPECT_EQ(rule->count(), 3);
    EXPECT_EQ(std::get<MonthlyWeekday>(*rule->monthlyType()), (MonthlyWeekday{-1, Weekday::fr}));
  }
  {  // The until mark without a date: no end.
    Form form(f, T::countdown);
    form->pickDate(solar(2026, 3, 11));
    form->chooseFrequency(CountdownFrequency::yearly);
    form->setHasEnd(true);
    form->_cdEndType = CountdownEndType::until;
    EXPECT_FALSE(form->_buildRecurrence()->until());
    EXPECT_FALSE(form->_buildRecurrence()->count());
  }
  {  // A yearly lunar countdown names its year and the lunar rule.
    Form form(f, T::countdown);
    form->pickDate(lunar(2025, 8, 15));
    form->chooseFrequency(CountdownFrequency::yearly);
    EXPECT_TRUE(form->_cdDateTitle().startsWith(QStringLiteral("从2025年起 · "))) << form->_cdDateTitle().toStdString();
    EXPECT_TRUE(form->_cdDateTitle().contains(QStringLiteral("八月十五"))) << form->_cdDateTitle().toStdString();
  }
}

TEST(CreateSpecialEventWidgetState, StoredCountdownRulesLoadAndCarryOver) {
  SpecialDayStoreFixture f;
  EventRecurrence::Options o;
  o.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::th};
  o.skipHolidays = true;
  o.dateFilter = RecurrenceDateFilter::legalWorkday;
  o.weekStart = Weekday::su;
  o.count = 10;
  const QString id = f.add(specialDay(T::countdown, "例会", d(2026, 3, 2), {}, [&](CalendarEventFields& e) {
    e.recurrence = EventRecurrence(FrequencyType::weekly, o);
  }));
  {
    Form form(f, T::countdown, stored(f, id));
    EXPECT_EQ(form->_cdFreq, CountdownFrequency::weekly);
    EXPECT_EQ(form->_cdWeekdays, (QList<Weekday>{Weekday::mo, Weekday::th}));
    EXPECT_EQ(form->_cdEndType, CountdownEndType::count);
    // Untouched: the skip flag and the filter stay.
    const auto kept = form->_buildRecurrence();
    EXPECT_TRUE(kept->skipHolidays());
    EXPECT_EQ(kept->dateFilter(), RecurrenceDateFilter::legalWorkday);
    EXPECT_EQ(kept->count(), 10);
    // Tapping a weekday leaves only that one.
    form->chooseWeekday(Weekday::th);
    EXPECT_EQ(*form->_buildRecurrence()->byWeekdays(), QList<Weekday>{Weekday::th});
    // Another frequency keeps skip flags and week start, drops the filter.
    form->chooseFrequency(CountdownFrequency::monthly);
    const auto changed = form->_buildRecurrence();
    EXPECT_TRUE(changed->skipHolidays());
    EXPECT_EQ(changed->weekStart(), Weekday::su);
    EXPECT_FALSE(changed->dateFilter());
    EXPECT_FALSE(changed->byWeekdays());
  }
  {  // The 2nd-to-last Friday loads as such.
    EventRecurrence::Options m;
    m.monthlyType = MonthlyWeekday{-2, Weekday::fr};
    const QString monthly = f.add(specialDay(T::countdown, "月会", d(2026, 3, 20), {}, [&](CalendarEventFields& e) {
      e.recurrence = EventRecurrence(FrequencyType::monthly, m);
    }));
    Form form(f, T::countdown, stored(f, monthly));
    EXPECT_FALSE(form->_cdByMonthDay);
    EXPECT_EQ(form->_cdWeekNumber, -2);
    EXPECT_EQ(form->_cdWeekday, Weekday::fr);
  }
}

TEST(CreateSpecialEventWidgetState, ADailyCountdownRuleIsKeptWholeUntilAFrequencyIsPicked) {
  SpecialDayStoreFixture f;
  EventRecurrence::Options o;
  o.interval = 2;
  const QString id = f.add(specialDay(T::countdown, "打卡", d(2026, 3, 2), {}, [&](CalendarEventFields& e) {
    e.recurrence = EventRecurrence(FrequencyType::daily, o);
  }));
  {
    Form form(f, T::countdown, stored(f, id));
    EXPECT_TRUE(form->keepsStoredRule());
    EXPECT_TRUE(form->_isRecurring());
    EXPECT_TRUE(form->_cdDateTitle().startsWith(QStringLiteral("从2026年3月2日起 · "))) << form->_cdDateTitle().toStdString();
    form->setTitle(QStringLiteral("每两天打卡"));
    ASSERT_TRUE(form.save());
    ASSERT_TRUE(stored(f, id)->recurrence.has_value());
    EXPECT_EQ(stored(f, id)->recurrence->frequency(), FrequencyType::daily);
    EXPECT_EQ(stored(f, id)->recurrence->interval(), 2);
  }
  Form form(f, T::countdown, stored(f, id));
  form->chooseFrequency(CountdownFrequency::single);
  EXPECT_FALSE(form->keepsStoredRule());
  ASSERT_TRUE(form.save());
  EXPECT_FALSE(stored(f, id)->recurrence.has_value());
}

TEST(CreateSpecialEventWidgetState, ALunarRuleEndingInALeapMonthIsMarked) {
  SpecialDayStoreFixture f;
  Form form(f, T::countdown);
  form->setTitle(QStringLiteral("初一"));
  form->pickDate(lunar(2025, 1, 1));
  form->chooseFrequency(CountdownFrequency::monthly);
  form->setHasEnd(true);
  form->_cdEndType = CountdownEndType::until;
  // 2025 has a leap sixth month; its first day is a solar date in July/August.
  form->_cdUntil = *LunarHelper::exactLunarToSolar(2025, -6, 1);
  ASSERT_TRUE(form.save());
  EXPECT_TRUE(onlyEvent(f)->specialData->repeatEndLeapMonth);
  EXPECT_TRUE(onlyEvent(f)->specialData->isLunar);
  EXPECT_EQ(onlyEvent(f)->specialData->lunarDay, 1);
}

}  // namespace
