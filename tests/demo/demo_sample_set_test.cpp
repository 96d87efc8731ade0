// The demo sample set as built in memory: the timeline's date rules, the
// reminder and occurrence helpers, the generator against an independent
// script's draws, and the shape of every seeding step's list.

#include "demo/demo_data_service.h"
#include "demo/demo_random.h"
#include "record/record_templates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <chrono>

namespace {

DateTime demoAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

struct TimelineCase {
  const char* name;
  DateTime anchor;
  std::function<DateTime(const DemoTimeline&)> rule;
  DateTime expected;
};

}  // namespace

TEST(DemoTimeline, PlacesEveryRuleRelativeToTheAnchor) {
  const DateTime sunday = demoAt(2026, 3, 15, 22, 45), monday = demoAt(2026, 3, 16, 22, 45);
  const QList<TimelineCase> cases = {
      {"Sunday: Monday of its own week", sunday, [](const DemoTimeline& t) { return t.weekDate(0, 1); }, demoAt(2026, 3, 9, 9)},
      {"Sunday: Sunday of its own week", sunday, [](const DemoTimeline& t) { return t.weekDate(0, 7); }, demoAt(2026, 3, 15, 9)},
      {"Monday: itself", monday, [](const DemoTimeline& t) { return t.weekDate(0, 1); }, demoAt(2026, 3, 16, 9)},
      {"Monday: next Monday", monday, [](const DemoTimeline& t) { return t.weekDate(1, 1); }, demoAt(2026, 3, 23, 9)},
      {"next week's Wednesday at 07:40", monday, [](const DemoTimeline& t) { return t.weekDate(1, 3, 7, 40); },
       demoAt(2026, 3, 25, 7, 40)},
      {"75 days back at 07:15 whatever the anchor's time", monday, [](const DemoTimeline& t) { return t.daysFromNow(-75, 7, 15); },
       demoAt(2025, 12, 31, 7, 15)},
      {"day 31 in April clamps", demoAt(2026, 4, 10), [](const DemoTimeline& t) { return t.monthDay(0, 31); }, demoAt(2026, 4, 30, 9)},
      {"January to February", demoAt(2026, 1, 20), [](const DemoTimeline& t) { return t.monthDay(1, 31); }, demoAt(2026, 2, 28, 9)},
      {"January to a leap February", demoAt(2024, 1, 20), [](const DemoTimeline& t) { return t.monthDay(1, 31); },
       demoAt(2024, 2, 29, 9)},
      {"four months back over the year", demoAt(2026, 2, 20), [](const DemoTimeline& t) { return t.monthDay(-4, 6); },
       demoAt(2025, 10, 6, 9)},
      {"twelve months ahead", demoAt(2026, 3, 16), [](const DemoTimeline& t) { return t.monthDay(12, 28, 18); },
       demoAt(2027, 3, 28, 18)},
      {"last Saturday is the last day", demoAt(2026, 1, 5), [](const DemoTimeline& t) { return t.lastWeekdayOfMonth(19); },
       demoAt(2026, 1, 31, 19)},
      {"third Wednesday of a month that begins on a Wednesday", demoAt(2026, 4, 28),
       [](const DemoTimeline& t) { return t.weekdayOfMonth(20); }, demoAt(2026, 4, 15, 20)},
      {"third Wednesday of a month that begins on a Thursday", demoAt(2026, 1, 2),
       [](const DemoTimeline& t) { return t.weekdayOfMonth(20); }, demoAt(2026, 1, 21, 20)},
  };
  for (const TimelineCase& c : cases) {
    const DateTime got = c.rule(DemoTimeline(c.anchor));
    EXPECT_EQ(got.toIso8601(), c.expected.toIso8601()) << c.name;
    EXPECT_EQ(got.second(), 0) << c.name;
  }
}

TEST(DemoReminders, MinutesBeforeAndMorningAddTheHourToTheDays) {
  using std::chrono::hours, std::chrono::minutes;
  EXPECT_EQ(DemoDataService::_minutesBefore(30).trigger.offset, Duration(minutes(30)));
  EXPECT_EQ(DemoDataService::_daysBeforeAtMorning(1, 9).trigger.offset, Duration(hours(33)));
  EXPECT_EQ(DemoDataService::_daysBeforeAtMorning(7, 9).trigger.offset, Duration(hours(177)));
  const EventReminder r = DemoDataService::_daysBeforeAtMorning(2, 10);
  EXPECT_EQ(r.trigger.type, ReminderTriggerType::beforeStart);
  EXPECT_EQ(r.action, ReminderAction::notification);
  EXPECT_FALSE(r.continuous);
  EXPECT_FALSE(r.description || r.repeatCount || r.repeatInterval);
}

