#pragma once

#include "note/note_item.h"
#include "record/record_item.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class Engine;

// Moves what the previous generation of the app kept locally and never sent
// to the cloud into the current stores, once, at start-up. The old files lie
// in "<data dir>/databases/tavurion"; each step reads its file through a
// read-only connection, converts every row first (a row that does not convert
// is skipped and logged), writes them all in one transaction and only then
// removes the old file; a file that left rows behind is kept aside in
// "<data dir>/databases/legacy_left_behind" instead. A file that does not read
// at all (damaged, no database, a folder in its place) is moved there whole
// and the user told, and the other files are imported all the same. A failed
// write leaves nothing written and the file for the next start. The folder and
// its files are the whole state.
class LegacyLocalDataImporter final {
 public:
  explicit LegacyLocalDataImporter(Engine& engine) : _engine(engine) {}

  // Empty: done (or nothing to do); else the error of the step that stopped it.
  QCoro::Task<QString> importIfNeeded();

  [[nodiscard]] static QString legacyFolder(const QString& dataDir);
  [[nodiscard]] static QString leftBehindFolder(const QString& dataDir);

  // ---- the row readers (pure: the tests read them)
  [[nodiscard]] static qint64 _readInt(const Json& value, qint64 fallback = 0);
  [[nodiscard]] static bool _readFlag(const Json& value);
  [[nodiscard]] static QString _extractLegacyNoteTitle(const QString& content);
  [[nodiscard]] static NoteItem _noteFromRow(const Json& row, const DateTime& now);
  [[nodiscard]] static qint64 _legacyRecordUpdatedAtMs(const Json& row, qint64 nowMs);
  [[nodiscard]] static RecordItem _recordFromRow(const Json& row, qint64 nowMs);
  // Event types 0, 1, 2, 4 and 8; the others were never events of the calendar.
  [[nodiscard]] static bool _isMigratableLegacyEvent(const Json& row);

 private:
  struct Rows {
    QList<Json> rows;
    QString error;         // the file could not be read for now (another program holds it)
    bool damaged = false;  // the file does not read: it was kept aside and the user told
  };
  // The rows neither deleted nor ever synced, read on a worker.
  QCoro::Task<Rows> _readRows(const QString& file, const QString& table);
  // A file that does not read is moved whole to the left-behind folder, and
  // the user hears of it.
  void _keepDamagedLegacyFile(const QString& file, const QString& why);
  // The old file goes once its rows are written: removed, or kept aside when
  // some of its rows could not be converted.
  void _finishLegacyFile(const QString& file, bool leftRowsBehind);
  void _deleteLegacyDbFiles(const QString& file);

  QCoro::Task<QString> _importLegacyEventsAndCategories();
  QCoro::Task<QString> _importLegacyTodos();
  QCoro::Task<QString> _importLegacyNotes();
  QCoro::Task<QString> _importLegacyRecords();
  QCoro::Task<QString> _importLegacyArranges();

  [[nodiscard]] QString _file(const char* name) const;
  Engine& _engine;
};
