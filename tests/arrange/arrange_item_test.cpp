// The shift plan value: each date's shift, the lenient readers and the four forms.

#include "arrange/arrange_item.h"

#include <gtest/gtest.h>

namespace {

// 1 March – 31 December 2025, early (1), late (2), a skip kind (3) in the cycle,
// and a night kind outside it.
ArrangeItem aiSpringPlan() {
  ArrangeItem p;
  p.id = 4;
  p.name = QStringLiteral("车间排班");
  p.startYear = 2025, p.startMonth = 3, p.startDay = 1;
  p.endYear = 2025, p.endMonth = 12, p.endDay = 31;
  p.workList = {WorkItem(1, "早班", 0xFF3B82F6, 8, 0, 16, 0, 1), WorkItem(2, "晚班", 0xFF22C55E, -1, -1, -1, -1, 2),
                WorkItem(3, "跳过", 0xFFE0E0E0, -1, -1, -1, -1, 3, true), WorkItem(9, "夜班", 0xFF8B5CF6, 22, 0, 6, 0, 0)};
  return p;
}

QString aiShift(const ArrangeItem& p, int y, int m, int d) {
  const WorkItem* w = p.workForDate(y, m, d);
  return w ? w->name : QStringLiteral("-");
}

// Each stored text reads through `decode` as its parsed value does, and fails
// where it is not JSON.
template <class Decode, size_t N>
void aiExpectTextsReadAsParsed(const char* const (&texts)[N], Decode decode) {
  for (const char* text : texts) {
    const auto fast = decode(Json(std::string(text)));
    const auto parsed = json::parse(std::string_view(text));
    if (!parsed) {
      EXPECT_FALSE(fast) << text;
      continue;
    }
    const auto general = decode(*parsed);
    ASSERT_TRUE(fast && general) << text;
    EXPECT_EQ(*fast, *general) << text;
  }
}
}  // namespace

TEST(ArrangeItem, WorkForDateFollowsTheCycleAndTheOverrides) {
  ArrangeItem p = aiSpringPlan();
  p.dateWorkMap.insert("20250310", 9);   // outside the cycle, placed on one date
  p.dateWorkMap.insert("20250311", 3);   // an override to the skip kind
  p.dateWorkMap.insert("20250312", 77);  // to a removed kind: no shift, no fallback
  p.dateWorkMap.insert("20250313", 0);   // 0 falls back to the cycle
  p.dateWorkMap.insert("20260101", 1);   // after the end: no effect
  p.dateWorkMap.insert("20250228", 1);   // before the start: no effect
  struct Case {
    int y, m, d;
    const char* expected;
    const char* why;
  } cases[] = {
      {2025, 3, 1, "早班", "the start date is position 0"},
      {2025, 3, 2, "晚班", ""},
      {2025, 3, 3, "-", "the cycle lands on the skip kind"},
      {2025, 3, 4, "早班", "the cycle goes on after the skip"},
      {2025, 3, 10, "夜班", "override to a kind outside the cycle"},
      {2025, 3, 11, "-", "override to a skip kind"},
      {2025, 3, 12, "-", "override to a removed kind"},
      {2025, 3, 13, "早班", "override of 0: day 12 of the cycle, 12 % 3 = 0"},
      {2025, 2, 28, "-", "the day before the start"},
      {1999, 3, 2, "-", "long before the start"},
      {2025, 12, 31, "-", "the end date is in the range: day 305, 305 % 3 = 2, the skip kind"},
      {2025, 12, 30, "晚班", "day 304"},
      {2026, 1, 1, "-", "the day after the end"},
      {2025, 4, 1, "晚班", "month edge: day 31"},
      {2025, 2, 30, "-", "no such date"},
      {1899, 12, 31, "-", "before 1900"},
      {2101, 1, 1, "-", "after 2100"},
  };
  for (const auto& c : cases) EXPECT_EQ(aiShift(p, c.y, c.m, c.d), QString::fromUtf8(c.expected)) << c.why;
  // The example of the plan with an override of 3 March to the late kind.
  p.dateWorkMap.insert("20250303", 2);
  EXPECT_EQ(aiShift(p, 2025, 3, 3), "晚班");
}

