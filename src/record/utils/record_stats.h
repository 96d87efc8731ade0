#pragma once

#include "record/record_item.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The numbers the record screens and the assistant show, as pure functions
// over the records they are given (deleted or not, in the given order). Dates
// are the records' wall-clock dates; `now` is the local clock's.

// The trimmed text as a finite decimal real ("12.5", ".5", "-1e3"); none for
// anything else ("12kg", "1,5", "inf").
[[nodiscard]] std::optional<double> tryParseRecordNumericValue(const QString& text);
// Trimming as the record files and statistics use it: Unicode white space and U+FEFF.
[[nodiscard]] QString trimRecordText(const QString& text);
[[nodiscard]] bool hasNumericRecordValues(const QList<RecordItem>& records);
// The trimmed units of the records with a numeric value ("" for blank).
[[nodiscard]] QSet<QString> recordNumericUnits(const QList<RecordItem>& records);
// The untrimmed unit of the first numeric record with a unit; "" when none.
[[nodiscard]] QString detectRecordUnit(const QList<RecordItem>& records);

[[nodiscard]] DateTime recordDateOnly(const RecordItem& record);
// 2024-03-07.
[[nodiscard]] QString formatRecordDate(const DateTime& date);
[[nodiscard]] QString formatRecordDate(const RecordItem& record);
// Calendar days between the dates of the first and the last record.
[[nodiscard]] int calculateRecordSpanDays(const QList<RecordItem>& records);
// "day" up to 45 days, "week" up to 365, "month" beyond.
[[nodiscard]] QString suggestRecordChartGranularity(const QList<RecordItem>& records);
// Consecutive record days ending at the latest record day not after today.
[[nodiscard]] int calculateRecordCurrentStreak(const QList<RecordItem>& records, const DateTime& now);
// Counts and value totals overall and of this and the previous week (rolling
// seven calendar days), month and year.
[[nodiscard]] Json calculateRecordStats(const QList<RecordItem>& records, const DateTime& now);
[[nodiscard]] Json buildRecordTypeDistribution(const QList<RecordItem>& records);
[[nodiscard]] Json buildWeekdayDistribution(const QList<RecordItem>& records);
// The six months ending with now's, oldest first.
[[nodiscard]] Json buildMonthlyTrend(const QList<RecordItem>& records, bool includeValue, const DateTime& now);
// Intervals between neighbours of the 21 newest records (given newest first).
[[nodiscard]] Json buildRecentIntervals(const QList<RecordItem>& records);
