#pragma once

#include "calendar/event/calendar_event.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One birthday as the CSV file holds it: name, date (with or without year) and kind.
struct BirthdayCsvRecord {
  QString name;
  int year = 0;  // 0 when unknown
  int month = 1;
  int day = 1;
  bool isLunar = false;

  [[nodiscard]] bool hasKnownYear() const { return year >= 1900 && year <= 2099; }
  // Name, NUL, "year-month-day" (plain numbers), NUL, 1 lunar / 0 solar.
  [[nodiscard]] QString identityKey() const;
  bool operator==(const BirthdayCsvRecord&) const = default;
};

enum class BirthdayCsvLineEncoding { utf8, gbk };

struct BirthdayCsvParseResult {
  QList<BirthdayCsvRecord> records;  // file order
  int invalidCount = 0;              // lines read that gave no record
  int gbkLineCount = 0;              // records whose line was GBK
};

struct BirthdayCsvExportResult {
  QString csv;  // CR LF after every line; empty without a line
  int birthdayCount = 0;
  int exportedCount = 0;
  QStringList skippedTitles;  // as stored, in event order
};

struct BirthdayCsvImportPlan {
  QList<CalendarEvent> events;  // new birthdays, in record order
  int duplicateCount = 0;
  int invalidCount = 0;
};

// The birthday CSV file: "name,date,kind" per line ("张三,1987-12-25,公历",
// "李四,08-26,农历"), UTF-8 out, UTF-8 or GBK line by line in. A cell a
// spreadsheet would take for a formula ("=", "+", "-", "@" first) is written
// behind an apostrophe, which reading drops again.
// `currentYear` is the calendar's year: a birth year counts from 1901 up to it.
class BirthdayCsv final {
 public:
  static constexpr int maxRecords = 10000;
  static constexpr qint64 maxFileBytes = 10 * 1024 * 1024;

  [[nodiscard]] static BirthdayCsvExportResult exportEvents(const QList<CalendarEvent>& events, int currentYear);
  [[nodiscard]] static std::optional<BirthdayCsvRecord> recordFromEvent(const CalendarEvent& event, int currentYear);
  // "1987-12-25", or "12-25" without a year in 1900–2099; empty for a bad month or day.
  [[nodiscard]] static QString formatDate(int year, int month, int day);

  // The records of a file, read no further than the first one past maxRecords:
  // a file of more is refused whole, so the rest would be read for nothing.
  [[nodiscard]] static BirthdayCsvParseResult parseBytes(const QByteArray& bytes);
  [[nodiscard]] static std::optional<BirthdayCsvRecord> parseLine(const QString& line);

  [[nodiscard]] static std::optional<CalendarEvent> recordToEvent(const BirthdayCsvRecord& record, int currentYear);
  [[nodiscard]] static BirthdayCsvImportPlan buildImportPlan(const QList<BirthdayCsvRecord>& records,
                                                             const QList<CalendarEvent>& stored, int currentYear);
  [[nodiscard]] static std::optional<QString> identityKeyFromEvent(const CalendarEvent& event, int currentYear);

  // The category of imported birthdays.
  static QString birthdayCategory() { return QStringLiteral("default_category_birthday"); }

 private:
  static QList<QByteArray> _splitRawLines(const QByteArray& bytes);
  static QStringList _splitDate(QString cell);
  static std::optional<int> _parseNumber(const QString& text);
  static bool _isValidDate(int year, int month, int day, bool isLunar);
  static bool _isWindowsCompatibleName(const QString& name);
};
