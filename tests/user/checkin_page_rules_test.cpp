#include "user/checkin/checkin_page_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
CheckinStatus rulesStatus(bool today, int cards) {
  CheckinStatus s;
  s.checkedToday = today;
  s.makeupCards = cards;
  return s;
}
}  // namespace

TEST(CheckinRules, ChipAndButtons) {
  const struct {
    bool today;
    bool yesterday;
    int cards;
    const char* chip;
    bool tappable;
    bool makeupButton;
  } cases[] = {
      {true, false, 2, "补签卡 2 张 · 点击补签", true, true},
      {false, false, 1, "补签卡 1 张 · 先签今天", false, true},
      {true, true, 3, "补签卡 3 张 · 昨日已签", false, false},
      {true, false, 0, "还没有补签卡（连续签满30天可获得）", false, false},
      {false, true, -1, "还没有补签卡（连续签满30天可获得）", false, false},
  };
  for (const auto& c : cases) {
    const CheckinStatus s = rulesStatus(c.today, c.cards);
    const checkin_rules::Chip chip = checkin_rules::makeupChip(s, c.yesterday);
    EXPECT_EQ(chip.text, QString::fromUtf8(c.chip)) << c.chip;
    EXPECT_EQ(chip.tappable, c.tappable) << c.chip;
    EXPECT_EQ(chip.dimmed, c.cards <= 0) << c.chip;
    EXPECT_EQ(checkin_rules::showsMakeupButton(s, c.yesterday), c.makeupButton) << c.chip;
  }
  EXPECT_EQ(checkin_rules::makeupRefusal(rulesStatus(true, 0), false), QStringLiteral("当前没有补签卡"));
  EXPECT_EQ(checkin_rules::makeupRefusal(rulesStatus(true, 2), true), QStringLiteral("昨天已签到，无需补签"));
  EXPECT_EQ(checkin_rules::makeupRefusal(rulesStatus(false, 1), false), QStringLiteral("请先完成今天的签到"));
  EXPECT_TRUE(checkin_rules::makeupRefusal(rulesStatus(true, 1), false).isEmpty());

  using B = checkin_rules::CheckinButton;
  EXPECT_EQ(checkin_rules::checkinButton(rulesStatus(true, 0), false), (B{"check", "今天已签到", false}));
  EXPECT_EQ(checkin_rules::checkinButton(rulesStatus(true, 0), true), (B{"", "今天已签到", false}));
  EXPECT_EQ(checkin_rules::checkinButton(rulesStatus(false, 0), true), (B{"", "签到中...", false}));
  EXPECT_EQ(checkin_rules::checkinButton(rulesStatus(false, 0), false), (B{"add_circle_outline", "签到", true}));
}

TEST(CheckinRules, RangeLabelAndArrows) {
  EXPECT_EQ(checkin_rules::monthRangeLabel(DateTime::local(2026, 1, 1)), QStringLiteral("2025年12月-2026年1月"));
  EXPECT_EQ(checkin_rules::monthRangeLabel(DateTime::local(2026, 4, 1)), QStringLiteral("2026年3月-4月"));
  const DateTime thisMonth = DateTime::local(2026, 12, 19);
  // Two taps back from December land on August.
  DateTime m = DateTime::local(2026, 12, 1);
  m = checkin_rules::previousRange(m);
  m = checkin_rules::previousRange(m);
  EXPECT_EQ(m.month(), 8);
  // One tap forward from the month before this one reaches this month, not beyond.
  EXPECT_EQ(checkin_rules::nextRange(DateTime::local(2026, 11, 1), thisMonth).month(), 12);
  EXPECT_FALSE(checkin_rules::nextEnabled(DateTime::local(2026, 12, 1), thisMonth));
  EXPECT_TRUE(checkin_rules::nextEnabled(DateTime::local(2026, 11, 1), thisMonth));
  EXPECT_FALSE(checkin_rules::previousEnabled(DateTime::local(2026, 12, 1), std::nullopt)) << "no marks";
  const auto earliest = checkin_rules::earliestMarkedMonth({"2026-11-03", "bad", "2026-10-31", "2026-13-01"});
  ASSERT_TRUE(earliest);
  EXPECT_EQ(earliest->month(), 10);
  EXPECT_TRUE(checkin_rules::previousEnabled(DateTime::local(2026, 12, 1), earliest));
  EXPECT_FALSE(checkin_rules::previousEnabled(DateTime::local(2026, 11, 1), earliest)) << "the start month is October";
  const QHash<qint64, int> marks = checkin_rules::marks({"2026-11-03", "x-y-z", "2026-2-30", "2026-11-3"});
  EXPECT_EQ(marks.size(), 1) << "one day, a bad text and an impossible day skipped";
}

TEST(CheckinRules, LeaderboardFigures) {
  EXPECT_EQ(checkin_rules::percentText(42.5), QStringLiteral("43%"));
  EXPECT_EQ(checkin_rules::percentText(-3), QStringLiteral("0%"));
  EXPECT_EQ(checkin_rules::percentText(100), QStringLiteral("99%"));
  EXPECT_EQ(checkin_rules::percentText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0%"));
  EXPECT_EQ(checkin_rules::percentText(std::numeric_limits<double>::infinity()), QStringLiteral("0%"));
  EXPECT_EQ(checkin_rules::rankText(0), QStringLiteral("未上榜"));
  EXPECT_EQ(checkin_rules::rankText(1), QStringLiteral("#1"));
  EXPECT_EQ(checkin_rules::participantsText(0), QStringLiteral("-"));
  EXPECT_EQ(checkin_rules::participantsText(12), QStringLiteral("12"));
  EXPECT_EQ(checkin_rules::entryName({}), QStringLiteral("匿名用户"));
  EXPECT_EQ(checkin_rules::entryName(QStringLiteral("阿青")), QStringLiteral("阿青"));
}
