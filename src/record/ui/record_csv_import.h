#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class Engine;
class QWidget;

// What the import read from the chosen file, off the UI thread.
struct RecordCsvImportFile {
  static constexpr qint64 maxBytes = 10 * 1024 * 1024;
  QByteArray bytes;
  QString error;  // the sentence to show; empty when the bytes are there
  [[nodiscard]] static RecordCsvImportFile read(const QString& path);
};

// The confirmation text of an import plan: the trackers kept, the counts and
// the duplicate rule, line by line.
[[nodiscard]] QString recordCsvImportSummary(const QStringList& trackerNames, int totalCount, int newCount,
                                             int duplicateCount, int sameMinuteCount);

// The record import: pick a CSV file, plan the new rows, ask for the system's
// authentication when a locked tracker is among them, confirm the counts, store
// and queue the records for the cloud. `done(true)` only when records were
// stored; every outcome is told in a toast (or silently where the user's own
// choice ended it). While one import runs, another answers false at once.
void importRecordCsv(Engine& engine, QWidget* context, std::function<void(bool)> done);
