#include "date_tools/date_conversion.h"
#include "date_tools/date_interval_state.h"
#include "date_tools/date_reckoning_state.h"

#include <gtest/gtest.h>

namespace {

DateTime cd(int y, int m, int d) { return DateTime::utc(y, m, d); }
QString u8(const char* s) { return QString::fromUtf8(s); }
std::shared_ptr<const DateWorkCalendar> weekdayCalendar() { return std::make_shared<const DateWorkCalendar>(WorkStateEntries{}, false); }
std::shared_ptr<const DateWorkCalendar> adjustedCalendar() {
  return std::make_shared<const DateWorkCalendar>(WorkStateEntries{{"20240101", QStringLiteral("休")}}, true);
}

}  // namespace

TEST(DateIntervalState, CopyTextOfJanuary) {
  DateIntervalState s(weekdayCalendar(), cd(2024, 1, 17));
  EXPECT_EQ(s.start(), cd(2024, 1, 1));
  EXPECT_EQ(s.end(), cd(2024, 1, 31));
  EXPECT_EQ(s.copyText(), u8("2024-01-01 至 2024-01-31\n相隔 30 天（4周2天）\n日历跨度 30天\n起止日均计入，共 31 天\n"
                             "工作日 23 天，休息日 8 天\n普通周末 8 天，放假 0 天，补班 0 天（已计入工作日）\n规则：周一至周五"));
  s.setCalendar(adjustedCalendar());
  EXPECT_TRUE(s.copyText().endsWith(u8("规则：中国大陆调休，未配置日期按周一至周五")));
  EXPECT_EQ(s.summary().holidayDays, 1);
}

TEST(DateIntervalState, EqualAndReversedDatesAndTheSwap) {
  DateIntervalState s(weekdayCalendar(), cd(2024, 2, 10));
  EXPECT_EQ(s.end(), cd(2024, 2, 29));  // February of a leap year
  s.setEnd(s.start());
  EXPECT_EQ(s.distance(), 0);
  EXPECT_EQ(s.weeksText(), u8("0周0天"));
  EXPECT_EQ(s.note(), u8("起止为同一天"));
  EXPECT_EQ(s.summary().totalDays, 1);
  s.setMode(DateCountMode::excludeEnd);
  EXPECT_EQ(s.summary().totalDays, 0);

  s.setStart(cd(2024, 1, 14));
  s.setEnd(cd(2024, 1, 1));
  s.setMode(DateCountMode::excludeStart);
  EXPECT_TRUE(s.reversed());
  EXPECT_EQ(s.note(), u8("结束日早于起始日"));
  EXPECT_EQ(s.distance(), 13);
  EXPECT_EQ(s.summary(), (DateWorkSummary{13, 10, 3, 0, 0}));
  // After the swap the same calendar day (14 January) stays left out.
  s.swap();
  EXPECT_EQ(s.mode(), DateCountMode::excludeEnd);
  EXPECT_EQ(s.summary(), (DateWorkSummary{13, 10, 3, 0, 0}));
}

TEST(DateIntervalState, PresetsStayInsideTheRange) {
  DateIntervalState s(weekdayCalendar(), cd(2024, 5, 5));
  s.setMode(DateCountMode::neither);
  s.applyPreset(DateIntervalState::Preset::last30Days, cd(1900, 1, 10));
  EXPECT_EQ(s.start(), cd(1900, 1, 1));
  EXPECT_EQ(s.end(), cd(1900, 1, 10));
  EXPECT_EQ(s.mode(), DateCountMode::both);
  s.applyPreset(DateIntervalState::Preset::last30Days, cd(2024, 5, 5));
  EXPECT_EQ(s.summary().totalDays, 30);
  s.applyPreset(DateIntervalState::Preset::thisYear, cd(2024, 5, 5));
  EXPECT_EQ(s.summary().totalDays, 366);
}

TEST(DateReckoningState, StartsWithTomorrowAndShowsTheHintWhenEmpty) {
  DateReckoningState s(weekdayCalendar(), cd(2024, 1, 5));
  ASSERT_TRUE(s.result());
  EXPECT_EQ(s.result()->date, cd(2024, 1, 6));
  s.setAmount({});
  EXPECT_FALSE(s.result());
  EXPECT_TRUE(s.error().isEmpty());
  s.setAmount(QStringLiteral("0"));
  EXPECT_EQ(s.result()->date, cd(2024, 1, 5));
  EXPECT_EQ(s.formula(), u8("2024-01-05 往后 0天"));
  EXPECT_EQ(s.distance(), 0);
}

TEST(DateReckoningState, MonthEndNotesAndContinuing) {
  DateReckoningState s(weekdayCalendar(), cd(2024, 1, 31));
  s.setUnit(DateOffsetUnit::month);
  EXPECT_EQ(s.result()->date, cd(2024, 2, 29));
  EXPECT_EQ(s.notes(), u8("已取月底 2024-02-29"));
  s.continueFromResult();
  EXPECT_EQ(s.result()->date, cd(2024, 3, 29));  // the clamp is not undone
}

