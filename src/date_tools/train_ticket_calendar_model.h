#pragma once

#include "calendar/train_ticket_sale_info.h"
#include "time/date_time.h"

#include <QString>

// The month paging and texts of the train-ticket presale calendar: page 0 is
// January 1900, page 2411 December 2100.
namespace train_ticket_calendar {

constexpr int pageCount = 2412;
[[nodiscard]] constexpr int pageOf(int year, int month) { return (year - 1900) * 12 + month - 1; }
[[nodiscard]] constexpr int yearOfPage(int page) { return 1900 + page / 12; }
[[nodiscard]] constexpr int monthOfPage(int page) { return page % 12 + 1; }
// The page of a day, held to the supported months.
[[nodiscard]] int clampedPageOf(int year, int month);
// Blanks before day 1 with the week starting on `weekStart` (1 Monday … 7 Sunday).
[[nodiscard]] int firstOffset(int year, int month, int weekStart);
[[nodiscard]] int weekCount(int year, int month, int weekStart);
// The height of a week row at a text scale: 1.5 × S(13) + 3 × S(10) + 32.
[[nodiscard]] double rowHeight(double textScale = 1.0);
// The month view's height while the view stands at a fractional page.
[[nodiscard]] double viewHeight(double page, int weekStart, double textScale = 1.0);
// The day of the month under (x, y) of a month laid out from the top; 0 over a blank.
[[nodiscard]] int dayAt(double x, double y, double width, int year, int month, int weekStart, double textScale = 1.0);
// `day` in the month of `page`, held to 1 … the month's length.
[[nodiscard]] DateTime dayInPage(int page, int day);
// "2026年3月1日"
[[nodiscard]] QString dateText(const DateTime& date);
// "星期日"
[[nodiscard]] QString weekdayText(const DateTime& date);
// What a screen reader says for a day cell.
[[nodiscard]] QString cellLabel(const TrainTicketSaleInfo& info, bool today);
// The detail card's heading ("元旦节出行", "正月初八出发"); empty when the day wants none.
[[nodiscard]] QString detailHeading(const TrainTicketSaleInfo& info);

}  // namespace train_ticket_calendar
