#pragma once

#include "record/record_item.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

// The five analyses the assistant offers for a tracker, in their menu order.
enum class RecordAiActionType { summarize = 0, habitSuggest = 1, nextPredict = 2, trendAnalyze = 3, goalAdvisor = 4 };

struct RecordAiActionConfig {
  RecordAiActionType type;
  const char* action;    // sent to the service: "next_predict"
  const char* name;      // in the payload: "nextPredict"
  QString title;
  QString subtitle;
  const char* icon;      // Material icon name
  quint32 color;         // ARGB
};

[[nodiscard]] const RecordAiActionConfig& recordAiActionConfig(RecordAiActionType type);
// The menu: `trendAnalyze` only for a tracker with numeric values.
[[nodiscard]] QList<RecordAiActionType> recordAiMenuActions(bool hasNumeric);

// The statistics payload sent with an analysis (schema 3), bounded to 20 KiB.
[[nodiscard]] Json buildRecordAiStatsPayload(const QList<RecordItem>& records, const Json& stats,
                                             RecordAiActionType action, bool hasNumeric, const DateTime& now);
// The newest record's date plus the average interval (7 days when it does not
// read); a week from now without records.
[[nodiscard]] DateTime suggestNextDate(const QList<RecordItem>& records, const QString& avgFrequency,
                                       const DateTime& now);