TEST(DateReckoningState, CombinedModeSeedsOnceAndExplainsItself) {
  DateReckoningState s(weekdayCalendar(), cd(2024, 1, 31));
  s.setAmount(QStringLiteral("5"));
  s.setUnit(DateOffsetUnit::week);
  s.setCombined(true);
  EXPECT_EQ(s.amountOf(DateOffsetUnit::week), QStringLiteral("5"));
  EXPECT_EQ(s.amountOf(DateOffsetUnit::day), QStringLiteral("0"));
  s.setAmountOf(DateOffsetUnit::week, QStringLiteral("0"));
  s.setAmountOf(DateOffsetUnit::year, QStringLiteral("1"));
  s.setAmountOf(DateOffsetUnit::month, QStringLiteral("1"));
  s.setCombined(false);
  s.setCombined(true);
  EXPECT_EQ(s.amountOf(DateOffsetUnit::week), QStringLiteral("0"));  // switching again copies nothing
  EXPECT_EQ(s.result()->date, cd(2025, 2, 28));
  EXPECT_EQ(s.notes(), u8("已取月底 2025-02-28"));
  EXPECT_TRUE(s.copyText().contains(u8("先合并年与月，再计算周和天；周按7个自然日计算")));
  s.setWorkdays(true);
  s.setAmountOf(DateOffsetUnit::day, QStringLiteral("4"));
  s.setAmountOf(DateOffsetUnit::week, QStringLiteral("3"));
  s.setAmountOf(DateOffsetUnit::month, QStringLiteral("2"));
  EXPECT_EQ(s.formula(), u8("2024-01-31 往后 1年 2个月 3周 4个工作日"));
}

TEST(DateReckoningState, RestPolicyNotesAndCopyLines) {
  DateReckoningState s(weekdayCalendar(), cd(2024, 1, 5));
  s.setRestPolicy(DateRestPolicy::next);
  EXPECT_EQ(s.result()->date, cd(2024, 1, 8));
  EXPECT_EQ(s.notes(), u8("原结果 2024-01-06，已顺延至工作日"));
  EXPECT_EQ(s.distance(), 3);
  // From a Saturday, one day on moved back to Friday lies before the start.
  s.setStart(cd(2024, 1, 6));
  s.setRestPolicy(DateRestPolicy::previous);
  EXPECT_EQ(s.result()->date, cd(2024, 1, 5));
  EXPECT_TRUE(s.copyText().contains(u8("\n结果在起始日之前\n")));
  EXPECT_TRUE(s.copyText().contains(u8("遇休息日：提前至工作日\n工作日规则：周一至周五")));
}

TEST(DateReckoningState, WorkdaysOnlyForDaysAndErrorsAsMessages) {
  DateReckoningState s(weekdayCalendar(), cd(2024, 1, 5));
  s.setWorkdays(true);
  EXPECT_EQ(s.result()->date, cd(2024, 1, 8));
  s.setUnit(DateOffsetUnit::week);
  EXPECT_FALSE(s.usesWorkdays());
  EXPECT_EQ(s.result()->date, cd(2024, 1, 12));
  s.setUnit(DateOffsetUnit::day);
  EXPECT_TRUE(s.usesWorkdays());
  s.setWorkdays(false);
  s.setStart(cd(2100, 12, 31));
  EXPECT_EQ(s.error(), u8("日期超出范围，请选择 1900—2100 年内的日期"));
  EXPECT_FALSE(s.result());
  s.setUnit(DateOffsetUnit::year);
  s.setAmount(QStringLiteral("999999"));
  EXPECT_EQ(s.error(), u8("推算结果超出 1900—2100 年，请减小推算量"));
  // A rule change recomputes with the same inputs.
  s.setCalendar(adjustedCalendar());
  EXPECT_EQ(s.error(), u8("推算结果超出 1900—2100 年，请减小推算量"));
}

TEST(DateReckoningState, AmountSteps) {
  EXPECT_EQ(DateReckoningState::steppedAmount(QStringLiteral("999994"), 10), QStringLiteral("999999"));
  EXPECT_EQ(DateReckoningState::steppedAmount(QStringLiteral("0"), -1), QStringLiteral("0"));
  EXPECT_EQ(DateReckoningState::steppedAmount(QString(), 1), QStringLiteral("1"));
}

TEST(DateConversion, CardsOfBothCalendars) {
  const auto solar = solarConversionCard(cd(2024, 12, 31));
  EXPECT_EQ(solar.mainText, u8("2024年12月31日"));
  EXPECT_EQ(solar.copyText, u8("2024年12月31日 星期二"));
  EXPECT_EQ(solar.badges, (QList<QPair<QString, int>>{{u8("第 366 天"), 0}, {u8("闰年"), 2}, {u8("本月 31 天"), 1}}));
  EXPECT_EQ(solarConversionCard(cd(1900, 3, 1)).badges[1].first, u8("平年"));
  EXPECT_EQ(solarConversionCard(cd(2100, 3, 1)).badges[1].first, u8("平年"));
  EXPECT_EQ(solarConversionCard(cd(2000, 3, 1)).badges[1].first, u8("闰年"));
  EXPECT_FALSE(lunarConversionCard(cd(1900, 1, 30)));
  const auto first = lunarConversionCard(cd(1900, 1, 31));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mainText, u8("正月初一"));
  // 2023 has a leap second month; 2023-03-22 is its first day.
  const auto leap = lunarConversionCard(cd(2023, 3, 22));
  ASSERT_TRUE(leap);
  EXPECT_TRUE(leap->mainText.startsWith(u8("闰二月")));
  EXPECT_EQ(leap->badges.last().first, u8("本年闰 2 月"));
  EXPECT_EQ(lunarConversionCard(cd(2024, 6, 1))->badges.last().first, u8("本年无闰月"));
}
