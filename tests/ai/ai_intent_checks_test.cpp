// The pure halves of the assistant's intents: conflicts and free time, the
// answer cleaners, plan checks and fallback slots, note HTML, record drafts,
// checklists, date-tool texts and course result texts.

#include "ai/service/ai_service.h"
#include "ai/panel/ai_intent_answers.h"
#include "ai/panel/ai_plan_check.h"
#include "ai/panel/ai_schedule_conflicts.h"
#include "calendar/event/calendar_event.h"
#include "support/stdout_capture.h"

#include <gtest/gtest.h>

namespace {

QString chkText(const char* s) { return QString::fromUtf8(s); }

// A compact item map on 2025-03-10 (or another day) from hours like "09:30".
Json chkItem(const char* id, const char* from, const char* to, const char* day = "2025-03-10", bool allDay = false) {
  return Json{{"id", id},
              {"title", QString::fromLatin1(id).toUpper()},
              {"start", QString::fromLatin1(day) + u'T' + QString::fromLatin1(from) + QStringLiteral(":00")},
              {"end", QString::fromLatin1(day) + u'T' + QString::fromLatin1(to) + QStringLiteral(":00")},
              {"allDay", allDay}};
}

QStringList chkGroupIds(const Json& groups) {
  QStringList out;
  for (const Json& g : groups) {
    QStringList ids;
    for (const Json& m : g) ids << json::getString(m, "id");
    out << ids.join(u',');
  }
  return out;
}

QStringList chkSlots(const Json& entry) {
  QStringList out;
  for (const Json& s : entry["slots"])
    out << json::getString(s, "start").mid(11, 5) + u'-' + json::getString(s, "end").mid(11, 5);
  return out;
}

CalendarEvent chkPlanned(const char* title, const DateTime& start, const std::optional<DateTime>& end,
                         bool allDay = false) {
  CalendarEventFields f;
  f.title = chkText(title);
  f.start = start;
  f.end = end;
  f.allDay = allDay;
  CalendarEvent e(f);
  if (!end) e.end.reset();  // the model gives a timed event without an end its start
  return e;
}

DateTime chkAt(int day, int hour, int minute = 0, int second = 0) {
  return DateTime::local(2025, 3, day, hour, minute, second);
}

}  // namespace

// Groups are the linked overlaps; all-day and multi-day items take part over
// their start and end, touching items and holidays never do.
TEST(AIScheduleConflicts, GroupsAreTheLinkedOverlaps) {
  struct Row {
    const char* name;
    Json candidates;
    QStringList groups;
  };
  const Row rows[] = {
      {"touching", Json::array({chkItem("a", "09:00", "10:00"), chkItem("b", "10:00", "11:00")}), {}},
      {"a chain: A and C do not overlap",
       Json::array({chkItem("a", "09:00", "11:00"), chkItem("b", "10:00", "12:00"), chkItem("c", "11:30", "12:30")}),
       {"a,b,c"}},
      {"members in the order the search meets them: C is reached through B",
       Json::array({chkItem("a", "09:00", "11:00"), chkItem("c", "11:30", "12:30"), chkItem("b", "10:00", "12:00")}),
       {"a,b,c"}},
      {"morning and evening, in candidate order",
       Json::array({chkItem("e1", "19:00", "20:00"), chkItem("m1", "09:00", "10:00"), chkItem("e2", "19:30", "21:00"),
                    chkItem("m2", "09:30", "10:30")}),
       {"e1,e2", "m1,m2"}},
      {"a three-day all-day trip holds the day's appointments",
       Json::array({Json{{"id", "trip"}, {"start", "2025-03-09"}, {"end", "2025-03-11"}, {"allDay", true}},
                    chkItem("a", "09:00", "10:00"), chkItem("b", "13:00", "14:00")}),
       {"trip,a,b"}},
      {"an all-day item of the day in its simple form, and one of the day before",
       Json::array({Json{{"id", "before"}, {"start", "2025-03-09T00:00:00.000"}, {"end", "2025-03-10T00:00:00.000"}, {"allDay", true}},
                    chkItem("a", "09:00", "10:00"),
                    Json{{"id", "day"}, {"start", "2025-03-10T00:00:00.000"}, {"end", "2025-03-11T00:00:00.000"}, {"allDay", true}}}),
       {"a,day"}},
      {"a timed two-day item takes part; a holiday does not",
       Json::array({Json{{"id", "long"}, {"start", "2025-03-10T08:00:00"}, {"end", "2025-03-11T09:00:00"}},
                    chkItem("holiday_1_2025", "00:00", "23:59"),
                    chkItem("a", "09:00", "10:00")}),
       {"long,a"}},
      {"empty", Json::array(), {}},
  };
  for (const Row& r : rows) EXPECT_EQ(chkGroupIds(AIScheduleConflicts::findConflictGroups(r.candidates)), r.groups) << r.name;
}

