#pragma once

#include "calendar/event/event_reminder.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>

// The reminders of an item pulled from the cloud, laid over the local ones so
// that settings the server copy does not carry survive: a server copy written
// by a client that does not know "continuous", "description", "repeatCount" or
// "repeatInterval" never clears them. The keys a pulled reminder keeps are those
// its entry in the server row's `ext_data.reminders` (an object or JSON text of
// one) carries. None when `pulled` is none; with `error` set when `ext_data`
// or its reminders are text that is no JSON, or a reminder does not read.
[[nodiscard]] std::optional<QList<EventReminder>> preserveSyncedReminderSettings(
    const std::optional<QList<EventReminder>>& local, const std::optional<QList<EventReminder>>& pulled,
    const Json& serverRow, QString* error = nullptr);
