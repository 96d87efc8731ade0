#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QString>

#include <optional>

// A day of a train-ticket travel window: the festival's name on its own day (else
// ""), and whether the day is labelled by its Gregorian date (false once a lunar
// window covers it).
struct TicketTravelEntry {
  QString holiday;
  bool solar = true;

  // {"solar": bool, "holiday": text}
  [[nodiscard]] Json toMap() const { return Json{{"solar", solar}, {"holiday", holiday}}; }
  bool operator==(const TicketTravelEntry&) const = default;
};

// Which travel date's tickets go on sale on a sale day, and its labels.
class TrainTicketSaleInfo final {
 public:
  TrainTicketSaleInfo(DateTime saleDate, DateTime departureDate, QString holiday, bool isHolidayWindow,
                      bool showLunar, QString lunarMonthName, QString lunarDayName, bool firstLunarMonth)
      : saleDate(saleDate),
        departureDate(departureDate),
        holiday(std::move(holiday)),
        isHolidayWindow(isHolidayWindow),
        showLunar(showLunar),
        _lunarMonthName(std::move(lunarMonthName)),
        _lunarDayName(std::move(lunarDayName)),
        _firstLunarMonth(firstLunarMonth) {}

  DateTime saleDate;       // date only
  DateTime departureDate;  // the travel date whose tickets open that day
  QString holiday;         // festival name, "M.D", or the lunar day name
  bool isHolidayWindow;    // the departure is a festival's own day
  bool showLunar;          // the departure is labelled by its lunar day

  // "抢" + holiday
  [[nodiscard]] QString calendarLabel() const { return QStringLiteral("抢") + holiday; }
  // "10月1日车票今日开售"
  [[nodiscard]] QString tooltip() const {
    return QStringLiteral("%1月%2日车票今日开售").arg(departureDate.month()).arg(departureDate.day());
  }
  [[nodiscard]] QString departureLabel() const {
    if (isHolidayWindow) return holiday == QStringLiteral("元旦") ? QStringLiteral("元旦节") : holiday;
    if (showLunar) return _firstLunarMonth ? _lunarDayName : _lunarMonthName + u'月' + _lunarDayName;
    return QStringLiteral("%1月%2日").arg(departureDate.month()).arg(departureDate.day());
  }
  [[nodiscard]] std::optional<QString> lunarDepartureLabel() const {
    if (!showLunar) return std::nullopt;
    return _lunarMonthName + u'月' + _lunarDayName;
  }
  [[nodiscard]] QString previewLabel() const {
    return isHolidayWindow ? QStringLiteral("抢") + departureLabel() : departureLabel() + QStringLiteral("\n出发");
  }

  bool operator==(const TrainTicketSaleInfo&) const = default;

 private:
  QString _lunarMonthName;  // "正" … "腊", "闰" in front for a leap month
  QString _lunarDayName;    // "初一" … "三十"
  bool _firstLunarMonth;    // the departure lies in the (ordinary) first lunar month
};