// Conflicts are checked only when every one of the user's items can be placed
// in time: the first that cannot is named. The calendar's markers take no time
// and are never asked for one.
TEST(AIScheduleConflicts, AnItemWithoutAReadableStartOrEndIsNamed) {
  struct Row {
    const char* name;
    Json candidates;
    std::optional<QString> undated;
  };
  const Json a = chkItem("a", "09:00", "10:00");
  const Row rows[] = {
      {"every item dated", Json::array({a, chkItem("b", "09:30", "10:30")}), std::nullopt},
      {"empty", Json::array(), std::nullopt},
      {"no start or end", Json::array({a, Json{{"id", "undated"}, {"start", nullptr}, {"end", nullptr}, {"allDay", false}}}),
       QStringLiteral("undated")},
      {"an undated to-do has no time to clash",
       Json::array({a, Json{{"id", "todo-1"}, {"type", "todo"}, {"start", nullptr}, {"end", nullptr}}}), std::nullopt},
      {"a to-do with a start it cannot read",
       Json::array({Json{{"id", "todo-2"}, {"type", "todo"}, {"start", "soon"}, {"end", nullptr}}, a}), QStringLiteral("todo-2")},
      {"a start only", Json::array({Json{{"id", "open"}, {"start", "2025-03-10T09:00:00"}}, a}), QStringLiteral("open")},
      {"an end that is no date", Json::array({a, Json{{"id", "garbled"}, {"start", "2025-03-10T09:00:00"}, {"end", "later"}}}),
       QStringLiteral("garbled")},
      {"a start that is no text", Json::array({Json{{"id", "number"}, {"start", 20250310}, {"end", "2025-03-10T10:00:00"}}}),
       QStringLiteral("number")},
      {"the first of two", Json::array({Json{{"id", "first"}, {"start", "soon"}, {"end", "later"}},
                                        Json{{"id", "second"}, {"start", nullptr}, {"end", nullptr}}}),
       QStringLiteral("first")},
      {"markers are never asked for a time",
       Json::array({Json{{"id", "holiday_3_2025"}, {"start", nullptr}}, Json{{"id", "solar_term_2025_春分"}},
                    Json{{"id", "note_7"}}, Json{{"id", "record_8"}}, Json{{"id", "private_cycle:2025-03"}},
                    Json{{"id", "birth__2025-03-10__milestone_1000"}}, a}),
       std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(AIScheduleConflicts::firstUndatedItem(r.candidates), r.undated) << r.name;
}

// The free time of one group: from its start to its end, stretched to the next
// item of the day, less what touches it from outside.
TEST(AIScheduleConflicts, FreeSlotsOfAGroup) {
  const Json a = chkItem("a", "09:00", "10:30");
  const Json b = chkItem("b", "10:00", "12:00");
  const Json e = chkItem("e", "14:00", "15:00");
  const Json f = chkItem("f", "08:00", "09:00");
  const Json g = chkItem("g", "12:00", "12:30");
  const Json nextDay = chkItem("n", "08:00", "09:00", "2025-03-11");
  struct Row {
    const char* name;
    Json candidates;
    QStringList slots;
  };
  const Row rows[] = {
      {"stretched to a later item", Json::array({a, b, e}), {"09:00-14:00"}},
      {"touching items are busy", Json::array({a, b, e, f, g}), {"09:00-12:00", "12:30-14:00"}},
      {"nothing left", Json::array({a, b, f, g}), {}},
      {"alone on its day: the next day never stretches it", Json::array({a, b, nextDay}), {"09:00-12:00"}},
  };
  for (const Row& r : rows) {
    const Json groups = AIScheduleConflicts::findConflictGroups(r.candidates);
    ASSERT_EQ(groups.size(), 1u) << r.name;
    const Json slots = AIScheduleConflicts::getConflictGroupsSmartFreeSlots(r.candidates, groups);
    ASSERT_EQ(slots.size(), 1u) << r.name;
    EXPECT_EQ(json::getString(slots[0], "date"), QStringLiteral("2025-03-10")) << r.name;
    EXPECT_EQ(chkSlots(slots[0]), r.slots) << r.name;
  }
  const Json two = Json::array({chkItem("m1", "09:00", "10:00"), chkItem("m2", "09:30", "10:30"),
                                chkItem("e1", "19:00", "20:00"), chkItem("e2", "19:30", "21:00")});
  const Json slots = AIScheduleConflicts::getConflictGroupsSmartFreeSlots(two, AIScheduleConflicts::findConflictGroups(two));
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(json::getString(slots[0]["slots"][0], "start"), QStringLiteral("2025-03-10T09:00:00.000"));
  EXPECT_EQ(chkSlots(slots[1]), QStringList{QStringLiteral("19:00-21:00")});
}

// The free-time step writes what it read and what it found, one line each.
TEST(AIScheduleConflicts, TheFreeSlotStepLogsItsInputsAndResults) {
  const Json a = chkItem("a", "09:00", "10:30");
  const Json b = chkItem("b", "10:00", "12:00");
  const Json e = chkItem("e", "14:00", "15:00");
  const Json f = chkItem("f", "08:00", "09:00");
  const Json g = chkItem("g", "12:00", "12:30");
  const Json candidates = Json::array({a, g, b, e, f});
  const Json groups = AIScheduleConflicts::findConflictGroups(candidates);
  StdoutCapture log;
  const Json slots = AIScheduleConflicts::getConflictGroupsSmartFreeSlots(candidates, groups);
  const auto at = [](const char* hm) -> QString { return QStringLiteral("2025-03-10T") + QLatin1String(hm) + QStringLiteral(":00.000"); };
  const auto span = [&at](const char* from, const char* to) -> QString {
    return QStringLiteral(R"({"start":"%1","end":"%2"})").arg(at(from), at(to));
  };
  const QStringList expected = {
      QStringLiteral("==== getConflictGroupsSmartFreeSlots ===="),
      QStringLiteral("calendarData: ") + json::dump(candidates),
      QStringLiteral("conflictGroups: ") + json::dump(Json::array({Json::array({a, b})})),
      QStringLiteral("group: ") + json::dump(Json::array({a, b})),
      QStringLiteral("minStart: ") + at("09:00") + QStringLiteral(", maxEnd: ") + at("12:00"),
      QStringLiteral("  otherEvents: ") + json::dump(Json::array({g, f})),
      QStringLiteral("  merged busy: [") + span("08:00", "09:00") + u',' + span("12:00", "12:30") + u']',
      QStringLiteral("  extendedMaxEnd: ") + at("14:00"),
      QStringLiteral("  free slots: [") + span("09:00", "12:00") + u',' + span("12:30", "14:00") + u']',
      QStringLiteral("==== getConflictGroupsSmartFreeSlots result ==== [{\"date\":\"2025-03-10\",\"slots\":[") +
          span("09:00", "12:00") + u',' + span("12:30", "14:00") + QStringLiteral("]}]"),
  };
  QStringList lines = log.text().split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines, expected) << log.text().toStdString();
  EXPECT_EQ(chkSlots(slots[0]), (QStringList{"09:00-12:00", "12:30-14:00"}));
}

TEST(AIScheduleConflicts, AnswerCleaners) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row strips[] = {
      {"```markdown\n# 标题\n内容```", "# 标题\n内容"},
      {"```\n内容```", "内容"},
      {"```markdown\n内容```\n", "内容```\n"},
      {"```md\n半截", "半截"},
      {"``", "``"},
      {"普通文本", "普通文本"},
  };
  for (const Row& r : strips)
    EXPECT_EQ(AIScheduleConflicts::stripCodeBlockWrapper(chkText(r.in)), chkText(r.out)) << r.in;

  const QString answer = chkText(
      "冲突一 [apply_suggestion:1]\n```json\n{\"user_data\":{\"suggestion_id\":1,\"action\":\"update\","
      "\"suggestion\":\"改到下午\",\"event_ids\":[\"a\"]}}\n```\n"
      "冲突二 [apply_suggestion:2]\n```json {\"user_data\":{\"suggestion_id\":\"2\",\"action\":\"delete\"}}```\n"
      "```json\n{\"user_data\":{\"suggestion_id\":\"1\",\"action\":\"delete\",\"event_ids\":[\"b\"]}}\n```\n"
      "```json\n{坏的}\n```\n```json\n{\"user_data\":null}\n```");
  const Json data = AIScheduleConflicts::extractUserDataFromMarkdown(answer);
  ASSERT_EQ(data.size(), 2u) << json::dump(data).toStdString();
  EXPECT_EQ(json::getString(data["1"], "action"), QStringLiteral("delete"));  // the later block wins
  EXPECT_EQ(json::getString(data["2"], "action"), QStringLiteral("delete"));
}

