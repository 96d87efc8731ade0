#include "calendar/search/event_search_query.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace event_search_query_test {

DateTime d(int y, int m, int day, int h = 0, int min = 0) { return DateTime::local(y, m, day, h, min); }

TEST(EventSearchQuery, PresetRanges) {
  struct Case {
    SearchRangePreset preset;
    DateTime now;
    SearchDateRange want;
  };
  const Case cases[] = {
      {SearchRangePreset::recent6Months, d(2025, 5, 31, 15), {d(2025, 3, 3), d(2025, 8, 31)}},
      {SearchRangePreset::recent6Months, d(2025, 11, 30), {d(2025, 8, 30), d(2026, 3, 2)}},
      {SearchRangePreset::thisWeek, d(2025, 6, 15, 23, 59), {d(2025, 6, 9), d(2025, 6, 15)}},
      {SearchRangePreset::thisWeek, d(2025, 6, 9), {d(2025, 6, 9), d(2025, 6, 15)}},
      {SearchRangePreset::thisMonth, d(2025, 12, 5), {d(2025, 12, 1), d(2025, 12, 31)}},
      {SearchRangePreset::thisMonth, d(2024, 2, 29), {d(2024, 2, 1), d(2024, 2, 29)}},
      {SearchRangePreset::recent3Months, d(2025, 5, 31), {d(2025, 3, 3), d(2025, 5, 31)}},
      {SearchRangePreset::thisYear, d(2025, 5, 31), {d(2025, 1, 1), d(2025, 12, 31)}},
      {SearchRangePreset::custom, d(2025, 5, 31, 8), {d(2025, 5, 31), d(2025, 5, 31)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(searchRangeForPreset(c.preset, c.now), c.want) << int(c.preset) << " " << c.now.toIso8601().toStdString();
  }
}

TEST(EventSearchQuery, LabelsAndDates) {
  EXPECT_EQ(searchPresetLabel(SearchRangePreset::recent6Months), q("近6个月"));
  EXPECT_EQ(searchPresetLabel(SearchRangePreset::recent3Months), q("近3个月"));
  EXPECT_EQ(searchPresetLabel(SearchRangePreset::thisYear), q("今年"));
  EXPECT_EQ(customSearchRangeLabel({d(2025, 6, 1), d(2025, 6, 30)}), q("2025.6.1 - 2025.6.30"));
  EXPECT_EQ(searchRangeLabel(SearchRangePreset::custom, {d(2025, 6, 1), d(2025, 6, 30)}), q("2025.6.1 - 2025.6.30"));
  EXPECT_EQ(searchRangeLabel(SearchRangePreset::thisWeek, {d(2025, 6, 1), d(2025, 6, 30)}), q("本周"));
  EXPECT_EQ(longChineseDate(d(2025, 6, 15)), q("2025年6月15日 星期日"));
}

TEST(EventSearchQuery, CustomRangesStayWithinTheCalendarYears) {
  EXPECT_EQ(clampSearchRange({d(1, 1, 1), d(9999, 12, 31)}), (SearchDateRange{d(1900, 1, 1), d(2100, 12, 31)}));
  EXPECT_EQ(clampSearchRange({d(2025, 6, 1, 13), d(2025, 6, 30, 8)}), (SearchDateRange{d(2025, 6, 1), d(2025, 6, 30)}));
}

TEST(EventSearchQuery, RelativeDayLabels) {
  const DateTime today = d(2025, 6, 15, 10);
  const std::pair<int, const char*> cases[] = {{-1, "昨天"}, {0, "今天"},  {1, "明天"},  {2, "后天"},
                                               {3, "3天后"}, {-2, "2天前"}, {-5, "5天前"}, {40, "40天后"}};
  for (auto [offset, label] : cases) EXPECT_EQ(relativeDayLabel(d(2025, 6, 15).addDays(offset), today), q(label));
  // Calendar days, not elapsed hours: late evening to the next morning is "明天".
  EXPECT_EQ(relativeDayLabel(d(2025, 6, 16, 1), d(2025, 6, 15, 23, 30)), q("明天"));
}

TEST(EventSearchQuery, CollapseText) {
  EXPECT_EQ(collapseSearchText(q("  第一行\n\n第二行\t 结束  ")), q("第一行 第二行 结束"));
  // Full-width and no-break spaces are white space too.
  EXPECT_EQ(collapseSearchText(q("第一行\u3000\u3000第二行\u00a0\u00a0结束")), q("第一行 第二行 结束"));
  EXPECT_EQ(collapseSearchText(QString()), QString());
  const QString hundred = QString(100, QChar(u'字'));
  EXPECT_EQ(collapseSearchText(hundred), QString(56, QChar(u'字')) + "...");
  EXPECT_EQ(collapseSearchText(QString(56, QChar(u'a'))), QString(56, QChar(u'a')));
}

Event timed(const QString& id, const DateTime& start, int hours = 1) {
  Event e;
  e.id = id;
  e.title = id;
  e.start = start;
  e.end = start.addHours(hours);
  return e;
}

TEST(EventSearchQuery, UpcomingFirstThenLatestPast) {
  const DateTime today = d(2025, 6, 15);
  QList<Event> events{timed("yesterday", d(2025, 6, 14, 9)), timed("today8", d(2025, 6, 15, 8)),
                      timed("spanning", d(2025, 6, 14, 20), 40), timed("next", d(2025, 6, 20, 9)),
                      timed("lastMonth", d(2025, 5, 2, 9)), timed("tomorrow", d(2025, 6, 16, 9))};
  // Past entries run in the reverse of the natural order: on 14 June the one
  // reaching into the next day (first in natural order) comes last.
  std::sort(events.begin(), events.end(),
            [&](const Event& a, const Event& b) { return compareSearchEvents(a, b, today) < 0; });
  QStringList ids;
  for (const auto& e : events) ids << e.id;
  EXPECT_EQ(ids, (QStringList{"today8", "tomorrow", "next", "yesterday", "spanning", "lastMonth"}));
}

TodoSearchRecord todo(const char* id, const char* title, const char* desc = "", const char* loc = "") {
  TodoSearchRecord t;
  t.id = id;
  t.title = q(title);
  t.description = q(desc);
  t.location = q(loc);
  t.updatedAt = d(2025, 6, 1);
  return t;
}

TEST(EventSearchQuery, UndatedToDosMatchEveryTermInAnyText) {
  UndatedSearchInput in;
  in.now = d(2025, 6, 15, 15);
  in.todos = {todo("a", "买牛奶", "", "超市"), todo("b", "牛奶", "", ""), todo("c", "Call Bob", "re: (budget)+1", "")};
  auto dated = todo("d", "买牛奶 超市");
  dated.hasStart = true;
  auto done = todo("e", "牛奶 超市 已买");
  done.isCompleted = true;
  in.todos << dated << done;

  auto ids = [](const QList<UndatedSearchResult>& rs) {
    QStringList out;
    for (const auto& r : rs) out << r.event.id;
    return out;
  };
  EXPECT_EQ(ids(buildUndatedResults(q("牛奶 超市"), in)), (QStringList{"a", "e"}));
  in.showCompletedTodos = false;
  EXPECT_EQ(ids(buildUndatedResults(q("牛奶 超市"), in)), (QStringList{"a"}));
  EXPECT_EQ(ids(buildUndatedResults(q("CALL (budget)+1"), in)), (QStringList{"c"}));
  EXPECT_TRUE(buildUndatedResults(q("   "), in).isEmpty());

  const auto r = buildUndatedResults(q("超市"), in).first();
  EXPECT_EQ(r.label, q("未计划"));
  EXPECT_EQ(r.event.desc, q("超市"));
  EXPECT_EQ(r.event.eventType, EventType::todo);
  EXPECT_EQ(r.event.categoryId, q("default_category_todo"));
  EXPECT_EQ(r.event.color, TodoPriorityExt::color(TodoPriority::none));
  in.todoCategoryColor = 0xFF112233;
  EXPECT_EQ(buildUndatedResults(q("超市"), in).first().event.color, 0xFF112233u);
  EXPECT_EQ(buildUndatedResults(q("牛奶"), in).at(1).event.desc, q("未设置时间"));
}

NoteSearchRecord note(qint64 id, const char* title, const char* text, const char* tag, DateTime updated) {
  NoteSearchRecord n;
  n.id = id;
  n.title = q(title);
  n.plainText = q(text);
  n.tag = q(tag);
  n.updatedAt = updated;
  return n;
}

TEST(EventSearchQuery, UndatedNotesAndTheirSecondLines) {
  UndatedSearchInput in;
  in.now = d(2025, 6, 15, 15);
  in.notes = {note(1, "", "周会 纪要\n要点", "", d(2025, 6, 3)), note(2, "周会", "", "工作", d(2025, 6, 4)),
              note(3, "周会", "", "", d(2025, 6, 2))};
  auto deleted = note(4, "周会", "", "", d(2025, 6, 9));
  deleted.isDeleted = true;
  auto dated = note(5, "周会", "", "", d(2025, 6, 9));
  dated.year = 2025, dated.month = 6, dated.day = 9;
  in.notes << deleted << dated;
  const auto rs = buildUndatedResults(q("周会"), in);
  ASSERT_EQ(rs.size(), 3);
  EXPECT_EQ(rs[0].event.id, q("note_2"));
  EXPECT_EQ(rs[0].event.desc, q("标签：工作"));
  EXPECT_EQ(rs[1].event.title, q("便签"));
  EXPECT_EQ(rs[1].event.desc, q("周会 纪要 要点"));
  EXPECT_EQ(rs[2].event.desc, q("未填写内容"));
  EXPECT_EQ(rs[0].label, q("便签"));
  EXPECT_EQ(rs[0].event.color, 0xFFFFB300u);
  EXPECT_EQ(rs[0].event.start, d(2025, 6, 4));
}

TEST(EventSearchQuery, LockedNoteShowsItsTitleOnlyAndIsNotFoundByItsText) {
  UndatedSearchInput in;
  in.now = d(2025, 6, 15);
  auto locked = note(7, "日记", "今天的密码是 hunter2", "私人", d(2025, 6, 1));
  locked.isLocked = true;
  in.notes = {locked};
  EXPECT_TRUE(buildUndatedResults(q("hunter2"), in).isEmpty());
  const auto rs = buildUndatedResults(q("日记"), in);
  ASSERT_EQ(rs.size(), 1);
  EXPECT_TRUE(rs[0].isLocked);
  EXPECT_FALSE(rs[0].event.desc.has_value());
}

TEST(EventSearchQuery, UndatedOrderLatestFirstNotesBeforeToDosThenTitle) {
  UndatedSearchInput in;
  in.now = d(2025, 6, 15);
  auto t1 = todo("t1", "b 计划");
  auto t2 = todo("t2", "a 计划");
  in.todos = {t1, t2};
  in.notes = {note(9, "z 计划", "", "", d(2025, 6, 1)), note(8, "y 计划", "", "", d(2025, 6, 2))};
  QStringList ids;
  for (const auto& r : buildUndatedResults(q("计划"), in)) ids << r.event.id;
  EXPECT_EQ(ids, (QStringList{"note_8", "note_9", "t2", "t1"}));
}

TEST(EventSearchQuery, EntriesGroupByDayThenUndatedSection) {
  QList<Event> events{timed("a", d(2025, 6, 15, 9)), timed("b", d(2025, 6, 15, 18)), timed("c", d(2025, 6, 14, 9))};
  UndatedSearchResult u;
  u.event.id = "u";
  u.label = q("未计划");
  const auto entries = buildSearchEntries(events, {u});
  using K = SearchEntry::Kind;
  QList<K> kinds;
  for (const auto& e : entries) kinds << e.kind;
  EXPECT_EQ(kinds, (QList<K>{K::dateHeader, K::result, K::result, K::dateHeader, K::result, K::sectionHeader, K::result}));
  EXPECT_EQ(entries[3].date, d(2025, 6, 14));
  EXPECT_EQ(entries[5].sectionTitle, q("无日期"));
  EXPECT_EQ(entries[6].label, q("未计划"));
  EXPECT_EQ(entries[6].undatedIndex, 0);
}

TEST(EventSearchQuery, StatusText) {
  struct Case {
    SearchStatusInput in;
    const char* want;
  };
  const Case cases[] = {
      {{"", false, 0, 0, 0, q("近6个月")}, "当前范围：近6个月"},
      {{"会", true, 0, 0, 0, q("本周")}, "搜索中 · 本周"},
      {{"会", true, 3, 2, 5, q("本周")}, "搜索中 · 本周 · 含无日期"},
      {{"会", false, 160, 40, 295, q("近6个月")}, "295 个结果，显示前 200 个 · 近6个月 · 含无日期"},
      {{"会", false, 190, 10, 260, q("近6个月")}, "260 个结果，显示前 200 个 · 近6个月 · 含无日期"},
      {{"会", false, 12, 0, 12, q("2025.6.1 - 2025.6.30")}, "12 个结果 · 2025.6.1 - 2025.6.30"},
      {{"会", false, 0, 0, 0, q("今年")}, "0 个结果 · 今年"},
      {{"会", false, 1500, 0, 12345, q("今年")}, "12345 个结果，显示前 1500 个 · 今年"},
  };
  for (const auto& c : cases) EXPECT_EQ(searchStatusText(c.in), q(c.want));
}

}  // namespace event_search_query_test

namespace event_search_query_test {

TEST(EventSearchQuery, DialogSizeFollowsTheWindow) {
  EXPECT_EQ(searchDialogSize({1000, 700}), QSize(560, 560));
  EXPECT_EQ(searchDialogSize({900, 620}), QSize(560, 508));
  EXPECT_EQ(searchDialogSize({700, 500}), QSize(556, 388));
}

TEST(EventSearchQuery, RangeDraftKeepsStartBeforeEnd) {
  SearchRangeDraft draft{d(2025, 6, 9), d(2025, 6, 15)};
  EXPECT_EQ(draft.summary(), q("2025.6.9 - 2025.6.15"));
  draft.pickStart(d(2025, 6, 20, 13));
  EXPECT_EQ(draft.start, d(2025, 6, 20));
  EXPECT_EQ(draft.end, d(2025, 6, 20));  // a one-day range is allowed
  draft.pickEnd(d(2025, 6, 1));
  EXPECT_EQ(draft.start, d(2025, 6, 1));
  EXPECT_EQ(draft.end, d(2025, 6, 1));
  draft.pickEnd(d(2025, 7, 1));
  EXPECT_EQ(draft.summary(), q("2025.6.1 - 2025.7.1"));
}

}  // namespace event_search_query_test
