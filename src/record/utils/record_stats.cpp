#include "record/utils/record_stats.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace {

qint64 civilDay(const RecordItem& r) { return DateTime::daysFromCivil(r.year, r.month, r.day); }
qint64 civilDay(const DateTime& d) { return DateTime::daysFromCivil(d.year(), d.month(), d.day()); }

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

bool isRecordSpace(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

bool isRecordDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// A plain decimal: [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, ASCII digits
// only. Written out rather than as a pattern: values are read tens of thousands at a time.
bool isRecordDecimal(QStringView t) {
  qsizetype i = 0;
  const qsizetype n = t.size();
  const auto digits = [&] {
    const qsizetype from = i;
    while (i < n && isRecordDigit(t[i])) ++i;
    return i - from;
  };
  if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
  const qsizetype whole = digits();
  qsizetype fraction = 0;
  if (i < n && t[i] == u'.') {
    ++i;
    fraction = digits();
  }
  if (whole == 0 && fraction == 0) return false;
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    if (digits() == 0) return false;
  }
  return i == n;
}

}  // namespace

QString trimRecordText(const QString& text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && isRecordSpace(text[from])) ++from;
  while (to > from && isRecordSpace(text[to - 1])) --to;
  return text.mid(from, to - from);
}

std::optional<double> tryParseRecordNumericValue(const QString& text) {
  const QString t = trimRecordText(text);
  if (!isRecordDecimal(t)) return std::nullopt;
  // The text is ASCII now: from_chars reads it far quicker than toDouble. It takes no "+".
  char buffer[64];
  const qsizetype from = t.front() == u'+' ? 1 : 0;
  if (t.size() - from > qsizetype(sizeof buffer)) {
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
  }
  for (qsizetype i = from; i < t.size(); ++i) buffer[i - from] = char(t[i].unicode());
  double v = 0;
  const char* end = buffer + (t.size() - from);
  const auto [ptr, error] = std::from_chars(buffer, end, v);
  // Out of range (1e999) is no number; a finite one read whole is all that counts.
  if (error != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool hasNumericRecordValues(const QList<RecordItem>& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const RecordItem& r) { return tryParseRecordNumericValue(r.value).has_value(); });
}

QSet<QString> recordNumericUnits(const QList<RecordItem>& records) {
  QSet<QString> units;
  for (const RecordItem& r : records)
    if (tryParseRecordNumericValue(r.value)) units.insert(trimRecordText(r.unit));
  return units;
}

QString detectRecordUnit(const QList<RecordItem>& records) {
  for (const RecordItem& r : records)
    if (!r.unit.isEmpty() && tryParseRecordNumericValue(r.value)) return r.unit;
  return {};
}

DateTime recordDateOnly(const RecordItem& record) { return DateTime::local(record.year, record.month, record.day); }

QString formatRecordDate(const DateTime& date) {
  return QString::number(date.year()) + u'-' + QString::number(date.month()).rightJustified(2, u'0') + u'-' +
         QString::number(date.day()).rightJustified(2, u'0');
}

QString formatRecordDate(const RecordItem& r) {
  return QString::number(r.year) + u'-' + QString::number(r.month).rightJustified(2, u'0') + u'-' +
         QString::number(r.day).rightJustified(2, u'0');
}

int calculateRecordSpanDays(const QList<RecordItem>& records) {
  if (records.isEmpty()) return 0;
  return int(std::llabs(civilDay(records.last()) - civilDay(records.first())));
}

QString suggestRecordChartGranularity(const QList<RecordItem>& records) {
  const int span = calculateRecordSpanDays(records);
  if (span <= 45) return QStringLiteral("day");
  if (span > 365) return QStringLiteral("month");
  return QStringLiteral("week");
}

int calculateRecordCurrentStreak(const QList<RecordItem>& records, const DateTime& now) {
  if (records.isEmpty()) return 0;
  std::set<qint64> days;
  for (const RecordItem& r : records) days.insert(civilDay(r));
  const qint64 today = civilDay(now);
  qint64 day = std::min(*days.rbegin(), today);
  int streak = 0;
  while (days.count(day)) {
    ++streak;
    --day;
  }
  return streak;
}

