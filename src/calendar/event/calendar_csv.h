#pragma once

#include "calendar/event/calendar_event.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class CalendarCsvParseException : public std::runtime_error {
 public:
  explicit CalendarCsvParseException(const QString& message) : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
  [[nodiscard]] QString toString() const { return QStringLiteral("CalendarCsvParseException: ") + message; }
};

// Events as CSV: 标题,开始时间,结束时间,全天,地点,描述,循环.
class CalendarCsv final {
 public:
  // The CSV text (no byte-order mark; rows joined by CR LF).
  [[nodiscard]] static QString exportEvents(const QList<CalendarEvent>& events);
  // New events for the category, in file order. Throws
  // CalendarCsvParseException when the title or start column is missing. A
  // malformed row (a stray or unclosed quote) is skipped and named in
  // `problems` ("第 3 行：…，已跳过"); the rows after it still import.
  static QList<CalendarEvent> parse(const QString& text, const QString& categoryId, QStringList* problems = nullptr);
  // A file of events as the calendar's import reads it: UTF-8 (a leading
  // byte-order mark dropped), parsed for the category; its events, or the
  // text that tells why none. Shares nothing with the caller: runs on a worker.
  struct FileRead {
    QList<CalendarEvent> events;
    QString error;
  };
  [[nodiscard]] static FileRead readFile(const QString& path, const QString& categoryId);

  // The cell rules every CSV of the app shares (the to-do CSV too).
  // A cell for writing: quoted when it holds a comma, a quote or a line
  // break; one that a spreadsheet would run as a formula gets a leading
  // apostrophe.
  [[nodiscard]] static QString _cell(const QString& text);
  // The apostrophe of a neutralised formula cell taken off again.
  [[nodiscard]] static QString _uncell(const QString& cell);
  // One record of a CSV text: its cells, the line it starts on (1-based)
  // and, for a malformed record, why (empty otherwise).
  struct Record {
    QStringList cells;
    int line = 1;
    QString problem;
  };
  // The records of a text; a quoted cell keeps its commas and line breaks.
  [[nodiscard]] static QList<Record> _readRecords(const QString& text);
  // The same one record at a time, so that a reader that stops early never
  // holds the rest: `while (auto record = reader.next()) …`. The text must
  // outlive the reader.
  class RecordReader final {
   public:
    explicit RecordReader(const QString& text) : _text(text) {}
    [[nodiscard]] std::optional<Record> next();

   private:
    const QString& _text;
    qsizetype _at = 0;
    int _line = 1;
    bool _ended = false;
  };
  // "yyyy-MM-dd HH:mm", else "yyyy-MM-dd", as a local value; none otherwise.
  [[nodiscard]] static std::optional<DateTime> _parseDt(const QString& cell);
};