// One object with a text "id" per line, wherever the pieces cut the lines.
TEST(AIIdLineReader, IdsAsTheLinesComplete) {
  const QString stream = chkText(
      "先看看\n{\"id\":\"a\"}\n  {\"id\": \"b\", \"why\": \"会议\"}  \n{\"id\":7}\n{\"id\":\"c\"}{\"id\":\"d\"}\n"
      "[{\"id\":\"e\"}]\n{\"id\":\"a\"}\n{\"title\":\"没有id\"}\n{\"id\":\"f\"}");
  for (const int cut : {1, 2, 5, 13, 1000}) {
    AIIdLineReader reader;
    QStringList ids;
    for (qsizetype at = 0; at < stream.size(); at += cut) ids << reader.feed(stream.mid(at, cut));
    ids << reader.finish();
    EXPECT_EQ(ids, (QStringList{"a", "b", "a", "f"})) << cut;
  }
}

// ---- Plan checks

TEST(AIPlanCheck, RulesDecideInOrder) {
  const DateTime now = chkAt(10, 8);
  const Json existing = Json::array({chkItem("m", "09:00", "10:00", "2025-03-12"),
                                     Json{{"id", "trip"}, {"title", "出差"}, {"start", "2025-03-13"},
                                          {"end", "2025-03-16"}, {"allDay", true}},
                                     Json{{"id", "shift"}, {"title", "值班"}, {"start", "2025-03-17T09:00:00"},
                                          {"end", "2025-03-18T09:00:00"}, {"allDay", false}},
                                     Json{{"id", "holiday_2025-03-19"}, {"title", "假日"}, {"start", "2025-03-19"},
                                          {"end", "2025-03-20"}, {"allDay", true}}});
  struct Row {
    const char* name;
    CalendarEvent event;
    const char* input;
    const char* reason;  // "" accepted
    const char* conflict;
  };
  const Row rows[] = {
      {"no end", chkPlanned("写周报", chkAt(12, 14), std::nullopt), "", "缺少开始或结束时间", ""},
      {"end before start", chkPlanned("写周报", chkAt(12, 14), chkAt(12, 13)), "", "结束时间早于或等于开始时间", ""},
      {"too early", chkPlanned("跑步", chkAt(12, 5, 30), chkAt(12, 6, 30)), "", "时间过早或过晚，缺少明确的凌晨/深夜安排指令", ""},
      {"early when asked", chkPlanned("跑步", chkAt(12, 5, 30), chkAt(12, 6, 30)), "明天早起跑步", "", ""},
      {"23:00-23:45 too late", chkPlanned("复盘", chkAt(12, 23), chkAt(12, 23, 45)), "", "时间过早或过晚，缺少明确的凌晨/深夜安排指令", ""},
      {"23:00-01:00 too late like it", chkPlanned("复盘", chkAt(12, 23), chkAt(13, 1)), "", "时间过早或过晚，缺少明确的凌晨/深夜安排指令", ""},
      {"23:00 to the midnight after it ends at minute 0", chkPlanned("复盘", chkAt(10, 23), chkAt(11, 0)), "", "", ""},
      {"22:00-02:00 still too late", chkPlanned("复盘", chkAt(10, 22), chkAt(11, 2)), "", "时间过早或过晚，缺少明确的凌晨/深夜安排指令", ""},
      {"23:00 to the second midnight after it", chkPlanned("复盘", chkAt(10, 23), chkAt(12, 0)), "", "时间过早或过晚，缺少明确的凌晨/深夜安排指令", ""},
      {"23:00-01:00 with night words", chkPlanned("复盘", chkAt(20, 23), chkAt(21, 1)), "今晚熬夜复盘", "", ""},
      {"into the trip's first day with night words", chkPlanned("复盘", chkAt(12, 23), chkAt(13, 1)), "今晚熬夜复盘", "与现有日程冲突", "出差"},
      {"collides with an existing item", chkPlanned("周报", chkAt(12, 9, 30), chkAt(12, 10, 30)), "", "与现有日程冲突", "M"},
      {"touching is fine", chkPlanned("周报", chkAt(12, 10), chkAt(12, 11)), "", "", ""},
      {"under a minute is fine", chkPlanned("周报", chkAt(12, 8), chkAt(12, 9, 0, 30)), "", "", ""},
      {"an all-day plan collides with the day's timed item", chkPlanned("休息", DateTime::local(2025, 3, 12), DateTime::local(2025, 3, 13), true), "", "与现有日程冲突", "M"},
      {"an all-day trip is busy", chkPlanned("见客户", chkAt(14, 10), chkAt(14, 11)), "", "与现有日程冲突", "出差"},
      {"an all-day plan on a trip day", chkPlanned("休息", DateTime::local(2025, 3, 15), DateTime::local(2025, 3, 16), true), "", "与现有日程冲突", "出差"},
      {"the day after the trip is free", chkPlanned("见客户", chkAt(16, 10), chkAt(16, 11)), "", "", ""},
      {"a duty of 24 hours is busy", chkPlanned("复盘", chkAt(18, 8), chkAt(18, 8, 30)), "", "与现有日程冲突", "值班"},
      {"a holiday mark takes no time", chkPlanned("见客户", chkAt(19, 10), chkAt(19, 11)), "", "", ""},
  };
  for (const Row& r : rows) {
    const auto result = AIPlanCheck::validatePlannedEvents({r.event}, existing, chkText(r.input), now);
    if (*r.reason == 0) {
      EXPECT_EQ(result.accepted.size(), 1) << r.name;
      if (r.event.end && r.event.end->hour() == 0 && !r.event.allDay)  // a midnight end fits any window's end
        EXPECT_TRUE(result.warnings.isEmpty()) << r.name << " " << result.warnings.value(0).reason.toStdString();
      EXPECT_TRUE(result.blocked.isEmpty()) << r.name << " " << result.blocked.value(0).reason.toStdString();
    } else {
      ASSERT_EQ(result.blocked.size(), 1) << r.name;
      EXPECT_EQ(result.blocked[0].reason, chkText(r.reason)) << r.name;
      EXPECT_EQ(result.blocked[0].conflictTitle, chkText(r.conflict)) << r.name;
    }
  }
  // Two suggestions that overlap: the earlier wins; one overlapping both an item and it names the item.
  const auto result = AIPlanCheck::validatePlannedEvents(
      {chkPlanned("第二", chkAt(12, 14, 30), chkAt(12, 15, 30)), chkPlanned("第一", chkAt(12, 14), chkAt(12, 15)),
       chkPlanned("第三", chkAt(12, 9, 30), chkAt(12, 14, 30))},
      existing, {}, now);
  ASSERT_EQ(result.accepted.size(), 1);
  EXPECT_EQ(result.accepted[0].title, chkText("第一"));
  ASSERT_EQ(result.blocked.size(), 2);
  EXPECT_EQ(AIPlanCheck::formatPlanIssue(result.blocked[0]), chkText("09:30~14:30 第三，与现有日程冲突：M"));
  EXPECT_EQ(AIPlanCheck::formatPlanIssue(result.blocked[1]), chkText("14:30~15:30 第二，与本次规划中的其它建议冲突：第一"));
}

