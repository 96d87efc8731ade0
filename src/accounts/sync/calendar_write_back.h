#pragma once

#include "sync/engine/sync_queue_manager.h"

#include <QCoro/QCoroTask>

#include <memory>

class Engine;
struct CalendarAccount;

// One change of an event of another account's calendar written back through
// the provider of the account's kind; the identifiers the remote side assigns
// go into `event` and the stored event. Stale when the sync queue went meanwhile.
QCoro::Task<SyncOutcome> writeBackEvent(Engine& engine, SyncOperationType operation, CalendarEvent& event,
                                        std::shared_ptr<const CalendarAccount> account, CalendarCategory category);
