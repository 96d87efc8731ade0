#include "cycle/core/cycle_day_rules.h"
#include "cycle/core/cycle_engine.h"
#include "cycle/core/cycle_statistics.h"

#include <gtest/gtest.h>

namespace {

const QDate kToday(2025, 6, 15);
DateTime nowAt(const QDate& day, int hour = 10) { return DateTime::local(day.year(), day.month(), day.day(), hour).toUtc(); }

// Closed periods of `length` days starting at the given offsets from today.
QList<CyclePeriod> periodsAt(const QList<int>& startOffsets, int length = 5) {
  QList<CyclePeriod> out;
  int i = 0;
  for (int offset : startOffsets) {
    const QDate start = kToday.addDays(offset);
    out << CyclePeriod{QStringLiteral("p%1").arg(i++), start, start.addDays(length - 1), {}};
  }
  return out;
}

TEST(CycleEngine, PredictionStates) {
  using S = CyclePredictionState;
  CycleSettings paused;
  paused.predictionPaused = true;
  QList<CyclePeriod> openMiddle = periodsAt({-60, -30, -2});
  openMiddle[1].end.reset();
  struct Case {
    const char* name;
    QList<CyclePeriod> periods;
    CycleSettings settings;
    S state;
    int cycleLength;
    int width;  // -1: no window
  } cases[] = {
      {"none", {}, {}, S::empty, 28, -1},
      {"paused without records is empty", {}, paused, S::empty, 28, -1},
      {"paused", periodsAt({-10}), paused, S::paused, 28, -1},
      {"single record", periodsAt({-10}), {}, S::preliminary, 28, 3},
      {"one cycle uses the setting", periodsAt({-38, -10}), {}, S::preliminary, 28, 3},
      {"two cycles 27 and 30", periodsAt({-67, -40, -10}), {}, S::estimated, 29, 2},
      {"spread 15 is variable", periodsAt({-75, -50, -10}), {}, S::variable, 33, -1},
      {"open period not newest", openMiddle, {}, S::incomplete, 29, -1},
      {"overlapping records", periodsAt({-40, -36, -10}), {}, S::incomplete, 28, -1},
      {"a 14-day cycle among the newest six", periodsAt({-100, -72, -44, -30, -2}), {}, S::incomplete, 28, -1},
      {"an unusable cycle older than six is ignored",
       periodsAt({-214, -200, -172, -144, -116, -88, -60, -32, -4}), {}, S::estimated, 28, 2},
      {"fifteen days past the next start", periodsAt({-43}), {}, S::overdue, 28, -1},
  };
  for (const Case& c : cases) {
    const CyclePrediction p = CycleEngine::predict(c.periods, c.settings, nowAt(kToday));
    EXPECT_EQ(p.state, c.state) << c.name;
    EXPECT_EQ(p.cycleLength, c.cycleLength) << c.name;
    if (c.width < 0) {
      EXPECT_FALSE(p.center) << c.name;
      EXPECT_FALSE(p.windowStart) << c.name;
    } else {
      ASSERT_TRUE(p.center) << c.name;
      EXPECT_EQ(*p.center, c.periods.last().start.addDays(c.cycleLength)) << c.name;
      EXPECT_EQ(p.center->daysTo(*p.windowEnd), c.width) << c.name;
      EXPECT_EQ(p.windowStart->daysTo(*p.center), c.width) << c.name;
    }
  }
}

TEST(CycleEngine, OverdueBoundaryAndPeriodLength) {
  // Next start 14 days ago: still a prediction; 15: overdue.
  EXPECT_EQ(CycleEngine::predict(periodsAt({-42}), {}, nowAt(kToday)).state, CyclePredictionState::preliminary);
  EXPECT_EQ(CycleEngine::predict(periodsAt({-43}), {}, nowAt(kToday)).state, CyclePredictionState::overdue);
  EXPECT_EQ(CycleEngine::predict(periodsAt({-10}, 4), {}, nowAt(kToday)).periodLength, 4);
  EXPECT_EQ(CycleEngine::_median({28, 29}), 29);
  EXPECT_EQ(CycleEngine::_median({27, 30}), 29);
  EXPECT_EQ(CycleEngine::_median({30, 26, 27}), 27);
}

TEST(CycleEngine, CurrentRangeOfAnOpenPeriod) {
  CyclePeriod open{"o", kToday.addDays(-2), std::nullopt, {}};
  CyclePrediction p = CycleEngine::predict({open}, {}, nowAt(kToday));
  EXPECT_EQ(p.currentStart, open.start);
  EXPECT_EQ(p.currentEnd, open.start.addDays(4));
  open.start = kToday.addDays(-4);  // the projected end is today
  p = CycleEngine::predict({open}, {}, nowAt(kToday));
  EXPECT_FALSE(p.currentStart);
  // Variable records still report the going period.
  QList<CyclePeriod> variable = periodsAt({-75, -50});
  variable << CyclePeriod{"n", kToday.addDays(-1), std::nullopt, {}};
  p = CycleEngine::predict(variable, {}, nowAt(kToday));
  EXPECT_EQ(p.state, CyclePredictionState::variable);
  EXPECT_EQ(p.currentStart, kToday.addDays(-1));
  // Left open until the predicted start: incomplete.
  p = CycleEngine::predict({CyclePeriod{"o", kToday.addDays(-28), std::nullopt, {}}}, {}, nowAt(kToday));
  EXPECT_EQ(p.state, CyclePredictionState::incomplete);
}

TEST(CycleEngine, PhasesAroundOvulation) {
  const QList<CyclePeriod> periods = periodsAt({-10});
  const CyclePrediction p = CycleEngine::predict(periods, {}, nowAt(kToday));
  const QDate ovulation = *p.estimatedOvulation();
  EXPECT_EQ(ovulation, p.center->addDays(-14));
  struct Case {
    QDate day;
    CyclePhase phase;
  } cases[] = {
      {ovulation, CyclePhase::ovulation},
      {ovulation.addDays(-5), CyclePhase::fertile},
      {ovulation.addDays(1), CyclePhase::fertile},
      {ovulation.addDays(-6), CyclePhase::none},
      {ovulation.addDays(2), CyclePhase::none},
      {periods.first().start, CyclePhase::period},
      {*p.center, CyclePhase::predictedPeriod},
      {p.center->addDays(28 + 4), CyclePhase::predictedPeriod},
      {p.center->addDays(56 + 5), CyclePhase::none},
      {periods.first().start.addDays(-1), CyclePhase::none},
  };
  for (const Case& c : cases) EXPECT_EQ(p.phaseFor(c.day, periods, kToday), c.phase) << c.day.toString().toStdString();
  // A short cycle puts fertile days before the newest start: those are none.
  CycleSettings shortCycle;
  shortCycle.cycleLength = 16;
  const CyclePrediction s = CycleEngine::predict(periods, shortCycle, nowAt(kToday));
  EXPECT_EQ(s.phaseFor(periods.first().start.addDays(-1), periods, kToday), CyclePhase::none);
  const auto estimates = p.periodEstimates();
  ASSERT_EQ(estimates.size(), 3);
  EXPECT_EQ(estimates[2].start, p.center->addDays(56));
  EXPECT_EQ(estimates[2].end, p.center->addDays(60));
}

TEST(CycleEngine, ReminderMoments) {
  const DateTime now = DateTime::local(2025, 3, 1, 8).toUtc();
  EXPECT_EQ(*cycleReminderTime(2, 540, now, QDate(2025, 3, 13), QDate(2025, 3, 10)),
            DateTime::local(2025, 3, 8, 9).toUtc());
  // The first day 3 days ahead, 2 days before: tomorrow 09:00.
  EXPECT_EQ(*cycleReminderTime(2, 540, now, QDate(2025, 3, 7), QDate(2025, 3, 4)), DateTime::local(2025, 3, 2, 9).toUtc());
  const DateTime late = DateTime::local(2025, 3, 9, 10).toUtc();
  EXPECT_EQ(*cycleReminderTime(2, 540, late, QDate(2025, 3, 10), QDate(2025, 3, 8)),
            DateTime::local(2025, 3, 10, 9).toUtc());
  EXPECT_FALSE(cycleReminderTime(2, 540, late, QDate(2025, 3, 9), QDate(2025, 3, 6)));
  // Before today's time: today.
  EXPECT_EQ(*cycleReminderTime(2, 600, DateTime::local(2025, 3, 9, 9).toUtc(), QDate(2025, 3, 9), QDate(2025, 3, 6)),
            DateTime::local(2025, 3, 9, 10).toUtc());
}

TEST(CycleStatistics, Lengths) {
  EXPECT_FALSE(CycleStatistics({}).cycleRange());
  const CycleStatistics one(periodsAt({-10}));
  EXPECT_TRUE(one.cycles().isEmpty());
  EXPECT_EQ(one.bleeding().size(), 1);
  EXPECT_FALSE(one.latestChange());
  EXPECT_FALSE(CycleStatistics::average(one.cycles()));

  const CycleStatistics wide(periodsAt({-120, -110, -10}, 3));
  EXPECT_EQ(wide.cycles(), (QList<CycleSample>{{kToday.addDays(-110), 10}, {kToday.addDays(-10), 100}}));

  const CycleStatistics three(periodsAt({-85, -57, -27, 0}, 1));
  EXPECT_EQ(three.cycleRange(), (std::pair{27, 30}));
  EXPECT_NEAR(*CycleStatistics::average(three.cycles()), 28.3333, 1e-3);
  EXPECT_EQ(three.latestChange(), -3);

  QList<int> offsets;
  for (int i = 13; i >= 0; --i) offsets << -i * 28 - 1;
  const CycleStatistics many(periodsAt(offsets));
  EXPECT_EQ(many.cycles().size(), 12);
  EXPECT_EQ(many.bleeding().size(), 12);
  EXPECT_EQ(many.bleeding().first().start, kToday.addDays(-11 * 28 - 1));
  // Open periods count by their start but give no period length.
  QList<CyclePeriod> withOpen = periodsAt({-30});
  withOpen << CyclePeriod{"o", kToday.addDays(-1), std::nullopt, {}};
  const CycleStatistics open(withOpen);
  EXPECT_EQ(open.cycles().size(), 1);
  EXPECT_EQ(open.bleeding().size(), 1);
}

TEST(CycleStatistics, FeelingsWindow) {
  auto day = [](int offset, int flow, int pain, QStringList symptoms = {}, QString notes = {}) {
    return CycleDay{kToday.addDays(offset), flow, pain, std::move(symptoms), std::move(notes)};
  };
  CycleDay painless = day(-3, 0, 0);
  painless.details.painLevel = 1;
  const QList<CycleDay> days{
      day(-89, 1, 0, {"fatigue"}),
      day(-90, 3, 3, {"fatigue"}),  // outside
      day(1, 3, 3),                 // after today
      day(-2, 0, 1, {"fatigue", "bloating", "fatigue"}),
      day(-1, 0, 0, {"bloating", "cramps"}, " x "),
      day(-5, 0, 0, {"cramps"}),
      painless,
      CycleDay{kToday.addDays(-4)}.withMenstruation(true),
  };
  const CycleFeelingStatistics s(days, nowAt(kToday));
  EXPECT_EQ(s.start(), kToday.addDays(-89));
  EXPECT_EQ(s.recordedDays(), 5);
  EXPECT_EQ(s.notesDays(), 1);
  EXPECT_EQ(s.flowCounts(), (QList<std::pair<int, int>>{{2, 1}}));
  EXPECT_EQ(s.painReportedDays(), 2);
  EXPECT_EQ(s.painfulDays(), 1);
  EXPECT_EQ(s.symptomCounts(), (QList<std::pair<QString, int>>{{"bloating", 2}, {"cramps", 2}, {"fatigue", 2}}));
}

// --- day recording rules ---

struct Plan {
  CycleDayChange change;
  QString error;
};
Plan plan(int dayOffset, std::optional<bool> answer, const QList<CyclePeriod>& periods, int periodLength = 5,
          const QList<QDate>& noDates = {}) {
  const auto result = planCycleDayChange(kToday.addDays(dayOffset), answer, "new", noDates, periodLength, periods,
                                         nowAt(kToday));
  if (const auto* e = std::get_if<CycleError>(&result)) return {{}, e->message};
  return {std::get<CycleDayChange>(result), {}};
}

TEST(CycleDayRules, YesPlans) {
  // Today, nothing near: a new open period without asking.
  Plan p = plan(0, true, {});
  EXPECT_EQ(p.change.replacement, (CyclePeriod{"new", kToday, std::nullopt, {}}));
  EXPECT_FALSE(p.change.message);
  // Ten days ago: five days back-filled.
  p = plan(-10, true, {});
  EXPECT_EQ(p.change.replacement->end, kToday.addDays(-6));
  EXPECT_EQ(p.change.title, "补记这次经期？");
  EXPECT_EQ(*p.change.message, "将补记6月5日至6月9日，共 5 天（通常经期 5 天）。请确认这段时间都在经期；实际日期不同时，可取消后通过“补记经期”填写起止日期。");
  EXPECT_EQ(p.change.confirmLabel, "确认这段日期");
  // Three days ago: the fill end is not before today, so it stays open.
  p = plan(-3, true, {});
  EXPECT_FALSE(p.change.replacement->end);
  EXPECT_TRUE(p.change.message->startsWith("将从6月12日"));
  // A no-date stops the filling.
  p = plan(-10, true, {}, 5, {kToday.addDays(-7)});
  EXPECT_EQ(p.change.replacement->end, kToday.addDays(-8));
  const CyclePeriod before{"a", kToday.addDays(-20), kToday.addDays(-16), {}};
  // Two days after an end: extended; four: a new one.
  p = plan(-14, true, {before});
  EXPECT_EQ(p.change.existing, before);
  EXPECT_EQ(p.change.replacement->id, "a");
  EXPECT_EQ(p.change.replacement->end, kToday.addDays(-14));
  EXPECT_EQ(p.change.title, "延长这次经期？");
  EXPECT_EQ(plan(-12, true, {before}).change.replacement->id, "new");
  // Five days before a period: usual length 5 misses it, 6 pulls it forward.
  const CyclePeriod after{"b", kToday.addDays(-5), kToday.addDays(-2), {}};
  EXPECT_EQ(plan(-10, true, {after}, 5).change.replacement->id, "new");
  p = plan(-10, true, {after}, 6);
  EXPECT_EQ(p.change.replacement->id, "b");
  EXPECT_EQ(p.change.replacement->start, kToday.addDays(-10));
  EXPECT_EQ(p.change.replacement->end, after.end);
  EXPECT_EQ(p.change.title, "提前这次经期的开始日期？");
  // Between two periods with equal gaps: the earlier one is extended.
  const CyclePeriod first{"f", kToday.addDays(-30), kToday.addDays(-26), {}};
  const CyclePeriod second{"s", kToday.addDays(-22), kToday.addDays(-18), {}};
  p = plan(-24, true, {second, first});
  EXPECT_EQ(p.change.replacement->id, "f");
}

TEST(CycleDayRules, NoPlansAndRefusals) {
  const CyclePeriod one{"o", kToday.addDays(-5), kToday.addDays(-5), {}};
  Plan p = plan(-5, false, {one});
  EXPECT_EQ(p.change.existing, one);
  EXPECT_FALSE(p.change.replacement);
  EXPECT_EQ(p.change.confirmLabel, "确认没来");
  const CyclePeriod open{"x", kToday.addDays(-1), std::nullopt, {}};
  p = plan(-1, false, {open});
  EXPECT_EQ(p.change.replacement, (CyclePeriod{"x", kToday, std::nullopt, {}}));
  const CyclePeriod six{"six", kToday.addDays(-10), kToday.addDays(-5), {}};
  p = plan(-8, false, {six});
  EXPECT_EQ(p.change.replacement->end, kToday.addDays(-9));
  EXPECT_EQ(p.change.confirmLabel, "确认结束");
  // Nothing changes: yes inside, no outside.
  EXPECT_FALSE(plan(-7, true, {six}).change.replacement);
  EXPECT_FALSE(plan(-20, false, {six}).change.existing);
  EXPECT_EQ(plan(1, true, {}).error, "请选择已经发生的日期");
  EXPECT_EQ(plan(0, true, {}, 0).error, "经期长度无效");
  EXPECT_EQ(plan(0, true, {}, 31).error, "经期长度无效");
  EXPECT_EQ(cyclePeriodSnapshot({one, six}, {kToday, kToday.addDays(-3)}, 5),
            cyclePeriodSnapshot({six, one}, {kToday.addDays(-3), kToday}, 5));
}

}  // namespace
