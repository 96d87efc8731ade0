#pragma once

#include "home_widgets/widget_key_value.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CalendarEvent;
class Engine;
struct AnniversaryEntry;
struct BirthdayEntry;
struct HolidayItem;
struct SolarTermItem;

// The special-day widgets' lists: coming solar terms, holidays, countdowns,
// anniversaries and birthdays, and the one-line texts of the nearest holiday and
// countdown. Day counts are calendar days from the calendar's today.

struct WidgetTermInfo {
  QString title;
  QString date;  // "3月20日"
  int days = 0;
  DateTime day;
  [[nodiscard]] Json toMap() const;  // {"title", "date", "days", "star", "year", "month", "day"}
  [[nodiscard]] QString toJson() const;
};

struct WidgetHolidayInfo {
  QString title;
  QString date;
  int days = 0;
  bool star = false;
  int holidayId = 0;
  DateTime day;
  [[nodiscard]] Json toMap() const;  // {"title", "date", "days", "star", "holidayId", "year", "month", "day"}
  [[nodiscard]] QString toJson() const;
};

struct WidgetCountdownInfo {
  QString title;
  QString date;  // the countdown's own date, with its year
  int days = 0;  // negative once a countdown that does not repeat has passed
  qint64 eventId = 0;
  DateTime day;  // the coming occurrence, or the countdown's own date
  bool star = false;
  [[nodiscard]] Json toMap() const;  // {"title", "date", "days", "eventId", "year", "month", "day", "star"}
  [[nodiscard]] QString toJson() const;
};

struct WidgetRememberInfo {
  QString title;
  QString date;  // the origin date without its year
  int years = 0;
  int days = 0;
  qint64 eventId = 0;
  bool star = false;
  [[nodiscard]] Json toMap() const;  // {"title", "date", "years", "days", "eventId", "star"}
  [[nodiscard]] QString toJson() const;
};

struct WidgetBirthdayInfo {
  QString title;
  QString date;  // the birthday without its year
  int age = 0;
  int days = 0;
  qint64 eventId = 0;
  bool star = false;
  [[nodiscard]] Json toMap() const;  // {"title", "date", "age", "days", "eventId", "star"}
  [[nodiscard]] QString toJson() const;
};

// "清明·12天", "春节·今天".
[[nodiscard]] QString widgetNearestEntryText(const QString& title, int days);
// Starred first, then fewer days first.
[[nodiscard]] int widgetHolidayCompareNextDays(const WidgetHolidayInfo& a, const WidgetHolidayInfo& b);
// The date text of a special day: "2024年3月5日", "3月5日", "正月初五", "闰四月初五".
[[nodiscard]] QString specialDayDateText(const CalendarEvent& event, bool showYear);

// "termInfo": `terms` as the solar-term service lists them.
[[nodiscard]] WidgetKeyValues buildTermWidgetData(const std::vector<SolarTermItem>& terms, const DateTime& today);
// "holidayInfo", "nextHolidayText": each enabled holiday at its first date not
// before today in this year or the next (`dateIn` answers a holiday's date in a year).
using HolidayDateInYear = std::function<std::optional<DateTime>(const HolidayItem& holiday, int year)>;
[[nodiscard]] WidgetKeyValues buildHolidayWidgetData(const std::vector<HolidayItem>& enabled, const DateTime& today,
                                                     const HolidayDateInYear& dateIn);
// "countdownInfo", "nearestCountdownText", "nearestCountdownInfo".
[[nodiscard]] WidgetKeyValues buildCountdownWidgetData(const QList<AnniversaryEntry>& entries);
// "rememberInfo".
[[nodiscard]] WidgetKeyValues buildRememberWidgetData(const QList<AnniversaryEntry>& entries);
// "birthdayInfo".
[[nodiscard]] WidgetKeyValues buildBirthdayWidgetData(const QList<BirthdayEntry>& entries);

// The same from the engine's solar terms, holidays and special days; the
// countdown, anniversary and birthday lists from `allEvents`.
[[nodiscard]] WidgetKeyValues buildTermWidgetData(Engine& engine);
[[nodiscard]] WidgetKeyValues buildHolidayWidgetData(Engine& engine);
[[nodiscard]] WidgetKeyValues buildCountdownWidgetData(Engine& engine, const QList<CalendarEvent>& allEvents);
[[nodiscard]] WidgetKeyValues buildRememberWidgetData(Engine& engine, const QList<CalendarEvent>& allEvents);
[[nodiscard]] WidgetKeyValues buildBirthdayWidgetData(Engine& engine, const QList<CalendarEvent>& allEvents);