TEST(ArrangeItem, OnlyTheOrderOfIndicesCounts) {
  ArrangeItem a = aiSpringPlan();
  ArrangeItem b = a;
  b.workList[0].index = 2, b.workList[1].index = 5, b.workList[2].index = 9;
  // Ties keep list order; a kind with index 0 never comes up.
  ArrangeItem c = a;
  c.workList.move(0, 3);
  for (int day = 0; day < 400; ++day) {
    const QDate d = QDate(2025, 3, 1).addDays(day);
    EXPECT_EQ(aiShift(a, d.year(), d.month(), d.day()), aiShift(b, d.year(), d.month(), d.day())) << day;
    EXPECT_EQ(aiShift(a, d.year(), d.month(), d.day()), aiShift(c, d.year(), d.month(), d.day())) << day;
  }
}

// Day counting is calendar arithmetic: one position per calendar day across
// leap days, year ends, 2100 (no leap year) and the summer time dates of
// zones that have them.
TEST(ArrangeItem, TheCycleAdvancesOnePositionPerCalendarDay) {
  struct Case {
    int sy, sm, sd;  // plan start
    int ey, em, ed;  // plan end
  } cases[] = {
      {2024, 2, 1, 2024, 3, 31},    // 29 February 2024
      {2099, 12, 1, 2100, 3, 31},   // 2100 has no 29 February
      {2025, 12, 20, 2026, 1, 20},  // year end
      {2026, 3, 1, 2026, 11, 30},   // the summer time changes of Europe and America
      {1900, 1, 1, 1900, 4, 1},     // 1900 has no 29 February either
  };
  for (const auto& c : cases) {
    ArrangeItem p;
    p.id = 1;
    p.startYear = c.sy, p.startMonth = c.sm, p.startDay = c.sd;
    p.endYear = c.ey, p.endMonth = c.em, p.endDay = c.ed;
    for (int i = 1; i <= 7; ++i) p.workList.push_back(WorkItem(i, QString::number(i), 0xFF000000, -1, -1, -1, -1, i));
    int expected = 0;
    QDate d(c.sy, c.sm, c.sd);
    for (; d <= QDate(c.ey, c.em, c.ed); d = d.addDays(1), ++expected)
      ASSERT_EQ(aiShift(p, d.year(), d.month(), d.day()), QString::number(expected % 7 + 1)) << d.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(aiShift(p, d.year(), d.month(), d.day()), "-");
    if (c.sy == 2099) {
      EXPECT_EQ(aiShift(p, 2100, 2, 29), "-");
    }
  }
}

TEST(ArrangeItem, PlansWithoutIdsOrValidRangesHaveNoShift) {
  ArrangeItem p = aiSpringPlan();
  p.id = 0;
  EXPECT_EQ(aiShift(p, 2025, 3, 1), "-");
  p.syncId = 12;  // a downloaded plan not stored yet still answers
  EXPECT_EQ(aiShift(p, 2025, 3, 1), "早班");
  ArrangeItem unset;
  unset.id = 1;
  unset.workList = p.workList;
  EXPECT_EQ(aiShift(unset, 2025, 3, 1), "-");
  ArrangeItem wide = aiSpringPlan();
  wide.startYear = 1899;
  EXPECT_EQ(aiShift(wide, 2025, 3, 1), "-");
  ArrangeItem empty = aiSpringPlan();
  empty.workList.clear();
  EXPECT_EQ(aiShift(empty, 2025, 3, 1), "-");
  ArrangeItem outside = aiSpringPlan();
  for (WorkItem& w : outside.workList) w.index = 0;
  EXPECT_EQ(aiShift(outside, 2025, 3, 1), "-");
}

TEST(ArrangeItem, LenientReaders) {
  using namespace arrange_read;
  struct IntCase {
    Json value;
    qint64 expected;
  } ints[] = {{Json(12), 12},  {Json("12"), 12},   {Json(" -7 "), -7}, {Json("0x1F"), 31},   {Json(3.9), 3},
              {Json(-3.9), -3}, {Json(true), 1},   {Json(false), 0},   {Json("abc"), -1},    {Json(), -1},
              {Json("12abc"), -1}, {Json("+5"), 5}, {Json(""), -1},    {Json::array(), -1}};
  for (const auto& c : ints) EXPECT_EQ(readInt(c.value, -1), c.expected) << c.value.dump();
  struct BoolCase {
    Json value;
    bool expected;
  } bools[] = {{Json(1), true},     {Json(1.0), true},    {Json("1"), true},   {Json("TRUE"), true},
               {Json(true), true},  {Json(2), false},     {Json("yes"), false}, {Json(""), false},
               {Json(), false},     {Json(" 1"), false},  {Json(1.7), true},    {Json(0), false}};
  for (const auto& c : bools) EXPECT_EQ(readBool(c.value), c.expected) << c.value.dump();
  const WorkItem blank = WorkItem::fromJson(Json::object());
  EXPECT_EQ(blank, WorkItem(0, "", 0xFFE0E0E0));
  EXPECT_EQ(blank.startHour, -1);
}

