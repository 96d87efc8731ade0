#include "record/utils/record_ai_payload.h"

#include "record/record_ai_actions.h"
#include "record/utils/record_stats.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct NumericGroup {
  QString type;
  QString unit;
  QList<RecordItem> records;
  QList<double> values;

  Json toPayload() const {
    double sum = 0;
    qsizetype minAt = 0, maxAt = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
      sum += values[i];
      if (values[i] < values[minAt]) minAt = i;
      if (values[i] > values[maxAt]) maxAt = i;
    }
    Json out{{"type", type.toStdString()},
             {"unit", unit.toStdString()},
             {"scope", "allRecordsInGroup"},
             {"count", records.size()},
             {"minValue", values[minAt]},
             {"maxValue", values[maxAt]}};
    if (std::isfinite(sum)) out["avgValue"] = sum / double(values.size());
    out["latestValue"] = values.first();
    out["minRecord"] = recordAiSample(records[minAt], false);
    out["maxRecord"] = recordAiSample(records[maxAt], false);
    out["latestRecord"] = recordAiSample(records.first(), false);
    return out;
  }
};

// Reals are always written as reals, also whole ones (5 → 5.0).
Json real(double v) { return Json(v); }

}  // namespace

Json recordAiSample(const RecordItem& r, bool includeDescription) {
  Json out{{"date", formatRecordDate(r).toStdString()},
           {"time", QString(QString::number(r.hour).rightJustified(2, u'0') + u':' +
                            QString::number(r.minute).rightJustified(2, u'0'))
                        .toStdString()}};
  if (const QString type = trimRecordText(r.type); !type.isEmpty()) out["type"] = type.toStdString();
  if (const auto v = tryParseRecordNumericValue(r.value)) {
    out["value"] = real(*v);
    out["unit"] = trimRecordText(r.unit).toStdString();
  }
  if (includeDescription && !r.desc.isEmpty()) {
    const QList<uint> points = r.desc.toUcs4();
    if (points.size() > 160) {
      out["desc"] = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 160).toStdString();
      out["descTruncated"] = true;
    } else {
      out["desc"] = r.desc.toStdString();
    }
  }
  return out;
}

Json buildRecordAiNumericData(const QList<RecordItem>& records, const DateTime& now) {
  QList<NumericGroup> groups;
  QHash<QString, qsizetype> index;
  for (const RecordItem& r : records) {
    const auto v = tryParseRecordNumericValue(r.value);
    if (!v) continue;
    QString type = trimRecordText(r.type);
    if (type.isEmpty()) type = QStringLiteral("未分类");
    const QString unit = trimRecordText(r.unit);
    const QString key = QString::number(type.size()) + u':' + type + unit;
    auto it = index.find(key);
    if (it == index.end()) {
      it = index.insert(key, groups.size());
      groups.append(NumericGroup{type, unit, {}, {}});
    }
    groups[*it].records << r;
    groups[*it].values << *v;
  }
  std::sort(groups.begin(), groups.end(), [](const NumericGroup& a, const NumericGroup& b) {
    if (a.records.size() != b.records.size()) return a.records.size() > b.records.size();
    if (a.type != b.type) return a.type < b.type;  // UTF-16 code units
    return a.unit < b.unit;
  });
  Json list = Json::array();
  for (qsizetype i = 0; i < groups.size() && i < 16; ++i) list.push_back(groups[i].toPayload());
  Json out{{"numericAggregation", groups.size() < 2 ? "singleGroup" : "byTypeAndUnit"},
           {"numericGroupCount", groups.size()},
           {"numericGroups", std::move(list)}};
  if (groups.size() == 1) {
    const NumericGroup& g = groups.first();
    const Json stats = calculateRecordStats(g.records, now);
    Json comparison{
        {"week", Json{{"current", stats["thisWeekValue"]}, {"previous", stats["lastWeekValue"]}}},
        {"month", Json{{"current", stats["thisMonthValue"]}, {"previous", stats["lastMonthValue"]}}},
        {"year", Json{{"current", stats["thisYearValue"]}, {"previous", stats["lastYearValue"]}}}};
    double sum = 0;
    for (double v : g.values) sum += v;
    if (std::isfinite(sum)) comparison["totalValue"] = sum;
    comparison["summary"] = g.toPayload();
    out["numericComparison"] = std::move(comparison);
  }
  return out;
}

QByteArray recordAiPayloadText(const Json& payload) {
  QString text = QString::fromStdString(payload.dump(2));
  text.replace(u'<', QLatin1String("\\u003c"));
  text.replace(u'>', QLatin1String("\\u003e"));
  text.replace(u'&', QLatin1String("\\u0026"));
  text.replace(QChar(0x2028), QLatin1String("\\u2028"));
  text.replace(QChar(0x2029), QLatin1String("\\u2029"));
  return text.toUtf8();
}

