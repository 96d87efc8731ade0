#include "home_widgets/home_widget_preview_data.h"

#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"
#include "lunar/calendar/lunar.h"
#include "settings/settings_manager.h"
#include "time/date_time.h"

#include <algorithm>

QString HomeWidgetPreviewDay::calendarDetail() const {
  if (!label.isEmpty()) return label;
  if (lunarDay == u"初一") return lunarMonth + QStringLiteral("月");
  return lunarDay;
}

QDate HomeWidgetPreviewData::today() const {
  const DateTime now = DateTime::now(_engine.clock());
  return QDate(now.year(), now.month(), now.day());
}

const HomeWidgetPreviewData::LunarFacts& HomeWidgetPreviewData::_lunar(const QDate& date) {
  const QString key = QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
  auto it = _lunarCache.find(key);
  if (it != _lunarCache.end()) return *it;
  LunarFacts facts;
  if (CalendarManager::isDateValid(date.year(), date.month(), date.day())) {
    const Lunar lunar = Lunar::fromSolar(Solar::fromYmd(date.year(), date.month(), date.day()));
    facts.festival = lunar.getFestivals().value(0);
    facts.month = lunar.getMonthInChinese();
    facts.day = CalendarManager::getLunarDayInChinese(lunar.getDay());
    facts.jieQi = lunar.getJieQi();
  }
  return *_lunarCache.insert(key, facts);
}

HomeWidgetPreviewDay HomeWidgetPreviewData::day(const QDate& date) {
  const LunarFacts lunar = _lunar(date);
  const int y = date.year(), m = date.month(), d = date.day();
  const QString holiday = _engine.get<HolidayManager>().getHolidayNameForDate(y, m, d).value_or(QString());
  auto& calendar = _engine.get<CalendarManager>();
  HomeWidgetPreviewDay out;
  out.date = date;
  out.lunarMonth = lunar.month;
  out.lunarDay = lunar.day;
  if (!holiday.isEmpty()) out.label = holiday;
  else if (!lunar.festival.isEmpty()) out.label = lunar.festival;
  else if (!lunar.jieQi.isEmpty()) out.label = lunar.jieQi;
  else out.label = calendar.getSanfuShujiuLabel(y, m, d).value_or(QString());
  out.workState = calendar.getDisplayWorkState(y, m, d);
  out.isFestival = !holiday.isEmpty() || !lunar.festival.isEmpty();
  return out;
}

QList<HomeWidgetPreviewHighlight> HomeWidgetPreviewData::upcomingHighlights(const QDate& start, int count) {
  QList<HomeWidgetPreviewHighlight> out;
  for (int i = 0; i < 180 && out.size() < count; ++i) {
    const QDate date = start.addDays(i);
    const HomeWidgetPreviewDay facts = day(date);
    if (facts.label.isEmpty()) continue;
    // The first two entries are festivals: a term alone would crowd them out.
    if (!facts.isFestival && out.size() < 2) continue;
    out << HomeWidgetPreviewHighlight{date, facts.label, facts.isFestival, i};
  }
  return out;
}

int HomeWidgetPreviewData::_weekStart() const { return _engine.get<SettingsManager>().get(Setting::weekStart); }

QStringList HomeWidgetPreviewData::weekdays() const { return weekdaysFrom(_weekStart()); }

QStringList HomeWidgetPreviewData::weekdaysFrom(int weekStart) {
  static const QStringList labels = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                     QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
  const int first = ((weekStart - 1) % 7 + 7) % 7;
  QStringList out;
  for (int i = 0; i < 7; ++i) out << labels[(first + i) % 7];
  return out;
}

QList<QDate> HomeWidgetPreviewData::monthDates(const QDate& date) const { return monthDatesFrom(date, _weekStart()); }

QList<QDate> HomeWidgetPreviewData::monthDatesFrom(const QDate& date, int weekStart) {
  const QDate first(date.year(), date.month(), 1);
  const int lead = ((first.dayOfWeek() - weekStart) % 7 + 7) % 7;
  const int rows = std::clamp((lead + first.daysInMonth() + 6) / 7, 4, 6);
  QList<QDate> out;
  out.reserve(rows * 7);
  for (int i = 0; i < rows * 7; ++i) out << first.addDays(i - lead);
  return out;
}
