#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// The signed-in user's record. The service is loose about types (numbers as
// numbers, booleans or digit text; times in seconds, milliseconds or date text),
// so reading is tolerant and never fails on a missing key.
struct UserInfo {
  qint64 id = 0;
  QString nickName;
  QString email;
  QString phone;
  QString headUrl;   // the avatar picture's address; may be empty
  QString weixinId;  // blank when no WeChat account is bound
  bool phoneVerified = false;
  bool emailVerified = false;
  std::optional<QString> qq;  // none when the service never sent the key
  qint64 createTime = 0;      // seconds since the epoch
  qint64 loginTime = 0;       // seconds since the epoch
  QString ip;
  QString deviceId;
  qint64 loginCount = 0;
  bool hasPassword = false;

  // The login methods bound, 0 to 4: the phone, the e-mail, the messenger and the
  // QQ identifier that are not blank. QQ counts although nothing signs in with it.
  [[nodiscard]] int boundLoginMethodCount() const;

  // None when "id" or "login_count" holds something other than an integer: the
  // record is then unreadable as a whole.
  [[nodiscard]] static std::optional<UserInfo> fromJson(const Json& map);
  // Every field, for the popup window.
  [[nodiscard]] Json toJson() const;
  // The form kept in the preferences: no "has_password" (the next refresh brings
  // it) and "qq" always a text. Its "id" comes first: other stores read it.
  [[nodiscard]] Json toStoredJson() const;
  // The local demo account's record, dated `nowSeconds`.
  [[nodiscard]] static UserInfo demo(const QString& identifier, qint64 nowSeconds);
  // A time as the service sends it, in whole seconds; 0 when unreadable.
  [[nodiscard]] static qint64 _parseTime(const Json& value);
  bool operator==(const UserInfo&) const = default;
};