TEST(ArrangeItem, ObjectAndListOverridesReadAlike) {
  const Json base = {{"id", 2}, {"work_list", "[]"}};
  Json asObject = base;
  asObject["date_work_map"] = R"({"20250301":2,"20250302":"3"})";
  Json asList = base;
  asList["date_work_map"] =
      R"([{"date":"20250302","work_item_id":3},{"date":"20250301","work_item_id":2},{"date":"","work_item_id":5},{"work_item_id":6},7])";
  const auto a = ArrangeItem::fromDbMap(asObject);
  const auto b = ArrangeItem::fromDbMap(asList);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->dateWorkMap, b->dateWorkMap);
  EXPECT_EQ(a->dateWorkMap.size(), 2);
  // A later element of one date replaces the earlier.
  Json twice = base;
  twice["date_work_map"] = R"([{"date":"20250301","work_item_id":2},{"date":"20250301","work_item_id":4}])";
  EXPECT_EQ(ArrangeItem::fromDbMap(twice)->dateWorkMap.value("20250301"), 4);
  Json broken = base;
  broken["work_list"] = "[{";
  QString why;
  EXPECT_FALSE(ArrangeItem::fromDbMap(broken, &why));
  EXPECT_FALSE(why.isEmpty());
}

// The stored override text is read without building JSON values when it has the
// usual shape; every text reads as its parsed value does.
TEST(ArrangeItem, OverrideTextReadsAsItsParsedValue) {
  const char* texts[] = {
      R"([{"date":"20250302","work_item_id":3},{"date":"20250301","work_item_id":-2}])",
      R"([{"work_item_id":3,"date":"20250302","note":"x","n":1.5,"b":true,"z":null}])",
      R"([{"date":"20250302","work_item_id":18446744073709551615}])",
      R"([{"date":"20250302","date":"20250303","work_item_id":1}])",
      R"([{"date":"20250302","work_item_id":1,"work_item_id":2}])",
      R"([{"date":20250302,"work_item_id":1}])",
      R"([{"date":"20250302","work_item_id":"4"}])",
      R"([{"date":"20250302","work_item_id":4.7}])",
      R"([{"date":"20250302","work_item_id":null}])",
      R"([{"date":null,"work_item_id":1}])",
      R"([{"date":"20250302","work_item_id":1,"extra":{"a":1}}])",
      R"([{"date":"20250302","work_item_id":1},[1],7,"s",null])",
      R"({"20250301":2,"20250302":"3"})",
      R"([])",
      R"(5)",
      R"([{"date":"20250302","work_item_id":1})",
      R"([{"date":"20250302","work_item_id":1}] x)",
      R"( [ {"date" : "20250302" , "work_item_id" : 1} , {"work_item_id":2,"date":"20250301"} ] )",
      R"([{"date":"20250302","work_item_id":01}])",
      R"([{"date":"20250302","work_item_id":-0}])",
      R"([{"date":"20250302","work_item_id":1e2}])",
      R"([{"date":"20250302","work_item_id":-}])",
      R"([{"date":"20250302","work_item_id":999999999999999999}])",
      R"([{"date":"20250302","work_item_id":-9223372036854775808}])",
      R"([{"date":"2025\u00300302","work_item_id":1}])",
      R"([{"date":"2025030２","work_item_id":1}])",
      R"([{"date":"20250302"}])",
      R"([{}])",
      R"([{"date":"20250302","work_item_id":1},])",
      R"([{"date":"20250303","work_item_id":1},{"date":"20250301","work_item_id":2},{"date":"20250303","work_item_id":3}])",
  };
  aiExpectTextsReadAsParsed(texts, arrange_read::decodeDateWorkMap);
  const auto usual = arrange_read::decodeDateWorkMap(Json(std::string(texts[0])));
  ASSERT_TRUE(usual);
  EXPECT_EQ(usual->value("20250301"), -2);
  EXPECT_EQ(usual->size(), 2);
}

