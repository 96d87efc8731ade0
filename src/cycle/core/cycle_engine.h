#pragma once

#include "cycle/core/cycle_model.h"

#include <QList>

#include <optional>

// How far an account's records can be trusted for a prediction (index order
// matters: status texts and colours are picked by it).
enum class CyclePredictionState { empty = 0, paused = 1, preliminary = 2, estimated = 3, variable = 4, incomplete = 5, overdue = 6 };

// The phase of a calendar day, in the order of the phase colours.
enum class CyclePhase { none = 0, period = 1, predictedPeriod = 2, fertile = 3, ovulation = 4 };

struct CyclePeriodEstimate {
  int index = 0;
  QDate start;
  QDate end;
  bool operator==(const CyclePeriodEstimate&) const = default;
};

struct CyclePrediction {
  CyclePredictionState state = CyclePredictionState::empty;
  std::optional<QDate> center;  // first day of the next period (preliminary and estimated only)
  std::optional<QDate> windowStart;
  std::optional<QDate> windowEnd;
  int cycleLength = 28;
  int periodLength = 5;
  std::optional<QDate> currentStart;  // the going period while its projected end lies ahead
  std::optional<QDate> currentEnd;

  bool operator==(const CyclePrediction&) const = default;
  [[nodiscard]] std::optional<QDate> estimatedOvulation() const;
  // The next three periods from the centre; none without one.
  [[nodiscard]] QList<CyclePeriodEstimate> periodEstimates() const;
  [[nodiscard]] CyclePhase phaseFor(const QDate& day, const QList<CyclePeriod>& periods, const QDate& today) const;
};

// Turns recorded periods and settings into a prediction; pure and stateless.
class CycleEngine final {
 public:
  [[nodiscard]] static CyclePrediction predict(const QList<CyclePeriod>& periods, const CycleSettings& settings,
                                               const DateTime& now);
  // Median of day counts; an even count gives the mean rounded half away from zero.
  [[nodiscard]] static int _median(QList<int> values);
};

// The local reminder's moment before a predicted window: `daysBefore` days
// before its first day at `minuteOfDay`; a missed one moves to the next such
// time of day, never past the window's last day. An instant, or none.
[[nodiscard]] std::optional<DateTime> cycleReminderTime(int daysBefore, int minuteOfDay, const DateTime& now,
                                                        const QDate& windowEnd, const QDate& windowStart);
// Local midnight-relative moment of a day at a minute of the day, as an instant.
[[nodiscard]] DateTime cycleLocalMoment(const QDate& day, int minuteOfDay);
