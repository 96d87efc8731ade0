#include "sharing/calendar_share_preview.h"
#include "sharing/calendar_share_service.h"

#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_item.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "time/utils_wall_clock.h"

namespace {

QString sharePreviewTwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

QString calendarShareDialogKey(const CalendarItem& item) {
  // Without the item's kind (the basket's key has it): an item seen twice with
  // the same id and start is offered once, whatever kind it came as.
  QString identity = item.id.trimmed();
  if (identity.isEmpty()) identity = item.categoryId + QLatin1Char(':') + item.title.trimmed();
  return identity + QStringLiteral("::") + QString::number(item.start ? item.start->millisecondsSinceEpoch() : 0);
}

QString CalendarSharePreview::timeText(Engine& engine, const CalendarItem& item) {
  if (!item.start) return {};
  const auto& service = engine.get<CalendarShareService>();
  const DateTime start = service.shareDisplayStart(item);
  const QString day = QStringLiteral("%1月%2日").arg(start.month()).arg(start.day());
  if (item.allDay) return day + QStringLiteral(" 全天");
  QString text = day + QLatin1Char(' ') + sharePreviewTwoDigits(start.hour()) + QLatin1Char(':') +
                 sharePreviewTwoDigits(start.minute());
  if (item.end) {
    const DateTime end = service.shareDisplayEnd(item);
    const bool sameMinute = end.year() == start.year() && end.month() == start.month() && end.day() == start.day() &&
                            end.hour() == start.hour() && end.minute() == start.minute();
    if (!sameMinute)
      text += QStringLiteral(" - ") + sharePreviewTwoDigits(end.hour()) + QLatin1Char(':') + sharePreviewTwoDigits(end.minute());
  }
  return text;
}

QString CalendarSharePreview::categoryLabel(Engine& engine, const CalendarItem& item) {
  if (dynamic_cast<const TodoItem*>(&item)) return QStringLiteral("待办");
  switch (item.specialData ? item.specialData->type : SpecialEventType::none) {
    case SpecialEventType::birthday: return QStringLiteral("生日");
    case SpecialEventType::anniversary: return QStringLiteral("纪念日");
    case SpecialEventType::countdown: return QStringLiteral("倒数日");
    case SpecialEventType::none: break;
  }
  // The built-in calendars and the rest are named as the share names them.
  return engine.get<CalendarShareService>().categoryNameForShare(item);
}

CalendarSharePreview CalendarSharePreview::of(Engine& engine, const CalendarItem& item,
                                              const CalendarSharePermissions& permissions) {
  CalendarSharePreview p;
  p.title = engine.get<CalendarShareService>().shareDisplayTitle(item);
  p.tag = categoryLabel(engine, item);
  QStringList meta;
  if (const QString time = timeText(engine, item); !time.isEmpty()) meta << time;
  const QString location = item.location ? item.location->trimmed() : QString();
  if (permissions.showLocation && !location.isEmpty()) meta << location;
  p.meta = meta.join(QStringLiteral(" · "));
  if (permissions.showNotes) p.notes = item.description.value_or(QString()).trimmed();
  p.accent = engine.get<CalendarShareService>().previewAccentOf(item);
  return p;
}
