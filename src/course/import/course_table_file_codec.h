#pragma once

#include "course/course_item.h"
#include "course/course_occurrence_engine.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A table of texts: rows of any length, an empty row has no cells.
using CourseRowTable = QList<QStringList>;
// Tables by title, in the order they were met.
using CourseTableSet = QList<std::pair<QString, CourseRowTable>>;

// A term read back from one of the app's timetable files. Identifiers only tie
// exceptions to their courses and rules; an import gives stored ones its own.
struct CourseTableFileData {
  TimetableEntity timetable;
  QList<CourseEntity> courses;
  QList<CourseExceptionEntity> exceptions;
  QStringList warnings;
  [[nodiscard]] int meetingCount() const;
};

// The codec's one failure inside its own code: a complete text for the user.
// It never leaves the codec; the public decoders answer `CourseTableDecoded`.
struct CourseTableFileException {
  QString message;
};

// What a decoder answers: the data, or the message to show after "无法导入：".
struct CourseTableDecoded {
  std::optional<CourseTableFileData> data;
  QString error;
  [[nodiscard]] bool ok() const { return data.has_value(); }
};

// The app's own timetable files: a CSV file and an XLSX workbook, each with
// readable sheets for people and the term's import data beside them. Reading
// uses the import data alone. Static, synchronous and without state: callers
// run it on a worker for large terms.
class CourseTableFileCodec final {
 public:
  // --- public operations ---
  [[nodiscard]] static QString encodeCsv(const TimetableEntity& timetable, const QList<CourseEntity>& courses,
                                         const QList<CourseExceptionEntity>& exceptions,
                                         const QList<CourseOccurrence>& occurrences, const QDate& weekStartDate,
                                         const QSet<int>& selectedWeekdays, bool showDates);
  [[nodiscard]] static CourseTableDecoded decodeCsvBytes(const QByteArray& bytes);
  [[nodiscard]] static CourseTableDecoded decodeCsv(const QString& text);

  // The workbook's bytes; empty only when the archive writer fails.
  [[nodiscard]] static QByteArray encodeXlsx(const QList<CourseEntity>& courses,
                                             const QList<CourseExceptionEntity>& exceptions,
                                             const QList<CourseOccurrence>& occurrences,
                                             const QSet<int>& selectedWeekdays, bool showCourseColors, bool showDates,
                                             double fontSize, const TimetableEntity& timetable,
                                             const QDate& weekStartDate);
  [[nodiscard]] static CourseTableDecoded decodeXlsx(const QByteArray& bytes);
  // A chosen .xlsx or .csv file, refused unread past its bound; `readError`
  // tells a file that does not read. Reads the disk: call it on a worker.
  [[nodiscard]] static CourseTableDecoded readFile(const QString& path, QString* readError);

  // Bounds on a file read from outside: past them the file is refused.
  static constexpr qint64 maxCsvFileBytes = 10 * 1024 * 1024;
  static constexpr qint64 maxXlsxFileBytes = 32 * 1024 * 1024;
  static constexpr qint64 maxXlsxEntryBytes = 32 * 1024 * 1024;
  static constexpr int maxXlsxRows = 100000;
  static constexpr int maxXlsxColumns = 256;
  static constexpr qint64 maxXlsxCells = 2000000;

  // --- the import data (tables and machine rows) ---
  [[nodiscard]] static CourseTableSet _buildTables(const TimetableEntity& timetable, const QList<CourseEntity>& courses,
                                                   const QList<CourseExceptionEntity>& exceptions);
  [[nodiscard]] static CourseRowTable _machineRows(const CourseTableSet& tables);
  [[nodiscard]] static QString _encodeMachineCsv(const CourseTableSet& tables);
  [[nodiscard]] static QString _describeWeekMask(const QString& weekMask);
  [[nodiscard]] static QString _safeSpreadsheetText(const QString& text);
  [[nodiscard]] static QString _restoreSpreadsheetText(const QString& text);
  [[nodiscard]] static QString _weekdayLabel(int weekday);

