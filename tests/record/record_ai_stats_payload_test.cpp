// The statistics payload of a tracker's analysis, against golden files, and
// the next-date suggestion.

#include "record/record_ai_actions.h"
#include "record/utils/record_ai_payload.h"
#include "record/utils/record_stats.h"
#include "record_test_support.h"

#include <QFile>

namespace {

const DateTime kPayloadNow = DateTime::local(2024, 3, 20, 12);

// 25 weigh-ins every other day, newest on 10 March 2024.
QList<RecordItem> weighIns() {
  QList<RecordItem> out;
  DateTime day = DateTime::local(2024, 3, 10);
  for (int i = 0; i < 25; ++i) {
    RecordItem r = recordOf(QStringLiteral("体重"), QString::number(72.4 - i * 0.1, 'f', 1), day.year(), day.month(),
                            day.day(), 7, 30);
    r.id = 100 - i;
    r.unit = QStringLiteral("kg");
    r.type = i % 3 == 0 ? QStringLiteral("晨起") : QStringLiteral("睡前");
    if (i == 0) r.desc = QStringLiteral("早餐前 <空腹> & 如厕后");
    out << r;
    day = day.addDays(-2);
  }
  return out;
}

QList<RecordItem> habit() {
  QList<RecordItem> out;
  for (int d : {19, 18, 18, 15, 11}) {
    RecordItem r = recordOf(QStringLiteral("早起"), QString(), 2024, 3, d, 6, 10);
    r.id = d * 10 + int(out.size());
    out << r;
  }
  return out;
}

QList<RecordItem> mixedUnits() {
  QList<RecordItem> out;
  for (int i = 0; i < 6; ++i) {
    RecordItem r = recordOf(QStringLiteral("运动"), QString::number(3 + i), 2024, 2, 1 + 4 * i, 18, 0);
    r.id = i + 1;
    r.unit = i % 2 ? QStringLiteral("km") : QStringLiteral("分钟");
    r.type = i % 2 ? QStringLiteral("跑步") : QStringLiteral("  ");
    out << r;
  }
  return out;
}

QList<RecordItem> longNotes() {
  QList<RecordItem> out;
  for (int i = 0; i < 40; ++i) {
    RecordItem r = recordOf(QStringLiteral("日记"), QString::number(i), 2024, 1 + i % 3, 1 + i % 28, 22, 0);
    r.unit = QStringLiteral("页");
    r.id = i + 1;
    r.type = QStringLiteral("类别%1").arg(i);
    r.desc = QString(200, QChar(0x5FC3));  // 200 × 心
    out << r;
  }
  return out;
}

Json payloadOf(const QList<RecordItem>& records, RecordAiActionType action) {
  const bool numeric = hasNumericRecordValues(records);
  return buildRecordAiStatsPayload(records, calculateRecordStats(records, kPayloadNow), action, numeric, kPayloadNow);
}

struct GoldenCase {
  const char* file;
  QList<RecordItem> (*records)();
  RecordAiActionType action;
};

class RecordAiStatsPayloadGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(RecordAiStatsPayloadGolden, MatchesTheFile) {
  const GoldenCase& c = GetParam();
  const Json payload = payloadOf(c.records(), c.action);
  const QByteArray text = recordAiPayloadText(payload);
  EXPECT_LE(text.size(), 20480);
  const QString path = QStringLiteral(TEST_DATA_DIR "/record_ai/") + QString::fromUtf8(c.file);
  if (qEnvironmentVariableIsSet("RECORD_AI_WRITE_GOLDEN")) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text + '\n');
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(QString::fromUtf8(text + '\n'), QString::fromUtf8(in.readAll()));
}

INSTANTIATE_TEST_SUITE_P(Files, RecordAiStatsPayloadGolden,
                         ::testing::Values(GoldenCase{"weigh_ins_next_predict.json", weighIns,
                                                      RecordAiActionType::nextPredict},
                                           GoldenCase{"habit_summarize.json", habit, RecordAiActionType::summarize},
                                           GoldenCase{"mixed_units_trend.json", mixedUnits,
                                                      RecordAiActionType::trendAnalyze},
                                           GoldenCase{"long_notes_bounded.json", longNotes,
                                                      RecordAiActionType::goalAdvisor}));

