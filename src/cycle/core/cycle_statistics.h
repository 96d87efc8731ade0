#pragma once

#include "cycle/core/cycle_model.h"

#include <QList>
#include <QPair>

#include <optional>
#include <utility>

// One measured length: the start of the period it belongs to and its days.
struct CycleSample {
  QDate start;
  int days = 0;
  bool operator==(const CycleSample&) const = default;
};

// Cycle and period lengths over every recorded period (the newest 12 of each),
// without the prediction's limits on usable lengths.
class CycleStatistics final {
 public:
  explicit CycleStatistics(const QList<CyclePeriod>& periods);

  [[nodiscard]] const QList<CycleSample>& cycles() const { return _cycles; }
  [[nodiscard]] const QList<CycleSample>& bleeding() const { return _bleeding; }
  [[nodiscard]] static std::optional<std::pair<int, int>> range(const QList<CycleSample>& samples);
  [[nodiscard]] static std::optional<double> average(const QList<CycleSample>& samples);
  [[nodiscard]] std::optional<std::pair<int, int>> cycleRange() const { return range(_cycles); }
  [[nodiscard]] std::optional<std::pair<int, int>> bleedingRange() const { return range(_bleeding); }
  // The latest cycle minus the one before it; none with fewer than two.
  [[nodiscard]] std::optional<int> latestChange() const;

  static constexpr int keep = 12;

 private:
  QList<CycleSample> _cycles;
  QList<CycleSample> _bleeding;
};

// How the daily records of the last 90 days read.
class CycleFeelingStatistics final {
 public:
  CycleFeelingStatistics(const QList<CycleDay>& days, const DateTime& now);

  [[nodiscard]] QDate start() const { return _start; }
  [[nodiscard]] QDate end() const { return _end; }
  [[nodiscard]] int recordedDays() const { return _recordedDays; }
  [[nodiscard]] int notesDays() const { return _notesDays; }
  // Level → days, levels in the order first met.
  [[nodiscard]] const QList<std::pair<int, int>>& flowCounts() const { return _flowCounts; }
  [[nodiscard]] const QList<std::pair<int, int>>& painCounts() const { return _painCounts; }
  // Symptom key → days, most frequent first, then by key.
  [[nodiscard]] const QList<std::pair<QString, int>>& symptomCounts() const { return _symptomCounts; }
  [[nodiscard]] int flowReportedDays() const;
  [[nodiscard]] int painReportedDays() const;
  // Days of pain above "不痛".
  [[nodiscard]] int painfulDays() const;

  static constexpr int windowDays = 90;

 private:
  QDate _start;
  QDate _end;
  int _recordedDays = 0;
  int _notesDays = 0;
  QList<std::pair<int, int>> _flowCounts;
  QList<std::pair<int, int>> _painCounts;
  QList<std::pair<QString, int>> _symptomCounts;
};