void boundRecordAiPayload(Json& payload, qsizetype budget) {
  const auto length = [&](const char* key) -> qsizetype {
    return payload.contains(key) && payload[key].is_array() ? qsizetype(payload[key].size()) : 0;
  };
  const auto updateCoverage = [&] {
    Json& sampling = payload["sampling"];
    const qint64 all = sampling.value("allRecordsCount", qint64(0));
    const qint64 types = sampling.value("allTypesCount", qint64(0));
    const qint64 groups = payload.value("numericGroupCount", qint64(0));
    sampling["recentRecordsIncluded"] = length("recentRecords");
    sampling["recentIntervalsIncluded"] = length("recentIntervals");
    sampling["recordsTruncated"] = length("recentRecords") < all;
    sampling["typeDistributionIncluded"] = length("typeDistribution");
    sampling["typeDistributionTruncated"] = length("typeDistribution") < types;
    sampling["numericGroupsIncluded"] = length("numericGroups");
    sampling["numericGroupsTruncated"] = length("numericGroups") < groups;
  };
  const auto overBudget = [&] { return recordAiPayloadText(payload).size() > budget; };
  updateCoverage();
  if (overBudget()) {
    payload.erase("numericComparison");
    if (payload.contains("summary") && payload["summary"].is_object()) payload["summary"]["unit"] = "";
    if (payload.contains("recentRecords") && payload["recentRecords"].is_array())
      for (Json& sample : payload["recentRecords"])
        if (sample.is_object() && sample.contains("desc")) {
          sample.erase("desc");
          sample["descTruncated"] = true;
        }
  }
  for (const char* key : {"recentRecords", "recentIntervals", "typeDistribution", "numericGroups"}) {
    while (length(key) > 0 && overBudget()) {
      payload[key].erase(payload[key].size() - 1);
      updateCoverage();
    }
  }
  updateCoverage();
}

// --- the analysis payload ---

namespace {

const RecordAiActionConfig kRecordAiActionConfigs[] = {
    {RecordAiActionType::summarize, "summarize", "summarize", QStringLiteral("数据总结"),
     QStringLiteral("全面分析追踪规律与趋势"), "summarize", 0xFF2196F3},
    {RecordAiActionType::habitSuggest, "habit_suggest", "habitSuggest", QStringLiteral("习惯建议"),
     QStringLiteral("根据频率给出坚持策略"), "tips_and_updates_outlined", 0xFF4CAF50},
    {RecordAiActionType::nextPredict, "next_predict", "nextPredict", QStringLiteral("下次预测"),
     QStringLiteral("预测下次最佳时机并可创建提醒"), "next_plan", 0xFF673AB7},
    {RecordAiActionType::trendAnalyze, "trend_analyze", "trendAnalyze", QStringLiteral("趋势分析"),
     QStringLiteral("分析数值变化趋势与解读"), "trending_up", 0xFFFF9800},
    {RecordAiActionType::goalAdvisor, "goal_advisor", "goalAdvisor", QStringLiteral("目标建议"),
     QStringLiteral("制定可执行的短期追踪目标"), "flag_outlined", 0xFFF44336},
};

// Whole days, halves away from zero.
qint64 recordAiRoundDays(double days) { return qint64(std::llround(days)); }

double recordAiReadAverage(const Json& stats) {
  QString text = QStringLiteral("0.0");
  if (stats.is_object() && stats.contains("avgFrequency")) {
    const Json& v = stats["avgFrequency"];
    text = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
  }
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0;
}

}  // namespace

const RecordAiActionConfig& recordAiActionConfig(RecordAiActionType type) {
  return kRecordAiActionConfigs[int(type)];
}

QList<RecordAiActionType> recordAiMenuActions(bool hasNumeric) {
  QList<RecordAiActionType> out{RecordAiActionType::summarize, RecordAiActionType::habitSuggest,
                                RecordAiActionType::nextPredict};
  if (hasNumeric) out << RecordAiActionType::trendAnalyze;
  out << RecordAiActionType::goalAdvisor;
  return out;
}

DateTime suggestNextDate(const QList<RecordItem>& records, const QString& avgFrequency, const DateTime& now) {
  if (records.isEmpty()) return now.addDays(7);
  bool ok = false;
  double days = avgFrequency.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(days)) days = 7;
  const RecordItem& newest = records.first();
  return DateTime::local(newest.year, newest.month, newest.day).addDays(recordAiRoundDays(days));
}

