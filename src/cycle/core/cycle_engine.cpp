#include "cycle/core/cycle_engine.h"

#include <algorithm>
#include <cmath>

std::optional<QDate> CyclePrediction::estimatedOvulation() const {
  if (!center) return std::nullopt;
  return center->addDays(-14);
}

QList<CyclePeriodEstimate> CyclePrediction::periodEstimates() const {
  QList<CyclePeriodEstimate> out;
  if (!center) return out;
  for (int i = 0; i < 3; ++i) {
    const QDate start = center->addDays(qint64(i) * cycleLength);
    out << CyclePeriodEstimate{i, start, start.addDays(periodLength - 1)};
  }
  return out;
}

CyclePhase CyclePrediction::phaseFor(const QDate& day, const QList<CyclePeriod>& periods, const QDate& today) const {
  for (const CyclePeriod& p : periods)
    if (p.contains(day, today)) return CyclePhase::period;
  if (currentStart && currentEnd && day >= *currentStart && day <= *currentEnd) return CyclePhase::predictedPeriod;
  if (!center) return CyclePhase::none;
  for (const CyclePeriodEstimate& e : periodEstimates())
    if (day >= e.start && day <= e.end) return CyclePhase::predictedPeriod;
  if (periods.isEmpty()) return CyclePhase::none;
  QDate latestStart = periods.first().start;
  for (const CyclePeriod& p : periods) latestStart = std::max(latestStart, p.start);
  if (day < latestStart) return CyclePhase::none;
  const QDate ovulation = *estimatedOvulation();
  if (day == ovulation) return CyclePhase::ovulation;
  if (day >= ovulation.addDays(-5) && day <= ovulation.addDays(1)) return CyclePhase::fertile;
  return CyclePhase::none;
}

int CycleEngine::_median(QList<int> values) {
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  if (n % 2 == 1) return values.at(n / 2);
  // Day counts are positive, so rounding half up is rounding half away from zero.
  return int(std::lround((values.at(n / 2 - 1) + values.at(n / 2)) / 2.0));
}

CyclePrediction CycleEngine::predict(const QList<CyclePeriod>& periodsIn, const CycleSettings& settings,
                                     const DateTime& now) {
  const QDate today = cycleDateOnly(now);
  QList<CyclePeriod> periods = periodsIn;
  std::stable_sort(periods.begin(), periods.end(),
                   [](const CyclePeriod& a, const CyclePeriod& b) { return a.start < b.start; });
  const qsizetype n = periods.size();

  QList<int> recent;
  for (qsizetype i = std::max<qsizetype>(1, n - 6); i < n; ++i)
    recent << int(cycleDaysBetween(periods.at(i - 1).start, periods.at(i).start));
  QList<int> usable;
  for (int days : recent)
    if (days >= 15 && days <= 90) usable << days;
  QList<int> periodLengths;
  for (qsizetype i = n - 1; i >= 0 && periodLengths.size() < 6; --i) {
    const auto d = periods.at(i).duration();
    if (d && *d >= 1 && *d <= 30) periodLengths << *d;
  }

  CyclePrediction out;
  out.cycleLength = usable.size() >= 2 ? _median(usable) : settings.cycleLength;
  out.periodLength = !periodLengths.isEmpty() ? _median(periodLengths) : settings.periodLength;

  if (n == 0) {
    out.state = CyclePredictionState::empty;
    return out;
  }
  if (settings.predictionPaused) {
    out.state = CyclePredictionState::paused;
    return out;
  }
  for (qsizetype i = 0; i < n; ++i) {
    const CyclePeriod& p = periods.at(i);
    if ((i < n - 1 && !p.end) || (i > 0 && periods.at(i - 1).end && p.start <= *periods.at(i - 1).end)) {
      out.state = CyclePredictionState::incomplete;
      return out;
    }
  }
  const CyclePeriod& newest = periods.last();
  if (!newest.end) {
    const QDate projected = newest.start.addDays(settings.periodLength - 1);
    if (projected > today) {
      out.currentStart = newest.start;
      out.currentEnd = projected;
    }
  }
  if (usable.size() != recent.size()) {
    out.state = CyclePredictionState::incomplete;
    return out;
  }
  const int spread = usable.isEmpty() ? 0
                                      : *std::max_element(usable.begin(), usable.end()) -
                                            *std::min_element(usable.begin(), usable.end());
  if (spread > 14) {
    out.state = CyclePredictionState::variable;
    return out;
  }
  const QDate next = newest.start.addDays(out.cycleLength);
  const QDate reference = newest.end.value_or(today);
  if (reference >= next) {
    out.state = CyclePredictionState::incomplete;
    return out;
  }
  if (cycleDaysBetween(next, today) > 14) {
    out.state = CyclePredictionState::overdue;
    return out;
  }
  int width = 3;
  if (usable.size() < 2) {
    out.state = CyclePredictionState::preliminary;
  } else {
    out.state = CyclePredictionState::estimated;
    width = std::clamp((spread + 1) / 2, 2, 7);
  }
  out.center = next;
  out.windowStart = next.addDays(-width);
  out.windowEnd = next.addDays(width);
  return out;
}

DateTime cycleLocalMoment(const QDate& day, int minuteOfDay) {
  return DateTime::local(day.year(), day.month(), day.day(), minuteOfDay / 60, minuteOfDay % 60).toUtc();
}

std::optional<DateTime> cycleReminderTime(int daysBefore, int minuteOfDay, const DateTime& now,
                                          const QDate& windowEnd, const QDate& windowStart) {
  const DateTime planned = cycleLocalMoment(windowStart.addDays(-daysBefore), minuteOfDay);
  if (planned.isAfter(now)) return planned;
  const QDate today = cycleDateOnly(now);
  DateTime candidate = cycleLocalMoment(today, minuteOfDay);
  if (!candidate.isAfter(now)) candidate = cycleLocalMoment(today.addDays(1), minuteOfDay);
  const DateTime limit = cycleLocalMoment(windowEnd.addDays(1), 0);
  if (candidate.isBefore(limit)) return candidate;
  return std::nullopt;
}
