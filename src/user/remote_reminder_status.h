#pragma once

#include <QString>

#include <optional>

// Whether the service may remind the user on its own channels, as a reminder or
// push reply of the sync service tells it.
struct RemoteReminderStatus {
  bool enabled = true;
  std::optional<int> errcode;
  std::optional<QString> errmsg;
  bool operator==(const RemoteReminderStatus&) const = default;
};
