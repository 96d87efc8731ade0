#pragma once

#include <QDate>
#include <QString>

// A quotation of the day and who said it.
struct DailyQuote {
  QString text;
  QString source;
  // The text, a line break, "—— " and the source: what the motto card copies.
  [[nodiscard]] QString fullText() const { return text + QStringLiteral("\n—— ") + source; }
  bool operator==(const DailyQuote&) const = default;
};

// The built-in table of quotations, one per day in rotation from 1 January 2020.
namespace DailyQuotes {
[[nodiscard]] int count();
[[nodiscard]] DailyQuote at(int index);
// The quote of a calendar date (time of day and zone play no part), moved on by `offset` days.
[[nodiscard]] DailyQuote entryForDate(const QDate& date, int offset = 0);
[[nodiscard]] QString quoteForDate(const QDate& date);
}  // namespace DailyQuotes
