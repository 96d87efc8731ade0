#include "calendar/year_view/year_calendar_data.h"

#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/lunar_of_date.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

namespace year_data_names {

const char* const kYearLunarDays[] = {"",     "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                  "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                  "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
const char* const kYearZodiac[] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};

}  // namespace year_data_names

using namespace year_data_names;

QString yearLunarLabel(int year) {
  try {
    const Lunar first = Lunar::fromYmdHms(year, 1, 1, 0);
    const int branch = ((first.getYear() - 4) % 12 + 12) % 12;
    return first.getYearInGanZhi() + QString::fromUtf8(kYearZodiac[branch]) + QStringLiteral("年");
  } catch (const std::exception&) {
    return {};
  }
}

int YearCalendarData::leadingCells(int month) const {
  return yearLeadingCells(DateTime::local(year, month, 1).weekday(), weekStart);
}

YearDataKey YearDataKey::current(Engine& engine) {
  return {engine.get<SettingsManager>().calendarRevision, engine.get<HolidayManager>().version(),
          engine.get<CalendarManager>().workStateChanges()};
}

YearCalendarData::Built YearCalendarData::build(Engine& engine, int year) {
  const int weekStart = engine.get<SettingsManager>().get(Setting::weekStart);
  if (weekStart < 1 || weekStart > 7) return {nullptr, QStringLiteral("每周起始日必须在 1–7 之间")};
  auto& holidays = engine.get<HolidayManager>();
  auto& calendar = engine.get<CalendarManager>();

  auto data = std::make_shared<YearCalendarData>();
  data->year = year;
  data->weekStart = weekStart;
  data->lunarYearLabel = yearLunarLabel(year);
  data->months.reserve(12);
  for (int m = 1; m <= 12; ++m) {
    QList<YearCalendarDay> days;
    const int count = DateTime::daysInMonth(year, m);
    days.reserve(count);
    for (int d = 1; d <= count; ++d) {
      YearCalendarDay day;
      day.date = DateTime::local(year, m, d);
      const std::optional<Lunar> lunar = lunarOf(year, m, d);
      const QString holiday = holidays.getHolidayNameForDate(year, m, d).value_or(QString());
      const QString term = lunar ? lunar->getJieQi() : QString();
      QString lunarText;
      if (lunar) {
        const int lunarDay = lunar->getDay();
        lunarText = lunarDay == 1 ? lunar->getMonthInChinese() + QStringLiteral("月")
                                  : QString::fromUtf8(kYearLunarDays[std::clamp(lunarDay, 1, 30)]);
        day.isLunarMonthStart = lunarDay == 1;
        day.isLunarNewYear = lunar->getMonth() == 1 && lunarDay == 1;
      }
      if (!holiday.isEmpty()) day.label = holiday;
      else if (!term.isEmpty()) day.label = term;
      else day.label = lunarText;
      // Outside the engine's range there is no lunar date: the day number keeps the cell readable.
      if (day.label.isEmpty()) day.label = QString::number(d);
      day.isHighlighted = !holiday.isEmpty() || !term.isEmpty();
      const QString work = calendar.getDisplayWorkState(year, m, d);
      if (work == QStringLiteral("班") || work == QStringLiteral("休")) day.workState = work;
      days.append(std::move(day));
    }
    data->months.append(std::move(days));
  }
  return {std::move(data), {}};
}
