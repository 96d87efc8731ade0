// The course editor's slots, suggestions, colours and reminder chips, the
// subject presets, and the lesson adjustment's arguments.

#include "course/course_editor_model.h"
#include "course/course_subject_catalog.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

CourseMeetingRule rule(const QString& id, int weekday, int start, int end, const QString& mask = "1111",
                       const QString& location = {}) {
  return {id, weekday, start, end, mask, location};
}

TimetableEntity termOf(int weeks, int periods) {
  TimetableEntity t;
  t.uuid = QStringLiteral("t");
  t.totalWeeks = weeks;
  t.periods = standardCoursePeriods().mid(0, std::min(periods, 10));
  for (int i = 10; i < periods; ++i) t.periods << CoursePeriod{i + 1, QStringLiteral("第%1节").arg(i + 1), {}, {}};
  return t;
}

std::function<QString()> counter() {
  auto n = std::make_shared<int>(0);
  return [n] { return QStringLiteral("new%1").arg(++*n); };
}

TEST(CourseEditorModel, RulesCollapseIntoSlotsAndExpandBackWithTheirUuids) {
  // Wednesday then Monday of one key; a rule of another location; two rules on one day; a bad weekday.
  const QList<CourseMeetingRule> rules{rule("wed", 3, 3, 4), rule("mon", 1, 3, 4), rule("room", 2, 3, 4, "1111", "A1 "),
                                       rule("d1", 5, 7, 7), rule("d2", 5, 7, 7), rule("bad", 8, 9, 9),
                                       rule("ok", 2, 9, 9)};
  const auto slots = courseCollapseMeetingGroups(rules);
  QStringList ids;
  for (const auto& r : slots.rules) ids << r.uuid;
  // The group of Wednesday/Monday stands at Wednesday's place with Monday's rule as template.
  EXPECT_EQ(ids, (QStringList{"mon", "room", "d1", "d2", "bad", "ok"}));
  EXPECT_EQ(slots.rules[0].weekday, 1);
  EXPECT_EQ(slots.weekdays["mon"], (QSet<int>{1, 3}));
  EXPECT_EQ(slots.dayIds["mon"], (QHash<int, QString>{{1, "mon"}, {3, "wed"}}));
  EXPECT_EQ(slots.weekdays["d1"], QSet<int>{5});

  // Saved unchanged: the same rules with their uuids and both periods (3–4 stays 3–4).
  const auto saved = courseExpandMeetingSlots(slots, counter());
  ASSERT_EQ(saved.size(), 7);
  EXPECT_EQ(saved[0], rule("mon", 1, 3, 4));
  EXPECT_EQ(saved[1], rule("wed", 3, 3, 4));
  EXPECT_EQ(saved[2].location, QStringLiteral("A1"));  // trimmed on save

  // Friday added to the first slot, Wednesday removed and added back: Wednesday keeps its uuid.
  auto edited = slots;
  courseSetSlotWeekdays(edited, 0, {1, 5});
  courseSetSlotWeekdays(edited, 0, {1, 3, 5, 0, 9});
  courseSetSlotWeekdays(edited, 0, {});  // ignored
  const auto again = courseExpandMeetingSlots(edited, counter());
  EXPECT_EQ(again[0].uuid, QStringLiteral("mon"));
  EXPECT_EQ(again[1].uuid, QStringLiteral("wed"));
  EXPECT_EQ(again[2].uuid, QStringLiteral("new1"));
  EXPECT_EQ(again[2].weekday, 5);
  EXPECT_EQ(again[2].endPeriod, 4);
}

TEST(CourseEditorModel, NewSlotsAndPeriodChoices) {
  const auto ten = termOf(16, 10);
  // Preset Wednesday, period 12 in a term of ten periods: Wednesday, period 10, every week.
  auto slots = courseInitialSlots(ten, 3, 12, "s1");
  EXPECT_EQ(slots.rules[0], rule("s1", 3, 10, 10, QString(16, u'1')));
  slots.rules[0].weekday = 7;
  slots.rules[0].startPeriod = 3;
  ASSERT_TRUE(courseAddSlot(slots, ten, "s2"));
  EXPECT_EQ(slots.rules[1].weekday, 1);  // Monday after Sunday
  EXPECT_EQ(slots.rules[1].startPeriod, 3);
  // A term of two periods and a last slot at period 5: period 2.
  CourseMeetingSlots five;
  five.rules << rule("x", 2, 5, 5);
  ASSERT_TRUE(courseAddSlot(five, termOf(4, 2), "y"));
  EXPECT_EQ(five.rules[1].startPeriod, 2);
  EXPECT_EQ(five.rules[1].weekday, 3);
  // 32 slots are the most.
  CourseMeetingSlots many;
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(courseAddSlot(many, ten, QString::number(i)));
  EXPECT_FALSE(courseAddSlot(many, ten, "33"));
  courseRemoveSlot(many, 0);
  EXPECT_EQ(many.rules.size(), 31);
  EXPECT_FALSE(many.weekdays.contains("0"));
  // A term without periods starts with period 1.
  EXPECT_EQ(courseInitialSlots(termOf(4, 0), std::nullopt, std::nullopt, "z").rules[0].startPeriod, 1);

  // A new start keeps the lesson's length within the term.
  struct Case {
    CourseMeetingRule from;
    int period, bound;
    int start, end;
  } cases[] = {{rule("a", 1, 3, 4), 5, 10, 5, 6}, {rule("a", 1, 3, 4), 10, 10, 10, 10},
               {rule("a", 1, 3, 3), 7, 10, 7, 7}, {rule("a", 1, 3, 4), 0, 10, 1, 2}};
  for (const auto& c : cases) {
    const auto r = courseWithStartPeriod(c.from, c.period, c.bound);
    EXPECT_EQ(std::pair(r.startPeriod, r.endPeriod), std::pair(c.start, c.end)) << c.period;
  }
}