namespace {

TodoItem demoDaily(const DateTime& start, std::optional<DateTime> until = std::nullopt, QList<DateTime> exDates = {}) {
  TodoItemFields f;
  f.title = QStringLiteral("每日");
  f.start = start;
  f.recurrence = EventRecurrence(FrequencyType::daily, EventRecurrence::Options{.until = until});
  if (!exDates.isEmpty()) f.exDates = exDates;
  return TodoItem(std::move(f), TodoSeriesContext{.now = start, .workState = {}});
}

}  // namespace

TEST(DemoReminders, LatestOccurrenceOnOrBefore) {
  const DateTime start = demoAt(2026, 3, 7, 9);  // three days before the 10th
  TodoItemFields once;
  once.start = start;
  const TodoItem single{std::move(once)};
  struct Case {
    const char* name;
    TodoItem todo;
    DateTime at;
    std::optional<DateTime> expected;
  };
  const QList<Case> cases = {
      {"no repeat rule", single, demoAt(2026, 3, 10, 10), std::nullopt},
      {"starts after the date", demoDaily(demoAt(2026, 3, 11, 9)), demoAt(2026, 3, 10, 10), std::nullopt},
      {"today's run", demoDaily(start), demoAt(2026, 3, 10, 10), demoAt(2026, 3, 10, 9)},
      {"today excluded", demoDaily(start, std::nullopt, {demoAt(2026, 3, 10, 0)}), demoAt(2026, 3, 10, 10), demoAt(2026, 3, 9, 9)},
      {"before today's run", demoDaily(start), demoAt(2026, 3, 10, 8), demoAt(2026, 3, 9, 9)},
      {"until at 23:59 two days ago", demoDaily(start, demoAt(2026, 3, 8, 23, 59)), demoAt(2026, 3, 10, 10), demoAt(2026, 3, 8, 9)},
      {"until at 00:00 two days ago", demoDaily(start, demoAt(2026, 3, 8, 0, 0)), demoAt(2026, 3, 10, 10), demoAt(2026, 3, 7, 9)},
  };
  for (const Case& c : cases) {
    const auto got = DemoDataService::_latestOccurrenceOnOrBefore(c.todo, c.at);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) { EXPECT_EQ(got->toIso8601(), c.expected->toIso8601()) << c.name; }
  }
}

TEST(DemoReminders, RunningSeriesOffsetFollowsTheClock) {
  // To-do 4: Tuesday, Thursday and Saturday at 06:50; 19 March 2026 is a Thursday.
  const auto offsetAt = [](const DateTime& now) {
    const QList<TodoItem> todos = DemoDataService::_buildTodoItems(DemoTimeline(now));
    return todos[3].repeatOffsetDate;
  };
  EXPECT_EQ(offsetAt(demoAt(2026, 3, 19, 8))->toIso8601(), demoAt(2026, 3, 19, 6, 50).toIso8601());
  EXPECT_EQ(offsetAt(demoAt(2026, 3, 19, 6))->toIso8601(), demoAt(2026, 3, 17, 6, 50).toIso8601());
}

TEST(DemoRandom, FirstDrawsMatchTheIndependentScript) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/demo/first_draws.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  DemoRandom raw(20260318), scaled(20260318);
  int lines = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    const QList<QByteArray> parts = line.split(' ');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(raw.nextRaw(), parts[0].toULongLong()) << lines;
    EXPECT_DOUBLE_EQ(scaled.nextDouble(), parts[1].toDouble()) << lines;
    ++lines;
  }
  EXPECT_EQ(lines, 8);
}

namespace {

// Anchors of the seeding tests: a Monday, a Sunday, a leap day and a year's end.
const QList<DateTime>& demoAnchors() {
  static const QList<DateTime> anchors = {demoAt(2026, 3, 16, 10, 30), demoAt(2026, 3, 15, 21), demoAt(2024, 2, 29, 8),
                                          demoAt(2026, 12, 31, 23, 30)};
  return anchors;
}

// Whether a yearly special day falls due between the two showcase weeks' ends.
bool demoDueInShowcase(const CalendarEvent& e, const DemoTimeline& t) {
  const DateTime from = t.weekDate(0, 1, 0), to = t.weekDate(1, 7, 23, 59);
  for (const DateTime& at : e.generateOccurrencesSafely(to, from)) {
    if (!at.isBefore(from) && !at.isAfter(to)) return true;
  }
  return !e.start->isBefore(from) && !e.start->isAfter(to);
}

}  // namespace

