#include "record/utils/record_ai_payload.h"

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
