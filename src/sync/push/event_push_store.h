#pragma once

#include "calendar/event/calendar_event.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class Engine;

// What a push of an event writes back into the event store, into the event as
// it stands there now (nothing when it is gone), without queueing it again or
// touching its timestamps: the identifiers the remote side assigned, or the
// event's sync state.
QCoro::Task<> eventPushStoreIdentity(Engine& engine, CalendarEvent pushed);
QCoro::Task<> eventPushStoreStatus(Engine& engine, QString id, SyncStatus status, std::optional<QString> error);