  // --- cell readers (only the week-mask reader throws, inside the codec) ---
  [[nodiscard]] static QString _trim(const QString& text);
  [[nodiscard]] static std::optional<QDate> _parseSpreadsheetDate(const QString& text);
  [[nodiscard]] static QString _parseSpreadsheetClock(const QString& text);
  [[nodiscard]] static std::optional<int> _parseWeekday(const QString& text);
  [[nodiscard]] static bool _parseBool(const QString& text, bool fallback);
  [[nodiscard]] static std::optional<CourseExceptionAction> _parseAction(const QString& text);
  [[nodiscard]] static QString _parseWeekMask(const QString& text, int totalWeeks);
  [[nodiscard]] static QList<int> _parseReminders(const QString& text);
  [[nodiscard]] static QString _parseColor(const QString& text);
  [[nodiscard]] static std::optional<qint64> _parseInt(const QString& text);

  // --- CSV ---
  [[nodiscard]] static QString _encodeCsvRow(const QStringList& cells);
  [[nodiscard]] static CourseRowTable _decodeCsvRecords(const QString& text);
  [[nodiscard]] static CourseTableFileData _decodeMachineCsv(const QString& text);

  // --- tables to data ---
  [[nodiscard]] static CourseTableSet _splitSections(const CourseRowTable& rowsAfterTitle);
  [[nodiscard]] static CourseTableFileData _fromTables(const CourseTableSet& tables);
  [[nodiscard]] static QList<QHash<QString, QString>> _rowsAsMaps(const CourseRowTable& rows,
                                                                  const QStringList& requiredColumns,
                                                                  const QString& tableTitle);
  [[nodiscard]] static CourseTableSet _tablesFromMachineRows(const CourseRowTable& rows);

  // --- readable sheets ---
  [[nodiscard]] static QList<QDate> _selectedWeekDates(const QDate& weekStart, const QSet<int>& selectedWeekdays);
  [[nodiscard]] static CourseRowTable _readableTimetableRows(const TimetableEntity& timetable, const QDate& weekStart,
                                                             const QList<CourseOccurrence>& occurrences,
                                                             const QSet<int>& selectedWeekdays, bool showDates,
                                                             bool protectCsv = false);
  [[nodiscard]] static CourseRowTable _friendlyOccurrenceRows(const TimetableEntity& timetable,
                                                              const QList<CourseOccurrence>& occurrences,
                                                              const QSet<int>& selectedWeekdays, bool showDates);
  [[nodiscard]] static CourseRowTable _friendlyExceptionRows(const TimetableEntity& timetable,
                                                             const QList<CourseEntity>& courses,
                                                             const QList<CourseExceptionEntity>& exceptions,
                                                             bool protectCsv = false);
  [[nodiscard]] static CourseRowTable _friendlyInfoRows(const TimetableEntity& timetable,
                                                        const QList<CourseEntity>& courses,
                                                        const QList<CourseExceptionEntity>& exceptions);
  [[nodiscard]] static CourseRowTable _friendlyPeriodRows(const TimetableEntity& timetable);
  [[nodiscard]] static CourseRowTable _friendlyCourseRows(const TimetableEntity& timetable,
                                                          const QList<CourseEntity>& courses);
  [[nodiscard]] static QString _friendlyReminders(const QList<int>& minutes);

  // --- workbook ---
  [[nodiscard]] static QString _xmlEscape(const QString& text);
  [[nodiscard]] static QString _columnName(int position);
  [[nodiscard]] static QString _excelColumnName(int number);
  [[nodiscard]] static int _columnIndex(const QString& reference);
  [[nodiscard]] static QString _normalizedColor(const QString& text);
  [[nodiscard]] static QString _blendWithWhite(const QString& color);
  [[nodiscard]] static QStringList _visualCourseColors(const QList<CourseEntity>& courses);
  [[nodiscard]] static QString _stylesXml(const QStringList& colors, double fontSize);
  // The cells of a worksheet part as a dense rectangle (shared strings resolved).
  [[nodiscard]] static CourseRowTable _decodeWorksheet(const QByteArray& xml, const QStringList& sharedStrings);
  // A workbook's sheets by name, in the order their names first appear, each with the
  // archive path of its part; hidden sheets too. "Excel 缺少工作簿信息" without the
  // workbook or its relationships; a damaged part as decodeXlsx reports it.
  using WorkbookSheets = QList<std::pair<QString, QString>>;
  [[nodiscard]] static WorkbookSheets _resolveWorkbookSheets(const QByteArray& xlsx);
  // The workbook's shared-string table (every text of an item's runs joined); empty without one.
  [[nodiscard]] static QStringList _readSharedStrings(const QByteArray& xlsx);
};
