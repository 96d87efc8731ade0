// The assistant's record-analysis payload: numeric groups, samples and the
// size limit with its fixed cut order.

#include "record/utils/record_ai_payload.h"
#include "record/utils/record_stats.h"

#include <gtest/gtest.h>

namespace {

RecordItem sample(const QString& value, const QString& unit, const QString& type, int day, const QString& desc = {}) {
  RecordItem r;
  r.name = QStringLiteral("体重");
  r.value = value;
  r.unit = unit;
  r.type = type;
  r.year = 2024;
  r.month = 3;
  r.day = day;
  r.hour = 7;
  r.minute = 5;
  r.desc = desc;
  return r;
}

const DateTime kNow = DateTime::local(2024, 3, 20, 12);

TEST(RecordAiPayload, GroupsSortAndSummarise) {
  QList<RecordItem> records;
  for (int i = 0; i < 5; ++i) records << sample("60", "kg", "A", 10 + i);
  for (int i = 0; i < 5; ++i) records << sample("61", " kg", "B", 1 + i);
  for (int i = 0; i < 2; ++i) records << sample("130", "lb", " A ", 20 - i);
  records << sample("不是数", "kg", "A", 9);
  const Json three = buildRecordAiNumericData(records, kNow);
  EXPECT_EQ(three["numericAggregation"], "byTypeAndUnit");
  EXPECT_EQ(three["numericGroupCount"], 3);
  ASSERT_EQ(three["numericGroups"].size(), 3u);
  EXPECT_EQ(three["numericGroups"][0]["type"], "A");
  EXPECT_EQ(three["numericGroups"][0]["unit"], "kg");
  EXPECT_EQ(three["numericGroups"][1]["type"], "B");
  EXPECT_EQ(three["numericGroups"][2]["unit"], "lb");
  EXPECT_FALSE(three.contains("numericComparison"));
  // Values 5, 3, 3, 8 newest first: the newest of equal minima is shown.
  const QList<RecordItem> four = {sample("5", "kg", "", 4), sample("3", "kg", "", 3, "x"), sample("3", "kg", "", 2),
                                  sample("8", "kg", "", 1)};
  const Json one = buildRecordAiNumericData(four, kNow);
  EXPECT_EQ(one["numericAggregation"], "singleGroup");
  const Json& g = one["numericGroups"][0];
  EXPECT_EQ(g["type"], "未分类");
  EXPECT_EQ(g["minValue"], 3.0);
  EXPECT_EQ(g["minRecord"]["date"], "2024-03-03");
  EXPECT_FALSE(g["minRecord"].contains("desc"));
  EXPECT_EQ(g["maxValue"], 8.0);
  EXPECT_EQ(g["avgValue"], 4.75);
  EXPECT_EQ(g["latestValue"], 5.0);
  EXPECT_EQ(json::dump(g["latestRecord"]), R"({"date":"2024-03-04","time":"07:05","value":5.0,"unit":"kg"})");
  EXPECT_EQ(one["numericComparison"]["month"], (Json{{"current", "19.0"}, {"previous", "0.0"}}));
  EXPECT_EQ(one["numericComparison"]["totalValue"], 19.0);
  EXPECT_EQ(buildRecordAiNumericData({}, kNow),
            (Json{{"numericAggregation", "singleGroup"}, {"numericGroupCount", 0}, {"numericGroups", Json::array()}}));
  QList<RecordItem> twenty;
  for (int i = 0; i < 20; ++i) twenty << sample("1", QString::number(i), "", 1);
  const Json many = buildRecordAiNumericData(twenty, kNow);
  EXPECT_EQ(many["numericGroupCount"], 20);
  EXPECT_EQ(many["numericGroups"].size(), 16u);
}

TEST(RecordAiPayload, SamplesCutDescriptionsByCodePoints) {
  const QString longText = QString(199, u'字') + QString::fromUtf16(u"\U0001F600");
  const Json s = recordAiSample(sample("65", " kg ", " 晨起 ", 7, longText));
  EXPECT_EQ(QString::fromStdString(s["desc"].get<std::string>()).size(), 160);
  EXPECT_EQ(s["descTruncated"], true);
  EXPECT_EQ(s["type"], "晨起");
  EXPECT_EQ(s["unit"], "kg");
  EXPECT_EQ(json::dump(recordAiSample(sample("打卡", "", "", 7))), R"({"date":"2024-03-07","time":"07:05"})");
}

Json payloadOf(int records, int descLength, const QString& descChar = QStringLiteral("字")) {
  QList<RecordItem> list;
  for (int i = 0; i < records; ++i) list << sample(QString::number(60 + i % 5), "kg", "", 1 + i % 28, descChar.repeated(descLength));
  Json recent = Json::array();
  for (int i = 0; i < std::min(records, 20); ++i) recent.push_back(recordAiSample(list[i]));
  Json payload{{"summary", Json{{"unit", "kg"}}},
               {"sampling", Json{{"allRecordsCount", records}, {"allTypesCount", 1}}},
               {"recentRecords", recent},
               {"recentIntervals", buildRecentIntervals(list)},
               {"typeDistribution", buildRecordTypeDistribution(list)}};
  const Json numeric = buildRecordAiNumericData(list, kNow);
  for (auto it = numeric.begin(); it != numeric.end(); ++it) payload[it.key()] = it.value();
  return payload;
}

TEST(RecordAiPayload, UnderTheBudgetOnlyCoverageIsAdded) {
  Json payload = payloadOf(25, 10);
  boundRecordAiPayload(payload);
  EXPECT_TRUE(payload.contains("numericComparison"));
  EXPECT_EQ(payload["summary"]["unit"], "kg");
  EXPECT_EQ(payload["sampling"]["recentRecordsIncluded"], 20);
  EXPECT_EQ(payload["sampling"]["recordsTruncated"], true);
  EXPECT_EQ(payload["sampling"]["typeDistributionTruncated"], false);
  EXPECT_TRUE(payload["recentRecords"][0].contains("desc"));
}

TEST(RecordAiPayload, TheFirstCutGoesWholeThenListsShrinkFromTheirEnds) {
  // Just over: the first cut alone brings it back under.
  Json payload = payloadOf(20, 150);
  const qsizetype before = recordAiPayloadText(payload).size();
  Json first = payload;
  boundRecordAiPayload(first, before - 1);
  EXPECT_FALSE(first.contains("numericComparison"));
  EXPECT_EQ(first["summary"]["unit"], "");
  EXPECT_FALSE(first["recentRecords"][0].contains("desc"));
  EXPECT_EQ(first["recentRecords"][0]["descTruncated"], true);
  EXPECT_EQ(first["recentRecords"].size(), 20u);
  // Far over: records go from the oldest end, and coverage follows.
  Json tight = payload;
  boundRecordAiPayload(tight, 3000);
  EXPECT_LE(recordAiPayloadText(tight).size(), 3000);
  EXPECT_LT(tight["recentRecords"].size(), 20u);
  EXPECT_EQ(tight["sampling"]["recentRecordsIncluded"], tight["recentRecords"].size());
  EXPECT_EQ(tight["sampling"]["recordsTruncated"], true);
  if (!tight["recentRecords"].empty()) EXPECT_EQ(tight["recentRecords"][0]["date"], payload["recentRecords"][0]["date"]);
  else EXPECT_LT(tight["recentIntervals"].size(), payload["recentIntervals"].size());
}

TEST(RecordAiPayload, EscapedCharactersCountSixBytes) {
  EXPECT_EQ(recordAiPayloadText(Json{{"a", "<"}}).size(), recordAiPayloadText(Json{{"a", ""}}).size() + 6);
  EXPECT_EQ(recordAiPayloadText(Json{{"a", "字"}}).size(), recordAiPayloadText(Json{{"a", ""}}).size() + 3);
  EXPECT_EQ(recordAiPayloadText(Json{{"a", Json::array()}, {"b", Json::object()}}), "{\n  \"a\": [],\n  \"b\": {}\n}");
}

}  // namespace
