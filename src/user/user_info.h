#pragma once

#include <QString>

// The signed-in user's record, as far as the session needs it.
struct UserInfo {
  qint64 id = 0;
  QString nickName;
  QString email;
  QString phone;
  QString headUrl;  // the avatar picture's address; may be empty
  QString weixinId;  // blank when no WeChat account is bound
  bool operator==(const UserInfo&) const = default;
};
