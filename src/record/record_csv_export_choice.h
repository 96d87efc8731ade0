#pragma once

#include "record/utils/record_csv.h"

#include <QStringList>

// The date presets of a tracker's CSV export: "全部时间", "最近 7 天",
// "最近 30 天", "自定义" (0 … 3).
[[nodiscard]] const QStringList& recordCsvExportPresetLabels();
// The options of a preset for the tracker; `today` is read anew each time.
[[nodiscard]] RecordCsvExportOptions recordCsvExportOptionsFor(int preset, const QString& name,
                                                               const DateTime& customStart,
                                                               const DateTime& customEnd, const DateTime& today);
// The preview line under the presets.
[[nodiscard]] QString recordCsvExportPreview(const RecordCsvExportOptions& options, const QList<RecordItem>& records);