TEST(DemoSampleSet, CalendarEventsHaveTheirShapeOnEveryAnchor) {
  for (const DateTime& anchor : demoAnchors()) {
    const DemoTimeline t(anchor);
    const QList<EventPtr> events = DemoDataService::_buildCalendarEvents(t);
    ASSERT_EQ(events.size(), 90) << anchor.toIso8601().toStdString();
    QSet<QString> ids;
    int ownRules = 0, yearly = 0, allDay = 0, multiDay = 0, excluded = 0, birthdaysDue = 0, anniversariesDue = 0;
    for (const EventPtr& e : events) {
      ids << e->id;
      if (e->recurrence) (e->recurrence->frequency() == FrequencyType::yearly ? yearly : ownRules)++;
      if (e->allDay) ++allDay;
      if (!e->allDay && !e->start->isSameDate(*e->end)) ++multiDay;
      if (e->exDates) excluded += int(e->exDates->size());
      if (e->specialData && e->specialData->type == SpecialEventType::birthday && demoDueInShowcase(*e, t)) ++birthdaysDue;
      if (e->specialData && e->specialData->type == SpecialEventType::anniversary && demoDueInShowcase(*e, t))
        ++anniversariesDue;
      EXPECT_EQ(e->syncStatus, SyncStatus::pending);
      EXPECT_TRUE(e->remoteId.isEmpty());
    }
    EXPECT_EQ(ids.size(), 90);
    EXPECT_EQ(ownRules, 13);
    EXPECT_EQ(yearly, 20);
    EXPECT_EQ(allDay, 28);
    EXPECT_EQ(multiDay, 6);
    EXPECT_EQ(excluded, 1);
    EXPECT_GE(birthdaysDue, 3) << anchor.toIso8601().toStdString();
    EXPECT_GE(anniversariesDue, 3) << anchor.toIso8601().toStdString();
  }
}

TEST(DemoSampleSet, SpecialDaysKeepTheirYearsAndLunarMarks) {
  const DemoTimeline leap(demoAt(2024, 2, 26, 9));  // W0/4 is 29 February
  const QList<EventPtr> birthdays = DemoDataService::_buildBirthdayEvents(leap);
  ASSERT_EQ(birthdays.size(), 11);
  const EventPtr mother = birthdays[2];
  EXPECT_EQ(mother->title, "妈妈");
  ASSERT_TRUE(mother->specialData && mother->specialData->isLunar);
  EXPECT_EQ(mother->specialData->lunarMonth, 8);
  EXPECT_EQ(mother->specialData->lunarDay, 15);
  EXPECT_EQ(mother->start->year(), 1968);
  EXPECT_FALSE(birthdays[0]->specialData->isLunar);
  EXPECT_EQ(birthdays[0]->start->toIso8601(), demoAt(1965, 9, 12).toIso8601());
  // Seeds that take the month and day of a showcase day keep their own year.
  EXPECT_EQ(birthdays[8]->start->year(), 1998);
  EXPECT_EQ(birthdays[8]->specialData->originYear, 1998);
  // Anniversary 8 takes W1/4, here 7 March; a seed on 29 February of a year without one becomes 1 March.
  const DemoTimeline onLeapDay(demoAt(2024, 2, 19, 9));  // W1/4 is 29 February
  const QList<EventPtr> anniversaries = DemoDataService::_buildAnniversaryEvents(onLeapDay);
  ASSERT_EQ(anniversaries.size(), 9);
  EXPECT_EQ(anniversaries[7]->start->toIso8601(), demoAt(2021, 3, 1).toIso8601());
  const auto& rule = *anniversaries[7]->recurrence;
  EXPECT_EQ(rule.byMonths(), QList<Month>{Month::mar});
}

