// The records page's list rules: day texts, filters, order, search and the
// overview figures, over a real store.

#include "record/record_list_rules.h"
#include "record_test_support.h"

namespace {

TEST(RecordDayTexts, CardsRowsAndTimeline) {
  struct Case {
    int days;
    const char* card;
    const char* timeline;
  };
  for (const Case& c : {Case{0, "今天", "今天"}, Case{1, "1天前", "昨天"}, Case{4, "4天前", "4天前"},
                        Case{-1, "1天后", "1天后"}, Case{-3, "3天后", "3天后"}}) {
    EXPECT_EQ(formatRecordDaysAgo(c.days), QString::fromUtf8(c.card)) << c.days;
    EXPECT_EQ(formatRecordRelativeDay(c.days), QString::fromUtf8(c.timeline)) << c.days;
  }
}

TEST(RecordDayTexts, IntervalsRoundTwelveMonthsUpToAYear) {
  struct Case {
    int days;
    const char* text;
  };
  for (const Case& c : {Case{0, "同天"}, Case{29, "29天"}, Case{30, "约1个月"}, Case{350, "约12个月"},
                        Case{365, "约1年"}, Case{400, "约1年1个月"}, Case{710, "约2年"}, Case{730, "约2年"},
                        Case{1100, "约3年"}})
    EXPECT_EQ(formatRecordIntervalDays(c.days), QString::fromUtf8(c.text)) << c.days;
}

// Days are calendar days: a record of tomorrow is one day ahead at any hour.
TEST(RecordDayTexts, DaysAgoCountsCalendarDays) {
  const DateTime lateEvening = DateTime::local(2025, 3, 9, 23, 50);
  const DateTime earlyMorning = DateTime::local(2025, 3, 9, 0, 5);
  for (const DateTime& now : {lateEvening, earlyMorning}) {
    EXPECT_EQ(recordDaysAgo(recordOf("跑步", "", 2025, 3, 10, 7), now), -1);
    EXPECT_EQ(recordDaysAgo(recordOf("跑步", "", 2025, 3, 9, 23, 59), now), 0);
    EXPECT_EQ(recordDaysAgo(recordOf("跑步", "", 2025, 3, 8, 0, 0), now), 1);
    EXPECT_EQ(recordDaysAgo(recordOf("跑步", "", 2025, 2, 27), now), 10);
  }
}

// The cards' and rows' days text counts whole days from the date's midnight
// to the present moment, cut toward zero: tomorrow is less than a day ahead.
TEST(RecordDayTexts, CardsCountWholeDaysFromTheDatesMidnight) {
  struct Case {
    int y, m, d;
    int hour, minute;  // of now, on 2025-03-09
    int days;
    const char* text;
  };
  for (const Case& c : {Case{2025, 3, 9, 9, 0, 0, "今天"}, Case{2025, 3, 8, 9, 0, 1, "1天前"},
                        Case{2025, 3, 8, 0, 1, 1, "1天前"}, Case{2025, 3, 5, 23, 59, 4, "4天前"},
                        Case{2025, 3, 10, 9, 0, 0, "今天"}, Case{2025, 3, 10, 0, 1, 0, "今天"},
                        Case{2025, 3, 11, 9, 0, -1, "1天后"}, Case{2025, 3, 12, 23, 59, -2, "2天后"},
                        Case{2025, 3, 10, 0, 0, -1, "1天后"}}) {
    const DateTime now = DateTime::local(2025, 3, 9, c.hour, c.minute);
    const int days = recordWholeDaysSince(recordOf("跑步", "", c.y, c.m, c.d, 7), now);
    EXPECT_EQ(days, c.days) << c.m << "-" << c.d << " at " << c.hour << ":" << c.minute;
    EXPECT_EQ(formatRecordDaysAgo(days), QString::fromUtf8(c.text)) << c.m << "-" << c.d;
  }
}

// "近7天" keeps today and the seven days before it: a record exactly seven
// days old passes, one eight days old and one of tomorrow fail.
TEST(RecordListFilters, TimeFiltersTakeTodayAndSevenDaysBefore) {
  const DateTime now = DateTime::local(2025, 3, 9, 9);
  struct Case {
    int day;
    bool today;
    bool last7;
  };
  for (const Case& c : {Case{9, true, true}, Case{8, false, true}, Case{3, false, true}, Case{2, false, true},
                        Case{1, false, false}, Case{10, false, false}}) {
    const RecordItem r = recordOf("x", "", 2025, 3, c.day);
    EXPECT_EQ(recordPassesTimeFilter(r, RecordTimeFilter::today, now), c.today) << c.day;
    EXPECT_EQ(recordPassesTimeFilter(r, RecordTimeFilter::last7Days, now), c.last7) << c.day;
    EXPECT_TRUE(recordPassesTimeFilter(r, RecordTimeFilter::all, now));
  }
}

TEST(RecordListFilters, ChipsKeepOneOfTimeStarAndLockAndTheTag) {
  RecordListFilters f;
  EXPECT_EQ(f.activeText(), QStringLiteral("全部追踪"));
  f.chooseTime(RecordTimeFilter::today, true);
  f.chooseTime(RecordTimeFilter::today, true);
  EXPECT_EQ(f.time, RecordTimeFilter::all);  // "今日" twice returns to all
  f.chooseTime(RecordTimeFilter::last7Days, true);
  f.toggleTag(QStringLiteral("健康"));
  EXPECT_EQ(f.time, RecordTimeFilter::last7Days);
  f.toggleStarred();
  EXPECT_EQ(f.time, RecordTimeFilter::all);
  EXPECT_TRUE(f.starredOnly);
  f.keyword = QStringLiteral("跑");
  EXPECT_EQ(f.activeText(), QStringLiteral("搜索:跑 · 星标 · 标签:健康"));
  f.toggleLocked();
  EXPECT_FALSE(f.starredOnly);
  EXPECT_TRUE(f.hasFilters());
  f.clearAll();
  EXPECT_FALSE(f.hasFilters());
  EXPECT_TRUE(f.keyword.isEmpty());
}

TEST(RecordListLayout, GridAndQuickStartColumns) {
  EXPECT_EQ(recordGridColumns(500), 3);
  EXPECT_EQ(recordGridColumns(60), 1);
  EXPECT_EQ(recordQuickStartColumns(400), 2);
  EXPECT_EQ(recordQuickStartColumns(700), 3);
  EXPECT_EQ(recordQuickStartColumns(720), 4);
}

TEST(RecordListLayout, CountLine) {
  RecordItem latest = recordOf("体重", "72.5", 2025, 3, 9);
  latest.unit = QStringLiteral("kg");
  EXPECT_EQ(recordCardCountLine(12, latest), QStringLiteral("12次 · 72.5 kg"));
  latest.unit.clear();
  EXPECT_EQ(recordCardCountLine(12, latest), QStringLiteral("12次 · 72.5"));
  latest.value.clear();
  EXPECT_EQ(recordCardCountLine(12, latest), QStringLiteral("12次"));
}

struct RecordListStore : ::testing::Test {
  RecordStore store;
  DateTime now() { return DateTime::now(*store.clock); }
  void SetUp() override {
    ASSERT_EQ(store.load(), QString());
    // now: 2025-03-09 09:00
    store.create(recordOf("早起", "", 2025, 3, 9, 6));
    store.create(recordOf("阅读", "", 2025, 3, 6, 21));
    store.create(recordOf("体重", "70", 2025, 3, 2, 7));  // seven days ago
    store.create(recordOf("跑步", "5", 2025, 2, 1, 7));
    RecordItem future = recordOf("体检", "", 2025, 3, 10, 8);
    future.type = QStringLiteral("年度");
    store.create(future);
    store.settle([&](auto done) { store.manager().toggleStar(QStringLiteral("跑步"), done); });
    store.settle([&](auto done) { store.manager().setCategoryTag(QStringLiteral("体重"), QStringLiteral("健康"), done); });
    store.settle([&](auto done) { store.manager().setCategoryTag(QStringLiteral("跑步"), QStringLiteral("健康"), done); });
  }
};

TEST_F(RecordListStore, StarredFirstThenNewest) {
  QStringList names;
  for (const RecordItem& r : recordListTrackers(store.manager(), {}, now())) names << r.name;
  EXPECT_EQ(names, (QStringList{"跑步", "体检", "早起", "阅读", "体重"}));
}

// The overview's "近7天" counts seven days, the filter of the same name lists
// eight: they differ by the tracker whose latest record is seven days old.
TEST_F(RecordListStore, OverviewCountsSevenDaysTheFilterListsEight) {
  const RecordOverviewCounts counts = recordOverviewCounts(store.manager(), now());
  EXPECT_EQ(counts.total, 5);
  EXPECT_EQ(counts.today, 1);
  EXPECT_EQ(counts.last7Days, 2);  // today and three days ago; not seven days ago, not tomorrow
  EXPECT_EQ(counts.starred, 1);
  EXPECT_EQ(counts.tags, QStringList{QStringLiteral("健康")});
  RecordListFilters f;
  f.chooseTime(RecordTimeFilter::last7Days, false);
  EXPECT_EQ(recordListTrackers(store.manager(), f, now()).size(), counts.last7Days + 1);
  f.clearAll();
  f.toggleTag(QStringLiteral("健康"));
  EXPECT_EQ(recordListTrackers(store.manager(), f, now()).size(), 2);
}

TEST_F(RecordListStore, SearchHidesLockedRecordsAndMatchesFields) {
  store.settle([&](auto done) { store.manager().setLock(QStringLiteral("体检"), true, done); });
  RecordListFilters f;
  f.keyword = QStringLiteral("年度");
  RecordSearchResults results = searchRecordTrackers(store.manager(), f, now());
  EXPECT_TRUE(results.groups.isEmpty());  // the locked tracker's type is never searched
  f.keyword = QStringLiteral("体");
  results = searchRecordTrackers(store.manager(), f, now());
  ASSERT_EQ(results.groups.size(), 2);
  EXPECT_EQ(results.groups[0].name, QStringLiteral("体检"));
  EXPECT_TRUE(results.groups[0].locked);
  EXPECT_TRUE(results.groups[0].records.isEmpty());
  EXPECT_EQ(results.groups[1].name, QStringLiteral("体重"));
  EXPECT_EQ(results.matched, 1);
  EXPECT_EQ(results.total, 5);
  EXPECT_EQ(recordSearchHitTitle(results.groups[1].records.first()), QStringLiteral("70"));
}

}  // namespace
