#pragma once

#include "utils/json.h"

#include <QList>

// The server-reminder rows cut into requests: rows are grouped by client id
// (trimmed; a row without one is a group of its own), groups keep the order of
// their first row and are never split, and a batch holds at most
// `maxBatchRows` rows unless it is one group larger than that, which stands
// alone.
inline constexpr int kReminderBatchRows = 200;
[[nodiscard]] QList<QList<Json>> buildReminderBatches(const QList<Json>& rows, int maxBatchRows = kReminderBatchRows);