TEST(DemoSampleSet, TodoListsTagsAndItems) {
  for (const DateTime& anchor : demoAnchors()) {
    const QList<TodoItem> todos = DemoDataService::_buildTodoItems(DemoTimeline(anchor));
    ASSERT_EQ(todos.size(), 49);
    int repeating = 0, offsets = 0, completed = 0, subTasks = 0, withReminders = 0, twoReminders = 0, described = 0;
    QMap<QString, int> byList, byTag;
    for (const TodoItem& todo : todos) {
      repeating += todo.recurrence ? 1 : 0;
      offsets += todo.repeatOffsetDate ? 1 : 0;
      completed += todo.isCompleted ? 1 : 0;
      subTasks += int(todo.checklist.size());
      const int reminders = todo.reminders ? int(todo.reminders->size()) : 0;
      withReminders += reminders > 0 ? 1 : 0;
      twoReminders += reminders == 2 ? 1 : 0;
      described += todo.description.has_value() ? 1 : 0;
      byList[todo.listId]++;
      for (const QString& tag : todo.tagIds) byTag[tag]++;
      EXPECT_FALSE(todo.needsCloudSync);
      EXPECT_NE(todo.priority, TodoPriority::none);
    }
    EXPECT_EQ(repeating, 13);
    EXPECT_EQ(offsets, 13) << "every repeating to-do starts in the past";
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(subTasks, 26);
    EXPECT_EQ(withReminders, 38);
    EXPECT_EQ(twoReminders, 1);
    EXPECT_EQ(described, 40);
    EXPECT_EQ(byList.value("work"), 21);
    EXPECT_EQ(byList.value("demo_list_family"), 12);
    EXPECT_EQ(byList.value("personal"), 5);
    EXPECT_EQ(byTag.value("demo_tag_business"), 22);
    EXPECT_EQ(byTag.value("default_tag_family"), 9);
    EXPECT_EQ(byTag.value("demo_tag_finance"), 7);
    EXPECT_EQ(byTag.value("demo_tag_learning"), 7);
  }
  EXPECT_EQ(DemoDataService::_demoTodoLists().size(), 4);
  EXPECT_EQ(DemoDataService::_demoTodoTags().size(), 6);
}