TEST(CourseEditorModel, WeekModesAndTermSwitches) {
  struct Mode {
    const char* mask;
    const char* card;
    const char* editor;
  } modes[] = {{"1111", "every", "every"}, {"1010", "odd", "odd"},   {"0101", "even", "even"},
               {"0110", "custom", "custom"}, {"0000", "custom", "custom"}, {"", "every", "custom"}};
  for (const auto& m : modes) {
    EXPECT_EQ(courseDetectWeekMode(m.mask), QString::fromLatin1(m.card)) << m.mask;
    EXPECT_EQ(courseWeekModeForMask(m.mask), QString::fromLatin1(m.editor)) << m.mask;
  }
  // To a shorter term: a custom mask is cut, odd weeks rebuilt, periods clamped with the length kept.
  const auto shortTerm = termOf(6, 4);
  EXPECT_EQ(courseFitRuleToTerm(rule("a", 1, 3, 4, "0110000011"), shortTerm).weekMask, QStringLiteral("011000"));
  EXPECT_EQ(courseFitRuleToTerm(rule("a", 1, 3, 4, "1010101010"), shortTerm).weekMask, QStringLiteral("101010"));
  const auto clamped = courseFitRuleToTerm(rule("a", 1, 9, 10, "1111111111"), shortTerm);
  EXPECT_EQ(std::pair(clamped.startPeriod, clamped.endPeriod), std::pair(4, 4));
  // … and back to a longer one: the custom mask keeps its first weeks, padded with "0".
  EXPECT_EQ(courseFitRuleToTerm(rule("a", 1, 1, 1, "011000"), termOf(8, 10)).weekMask, QStringLiteral("01100000"));
  EXPECT_EQ(courseToggleWeek("101", 4, true, 6), QStringLiteral("101010"));
  EXPECT_EQ(courseToggleWeek("1111111", 0, false, 4), QStringLiteral("0111111"));
}

TEST(CourseEditorModel, SuggestionsColoursAndReminderChips) {
  CourseEntity a, b, c, other;
  a.timetableUuid = b.timetableUuid = c.timetableUuid = "t";
  other.timetableUuid = "u";
  a.teacher = "Wang";
  b.teacher = " wang ";
  c.teacher = "Li";
  other.teacher = "Zhao";
  a.defaultLocation = "A1";
  a.meetings = {rule("m1", 1, 1, 1, "1", "B2"), rule("m2", 2, 1, 1, "1", "A1")};
  b.defaultLocation = "B2";
  EXPECT_EQ(courseTeacherSuggestions({a, b, c, other}, "t"), (QStringList{"Wang", "Li"}));
  EXPECT_EQ(courseLocationSuggestions({a, b, c, other}, "t"), (QStringList{"A1", "B2"}));

  const auto swatches = courseColorSwatches(0xFF4C8EE8);
  EXPECT_EQ(swatches.size(), 20);
  EXPECT_EQ(swatches.first(), 0xFFF44336u);
  EXPECT_EQ(swatches.last(), 0xFF4C8EE8u);
  EXPECT_EQ(courseColorSwatches(0xFF2196F3).size(), 19);
  EXPECT_EQ(courseColorText(0x0A0B0C0D), QStringLiteral("0A0B0C0D"));
  EXPECT_EQ(courseParseColor("#ff4c8ee8"), 0xFF4C8EE8u);
  EXPECT_EQ(courseParseColor("4C8EE8"), 0xFF4C8EE8u);
  EXPECT_FALSE(courseParseColor("blue"));

  EXPECT_EQ(courseReminderChipLabel(0), QStringLiteral("上课时"));
  EXPECT_EQ(courseReminderChipLabel(30), QStringLiteral("提前30分钟"));
  EXPECT_EQ(courseToggleNoReminder({5, 30}, true), QSet<int>{});
  EXPECT_EQ(courseToggleNoReminder({}, false), QSet<int>{15});

  CourseMeetingSlots none;
  EXPECT_EQ(courseSlotsRefusal(none), QStringLiteral("请至少添加一个上课时间"));
  none.rules << rule("a", 1, 1, 1, "000");
  EXPECT_EQ(courseSlotsRefusal(none), QStringLiteral("每个上课时段至少需要选择一个周次"));
}

