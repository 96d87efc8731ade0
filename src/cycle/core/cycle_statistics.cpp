#include "cycle/core/cycle_statistics.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

CycleStatistics::CycleStatistics(const QList<CyclePeriod>& periodsIn) {
  QList<CyclePeriod> periods = periodsIn;
  std::stable_sort(periods.begin(), periods.end(),
                   [](const CyclePeriod& a, const CyclePeriod& b) { return a.start < b.start; });
  for (qsizetype i = 0; i < periods.size(); ++i) {
    const CyclePeriod& p = periods.at(i);
    if (i > 0) _cycles << CycleSample{p.start, int(cycleDaysBetween(periods.at(i - 1).start, p.start))};
    if (const auto d = p.duration()) _bleeding << CycleSample{p.start, *d};
  }
  if (_cycles.size() > keep) _cycles = _cycles.mid(_cycles.size() - keep);
  if (_bleeding.size() > keep) _bleeding = _bleeding.mid(_bleeding.size() - keep);
}

std::optional<std::pair<int, int>> CycleStatistics::range(const QList<CycleSample>& samples) {
  if (samples.isEmpty()) return std::nullopt;
  auto [lo, hi] = std::minmax_element(samples.begin(), samples.end(),
                                      [](const CycleSample& a, const CycleSample& b) { return a.days < b.days; });
  return std::pair{lo->days, hi->days};
}

std::optional<double> CycleStatistics::average(const QList<CycleSample>& samples) {
  if (samples.isEmpty()) return std::nullopt;
  const double sum = std::accumulate(samples.begin(), samples.end(), 0.0,
                                     [](double s, const CycleSample& x) { return s + x.days; });
  return sum / double(samples.size());
}

std::optional<int> CycleStatistics::latestChange() const {
  if (_cycles.size() < 2) return std::nullopt;
  return _cycles.last().days - _cycles.at(_cycles.size() - 2).days;
}

namespace {
void cycleCountLevel(QList<std::pair<int, int>>& counts, int level) {
  for (auto& [l, n] : counts)
    if (l == level) {
      ++n;
      return;
    }
  counts.append({level, 1});
}
}  // namespace

CycleFeelingStatistics::CycleFeelingStatistics(const QList<CycleDay>& days, const DateTime& now)
    : _start(cycleDateOnly(now).addDays(-(windowDays - 1))), _end(cycleDateOnly(now)) {
  QHash<QString, int> symptoms;
  for (const CycleDay& day : days) {
    if (day.date < _start || day.date > _end) continue;
    if (day.hasFeelings()) ++_recordedDays;
    if (!day.notes.trimmed().isEmpty()) ++_notesDays;
    if (const int flow = day.effectiveFlowLevel(); flow > 0) cycleCountLevel(_flowCounts, flow);
    if (const int pain = day.effectivePainLevel(); pain > 0) cycleCountLevel(_painCounts, pain);
    const QSet<QString> distinct(day.symptoms.begin(), day.symptoms.end());
    for (const QString& key : distinct) ++symptoms[key];
  }
  for (auto it = symptoms.cbegin(); it != symptoms.cend(); ++it) _symptomCounts.append({it.key(), it.value()});
  std::sort(_symptomCounts.begin(), _symptomCounts.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
}

int CycleFeelingStatistics::flowReportedDays() const {
  int sum = 0;
  for (const auto& [level, n] : _flowCounts) sum += n;
  return sum;
}

int CycleFeelingStatistics::painReportedDays() const {
  int sum = 0;
  for (const auto& [level, n] : _painCounts) sum += n;
  return sum;
}

int CycleFeelingStatistics::painfulDays() const {
  int sum = 0;
  for (const auto& [level, n] : _painCounts)
    if (level > 1) sum += n;
  return sum;
}
