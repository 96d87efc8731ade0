// The import plan against the record store (apart from the file format, so
// the parsers build without the store).
#include "record/record_manager.h"
#include "record/utils/record_csv.h"

QList<RecordItem> recordCsvSnapshot(RecordManager& manager) {
  QList<RecordItem> out;
  for (const RecordPtr& r : manager.allRecords()) {
    if (r->isDeleted) continue;
    RecordItem copy = *r;
    copy.name = manager.resolveCategoryName(r->name);
    out << copy;
  }
  return out;
}

std::variant<RecordCsvImportPlan, RecordCsvImportLimit> planRecordCsvImport(RecordManager& manager,
                                                                          const QList<RecordItem>& records) {
  QList<RecordItem> named;
  named.reserve(records.size());
  QSet<qint64> minutes;
  for (const RecordItem& r : records) {
    RecordItem copy = r;
    copy.name = manager.resolveCategoryName(r.name);
    named << copy;
    minutes.insert(r.minuteKey());
  }
  // Only stored records of a minute the file names can repeat one of its rows.
  QList<RecordItem> existing;
  for (const RecordPtr& r : manager.allRecords()) {
    if (r->isDeleted || !minutes.contains(r->minuteKey())) continue;
    RecordItem copy = *r;
    copy.name = manager.resolveCategoryName(r->name);
    existing << copy;
  }
  return RecordCsvImportPlan::build(named, existing);
}