Json calculateRecordStats(const QList<RecordItem>& records, const DateTime& now) {
  const QSet<QString> units = recordNumericUnits(records);
  const bool canShow = units.size() == 1;
  const int lastMonthYear = now.month() == 1 ? now.year() - 1 : now.year();
  const int lastMonth = now.month() == 1 ? 12 : now.month() - 1;
  struct Period {
    int count = 0;
    double value = 0;
  };
  Period thisWeek, thisMonth, thisYear, lastWeek, lastMonthP, lastYear;
  double total = 0;
  QSet<qint64> recordDays;
  for (const RecordItem& r : records) {
    recordDays.insert(civilDay(r));
    const double v = canShow ? tryParseRecordNumericValue(r.value).value_or(0) : 0;
    total += v;
    const auto add = [v](Period& p) {
      ++p.count;
      p.value += v;
    };
    // Rolling windows of whole elapsed days since the record's midnight, cut
    // toward zero: a record of tomorrow (less than a day ahead) is in this week.
    const qint64 d = recordDateOnly(r).durationTo(now).count() / kMicrosPerDay;
    if (d >= 0 && d <= 6) add(thisWeek);
    if (d >= 7 && d <= 13) add(lastWeek);
    if (r.year == now.year() && r.month == now.month()) add(thisMonth);
    if (r.year == lastMonthYear && r.month == lastMonth) add(lastMonthP);
    if (r.year == now.year()) add(thisYear);
    if (r.year == now.year() - 1) add(lastYear);
  }
  const int span = calculateRecordSpanDays(records);
  const QString avg = recordDays.isEmpty() ? QStringLiteral("0.0") : oneDecimal(double(std::max(span, 1)) / recordDays.size());
  return Json{{"count", records.size()},
              {"recordDays", recordDays.size()},
              {"avgFrequency", avg.toStdString()},
              {"totalValue", oneDecimal(total).toStdString()},
              {"unit", canShow ? units.begin()->toStdString() : std::string()},
              {"canShowNumericStats", canShow},
              {"hasMixedUnits", units.size() > 1},
              {"thisWeek", thisWeek.count},
              {"thisMonth", thisMonth.count},
              {"thisYear", thisYear.count},
              {"lastWeek", lastWeek.count},
              {"lastMonth", lastMonthP.count},
              {"lastYear", lastYear.count},
              {"thisWeekValue", oneDecimal(thisWeek.value).toStdString()},
              {"thisMonthValue", oneDecimal(thisMonth.value).toStdString()},
              {"thisYearValue", oneDecimal(thisYear.value).toStdString()},
              {"lastWeekValue", oneDecimal(lastWeek.value).toStdString()},
              {"lastMonthValue", oneDecimal(lastMonthP.value).toStdString()},
              {"lastYearValue", oneDecimal(lastYear.value).toStdString()}};
}

Json buildRecordTypeDistribution(const QList<RecordItem>& records) {
  QList<std::pair<QString, int>> counts;
  QHash<QString, qsizetype> index;
  for (const RecordItem& r : records) {
    QString key = trimRecordText(r.type);
    if (key.isEmpty()) key = QStringLiteral("未分类");
    auto it = index.find(key);
    if (it == index.end()) {
      index.insert(key, counts.size());
      counts.append({key, 1});
    } else {
      ++counts[*it].second;
    }
  }
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json out = Json::array();
  for (const auto& [type, count] : counts) out.push_back(Json{{"type", type.toStdString()}, {"count", count}});
  return out;
}

Json buildWeekdayDistribution(const QList<RecordItem>& records) {
  static const char* names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  int counts[7] = {};
  for (const RecordItem& r : records) {
    // 1970-01-01 was a Thursday.
    const qint64 days = civilDay(r);
    const int weekday = int(((days % 7) + 7 + 3) % 7);  // 0 = Monday
    ++counts[weekday];
  }
  Json out = Json::array();
  for (int i = 0; i < 7; ++i) out.push_back(Json{{"weekday", names[i]}, {"count", counts[i]}});
  return out;
}

Json buildMonthlyTrend(const QList<RecordItem>& records, bool includeValue, const DateTime& now) {
  struct Month {
    int year, month, count = 0;
    double value = 0;
  };
  QList<Month> months;
  for (int back = 5; back >= 0; --back) {
    int m = now.month() - back;
    int y = now.year();
    while (m < 1) {
      m += 12;
      --y;
    }
    months.append({y, m});
  }
  for (const RecordItem& r : records) {
    for (Month& m : months) {
      if (m.year != r.year || m.month != r.month) continue;
      ++m.count;
      if (const auto v = tryParseRecordNumericValue(r.value)) m.value += *v;
    }
  }
  Json out = Json::array();
  for (const Month& m : months) {
    Json item{{"month", QString(QString::number(m.year) + u'-' + QString::number(m.month).rightJustified(2, u'0')).toStdString()},
              {"count", m.count}};
    if (includeValue) item["value"] = oneDecimal(m.value).toStdString();
    out.push_back(std::move(item));
  }
  return out;
}

Json buildRecentIntervals(const QList<RecordItem>& records) {
  Json out = Json::array();
  const qsizetype pairs = std::min<qsizetype>(records.size() - 1, 20);
  for (qsizetype i = 0; i < pairs; ++i) {
    const RecordItem& newer = records[i];
    const RecordItem& older = records[i + 1];
    out.push_back(Json{{"fromDate", formatRecordDate(older).toStdString()},
                       {"toDate", formatRecordDate(newer).toStdString()},
                       {"intervalDays", civilDay(newer) - civilDay(older)}});
  }
  return out;
}
