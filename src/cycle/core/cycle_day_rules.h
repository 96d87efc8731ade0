#pragma once

#include "cycle/core/cycle_model.h"

#include <QList>

#include <optional>
#include <variant>

// What one "是"/"否" answer on one day does to the periods, decided before
// anything is written; the manager applies it only while the records still
// match `snapshot`.
struct CycleDayChange {
  QDate date;
  std::optional<bool> menstruating;
  QString snapshot;
  std::optional<CyclePeriod> existing;     // replaced or removed
  std::optional<CyclePeriod> replacement;  // stored (new, or the new form of `existing`)
  std::optional<QString> title;
  std::optional<QString> message;  // none: applied without asking
  QString confirmLabel;
  bool operator==(const CycleDayChange&) const = default;
};

// Compact JSON of the periods (by id), the usual length and the no-dates (sorted).
[[nodiscard]] QString cyclePeriodSnapshot(const QList<CyclePeriod>& periods, const QList<QDate>& noDates,
                                          int periodLength);

// The plan for `answer` on `day`; a CycleError for a future day or a bad length.
[[nodiscard]] std::variant<CycleDayChange, CycleError> planCycleDayChange(
    const QDate& day, std::optional<bool> answer, const QString& newId, const QList<QDate>& noDates,
    int periodLength, const QList<CyclePeriod>& periods, const DateTime& now);
