#include "calendar/calendar_filter_text.h"

#include "calendar/event/calendar_registry.h"
#include "engine/engine.h"

#include <QStringList>

#include <algorithm>

QString calendarFilterBannerText(Engine& engine, const QSet<QString>& categoryIds) {
  if (categoryIds.isEmpty()) return {};
  const auto& registry = calendarRegistry(engine);
  QStringList names;
  QSet<QString> named;
  for (const CalendarAccount& account : registry.accounts())
    for (const CalendarCategory& c : account.calendars)
      if (categoryIds.contains(c.id) && !named.contains(c.id)) {
        named.insert(c.id);
        names << (registry.getCategory(c.id) ? registry.getCategory(c.id)->name : c.name);
      }
  QStringList unknown;
  for (const QString& id : categoryIds)
    if (!named.contains(id)) unknown << id;
  std::sort(unknown.begin(), unknown.end());
  names += unknown;
  return (categoryIds.size() == 1 ? QStringLiteral("仅显示: ") : QStringLiteral("筛选中: ")) +
         names.join(QStringLiteral(" · "));
}