TEST(DemoSampleSet, NotesStarsLocksAndDates) {
  const DemoTimeline sunday(demoAt(2026, 3, 15, 21));
  const QList<NoteItem> notes = DemoDataService::_buildNotes(sunday, sunday.anchor());
  ASSERT_EQ(notes.size(), 21);
  int starred = 0, locked = 0, dated = 0;
  for (const NoteItem& n : notes) {
    starred += n.isStar, locked += n.isLock, dated += n.year > 0;
    EXPECT_FALSE(n.isStar && n.isLock);
    EXPECT_TRUE(n.content.startsWith('<') && n.content.endsWith('>'));
    if (n.year == 0) { EXPECT_TRUE(n.month == 0 && n.day == 0); }
  }
  EXPECT_EQ(starred, 4);
  EXPECT_EQ(locked, 4);
  EXPECT_EQ(dated, 16);
  // Note 18 is dated W0/7: on a Sunday, that day itself.
  EXPECT_EQ(QDate(notes[17].year, notes[17].month, notes[17].day), QDate(2026, 3, 15));
  EXPECT_EQ(notes[11].title.size(), 33);
  // The form of every content: h2, h3, p, ul, ol, li, blockquote, strong and em
  // only, three to seven top-level blocks, about 80 to 210 visible characters
  // (several held 53 to 79).
  static const QRegularExpression tag(QStringLiteral("<(/?)([a-z0-9]+)[^>]*>"));
  static const QStringList allowed{"h2", "h3", "p", "ul", "ol", "li", "blockquote", "strong", "em"};
  for (const NoteItem& n : notes) {
    SCOPED_TRACE(n.title.toStdString());
    EXPECT_EQ(n.content, n.content.trimmed());
    int depth = 0, blocks = 0;
    for (auto it = tag.globalMatch(n.content); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      EXPECT_TRUE(allowed.contains(m.captured(2))) << m.captured(2).toStdString();
      if (m.captured(1).isEmpty()) {
        if (depth++ == 0) ++blocks;
      } else {
        --depth;
      }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_GE(blocks, 3);
    EXPECT_LE(blocks, 7);
    QString visible = QString(n.content).remove(tag);
    visible.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_GE(visible.size(), 80);
    EXPECT_LE(visible.size(), 210);
  }
}

TEST(DemoSampleSet, RecordsRepeatTheirValuesOnEveryActivation) {
  const QList<RecordItem> first = DemoDataService::_buildRecords(DemoTimeline(demoAt(2026, 3, 16, 10)));
  const QList<RecordItem> later = DemoDataService::_buildRecords(DemoTimeline(demoAt(2026, 9, 2, 18)));
  int valued = 0, checkIns = 0, balances = 0, showcase = 0;
  for (const RecordItem& r : first) {
    if (r.desc.startsWith(QStringLiteral("近两周")) || r.desc == QStringLiteral("上午无会议时段 + 晚间整理")) ++showcase;
    else if (r.name == QStringLiteral("月度结余")) ++balances;
    else if (r.value.isEmpty()) ++checkIns;
    else ++valued;
    EXPECT_FALSE(r.needsCloudSync);
  }
  EXPECT_EQ(valued, 2984);
  EXPECT_EQ(showcase, 65);
  EXPECT_GT(checkIns, 420);
  EXPECT_LT(checkIns, 560);
  EXPECT_GE(balances, 18);
  // The values come from the seeded generator: only the dates move.
  QStringList a, b;
  for (const RecordItem& r : first) if (r.name != QStringLiteral("月度结余")) a << r.name + r.type + r.value;
  for (const RecordItem& r : later) if (r.name != QStringLiteral("月度结余")) b << r.name + r.type + r.value;
  EXPECT_EQ(a, b);
  EXPECT_NE(first[0].month, later[0].month);
  // The last slot of the steps (hour 22 + 2) lands on today at 00:49.
  const auto steps = std::find_if(first.rbegin(), first.rend(), [](const RecordItem& r) { return r.name == QStringLiteral("通勤步数"); });
  ASSERT_NE(steps, first.rend());
  EXPECT_EQ(QDate(steps->year, steps->month, steps->day), QDate(2026, 3, 16));
  EXPECT_EQ(steps->hour, 0);
  EXPECT_EQ(steps->minute, 49);
}

// The categories carry the icon code points every client stores, which the
// record icon table resolves: the running category shows the runner, the sleep
// category the moon (it showed a chat bubble from another numbering).
TEST(DemoSampleSet, RecordCategorySettingsCarryTheStoredIconCodePoints) {
  const auto settings = DemoDataService::_recordCategorySettings();
  ASSERT_EQ(settings.size(), 26);
  const qint64 icons[] = {0xE1DC, 0xE3FC, 0xE308, 0xE59C, 0xE38D, 0xE3DD, 0xE559, 0xE4DC, 0xE0DB, 0,      0xE6D9, 0xE28D, 0xE0F3,
                          0xE5D8, 0xE4EF, 0xE56F, 0xE1E1, 0xE553, 0xE041, 0xE59C, 0xE040, 0xE0BF, 0xE25B, 0xE256, 0xE430, 0xE15D};
  QSet<QString> names;
  for (int i = 0; i < settings.size(); ++i) {
    names << settings[i].name;
    EXPECT_EQ(settings[i].icon.value_or(0), icons[i]) << settings[i].name.toStdString();
  }
  EXPECT_EQ(names.size(), 25);
  const auto iconOf = [&](const char* name) {
    for (const auto& s : settings)
      if (s.name == QString::fromUtf8(name) && s.icon) return resolveRecordIconData(*s.icon);
    return QString();
  };
  EXPECT_EQ(iconOf("跑步"), "directions_run");
  EXPECT_EQ(iconOf("游泳"), "pool");
  EXPECT_EQ(iconOf("睡眠"), "bedtime_filled");
  EXPECT_EQ(iconOf("收入记录"), "account_balance_wallet_filled");
  EXPECT_EQ(iconOf("冥想"), "self_improvement");
}

TEST(DemoSampleSet, TimetablesOfBothTerms) {
  const auto tables = DemoDataService::_buildCourseTables();
  EXPECT_EQ(tables.autumn.termEnd, QDate(2027, 1, 17));
  EXPECT_EQ(tables.spring.termEnd, QDate(2026, 7, 19));
  ASSERT_EQ(tables.autumnCourses.size(), 19);
  int meetings = 0;
  for (const CourseEntity& c : tables.autumnCourses) meetings += int(c.meetings.size());
  EXPECT_EQ(meetings, 48);
  const CourseEntity& chinese = tables.autumnCourses[0];
  ASSERT_GE(chinese.meetings.size(), 4);
  EXPECT_EQ(chinese.meetings[3].uuid, "demo_course_chinese_meeting_4");
  EXPECT_EQ(chinese.meetings[3].location, "图书馆 2F 阅读教室");
  const QList<CourseEntity> spring = DemoDataService::_springCourses(tables.autumnCourses);
  ASSERT_EQ(spring.size(), 19);
  EXPECT_EQ(spring[0].uuid, "demo_course_2026_spring_chinese");
  EXPECT_EQ(spring[0].defaultLocation, "教学楼 A305 · 七年级（3）班");
  EXPECT_EQ(spring[0].meetings[3].location, "图书馆 2F 阅读教室");
  EXPECT_EQ(spring[0].meetings[3].uuid, "demo_course_2026_spring_chinese_meeting_4");
  EXPECT_EQ(spring[10].defaultLocation, "科创楼 401 · 计算机教室 2");
}
