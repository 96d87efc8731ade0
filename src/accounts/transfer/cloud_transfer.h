#pragma once

#include "calendar/event/calendar_event.h"
#include "utils/json.h"

#include <QList>
#include <QString>

// What a move between accounts reads alike from the JSON calendar services
// (Google's Calendar API, Microsoft Graph): members of their event objects and
// the excluded days of a series.

// The statuses a create is answered with.
inline const QList<int> kCloudCreated{200, 201};

[[nodiscard]] bool cloudPresent(const Json& object, const char* key);
// A member's text form: a text as it stands, another value as JSON, absent or null empty.
[[nodiscard]] QString cloudText(const Json& object, const char* key);
[[nodiscard]] bool cloudTrue(const Json& object, const char* key);
[[nodiscard]] bool cloudFalse(const Json& object, const char* key);
// The member, or null when absent.
[[nodiscard]] const Json& cloudMember(const Json& object, const char* key);

// The day key as a date.
[[nodiscard]] DateTime cloudDayDate(const QString& day);
// Adds the day to the master's excluded dates (once).
void cloudExclude(CalendarEvent& master, const QString& day);
[[nodiscard]] bool cloudExcludes(const CalendarEvent& master, const QString& day);
// A detached copy without repeat rule and excluded dates (an occurrence's own body).
[[nodiscard]] CalendarEvent cloudWithoutRule(const CalendarEvent& event);

// Refuses what a move cannot carry over of any service's event: attendees, an
// organizer who is someone else (`foreignOrganizer`), attachments, an online meeting.
void cloudRefuseShared(const Json& object, bool foreignOrganizer);
