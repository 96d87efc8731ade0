#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The text layer of iCalendar (RFC 5545): bytes to text, line unfolding and
// folding, TEXT escaping and content-line parsing. Everything above it (the
// calendar parser, the event reader, the writer) goes through these helpers.
namespace ics {

// The largest calendar file or feed read: parsing takes some twenty times the
// file's size in memory, so a larger one is refused before it is read.
inline constexpr qint64 maxCalendarBytes = 32 * 1024 * 1024;
// The refusal, naming the limit.
[[nodiscard]] QString calendarTooLargeMessage();

// Decodes file bytes: drops a UTF-8/UTF-16 byte-order mark, takes UTF-8 when
// the bytes are valid UTF-8, else `fallbackCharset` (GB18030 by default, the
// usual non-UTF-8 encoding of Chinese peers) and finally Latin-1.
[[nodiscard]] QString decodeBytes(const QByteArray& bytes, const QByteArray& fallbackCharset = "GB18030");

// Splits text into logical lines: CR LF, LF and lone CR end a line; a line
// that starts with a space or tab continues the previous one (the white
// space is dropped). Empty lines are skipped.
[[nodiscard]] QStringList unfoldLines(const QString& text);

// Folds one content line at 75 octets of UTF-8 without splitting a
// character; continuation lines start with one space. Lines are joined with
// CR LF; no line end after the last piece.
[[nodiscard]] QString foldLine(const QString& line);

// TEXT value escaping: backslash, semicolon, comma and line breaks.
[[nodiscard]] QString escapeText(const QString& text);
// Undoes escapeText; "\n" and "\N" become a line feed, an unknown escape
// keeps the escaped character, a trailing lone backslash is kept.
[[nodiscard]] QString unescapeText(const QString& text);

// Splits a TEXT list value at unescaped commas and unescapes each item.
[[nodiscard]] QStringList splitTextList(const QString& value);

// A parameter value that needs quoting (":", ";", ",") is put in quotes;
// double quotes inside are not allowed by the grammar and are dropped.
[[nodiscard]] QString quoteParameterValue(const QString& value);

struct ContentLine {
  QString name;                                // upper case
  QList<QPair<QString, QString>> parameters;   // names upper case, values unquoted
  QString value;                               // raw (still escaped) value

  // First value of a parameter, or nullopt.
  [[nodiscard]] std::optional<QString> parameter(const QString& name) const;
  bool operator==(const ContentLine&) const = default;
};

// A name in upper case (common names shared, not allocated).
[[nodiscard]] QString upperName(QStringView name);

// Parses "NAME;P=V;Q=\"x:y\":value"; nullopt when the line has no name or
// no colon outside quotes.
[[nodiscard]] std::optional<ContentLine> parseContentLine(const QString& line);

// Writes a content line (unfolded): name, parameters and the value as given.
[[nodiscard]] QString formatContentLine(const ContentLine& line);

}  // namespace ics

// Lists of lines grow by moving bytes: a calendar holds tens of thousands.
Q_DECLARE_TYPEINFO(ics::ContentLine, Q_RELOCATABLE_TYPE);