TEST(AIPlanCheck, PreferenceWindows) {
  const auto slots = [](int count, int fromMinute, int toMinute) {
    QList<AIPlanCheck::OccupiedTimeSlot> out;
    for (int i = 0; i < count; ++i)
      out << AIPlanCheck::OccupiedTimeSlot{{}, chkAt(10 + i, fromMinute / 60, fromMinute % 60),
                                           chkAt(10 + i, toMinute / 60, toMinute % 60)};
    return out;
  };
  using W = AIPlanCheck::PlanPreferenceWindow;
  EXPECT_EQ(AIPlanCheck::inferPlanPreferenceWindow(slots(2, 600, 660)), (W{480, 1260, false}));
  EXPECT_EQ(AIPlanCheck::inferPlanPreferenceWindow(slots(3, 690, 1140)), (W{630, 1230, true}));
  EXPECT_EQ(AIPlanCheck::inferPlanPreferenceWindow(slots(4, 720, 1020)), (W{480, 1230, true}));
  EXPECT_EQ(AIPlanCheck::inferPlanPreferenceWindow(slots(3, 240, 300)), (W{420, 1080, true}));  // clamped
  // Outside the window: a warning, the default one's text when nothing was learned.
  const auto result = AIPlanCheck::validatePlannedEvents({chkPlanned("看书", chkAt(12, 21), chkAt(12, 22))},
                                                         Json::array(), {}, chkAt(10, 8));
  ASSERT_EQ(result.accepted.size(), 1);
  ASSERT_EQ(result.warnings.size(), 1);
  EXPECT_EQ(result.warnings[0].reason, chkText("超出默认的白天安排时段"));
}

