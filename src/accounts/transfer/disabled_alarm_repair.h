#pragma once

#include "utils/json.h"

#include <optional>

// Earlier versions read an alarm whose ACTION is NONE (a disabled alarm) like a
// display alarm. A journal entry of a move from a CalDAV calendar, prepared
// under that reading and not yet written anywhere, would find its recorded
// events carrying a reminder the source no longer yields and stop. This gives
// such an entry back with the reminders the current reading gives, and none
// for every other entry. Pure: the entry is not changed, and no failure leaves it.
[[nodiscard]] std::optional<Json> repairDisabledAlarmTransferDraft(const Json& entry);