// The stored kind list is read the same way: every text as its parsed value.
TEST(ArrangeItem, KindListTextReadsAsItsParsedValue) {
  const char* texts[] = {
      R"([{"id":1,"name":"早班","start_hour":8,"start_min":0,"end_hour":16,"end_min":0,"color":4282090230,"index":1,"skip":false}])",
      R"([{"id":2,"name":"夜班","skip":true},{"id":3,"name":"休息","index":"2","color":null,"start_hour":"x"}])",
      R"( [ { "id" : 5 , "name" : "a" } , { } ] )",
      R"([{"id":1,"id":2,"name":"a","name":"b"}])",
      R"([{"id":1.5,"name":3,"skip":1,"index":-4}])",
      R"([{"id":1,"name":"a\"b"}])",
      R"([{"id":1,"name":"\u65e9"}])",
      R"([{"id":1,"name":{"a":1}}])",
      R"([{"id":1},2,"s",null])",
      R"([{"id":18446744073709551615}])",
      R"([{"id":-9223372036854775808}])",
      R"([{"id":0123}])",
      R"([{"id":1,"name":"a"},])",
      R"([{"id":1,"name":"a"}] x)",
      R"([{"id":1,"skip":tru}])",
      R"({"id":1})",
      R"([])",
      "[{\"id\":1,\"name\":\"\xed\xa0\x80\"}]",
      "[{\"id\":1,\"name\":\"\xc0\xaf\"}]",
      "[{\"id\":1,\"name\":\"\xe6\x97\"}]",
      "[{\"id\":1,\"name\":\"\xf0\x9f\x98\x80\"}]",
      "[{\"id\":1,\"name\":\"a\tb\"}]",
  };
  aiExpectTextsReadAsParsed(texts, arrange_read::decodeWorkList);
  const auto usual = arrange_read::decodeWorkList(Json(std::string(texts[0])));
  ASSERT_TRUE(usual && usual->size() == 1);
  EXPECT_EQ(usual->front(), WorkItem(1, "早班", 4282090230, 8, 0, 16, 0, 1));
}

TEST(ArrangeItem, TheFourFormsRoundTrip) {
  ArrangeItem p = aiSpringPlan();
  p.syncId = 42;
  p.enable = true;
  p.isSync = true;
  p.dateWorkMap = {{"20250310", 9}, {"20250305", 0}};
  EXPECT_EQ(ArrangeItem::fromQueueJson(p.toQueueJson()), p);
  // Through JSON text as the queue stores it.
  EXPECT_EQ(ArrangeItem::fromQueueJson(*json::parse(json::dump(p.toQueueJson()))), p);
  Json row = p.toDbMap();
  EXPECT_FALSE(row.contains("id"));
  row["id"] = p.id;
  EXPECT_EQ(ArrangeItem::fromDbMap(row), p);
  EXPECT_TRUE(row["work_list"].is_string());
  EXPECT_EQ(row["date_work_map"], R"([{"date":"20250305","work_item_id":0},{"date":"20250310","work_item_id":9}])");

  const Json server = p.toServerData();
  for (const char* key : {"id", "sync_id", "is_sync", "is_delete"}) EXPECT_FALSE(server.contains(key)) << key;
  const auto back = ArrangeItem::fromServerRow(Json{{"id", "42"}, {"data", json::dump(server).toStdString()}});
  ASSERT_TRUE(back);
  ArrangeItem expected = p;
  expected.id = 0;
  EXPECT_EQ(*back, expected);
  EXPECT_TRUE(ArrangeItem::fromServerRow(Json{{"id", 42}, {"data", server}}));
  EXPECT_FALSE(ArrangeItem::fromServerRow(Json{{"id", 42}, {"data", "[1]"}}));
  const auto empty = ArrangeItem::fromServerRow(Json{{"id", 5}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->syncId, 5);
  EXPECT_TRUE(empty->isSync);
}

TEST(ArrangeItem, RemoteIdOrderAndTimes) {
  ArrangeItem p;
  for (qint64 id : {0, -1}) {
    p.syncId = id;
    EXPECT_EQ(p.remoteId(), "");
  }
  p.syncId = 42;
  EXPECT_EQ(p.remoteId(), "42");
  ArrangeItem older, newer;
  older.id = 3, newer.id = 7;
  EXPECT_LT(newer.compareTo(older), 0);
  EXPECT_EQ(WorkItem(1, "夜班", 0, 22, 0, 6, 0).timeText(), "22:00–次日06:00");
  EXPECT_EQ(WorkItem(1, "早班", 0, 8, 30, 17, 0).timeText(), "08:30–17:00");
  EXPECT_EQ(WorkItem(1, "全天", 0, 8, 0, 8, 0).timeText(), "08:00–次日08:00");
  EXPECT_EQ(WorkItem(1, "休息", 0).timeText(), "");
  EXPECT_EQ(WorkItem(1, "坏", 0, 24, 0, 6, 0).timeText(), "");
}