TEST(AIPlanCheck, MarkdownOfTheFindings) {
  QList<AIPlanCheck::PlanValidationIssue> blocked;
  for (int i = 0; i < 7; ++i)
    blocked << AIPlanCheck::PlanValidationIssue{chkPlanned("周报", chkAt(12, 9), chkAt(12, 10)), chkText("与现有日程冲突"),
                                                chkText(" 部门例会 ")};
  QList<AIPlanCheck::PlanValidationIssue> warnings;
  const CalendarEvent open = chkPlanned("看书", chkAt(12, 21), std::nullopt);
  for (int i = 0; i < 5; ++i) warnings << AIPlanCheck::PlanValidationIssue{open, chkText("超出你近期常用的安排时段"), {}};
  const QStringList lines = AIPlanCheck::buildPlanValidationMarkdown(blocked, warnings).split(u'\n');
  ASSERT_EQ(lines.size(), 1 + 6 + 1 + 1 + 1 + 4 + 1);
  EXPECT_EQ(lines[0], chkText("### 已自动过滤的建议"));
  EXPECT_EQ(lines[1], chkText("- 09:00~10:00 周报，与现有日程冲突：部门例会"));
  EXPECT_EQ(lines[7], chkText("- 其余 1 条也已自动过滤。"));
  EXPECT_EQ(lines[8], QString());
  EXPECT_EQ(lines[9], chkText("### 时间偏好提醒"));
  EXPECT_EQ(lines[10], chkText("- 21:00~--:-- 看书，超出你近期常用的安排时段"));
  EXPECT_EQ(lines[14], chkText("- 其余 1 条也建议你再确认一下。"));
  EXPECT_EQ(AIPlanCheck::buildPlanValidationMarkdown({}, {}), QString());
}