Json buildRecordAiStatsPayload(const QList<RecordItem>& records, const Json& stats, RecordAiActionType action,
                               bool hasNumeric, const DateTime& now) {
  const RecordAiActionConfig& config = recordAiActionConfig(action);
  if (records.isEmpty()) {
    return Json{{"schemaVersion", 3},
                {"analysisType", config.name},
                {"summary",
                 Json{{"totalRecords", 0},
                      {"recordDays", 0},
                      {"spanDays", 0},
                      {"avgFrequencyDays", 0},
                      {"hasNumeric", hasNumeric},
                      {"unit", ""}}},
                {"sampling", Json{{"recentRecordLimit", 20}, {"recentIntervalLimit", 20}, {"monthlyBucketLimit", 6}}},
                {"recentRecords", Json::array()},
                {"recentIntervals", Json::array()},
                {"monthlyTrend", Json::array()},
                {"weekdayDistribution", Json::array()},
                {"typeDistribution", Json::array()},
                {"numericGroupCount", 0},
                {"numericGroups", Json::array()}};
  }
  QList<RecordItem> sorted = records;
  std::stable_sort(sorted.begin(), sorted.end(), [](const RecordItem& a, const RecordItem& b) {
    if (a.minuteKey() != b.minuteKey()) return a.minuteKey() > b.minuteKey();
    return a.id > b.id;
  });
  const RecordItem& newest = sorted.first();
  const RecordItem& oldest = sorted.last();
  const qint64 spanDays = DateTime::daysFromCivil(newest.year, newest.month, newest.day) -
                          DateTime::daysFromCivil(oldest.year, oldest.month, oldest.day);
  const double avg = recordAiReadAverage(stats);
  const Json numeric = buildRecordAiNumericData(hasNumeric ? sorted : QList<RecordItem>{}, now);
  const qint64 groupCount = numeric["numericGroupCount"].get<qint64>();
  const QString singleUnit = groupCount == 1
                                 ? QString::fromStdString(numeric["numericGroups"][0]["unit"].get<std::string>())
                                 : QString();
  Json recent = Json::array();
  for (qsizetype i = 0; i < sorted.size() && i < 20; ++i) recent.push_back(recordAiSample(sorted[i], true));
  const Json intervals = buildRecentIntervals(sorted);
  Json types = buildRecordTypeDistribution(sorted);
  const qsizetype allTypes = qsizetype(types.size());
  Json typeList = Json::array();
  for (qsizetype i = 0; i < allTypes && i < 20; ++i) typeList.push_back(types[size_t(i)]);
  const auto statOr = [&stats](const char* key, Json fallback) {
    return stats.is_object() && stats.contains(key) ? stats[key] : fallback;
  };
  const int streak = calculateRecordCurrentStreak(sorted, now);

  Json payload;
  payload["schemaVersion"] = 3;
  payload["analysisType"] = config.name;
  payload["summary"] = Json{{"firstDate", formatRecordDate(oldest).toStdString()},
                            {"lastDate", formatRecordDate(newest).toStdString()},
                            {"spanDays", spanDays},
                            {"totalRecords", statOr("count", Json(sorted.size()))},
                            {"recordDays", statOr("recordDays", Json(0))},
                            {"avgFrequencyDays", avg},
                            {"hasNumeric", hasNumeric},
                            {"unit", singleUnit.toStdString()},
                            {"isCheckIn", !hasNumeric},
                            {"currentStreakDays", streak},
                            {"chartRecommendedGranularity",
                             spanDays <= 45 ? "day" : spanDays > 365 ? "month" : "week"}};
  payload["sampling"] = Json{{"recentRecordLimit", 20},
                             {"recentIntervalLimit", 20},
                             {"monthlyBucketLimit", 6},
                             {"recentRecordsIncluded", recent.size()},
                             {"recentIntervalsIncluded", intervals.size()},
                             {"allRecordsCount", sorted.size()},
                             {"allTypesCount", allTypes},
                             {"numericGroupLimit", 16},
                             {"recordsTruncated", sorted.size() > 20}};
  const auto pair = [&](const char* current, const char* previous) {
    return Json{{"current", statOr(current, Json())}, {"previous", statOr(previous, Json())}};
  };
  payload["frequencyComparison"] =
      Json{{"week", pair("thisWeek", "lastWeek")}, {"month", pair("thisMonth", "lastMonth")},
           {"year", pair("thisYear", "lastYear")}};
  payload["recentRecords"] = std::move(recent);
  payload["recentIntervals"] = intervals;
  payload["monthlyTrend"] = buildMonthlyTrend(sorted, groupCount == 1, now);
  payload["weekdayDistribution"] = buildWeekdayDistribution(sorted);
  payload["typeDistribution"] = std::move(typeList);
  for (const char* key : {"numericAggregation", "numericGroupCount", "numericGroups", "numericComparison"})
    if (numeric.contains(key)) payload[key] = numeric[key];
  if (action == RecordAiActionType::nextPredict && avg > 0) {
    const DateTime next = DateTime::local(newest.year, newest.month, newest.day).addDays(recordAiRoundDays(avg));
    payload["predictionHint"] = Json{{"latestRecordDate", formatRecordDate(newest).toStdString()},
                                     {"avgIntervalDays", avg},
                                     {"suggestedNextDate", formatRecordDate(next).toStdString()}};
  }
  boundRecordAiPayload(payload);
  return payload;
}