TEST(RecordAiStatsPayload, SamplingAndPrediction) {
  const Json p = payloadOf(weighIns(), RecordAiActionType::nextPredict);
  EXPECT_EQ(p["schemaVersion"], 3);
  EXPECT_EQ(p["analysisType"], "nextPredict");
  EXPECT_EQ(p["recentRecords"].size(), 20u);
  EXPECT_EQ(p["sampling"]["allRecordsCount"], 25);
  EXPECT_EQ(p["sampling"]["recordsTruncated"], true);
  EXPECT_EQ(p["recentIntervals"].size(), 20u);
  EXPECT_EQ(p["summary"]["firstDate"], "2024-01-22");
  EXPECT_EQ(p["summary"]["lastDate"], "2024-03-10");
  // Two groups (晨起, 睡前) of kg: no single unit.
  EXPECT_EQ(p["numericAggregation"], "byTypeAndUnit");
  EXPECT_EQ(p["summary"]["unit"], "");
  ASSERT_TRUE(p.contains("predictionHint"));
  EXPECT_EQ(p["predictionHint"]["latestRecordDate"], "2024-03-10");
  EXPECT_EQ(p["predictionHint"]["suggestedNextDate"], "2024-03-12");
}

TEST(RecordAiStatsPayload, HabitWithoutNumbers) {
  const Json p = payloadOf(habit(), RecordAiActionType::summarize);
  EXPECT_EQ(p["numericGroupCount"], 0);
  EXPECT_EQ(p["numericAggregation"], "singleGroup");
  EXPECT_FALSE(p.contains("numericComparison"));
  EXPECT_FALSE(p.contains("predictionHint"));
  EXPECT_EQ(p["summary"]["isCheckIn"], true);
  for (const Json& month : p["monthlyTrend"]) EXPECT_FALSE(month.contains("value"));
}

TEST(RecordAiStatsPayload, OverBudgetCutsInOrder) {
  const Json p = payloadOf(longNotes(), RecordAiActionType::goalAdvisor);
  for (const Json& sample : p["recentRecords"]) {
    EXPECT_FALSE(sample.contains("desc"));
    EXPECT_EQ(sample["descTruncated"], true);
  }
  EXPECT_FALSE(p.contains("numericComparison"));
  EXPECT_LE(recordAiPayloadText(p).size(), 20480);
  EXPECT_EQ(p["sampling"]["recentRecordsIncluded"], p["recentRecords"].size());
  EXPECT_EQ(p["sampling"]["recordsTruncated"], true);
}

TEST(RecordAiStatsPayload, EmptyIsTheFixedShortForm) {
  const Json p = buildRecordAiStatsPayload({}, Json::object(), RecordAiActionType::summarize, false, kPayloadNow);
  EXPECT_EQ(p["summary"]["avgFrequencyDays"], 0);
  EXPECT_TRUE(p["summary"]["avgFrequencyDays"].is_number_integer());
  EXPECT_FALSE(p["sampling"].contains("allRecordsCount"));
}

TEST(RecordAiStatsPayload, NextDateSuggestion) {
  QList<RecordItem> two{recordOf("x", "", 2024, 3, 10), recordOf("x", "", 2024, 3, 5)};
  EXPECT_EQ(suggestNextDate(two, QStringLiteral("3.5"), kPayloadNow), DateTime::local(2024, 3, 14));
  EXPECT_EQ(suggestNextDate(two, QStringLiteral("?"), kPayloadNow), DateTime::local(2024, 3, 17));
  EXPECT_EQ(suggestNextDate({}, QStringLiteral("3.5"), kPayloadNow), kPayloadNow.addDays(7));
  Json stats = calculateRecordStats(two, kPayloadNow);
  stats["avgFrequency"] = "3.5";
  const Json p = buildRecordAiStatsPayload(two, stats, RecordAiActionType::nextPredict, false, kPayloadNow);
  EXPECT_EQ(p["predictionHint"]["suggestedNextDate"], "2024-03-14");
  EXPECT_EQ(p["predictionHint"]["avgIntervalDays"], 3.5);
}

TEST(RecordAiActions, MenuOffersTrendOnlyWithNumbers) {
  EXPECT_EQ(recordAiMenuActions(false).size(), 4);
  const auto five = recordAiMenuActions(true);
  ASSERT_EQ(five.size(), 5);
  EXPECT_EQ(five[3], RecordAiActionType::trendAnalyze);
  EXPECT_STREQ(recordAiActionConfig(RecordAiActionType::nextPredict).action, "next_predict");
  EXPECT_EQ(recordAiActionConfig(RecordAiActionType::goalAdvisor).title, QStringLiteral("目标建议"));
}

}  // namespace
