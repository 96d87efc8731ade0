#include "home_widgets/month_calendar_widget_data.h"

#include "calendar/calendar_manager.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <cstdlib>

namespace {

// "闰" before a leap month, then 正 … 腊 without "月".
QString monthWidgetLunarMonth(int lunarMonth) {
  QString name = CalendarManager::getLunarMonthInChinese(std::abs(lunarMonth));
  if (name.isEmpty()) return {};
  name.chop(1);
  return lunarMonth < 0 ? QStringLiteral("闰") + name : name;
}

WidgetDateInfo monthWidgetCommonInfo(int year, int month, int day, const WidgetDayFacts& f) {
  WidgetDateInfo info;
  info.year = year;
  info.month = month;
  info.day = day;
  info.lunarMonth = monthWidgetLunarMonth(f.lunarMonth);
  info.lunarDay = CalendarManager::getLunarDayInChinese(f.lunarDay);
  info.ganzhiYear = f.ganzhiYear;
  info.ganzhiMonth = f.ganzhiMonth;
  info.ganzhiDay = f.ganzhiDay;
  info.shengXiao = f.shengXiao;
  info.workState = f.displayWorkState();
  info.isWeekend = CalendarManager::isWeekend(year, month, day);
  return info;
}

// A cell holds a record when it reads as an 8-digit date.
bool monthWidgetCellDate(const QString& cell, int& year, int& month, int& day) {
  if (cell.size() != 8) return false;
  bool okY = false, okM = false, okD = false;
  year = cell.left(4).toInt(&okY);
  month = cell.mid(4, 2).toInt(&okM);
  day = cell.right(2).toInt(&okD);
  return okY && okM && okD;
}

}  // namespace

Json WidgetDateInfo::toMap() const {
  return Json{{"year", year},           {"month", month},         {"day", day},
              {"lunarMonth", lunarMonth}, {"lunarDay", lunarDay},   {"ganzhiYear", ganzhiYear},
              {"ganzhiMonth", ganzhiMonth}, {"ganzhiDay", ganzhiDay}, {"shengXiao", shengXiao},
              {"holiday", holiday},     {"starday", starday},     {"workState", workState},
              {"isWeekend", isWeekend}};
}

QString WidgetDateInfo::toJson() const { return json::dump(toMap()); }

WidgetDateInfo WidgetDateInfo::forGrid(int year, int month, int day, const WidgetDayFacts& f) {
  WidgetDateInfo info = monthWidgetCommonInfo(year, month, day, f);
  info.holiday = f.holidayName.value_or(QString());
  if (!info.holiday.isEmpty())
    info.starday = info.holiday;
  else if (!f.solarTerm.isEmpty())
    info.starday = f.solarTerm;
  else
    info.starday = f.sanfuShujiu.value_or(QString());
  return info;
}

WidgetDateInfo WidgetDateInfo::forToday(int year, int month, int day, const WidgetDayFacts& f) {
  WidgetDateInfo info = monthWidgetCommonInfo(year, month, day, f);
  info.starday = !f.solarTerm.isEmpty() ? f.solarTerm : f.sanfuShujiu.value_or(QString());
  return info;
}

WidgetMonthGrid WidgetMonthGrid::of(int year, int month, int weekStart) {
  const DateTime first = DateTime::local(year, month, 1);
  const int days = DateTime::daysInMonth(first.year(), first.month());
  const int lead = (first.weekday() - weekStart + 7) % 7;
  WidgetMonthGrid grid;
  grid.monthKey = QString::number(first.year()) + QString::number(first.month()).rightJustified(2, u'0');
  grid.rows = (lead + days + 6) / 7;
  const DateTime gridStart = first.addDays(-lead);
  for (int i = 0; i < grid.rows * 7; ++i) {
    const DateTime d = gridStart.addDays(i);
    grid.cells.append(CalendarManager::formatDate(d.year(), d.month(), d.day()));
  }
  return grid;
}

WidgetKeyValues buildMonthCalendarWidgetData(const DateTime& nowIn, int weekStart, const QStringList& weekList,
                                             const WidgetDayFactsLookup& days) {
  const DateTime now = nowIn.isUtc() ? nowIn.toLocal() : nowIn;
  // Today's key ends every update holding today's record (no holiday in it), so
  // today's cell carries that record too: two records under one key would make
  // every update on a holiday change the file twice, though nothing changed.
  const WidgetKeyValue today = buildTodayWidgetDateInfo(now, days);
  WidgetKeyValues out;
  out.append({QStringLiteral("weekInfo"), json::dump(json::fromStringList(weekList)).toStdString()});
  for (int offset = -3; offset <= 3; ++offset) {
    const WidgetMonthGrid grid = WidgetMonthGrid::of(now.year(), now.month() + offset, weekStart);
    out.append({grid.monthKey, json::dump(json::fromStringList(grid.cells)).toStdString()});
    if (offset == 0) out.append({QStringLiteral("rowCount"), grid.rows});
    for (const QString& cell : grid.cells) {
      int y = 0, m = 0, d = 0;
      if (!monthWidgetCellDate(cell, y, m, d) || !days) continue;
      if (cell == today.key)
        out.append(today);
      else
        out.append({cell, WidgetDateInfo::forGrid(y, m, d, days(y, m, d)).toJson().toStdString()});
    }
  }
  return out;
}

WidgetKeyValue buildTodayWidgetDateInfo(const DateTime& nowIn, const WidgetDayFactsLookup& days) {
  const DateTime now = nowIn.isUtc() ? nowIn.toLocal() : nowIn;
  const WidgetDayFacts facts = days ? days(now.year(), now.month(), now.day()) : WidgetDayFacts{};
  return {CalendarManager::formatDate(now.year(), now.month(), now.day()),
          WidgetDateInfo::forToday(now.year(), now.month(), now.day(), facts).toJson().toStdString()};
}

WidgetKeyValues buildMonthCalendarWidgetData(Engine& engine, const DateTime& now, const WidgetDayFactsLookup& days) {
  const auto& settings = engine.get<SettingsManager>();
  return buildMonthCalendarWidgetData(now, settings.get(Setting::weekStart), settings.getWeekList(),
                                      days ? days : widgetDayFactsLookup(engine));
}

WidgetKeyValue buildTodayWidgetDateInfo(Engine& engine, const DateTime& now, const WidgetDayFactsLookup& days) {
  return buildTodayWidgetDateInfo(now, days ? days : widgetDayFactsLookup(engine));
}
