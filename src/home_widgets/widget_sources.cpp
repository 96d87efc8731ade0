#include "home_widgets/widget_sources.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <QHash>

#include <exception>
#include <memory>

namespace {

WidgetDayFacts widgetDayFactsOf(Engine& engine, int year, int month, int day) {
  WidgetDayFacts f;
  if (!CalendarManager::isDateValid(year, month, day)) return f;
  try {
    const Solar solar = Solar::fromYmdHms(year, month, day, 0, 0, 0);
    const Lunar lunar = Lunar::fromSolar(solar);
    f.lunarMonth = lunar.getMonth();
    f.lunarDay = lunar.getDay();
    f.ganzhiYear = lunar.getYearInGanZhi();
    f.ganzhiMonth = lunar.getMonthInGanZhi();
    f.ganzhiDay = lunar.getDayInGanZhi();
    f.shengXiao = lunar.getYearShengXiao();
    f.lunarFestivals = lunar.getFestivals();
    f.solarFestivals = solar.getFestivals();
    f.solarTerm = lunar.getJieQi();
  } catch (const std::exception&) {
    // Outside the lunar engine's range the day keeps its Gregorian facts only.
  }
  auto& calendar = engine.get<CalendarManager>();
  f.holidayName = engine.get<HolidayManager>().getHolidayNameForDate(year, month, day);
  f.workState = calendar.getWorkState(year, month, day);
  f.weekendRest = calendar.getWeekendRestDisplayState(year, month, day);
  f.sanfuShujiu = calendar.getSanfuShujiuLabel(year, month, day);
  return f;
}

}  // namespace

WidgetDayFactsLookup widgetDayFactsLookup(Engine& engine) {
  auto seen = std::make_shared<QHash<int, WidgetDayFacts>>();
  return [&engine, seen](int year, int month, int day) {
    const int key = year * 10000 + month * 100 + day;
    const auto it = seen->constFind(key);
    if (it != seen->constEnd()) return *it;
    WidgetDayFacts facts = widgetDayFactsOf(engine, year, month, day);
    seen->insert(key, facts);
    return facts;
  };
}

EventConverter::ItemLoader widgetEventsInRange(Engine& engine) {
  // Not kept in the views' range cache: each update asks for its windows once,
  // and a kept copy (megabytes of occurrences) would stay with nothing to read it.
  return [&engine](const DateTime& from, const DateTime& to) {
    return engine.get<EventManager>().computeEventsInRange(from, to, QString());
  };
}
