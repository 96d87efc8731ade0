#pragma once

#include "record/record_item.h"
#include "time/date_time.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class RecordManager;

// The record CSV file: a header of seven columns ("记录", "数值", "单位",
// "日期", "时间", "描述", "类型"; English keys accepted on reading) and one
// row per record. Written as UTF-8 (the caller adds the byte-order mark) with
// CR LF between rows; read from UTF-16, UTF-8 or GBK. Failures are values: a
// parse answers its records or the sentence to show the user.
class RecordCsv final {
 public:
  struct Parsed {
    QList<RecordItem> records;
    std::optional<QString> error;  // a complete sentence for the user
  };
  struct Rows {
    QList<QStringList> rows;
    std::optional<QString> error;
  };

  // Decides the encoding (UTF-16 by its mark, else strict UTF-8, else GBK) and parses.
  [[nodiscard]] static Parsed parseBytes(const QByteArray& bytes);
  // Rows that do not read (wrong cell count, no real date or time, no name) are skipped.
  [[nodiscard]] static Parsed parse(const QString& text);
  [[nodiscard]] static Rows _splitRows(const QString& text);
  // The text without the byte-order mark.
  [[nodiscard]] static QString exportText(const QList<RecordItem>& records);
  // A text cell: formula starters are neutralised (a plain number stays as it is).
  [[nodiscard]] static QString _cell(const QString& text);
  [[nodiscard]] static QString _uncell(const QString& cell);
};

// More records than one import may add.
struct RecordCsvImportLimit {
  int rowCount = 0;
  int limit = 2000;
};

// Which parsed records are new, which repeat a stored record (or an earlier
// row), and how many share a minute with another value of the same tracker.
struct RecordCsvImportPlan {
  static constexpr int maxRecords = 2000;
  int totalCount = 0;
  QList<RecordItem> records;
  int duplicateCount = 0;
  int sameMinuteCount = 0;

  [[nodiscard]] static std::variant<RecordCsvImportPlan, RecordCsvImportLimit> build(
      const QList<RecordItem>& incoming, const QList<RecordItem>& existing);
  [[nodiscard]] static QString _key(const QStringList& parts);
  [[nodiscard]] static QString _timeKey(const RecordItem& record);
  [[nodiscard]] static QString _identityKey(const RecordItem& record);
};

// The plan of `records` (under their trackers' canonical names) against the store.
[[nodiscard]] std::variant<RecordCsvImportPlan, RecordCsvImportLimit> planRecordCsvImport(
    RecordManager& manager, const QList<RecordItem>& records);
// The store's live records under their canonical names, newest first.
[[nodiscard]] QList<RecordItem> recordCsvSnapshot(RecordManager& manager);

// The trackers and the optional date range of an export.
struct RecordCsvExportOptions {
  QSet<QString> categories;
  std::optional<DateTime> start;
  std::optional<DateTime> end;

  [[nodiscard]] bool isValid() const;
  [[nodiscard]] QList<RecordItem> filter(const QList<RecordItem>& records) const;
  [[nodiscard]] static int _dateKey(const DateTime& date);
};
