#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The cycle-tracking entities: recorded periods, daily records and the
// account's settings, their JSON payloads (the text stored in cycle.db and
// exchanged with the cloud) and the checks a period must pass before it is
// stored. Every date here is a plain calendar day (QDate), so a zone whose
// clocks skip midnight loses no day; moments appear only at the edges.

// A failure of this subsystem. `format`: bad data; `state`: refused in the
// present state; `other`: anything else (a value of the wrong JSON type, a
// store that failed), shown as the generic text.
struct CycleError {
  enum class Kind { format, state, other };
  Kind kind = Kind::other;
  QString message;
  bool operator==(const CycleError&) const = default;
  [[nodiscard]] static CycleError format(QString message) { return {Kind::format, std::move(message)}; }
  [[nodiscard]] static CycleError state(QString message) { return {Kind::state, std::move(message)}; }
  [[nodiscard]] static CycleError other(QString message) { return {Kind::other, std::move(message)}; }
};

// The text to show for a failure.
[[nodiscard]] QString cycleErrorMessage(const CycleError& error);
[[nodiscard]] QString cycleGenericErrorText();

// --- calendar days ---
// The local calendar day of a moment.
[[nodiscard]] QDate cycleDateOnly(const DateTime& moment);
[[nodiscard]] inline QDate cycleAddDays(const QDate& day, qint64 n) { return day.addDays(n); }
// "2024-03-05", the year padded to 4 digits.
[[nodiscard]] QString cycleDateKey(const QDate& day);
// Whole days from a to b (negative when b is earlier).
[[nodiscard]] inline qint64 cycleDaysBetween(const QDate& a, const QDate& b) { return a.daysTo(b); }
// "3月5日".
[[nodiscard]] QString cycleMonthDayText(const QDate& day);
// A "yyyy-MM-dd" value of a payload; null counts as the empty text.
[[nodiscard]] std::optional<QDate> cycleParseDate(const Json& value, CycleError* error);
// Text length in Unicode code points.
[[nodiscard]] qsizetype cycleCodePoints(const QString& text);
// A version-4 UUID in the 8-4-4-4-12 form.
[[nodiscard]] QString cycleNewUuid();
[[nodiscard]] bool cycleIsUuid(const QString& text);

inline constexpr int cycleNotesLimit = 2000;
inline constexpr int cycleSchemaVersion = 1;

// The seven symptom keys in display order, and their labels.
[[nodiscard]] const QStringList& cycleSymptomKeys();
[[nodiscard]] QString cycleSymptomLabel(const QString& key);
// Labels of the six-step scales (level 0 … 5).
[[nodiscard]] QString cycleFlowLevelLabel(int level);
[[nodiscard]] QString cyclePainLevelLabel(int level);
// Code ↔ level of the two scales.
[[nodiscard]] int cycleFlowCodeToLevel(int code);
[[nodiscard]] int cyclePainCodeToLevel(int code);
[[nodiscard]] int cycleFlowLevelToCode(int level);
[[nodiscard]] int cyclePainLevelToCode(int level);

struct CycleDayDetails {
  int color = 0;
  int mood = 0;
  int discharge = 0;
  std::optional<int> timeMinutes;
  std::optional<bool> intimacy;
  std::optional<double> temperature;
  std::optional<double> weight;
  std::optional<int> flowLevel;
  std::optional<int> painLevel;
  std::optional<bool> menstruating;

  bool operator==(const CycleDayDetails&) const = default;
  [[nodiscard]] bool isEmpty() const;
  [[nodiscard]] CycleDayDetails withMenstruation(std::optional<bool> value) const {
    CycleDayDetails copy = *this;
    copy.menstruating = value;
    return copy;
  }
  [[nodiscard]] Json toJson() const;
  [[nodiscard]] static std::optional<CycleDayDetails> fromJson(const Json& map, CycleError* error);
};

struct CycleDay {
  QDate date;
  int flow = 0;
  int pain = 0;
  QStringList symptoms;
  QString notes;
  CycleDayDetails details;

  bool operator==(const CycleDay&) const = default;
  [[nodiscard]] QString id() const { return cycleDateKey(date); }
  [[nodiscard]] bool isEmpty() const;
  [[nodiscard]] bool hasFeelings() const;
  [[nodiscard]] int effectiveFlowLevel() const;
  [[nodiscard]] int effectivePainLevel() const;
  [[nodiscard]] std::optional<QString> flowDescription() const;
  [[nodiscard]] std::optional<QString> painDescription() const;
  [[nodiscard]] CycleDay withMenstruation(std::optional<bool> value) const {
    CycleDay copy = *this;
    copy.details = details.withMenstruation(value);
    return copy;
  }
  [[nodiscard]] Json toJson() const;
  [[nodiscard]] static std::optional<CycleDay> fromJson(const Json& map, CycleError* error);
};

struct CyclePeriod {
  QString id;
  QDate start;
  std::optional<QDate> end;  // none while going on
  QString notes;

  bool operator==(const CyclePeriod&) const = default;
  [[nodiscard]] std::optional<int> duration() const;
  // The last day, or today while going on.
  [[nodiscard]] QDate endOr(const QDate& today) const { return end ? *end : today; }
  [[nodiscard]] bool contains(const QDate& day, const QDate& today) const;
  [[nodiscard]] Json toJson() const;
  [[nodiscard]] static std::optional<CyclePeriod> fromJson(const Json& map, CycleError* error);
};

struct CycleSettings {
  int cycleLength = 28;
  int periodLength = 5;
  bool predictionPaused = false;
  bool reminders = false;
  int reminderDays = 2;
  int reminderMinutes = 540;
  QString reminderRuleId;
  QString reminderTimezone;

  bool operator==(const CycleSettings&) const = default;
  [[nodiscard]] bool hasReminderRule() const { return !reminderRuleId.isEmpty(); }
  [[nodiscard]] Json toJson() const;
  [[nodiscard]] static std::optional<CycleSettings> fromJson(const Json& map, CycleError* error);
};

// Nothing when the period may be stored beside `others`; else why not.
[[nodiscard]] std::optional<CycleError> validateCyclePeriod(const CyclePeriod& period,
                                                            const QList<CyclePeriod>& others, const DateTime& now);

// The payload of a deleted entity: only its identity.
[[nodiscard]] Json cycleTombstonePayload(const Json& payload);
// "entity_type:uuid" of a payload, or none when either is missing or not text.
[[nodiscard]] std::optional<QString> cycleEntityKeyOf(const Json& payload);
// Whether `key` is the entity key of the payload.
[[nodiscard]] bool cycleIsEntityKeyOf(const QString& key, const Json& payload);
// A member of a JSON object; null when absent or not an object.
[[nodiscard]] const Json* cycleMember(const Json& map, const char* key);
