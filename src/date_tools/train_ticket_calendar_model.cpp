#include "date_tools/train_ticket_calendar_model.h"

#include <algorithm>
#include <cmath>

namespace train_ticket_calendar {

int clampedPageOf(int year, int month) { return std::clamp(pageOf(year, month), 0, pageCount - 1); }

int firstOffset(int year, int month, int weekStart) {
  const int first = DateTime::utc(year, month, 1).weekday();
  return (first + 7 - weekStart) % 7;
}

int weekCount(int year, int month, int weekStart) {
  return (firstOffset(year, month, weekStart) + DateTime::daysInMonth(year, month) + 6) / 7;
}

double rowHeight(double textScale) { return 1.5 * 13 * textScale + 3 * 10 * textScale + 32; }

double viewHeight(double page, int weekStart, double textScale) {
  const double clamped = std::clamp(page, 0.0, double(pageCount - 1));
  const int a = int(std::floor(clamped));
  const double t = clamped - a;
  const int b = std::min(a + 1, pageCount - 1);
  const int rowsA = weekCount(yearOfPage(a), monthOfPage(a), weekStart);
  const int rowsB = weekCount(yearOfPage(b), monthOfPage(b), weekStart);
  return (rowsA * (1 - t) + rowsB * t) * rowHeight(textScale);
}

int dayAt(double x, double y, double width, int year, int month, int weekStart, double textScale) {
  if (x < 0 || y < 0 || x >= width || width <= 0) return 0;
  const int row = int(y / rowHeight(textScale));
  const int column = std::clamp(int(x / (width / 7)), 0, 6);
  if (row >= weekCount(year, month, weekStart)) return 0;
  const int day = row * 7 + column - firstOffset(year, month, weekStart) + 1;
  return day >= 1 && day <= DateTime::daysInMonth(year, month) ? day : 0;
}

DateTime dayInPage(int page, int day) {
  const int year = yearOfPage(page);
  const int month = monthOfPage(page);
  return DateTime::local(year, month, std::clamp(day, 1, DateTime::daysInMonth(year, month)));
}

QString dateText(const DateTime& date) {
  return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString weekdayText(const DateTime& date) {
  static const char16_t* const names[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
  return QStringLiteral("星期") + QString::fromUtf16(names[date.weekday() - 1]);
}

QString cellLabel(const TrainTicketSaleInfo& info, bool today) {
  QString label = dateText(info.saleDate) + QStringLiteral("开售，") + dateText(info.departureDate) + QStringLiteral("出发");
  if (info.isHolidayWindow) label += QStringLiteral("，") + info.departureLabel();
  if (const auto lunar = info.lunarDepartureLabel()) label += QStringLiteral("，农历") + *lunar;
  if (today) label += QStringLiteral("，今天");
  return label;
}

QString detailHeading(const TrainTicketSaleInfo& info) {
  if (!info.isHolidayWindow && !info.showLunar) return {};
  return info.departureLabel() + (info.isHolidayWindow ? QStringLiteral("出行") : QStringLiteral("出发"));
}

}  // namespace train_ticket_calendar