TEST(CourseEditorModel, SubjectPresetStages) {
  using S = CourseEducationStage;
  EXPECT_EQ(CourseSubjectCatalog::forStage(S::primary).size(), 28);
  EXPECT_EQ(CourseSubjectCatalog::forStage(S::middle).size(), 35);
  EXPECT_EQ(CourseSubjectCatalog::forStage(S::high).size(), 38);
  EXPECT_EQ(CourseSubjectCatalog::forStage(S::university).size(), 50);
  EXPECT_EQ(CourseSubjectCatalog::forStage(S::university).first(), QStringLiteral("高等数学"));
  struct Case {
    S remembered;
    const char16_t* typed;
    S opens;
  } cases[] = {{S::high, u"语文", S::high},         {S::primary, u"高等数学", S::university},
               {S::middle, u"午餐", S::middle},     {S::university, u" 数学 ", S::primary},
               {S::middle, u"不存在的课", S::middle}, {S::high, u"", S::high}};
  for (const auto& c : cases)
    EXPECT_EQ(CourseSubjectCatalog::initialStage(c.remembered, QString::fromUtf16(c.typed)), c.opens);
  EXPECT_EQ(CourseSubjectCatalog::stageForSubject(QStringLiteral("晚自习")), S::middle);
  EXPECT_FALSE(CourseSubjectCatalog::stageForSubject(QStringLiteral("  ")));

  QTemporaryDir dir;
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  EXPECT_EQ(engine.get<CourseSubjectStagePreferences>().load(), S::university);
  engine.get<CourseSubjectStagePreferences>().save(S::middle);
  EXPECT_EQ(engine.preferences().getString(QStringLiteral("course_last_education_stage")), QStringLiteral("middle"));
  Engine other(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  other.preferences().setString(QStringLiteral("course_last_education_stage"), QStringLiteral("kindergarten"));
  EXPECT_EQ(other.get<CourseSubjectStagePreferences>().load(), S::university);
}

CourseOccurrence lessonOf(int start, int end) {
  CourseOccurrence o;
  o.course.uuid = "c";
  o.meeting = rule("m", 1, start, end);
  o.date = o.originalDate = QDate(2026, 9, 7);
  o.location = "A301";
  return o;
}

TEST(CourseEditorModel, AdjustmentArgumentsPerScopeAndAction) {
  const auto term = termOf(16, 10);
  const auto lesson = lessonOf(3, 4);
  auto form = courseAdjustmentFormFor(lesson, term);
  EXPECT_EQ(form, (CourseAdjustmentForm{CourseAdjustmentScope::occurrence, CourseExceptionAction::reschedule,
                                        QDate(2026, 9, 7), 3, "A301", {}, true}));
  struct Case {
    CourseAdjustmentScope scope;
    CourseExceptionAction action;
    int period;
    std::optional<int> start, end;
  } cases[] = {
      // A lesson of periods 3–4 moves into the one chosen period, within the term's ten.
      {CourseAdjustmentScope::occurrence, CourseExceptionAction::reschedule, 5, 5, 5},
      {CourseAdjustmentScope::wholeCourse, CourseExceptionAction::override, 3, 3, 3},
      {CourseAdjustmentScope::future, CourseExceptionAction::reschedule, 10, 10, 10},
      {CourseAdjustmentScope::occurrence, CourseExceptionAction::override, 14, 10, 10},
      {CourseAdjustmentScope::future, CourseExceptionAction::cancel, 5, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    form.scope = c.scope;
    form.action = c.action;
    form.targetPeriod = c.period;
    form.location = "  B2 ";
    form.reason = "   ";
    const auto a = courseAdjustmentFor(lesson, term, form);
    EXPECT_EQ(a.scope, c.scope);
    EXPECT_EQ(a.targetStartPeriod, c.start);
    EXPECT_EQ(a.targetEndPeriod, c.end);
    EXPECT_EQ(a.reason, QString());
    EXPECT_EQ(a.targetLocation, c.action == CourseExceptionAction::cancel ? QString() : QStringLiteral("B2"));
    EXPECT_EQ(a.targetDate.has_value(), c.action != CourseExceptionAction::cancel);
  }
  // An adjusted lesson opens with its adjustment; a stored period beyond the term shows the last one.
  auto moved = lesson;
  moved.exception = CourseExceptionEntity{};
  moved.exception->action = CourseExceptionAction::override;
  moved.exception->targetDate = QDate(2026, 9, 9);
  moved.exception->targetStartPeriod = 14;
  moved.exception->targetLocation = "";
  moved.exception->reason = "出差";
  moved.exception->keepReminders = false;
  EXPECT_EQ(courseAdjustmentFormFor(moved, term),
            (CourseAdjustmentForm{CourseAdjustmentScope::occurrence, CourseExceptionAction::override,
                                  QDate(2026, 9, 9), 10, "", "出差", false}));
  EXPECT_EQ(courseAdjustmentScopeName(CourseAdjustmentScope::wholeCourse), QStringLiteral("wholeCourse"));
}

}  // namespace