TEST(AIPlanCheck, FallbackSlots) {
  using I = AIPlanCheck::PlanValidationIssue;
  const auto issue = [](int minutes) {
    return I{chkPlanned("x", chkAt(12, 9), chkAt(12, 9).addMinutes(minutes)), {}, {}};
  };
  EXPECT_EQ(AIPlanCheck::estimateFallbackDuration({issue(20), issue(45), issue(90), issue(600)}), 90);
  EXPECT_EQ(AIPlanCheck::estimateFallbackDuration({}), 60);

  const AIPlanCheck::PlanPreferenceWindow window{480, 1260, false};
  const auto starts = [&](const QList<AIPlanCheck::OccupiedTimeSlot>& busy, int minutes, bool quiet, const DateTime& now) {
    QStringList out;
    for (const auto& s : AIPlanCheck::findPlanFallbackSlots(busy, window, minutes, quiet, now))
      out << AIPlanCheck::formatFallbackSlot(s);
    return out;
  };
  // The earliest start: the next half hour.
  EXPECT_EQ(starts({}, 60, false, chkAt(10, 10, 29)).value(0), chkText("03-10 星期一 10:30~11:30"));
  EXPECT_EQ(starts({}, 60, false, chkAt(10, 10, 30)).value(0), chkText("03-10 星期一 11:00~12:00"));
  EXPECT_EQ(starts({}, 60, false, chkAt(10, 10, 59)).value(0), chkText("03-10 星期一 11:00~12:00"));
  // Past the window's end today starts tomorrow; with quiet words at 06:00.
  EXPECT_EQ(starts({}, 60, false, chkAt(10, 23, 40)).value(0), chkText("03-11 星期二 08:00~09:00"));
  EXPECT_EQ(starts({}, 60, true, chkAt(10, 23, 40)).value(0), chkText("03-11 星期二 06:00~07:00"));
  // Gaps: exactly long enough counts, a minute short does not; the cursor moves past busy time.
  const QList<AIPlanCheck::OccupiedTimeSlot> busy = {{{}, chkAt(11, 7), chkAt(11, 9)},
                                                     {{}, chkAt(11, 10), chkAt(11, 10, 45)},
                                                     {{}, chkAt(11, 11, 44), chkAt(11, 21)}};
  EXPECT_EQ(starts(busy, 60, false, chkAt(10, 22)),
            (QStringList{chkText("03-11 星期二 09:00~10:00"), chkText("03-12 星期三 08:00~09:00"),
                         chkText("03-13 星期四 08:00~09:00")}));
  const QList<AIPlanCheck::OccupiedTimeSlot> tight = {{{}, chkAt(11, 7), chkAt(11, 9)},
                                                      {{}, chkAt(11, 9, 59), chkAt(11, 21)}};
  EXPECT_EQ(starts(tight, 60, false, chkAt(10, 22)).value(0), chkText("03-12 星期三 08:00~09:00"));
  // Days step by the calendar: across the clock change of 9 March 2025 (New
  // York), every day's window still opens at 08:00.
  const QList<AIPlanCheck::OccupiedTimeSlot> fullSunday = {{{}, DateTime::local(2025, 3, 9, 7), DateTime::local(2025, 3, 9, 22)}};
  EXPECT_EQ(starts(fullSunday, 60, false, DateTime::local(2025, 3, 8, 22)),
            (QStringList{chkText("03-10 星期一 08:00~09:00"), chkText("03-11 星期二 08:00~09:00"),
                         chkText("03-12 星期三 08:00~09:00")}));
  // The Markdown of the search; nothing found gives nothing.
  const QString markdown = AIPlanCheck::buildPlanFallbackMarkdown({}, Json::array(), {}, chkAt(10, 22));
  EXPECT_TRUE(markdown.startsWith(chkText("### 可直接尝试的空档\n- 这次没有保留下可导入的安排"))) << markdown.toStdString();
  EXPECT_EQ(markdown.count(u'\n'), 4);
}

// ---- Notes, records, checklists

TEST(AIIntentAnswers, NoteHtmlFromPlainText) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"a\n\nb\nc", "<p>a</p><p>b<br>c</p>"},
      {"a\n\n\n  \n\nb", "<p>a</p><p>b</p>"},
      {"1 < 2 && 3 > 2 \"引号\"", "<p>1 &lt; 2 &amp;&amp; 3 &gt; 2 \"引号\"</p>"},
      {"&lt;", "<p>&amp;lt;</p>"},
      {"a\rb", "<p>a\rb</p>"},
      {" \n \n ", "<p><br></p>"},
  };
  for (const Row& r : rows) EXPECT_EQ(AIIntentAnswers::plainTextToNoteHtml(chkText(r.in)), chkText(r.out)) << r.in;
}

