#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QString>

#include <optional>

// The user's settings kept by the account service: the reminder channels and the
// defaults of events and to-dos created through the WeChat official account.
// Reading takes booleans, numbers or numeric text; a missing key reads as 0 or "".
struct UserRemoteSettings {
  int emailNotify = 0;
  int smsNotify = 0;
  int weixinNotify = 0;
  int appNotify = 0;
  QString birthday;
  int birthdayIsLunar = 0;
  qint64 weixinCreateEventCategoryRemoteId = 0;  // 0: none
  qint64 weixinCreateTodoListRemoteId = 0;       // 0: none
  QString weixinCreateTodoListName;              // "": none
  int weixinCreateTodoPriority = 0;

  [[nodiscard]] static UserRemoteSettings fromJson(const Json& map);
  [[nodiscard]] Json toJson() const;
  // The birthday as a local midnight; none when empty or unreadable.
  [[nodiscard]] std::optional<DateTime> birthdayDate() const;
  bool operator==(const UserRemoteSettings&) const = default;
};

// The channels through which the account service can reach the user. Reading takes
// booleans, non-zero numbers and "1", "true", "yes" in any case; anything else is false.
struct UserNotificationTargets {
  bool emailBound = false;
  bool weixinBound = false;
  bool weixinMpSubscribed = false;

  [[nodiscard]] static UserNotificationTargets fromJson(const Json& map);
  [[nodiscard]] Json toJson() const;
  bool operator==(const UserNotificationTargets&) const = default;
};
