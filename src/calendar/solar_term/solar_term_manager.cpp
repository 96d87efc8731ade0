#include "calendar/solar_term/solar_term_manager.h"

#include "calendar/event/calendar_event.h"
#include "engine/engine.h"
#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "utils/log.h"

#include <algorithm>

qint64 SolarTermItem::daysFromNow(const Clock& clock) const {
  return DateTime::now(clock).calendarDaysTo(date);
}

SolarTermManager::SolarTermManager(Engine& engine) : _engine(engine) {}

std::vector<SolarTermItem> SolarTermManager::getSolarTermsForYear(int year) const {
  static const QStringList order = QStringLiteral(
                                       "立春 雨水 惊蛰 春分 清明 谷雨 立夏 小满 芒种 夏至 小暑 大暑 立秋 处暑 白露 秋分 "
                                       "寒露 霜降 立冬 小雪 大雪 冬至 小寒 大寒")
                                       .split(u' ');
  std::vector<SolarTermItem> items;
  try {
    const Lunar newYear = Lunar::fromYmdHms(year, 1, 1, 0);
    for (const QString& name : order) {
      // The winter solstice of December is the table's "DONG_ZHI"; its 冬至 is last December's.
      const auto solar = newYear.getJieQiSolar(name == QStringLiteral("冬至") ? QStringLiteral("DONG_ZHI") : name);
      if (!solar) continue;
      items.push_back(SolarTermItem{name, DateTime::local(solar->year, solar->month, solar->day), year});
    }
  } catch (const CalendarError& e) {
    logLine(QStringLiteral("获取") + QString::number(year) + QStringLiteral("年节气失败: ") + e.message());
  }
  return items;
}

std::vector<SolarTermItem> SolarTermManager::getSolarTermsForYearRange(int firstYear, int lastYear) const {
  std::vector<SolarTermItem> items;
  for (int year = firstYear; year <= lastYear; ++year) {
    std::vector<SolarTermItem> ofYear = getSolarTermsForYear(year);
    items.insert(items.end(), ofYear.begin(), ofYear.end());
  }
  return items;
}

std::vector<SolarTermItem> SolarTermManager::getUpcomingSolarTerms(int limit) const {
  const Clock& clock = _engine.clock();
  const int year = DateTime::now(clock).year();
  std::vector<SolarTermItem> upcoming;
  for (SolarTermItem& item : getSolarTermsForYearRange(year, year + 1)) {
    const qint64 days = item.daysFromNow(clock);
    if (days >= 0 && days <= 365) upcoming.push_back(std::move(item));
  }
  std::stable_sort(upcoming.begin(), upcoming.end(),
                   [](const SolarTermItem& a, const SolarTermItem& b) { return a.date.isBefore(b.date); });
  if (limit > 0 && static_cast<std::size_t>(limit) < upcoming.size()) upcoming.resize(static_cast<std::size_t>(limit));
  return upcoming;
}

std::shared_ptr<CalendarEvent> SolarTermManager::solarTermEvent(const SolarTermItem& term, quint32 color) {
  CalendarEventFields fields;
  fields.id = QStringLiteral("solar_term_%1_%2").arg(term.year).arg(term.name);
  fields.title = term.name;
  fields.description = QStringLiteral("二十四节气：") + term.name;
  fields.categoryId = QStringLiteral("default_category_solar_term");
  fields.color = color;
  fields.allDay = true;
  fields.start = term.date;
  fields.end = term.date;
  return std::make_shared<CalendarEvent>(std::move(fields));
}

QList<std::shared_ptr<CalendarEvent>> SolarTermManager::getSolarTermEvents(int firstYear, int lastYear) const {
  QList<std::shared_ptr<CalendarEvent>> events;
  for (const SolarTermItem& term : getSolarTermsForYearRange(firstYear, lastYear)) events << solarTermEvent(term);
  return events;
}
