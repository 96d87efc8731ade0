#pragma once

#include "calendar/event/calendar_item.h"

// The copyWith of every item kind, for the fields all items have: a given
// value replaces the field, one left out keeps it. A new zone given without
// its definition drops the old zone's definition.
template <class Changes>
void applyCommonItemChanges(CalendarItemFields& f, const Changes& c, const CalendarItem& from) {
  const auto set = [](auto& field, const auto& value) {
    if (value) field = *value;
  };
  set(f.id, c.id);
  set(f.categoryId, c.categoryId);
  set(f.title, c.title);
  if (c.description) f.description = c.description;
  if (c.location) f.location = c.location;
  if (c.start) f.start = c.start;
  if (c.startTimezone) {
    if (!c.startTimezoneDefinition && c.startTimezone != from.startTimezone) f.startTimezoneDefinition.reset();
    f.startTimezone = c.startTimezone;
  }
  if (c.startTimezoneDefinition) f.startTimezoneDefinition = c.startTimezoneDefinition;
  if (c.end) f.end = c.end;
  if (c.endTimezone) {
    if (!c.endTimezoneDefinition && c.endTimezone != from.endTimezone) f.endTimezoneDefinition.reset();
    f.endTimezone = c.endTimezone;
  }
  if (c.endTimezoneDefinition) f.endTimezoneDefinition = c.endTimezoneDefinition;
  set(f.allDay, c.allDay);
  if (c.recurrence) f.recurrence = c.recurrence;
  if (c.exDates) f.exDates = c.exDates;
  if (c.reminders) f.reminders = c.reminders;
  if (c.color) f.color = c.color;
  if (c.specialData) f.specialData = c.specialData;
  set(f.star, c.star);
  set(f.remoteId, c.remoteId);
  if (c.createdAt) f.createdAt = c.createdAt;
  if (c.updatedAt) f.updatedAt = c.updatedAt;
  if (c.deletedAt) f.deletedAt = c.deletedAt;
  set(f.syncStatus, c.syncStatus);
  set(f.syncRetryCount, c.syncRetryCount);
  if (c.lastSyncAttempt) f.lastSyncAttempt = c.lastSyncAttempt;
  if (c.syncError) f.syncError = c.syncError;
}
