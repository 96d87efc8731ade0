#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_item.h"
#include "calendar/event/event_recurrence_description.h"
#include "calendar/event/lunar_helper.h"
#include "utils/log.h"
#include "time/utils_labels.h"
#include "time/utils_wall_clock.h"

#include <cstdlib>

namespace {

QString clockText(const DateTime& value, bool allDay) { return allDay ? QString() : Utils::formatTimePart(value); }

QString masterIdOf(const QString& id) { return id.section(QStringLiteral("__"), 0, 0); }

}  // namespace

QString CalendarItem::formatDisplayScheduleRange(Engine& engine) const {
  if (!start) return QString();
  Utils::ScheduleRangeOptions zones;
  zones.startTimezone = startTimezone.value_or(QString());
  zones.startTimezoneDefinition = startTimezoneDefinition.value_or(QString());
  zones.endTimezone = endTimezone.value_or(QString());
  zones.endTimezoneDefinition = endTimezoneDefinition.value_or(QString());
  return formatDisplayScheduleRangeForValues(engine, *start, end.value_or(*start), allDay, isLunar(), zones);
}

QString CalendarItem::formatDisplayScheduleRangeForValues(Engine& engine, const DateTime& start, const DateTime& end,
                                                          bool allDay, bool lunar,
                                                          const Utils::ScheduleRangeOptions& zones) {
  if (!lunar) return Utils::formatScheduleRange(engine, start, end, allDay, zones);
  // Lunar dates are kept as local dates and clocks: shown without conversion.
  const QString startLabel = formatLunarDateLabel(start);
  if (isSameDay(start, end)) {
    if (allDay) return startLabel;
    if (Utils::isSameDisplayedMinute(start, end)) return startLabel + u' ' + clockText(start, allDay);
    return startLabel + u' ' + clockText(start, allDay) + QStringLiteral(" - ") + clockText(end, allDay);
  }
  const QString endLabel = formatLunarDateLabel(end);
  if (allDay) return startLabel + QStringLiteral(" - ") + endLabel;
  return startLabel + u' ' + clockText(start, allDay) + QStringLiteral(" - ") + endLabel + u' ' +
         clockText(end, allDay);
}

QString CalendarItem::formatLunarDateLabel(const DateTime& date) {
  const auto lunar = LunarHelper::solarToLunar(date.year(), date.month(), date.day());
  if (!lunar) return QString();
  return QStringLiteral("农历") + QString::number(lunar->year) + u'年' +
         (lunar->isLeap() ? QStringLiteral("闰") : QString()) +
         CalendarManager::getLunarMonthInChinese(std::abs(lunar->month)) +
         CalendarManager::getLunarDayInChinese(lunar->day) + QStringLiteral(" 周") +
         Utils::weekdayName(date.weekday());
}

QString CalendarItem::getRecurrenceDescription(const SeriesMasterLookup& findMaster) const {
  logLine(QStringLiteral("获取重复规则描述 for id=") + id + QStringLiteral(", specialData=") +
          (specialData ? json::dump(specialData->toJson()) : QStringLiteral("null")) + QStringLiteral(", isLunar=") +
          (isLunar() ? QStringLiteral("true") : QStringLiteral("false")));
  // The item itself when it carries the rule, else its stored master.
  const CalendarItem* source = this;
  std::shared_ptr<const CalendarItem> master;
  if (!recurrence) {
    if (findMaster) master = findMaster(masterIdOf(id));
    source = master.get();
  }
  const std::optional<EventRecurrence>& rule = recurrence ? recurrence : master ? master->recurrence : recurrence;
  if (!rule) return QStringLiteral("单次");
  const std::optional<DateTime>& baseStart = source && source->start ? source->start : start;
  const std::optional<SpecialEventData>& data = source && source->specialData ? source->specialData : specialData;
  if (source && source->start && isSeriesInstance() && data && data->isLunar) {
    logLine(QStringLiteral("🔍 农历子实例使用主事件日期: instanceId=") + id + QStringLiteral(", baseStart=") +
            QString::number(source->start->year()) + u'-' + QString::number(source->start->month()) + u'-' +
            QString::number(source->start->day()));
  }
  return EventRecurrenceDescription::toDescription(*rule, baseStart, data);
}
