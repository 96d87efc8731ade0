#pragma once

#include "record/record_item.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>

// Pieces of the statistics payload sent with the assistant's analysis of a
// tracker, and its size limit.

// Numeric records grouped by trimmed type and unit, largest groups first (at
// most 16 listed), with a this/previous comparison (periods around `now`) for
// a single group.
[[nodiscard]] Json buildRecordAiNumericData(const QList<RecordItem>& records, const DateTime& now);
// The compact form of one record in every record list of the payload.
[[nodiscard]] Json recordAiSample(const RecordItem& record, bool includeDescription = true);
// The payload's JSON text as it is measured: two-space indentation, with
// "<", ">", "&", U+2028 and U+2029 escaped (six bytes each), in UTF-8.
[[nodiscard]] QByteArray recordAiPayloadText(const Json& payload);
// Cuts the payload in a fixed order until its text fits in `budget` bytes,
// keeping its coverage figures ("sampling") true to what is left.
void boundRecordAiPayload(Json& payload, qsizetype budget = 20480);
