#include "calendar/calendar_drafts.h"

#include "calendar/event/event_form_defaults.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QUuid>

namespace CalendarDrafts {

namespace {

std::shared_ptr<CalendarEvent> newDraft(Engine& engine) {
  auto draft = std::make_shared<CalendarEvent>();
  draft->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  draft->categoryId = resolveDefaultEventCategoryId(engine);
  draft->isDraft = true;
  draft->title = QString();
  draft->color = draftColor;
  return draft;
}

DateTime draftDay(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }

}  // namespace

std::shared_ptr<CalendarEvent> timed(Engine& engine, const DateTime& start, const DateTime& end) {
  auto draft = newDraft(engine);
  draft->start = start;
  draft->end = end;
  return draft;
}

std::shared_ptr<CalendarEvent> allDay(Engine& engine, const DateTime& first, const DateTime& last) {
  auto draft = newDraft(engine);
  const bool reversed = first.isAfter(last);
  draft->start = draftDay(reversed ? last : first);
  draft->end = draftDay(reversed ? first : last);
  draft->allDay = true;
  if (auto reminder = resolveAllDayReminder(engine.get<SettingsManager>()))
    draft->reminders = QList<EventReminder>{*reminder};
  return draft;
}

}  // namespace CalendarDrafts
