#pragma once

#include "calendar/month_view/event.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Engine;

// What the desktop widgets show of one calendar day besides its items: the lunar
// date with its stems and branches, festivals, the solar term, the holiday and
// the work marks. The snapshot builders read days only through a lookup, so
// tests give them fixed facts and the app the engine's calendar services.
struct WidgetDayFacts {
  int lunarMonth = 0;  // 1–12, negative for a leap month; 0 when the lunar engine has no answer
  int lunarDay = 0;    // 1–30; 0 when the lunar engine has no answer
  QString ganzhiYear;
  QString ganzhiMonth;
  QString ganzhiDay;
  QString shengXiao;  // the animal of the lunar year's branch
  QStringList lunarFestivals;
  QStringList solarFestivals;
  QString solarTerm;  // the term that falls on the day, else empty
  std::optional<QString> holidayName;
  QString workState;    // "休", "班" or "" from the work-state table
  QString weekendRest;  // "休" on a weekend-rest day the settings show, else ""
  // The 三伏/数九 label when the setting shows it (first days of the periods only).
  std::optional<QString> sanfuShujiu;

  // The table's mark, else the weekend-rest mark.
  [[nodiscard]] QString displayWorkState() const { return workState.isEmpty() ? weekendRest : workState; }

  bool operator==(const WidgetDayFacts&) const = default;
};

using WidgetDayFactsLookup = std::function<WidgetDayFacts(int year, int month, int day)>;

// The engine's facts of a day: the lunar engine, the holiday store, the work-state
// table and the calendar settings. The lookup remembers every day it answered,
// so a full update that asks for a day from several builders converts it once;
// make a new lookup for each update.
[[nodiscard]] WidgetDayFactsLookup widgetDayFactsLookup(Engine& engine);

// The calendar items of a range as the desktop widgets read them: what the
// calendar views show (switched-off calendars stay out, series are expanded, the
// other features' items join) but never filtered by a search typed into the
// calendar page, which would empty the widgets while it is open.
[[nodiscard]] EventConverter::ItemLoader widgetEventsInRange(Engine& engine);