TEST(AIIntentAnswers, RecordCategoriesAndTimes) {
  const QStringList categories = {chkText("喝水"), chkText("跑步")};
  struct Row {
    QStringList categories;
    const char* name;
    const char* match;
  };
  const Row rows[] = {
      {categories, "跑 步！", "跑步"},      {categories, "晨跑步", "跑步"}, {categories, "游泳", "游泳"},
      {categories, "！", "喝水"},           {{chkText("读书"), chkText("读书笔记")}, "读书笔记", "读书笔记"},
      {{chkText("读书"), chkText("读书笔记")}, "书", "读书"},  {{}, " 散步 ", "散步"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(AIIntentAnswers::matchRecordCategoryName(chkText(r.name), r.categories), chkText(r.match)) << r.name;

  const DateTime now = DateTime::local(2025, 3, 10, 21, 5);
  const auto drafted = [&](const Json& reply) { return AIIntentAnswers::buildRecordDrafts(reply, categories, now); };
  struct TimeRow {
    const char* at;
    DateTime expected;
  };
  const TimeRow times[] = {
      {"2024-05-01 07:30", DateTime::local(2024, 5, 1, 7, 30)},
      {"2024-05-01T07:30:00Z", DateTime::utc(2024, 5, 1, 7, 30).toLocal()},
      {"2024-05-01T07:30:00+08:00", DateTime::utc(2024, 4, 30, 23, 30).toLocal()},
      {"明天早上", now},
      {"", now},
  };
  for (const TimeRow& t : times) {
    const auto out = drafted(Json{{"name", "跑步"}, {"record_at", t.at}});
    ASSERT_EQ(out.drafts.size(), 1) << t.at;
    const RecordItem& r = out.drafts[0];
    EXPECT_EQ(QList<int>({r.year, r.month, r.day, r.hour, r.minute}),
              QList<int>({t.expected.year(), t.expected.month(), t.expected.day(), t.expected.hour(), t.expected.minute()}))
        << t.at;
  }
  const auto one = drafted(Json{{"name", "跑 步"}, {"value", 5.5}, {"unit", "km"}});
  ASSERT_EQ(one.drafts.size(), 1);
  EXPECT_EQ(one.drafts[0].name, chkText("跑步"));
  EXPECT_EQ(one.drafts[0].value, QStringLiteral("5.5"));
  EXPECT_EQ(drafted(Json{{"name", "跑步"}, {"value", 5}}).drafts[0].value, QStringLiteral("5"));
  EXPECT_EQ(drafted(Json{{"records", Json::array()}, {"name", "跑步"}}).refusal,
            chkText("没有识别到追踪分类，请补充记录对象后再试。"));
  EXPECT_EQ(drafted(Json{{"records", Json::array({Json{{"name", " "}}, "文本"})}}).refusal,
            chkText("没有识别到有效的追踪记录。"));
  EXPECT_EQ(drafted(Json{{"records", Json::array({Json{{"name", "喝水"}}, Json{{"name", "跑步"}}})}}).drafts.size(), 2);
}

// A growing reply shows a card only once it reads as a whole checklist.
TEST(AIIntentAnswers, ChecklistOfAGrowingReply) {
  const QString reply = chkText(
      "```json\n{\"title\":\"搬家\",\"checklist\":[{\"content\":\"打包\"},{\"content\":\"\"},{\"content\":\"退租\"}]}\n```");
  int firstWhole = -1;
  for (int n = 1; n <= reply.size(); ++n)
    if (AIIntentAnswers::parseChecklistReply(reply.left(n)) && firstWhole < 0) firstWhole = n;
  EXPECT_EQ(firstWhole, reply.size());  // a fenced reply reads once its fence closes
  const auto todo = AIIntentAnswers::parseChecklistReply(reply);
  ASSERT_TRUE(todo);
  EXPECT_EQ(todo->title, chkText("搬家"));
  ASSERT_EQ(todo->checklist.size(), 2);
  EXPECT_EQ(todo->checklist[1].content, chkText("退租"));
  EXPECT_FALSE(todo->checklist[0].isCompleted);
  EXPECT_FALSE(AIIntentAnswers::parseChecklistReply(chkText("{\"title\":\"搬家\",\"checklist\":[\"打包\"]}")));
  EXPECT_FALSE(AIIntentAnswers::parseChecklistReply(chkText("{\"title\":3,\"checklist\":[]}")));
  EXPECT_TRUE(AIIntentAnswers::parseChecklistReply(chkText("{\"title\":\"搬家\"}")));
}

// ---- Date tools

TEST(AIIntentAnswers, DateToolTexts) {
  struct Row {
    const char* name;
    AIIntentAnswers::ToolAnswer answer;
    const char* text;
    const char* destination;
  };
  const Json leap = AIService::solarToLunar(2023, 3, 22);  // the first day of the leap second month
  const Json lunar = AIService::lunarToSolar(2023, 2, 1, true);
  const Row rows[] = {
      {"calculate", AIIntentAnswers::calculateDateAnswer(Json{{"desc", "2025-05-01 星期四（农历四月初四）"}}),
       "2025-05-01 星期四（农历四月初四）", "date_calc"},
      {"calculate without desc", AIIntentAnswers::calculateDateAnswer(Json{{"desc", ""}}), "未能推算出日期信息。", ""},
      {"days between", AIIntentAnswers::daysBetweenAnswer(Json{{"success", true}, {"date1", {{"value", "2025-01-03"}}},
                                                                {"date2", {{"value", "2025-01-01"}}}, {"days_between", -2}}),
       "2025-01-03 到 2025-01-01 相差 -2 天。", "date_calc"},
      {"days between failed", AIIntentAnswers::daysBetweenAnswer(Json{{"success", false}}), "计算失败", ""},
      {"a leap month is marked twice", AIIntentAnswers::solarToLunarAnswer(leap), "闰二月(闰月)初一 癸卯兔年", "date_calc"},
      {"to solar", AIIntentAnswers::lunarToSolarAnswer(lunar), "2023年3月22日 星期三", "date_calc"},
      {"to solar without a weekday",
       AIIntentAnswers::lunarToSolarAnswer(Json{{"success", true}, {"solar", {{"year", 2025}, {"month", 5}, {"day", 1}}}}),
       "2025年5月1日 ", "date_calc"},
      {"conversion failed", AIIntentAnswers::lunarToSolarAnswer(Json{{"success", false}, {"error", "农历日期参数不完整"}}),
       "农历日期参数不完整", ""},
      {"make-up days only",
       AIIntentAnswers::specialWorkdaysAnswer(Json{{"success", true},
                                                   {"workday_list", Json::array({Json{{"date", "2025-04-27"}, {"work_state", "班"}},
                                                                                 Json{{"date", "2025-05-01"}, {"work_state", "休"}}})}}),
       "调休上班日（需要补班）：\n- 2025-04-27\n", "holiday"},
      {"no make-up days",
       AIIntentAnswers::specialWorkdaysAnswer(Json{{"success", true}, {"workday_list", Json::array({Json{{"work_state", "休"}}})}}),
       "该节假日前后没有需要补班的调休上班日。", ""},
      {"count", AIIntentAnswers::countWorkdaysAnswer(Json{{"success", true}, {"workday_count", 5}, {"holiday_count", 1},
                                                          {"total_days", 8}}),
       "统计结果：\n工作日：5 天\n法定节假日：1 天\n总计：8 天\n", "date_calc"},
      {"count failed", AIIntentAnswers::countWorkdaysAnswer(Json{{"success", false}, {"error", "日期格式错误"}}), "日期格式错误", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.answer.text, chkText(r.text)) << r.name;
    EXPECT_EQ(r.answer.destination, QString::fromLatin1(r.destination)) << r.name;
  }
  EXPECT_EQ(AIIntentAnswers::specialWorkdaysAnswer(Json{{"success", true}, {"workday_list", Json::array({Json{{"date", "x"}, {"work_state", "班"}}})}})
                .linkExtra,
            (Json{{"tab", 2}}));
}

// ---- Course results

TEST(DescribeCourseResult, Goldens) {
  struct Row {
    const char* name;
    Json result;
    const char* text;
  };
  const Row rows[] = {
      {"an empty list says so alone", Json{{"courses", Json::array()}, {"deleted_course_count", 2}},
       "没有找到符合条件的课程或课表记录。"},
      {"a lesson listing shows only the lessons",
       Json{{"occurrences", Json::array({Json{{"name", "高数"}, {"date", "2025-09-08"}, {"week", 2}, {"start_period", 1},
                                             {"end_period", 2}, {"start", "2025-09-08T08:00:00+08:00"},
                                             {"end", "2025-09-08T09:35:00+08:00"}, {"location", "A101"}}})},
            {"timetable", Json{{"name", "大一上"}}}},
       "1.\n\n**高数**\n\n2025-09-08 · 第2周 · 第1–2节\n\n08:00–09:35\n\n教室：A101\n\n"},
      {"deleting a timetable",
       Json{{"timetable", Json{{"name", "大一上"}, {"term_start", "2025-09-01"}, {"term_end", "2026-01-18"},
                               {"total_weeks", 20}, {"timezone", "Asia/Shanghai"},
                               {"periods", Json::array({Json{{"name", "第1节"}, {"start", "08:00"}, {"end", "08:45"}},
                                                        Json{{"name", "第2节"}, {"start", ""}, {"end", ""}}})},
                               {"enabled", true}}},
            {"deleted_course_count", 3},
            {"deleted_exception_count", 1}},
       "**大一上**\n\n2025-09-01 至 2026-01-18 · 20周 · Asia/Shanghai\n\n第1节：08:00–08:45\n\n第2节：未设置时间\n\n状态：启用\n\n"
       "将一并删除 3 门课程及 1 条调课/停课记录。"},
      {"a course with meetings and reminders",
       Json{{"course", Json{{"name", "高数"}, {"teacher", "王老师"}, {"default_location", ""}, {"notes", "带计算器"},
                            {"meetings", Json::array({Json{{"weekday", 1}, {"start_period", 1}, {"end_period", 2},
                                                           {"week_mask", "1010"}, {"location", ""}},
                                                      Json{{"weekday", 7}, {"start_period", 3}, {"end_period", 4},
                                                           {"week_mask", "11"}, {"location", "A101"}}})},
                            {"reminders_minutes_before", Json::array({10, 30})},
                            {"skip_holidays", true}}}},
       "**高数**\n\n教师：王老师\n\n备注：带计算器\n\n周一 第1–2节 · 第1、3周\n\n周日 第3–4节 · 第1、2周 · A101\n\n"
       "提醒：提前 10、30 分钟\n\n法定节假日：智能跳过"},
      {"no reminders", Json{{"course", Json{{"reminders_minutes_before", Json::array()}, {"skip_holidays", false}}}},
       "提醒：无\n\n法定节假日：保留课程"},
      {"an adjustment",
       Json{{"occurrence", Json{{"name", "高数"}, {"has_time", false}}},
            {"adjustment", Json{{"scope", "occurrence"}, {"action", "reschedule"}, {"target_date", "2025-09-10"},
                                {"target_start_period", 3}, {"target_location", "B202"}}}},
       "**高数**\n\n尚未设置节次时间\n\n范围：仅这一次\n\n操作：调课\n\n改到 2025-09-10\n\n第3–3节\n\n教室：B202"},
      {"an exception", Json{{"exception", Json{{"original_date", "2025-09-08"}, {"action", "cancel"}}}},
       "原上课日：2025-09-08 · 停课记录"},
      {"a listing that is no list gives way to the single item",
       Json{{"courses", "none"}, {"course", Json{{"name", "高数"}}}}, "**高数**"},
  };
  for (const Row& r : rows) EXPECT_EQ(describeCourseResult(r.result), chkText(r.text)) << r.name;
  EXPECT_EQ(AIIntentAnswers::courseOperationLabel(QStringLiteral("delete_course")), chkText("删除整门课程"));
}
