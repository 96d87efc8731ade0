#include "user/user_info.h"

#include "time/date_time.h"

#include <cmath>

namespace {

// The first key present and not null; null when none.
const Json* userInfoField(const Json& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = map.find(key);
    if (it != map.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

QString userInfoText(const Json& map, std::initializer_list<const char*> keys) {
  const Json* value = userInfoField(map, keys);
  if (!value) return {};
  if (value->is_string()) return json::toQ(value->get<std::string>());
  return json::toQ(value->dump());  // a number becomes its digits
}

// Absent or null: 0; an integer: itself; anything else makes the record unreadable.
std::optional<qint64> userInfoInteger(const Json& map, const char* key) {
  const Json* value = userInfoField(map, {key});
  if (!value) return 0;
  if (!value->is_number_integer()) return std::nullopt;
  return value->get<qint64>();
}

bool userInfoOneOrTrue(const Json& map, const char* key) {
  const Json* value = userInfoField(map, {key});
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  return value->is_number_integer() && value->get<qint64>() == 1;
}

qint64 secondsOf(qint64 value) {
  if (value <= 10'000'000'000LL) return value;
  return qint64(std::llround(double(value) / 1000.0));  // milliseconds, half away from zero
}

}  // namespace

qint64 UserInfo::_parseTime(const Json& value) {
  if (value.is_number_integer()) return secondsOf(value.get<qint64>());
  if (!value.is_string()) return 0;
  const QString text = json::toQ(value.get<std::string>()).trimmed();
  if (text.isEmpty()) return 0;
  bool ok = false;
  const qint64 number = text.toLongLong(&ok);
  if (ok) return secondsOf(number);
  const auto parsed = DateTime::parseIso8601(text);
  if (!parsed) return 0;
  return parsed->microsecondsSinceEpoch() / 1'000'000;
}

std::optional<UserInfo> UserInfo::fromJson(const Json& map) {
  if (!map.is_object()) return std::nullopt;
  const auto id = userInfoInteger(map, "id");
  const auto loginCount = userInfoInteger(map, "login_count");
  if (!id || !loginCount) return std::nullopt;
  UserInfo u;
  u.id = *id;
  u.nickName = userInfoText(map, {"nick_name"});
  u.headUrl = userInfoText(map, {"headimgurl", "head_url"});
  u.phone = userInfoText(map, {"phone"});
  u.phoneVerified = userInfoOneOrTrue(map, "phone_verified");
  u.email = userInfoText(map, {"email"});
  u.emailVerified = userInfoOneOrTrue(map, "email_verified");
  if (map.contains("qq")) u.qq = userInfoText(map, {"qq"});
  const auto time = [&](std::initializer_list<const char*> keys) {
    const Json* value = userInfoField(map, keys);
    return value ? _parseTime(*value) : 0;
  };
  u.createTime = time({"create_time", "create_time_unix", "create_time_ts"});
  u.loginTime = time({"login_time", "last_login_time", "login_time_unix"});
  u.ip = userInfoText(map, {"ip"});
  u.deviceId = userInfoText(map, {"device_id"});
  u.weixinId = userInfoText(map, {"union_id", "weixin_id"});
  u.loginCount = *loginCount;
  const Json* hasPassword = userInfoField(map, {"has_password"});
  u.hasPassword = hasPassword && hasPassword->is_boolean() && hasPassword->get<bool>();
  return u;
}

Json UserInfo::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["nick_name"] = json::toStd(nickName);
  out["head_url"] = json::toStd(headUrl);
  out["phone"] = json::toStd(phone);
  out["phone_verified"] = phoneVerified;
  out["email"] = json::toStd(email);
  out["email_verified"] = emailVerified;
  out["qq"] = qq ? Json(json::toStd(*qq)) : Json(nullptr);
  out["create_time"] = createTime;
  out["login_time"] = loginTime;
  out["ip"] = json::toStd(ip);
  out["device_id"] = json::toStd(deviceId);
  out["weixin_id"] = json::toStd(weixinId);
  out["login_count"] = loginCount;
  out["has_password"] = hasPassword;
  return out;
}

Json UserInfo::toStoredJson() const {
  Json out = toJson();
  out.erase("has_password");
  out.erase("qq");
  out["qq"] = json::toStd(qq.value_or(QString()));  // last, and a text
  return out;
}

UserInfo UserInfo::demo(const QString& identifier, qint64 nowSeconds) {
  UserInfo u;
  u.id = -20260318;
  u.nickName = QStringLiteral("演示账号");
  u.email = identifier;
  u.emailVerified = true;
  u.createTime = nowSeconds;
  u.loginTime = nowSeconds;
  u.ip = QStringLiteral("127.0.0.1");
  u.deviceId = QStringLiteral("demo-local-device");
  u.loginCount = 1;
  return u;
}

int UserInfo::boundLoginMethodCount() const {
  int count = 0;
  for (const QString& method : {phone, email, weixinId, qq.value_or(QString())})
    if (!method.trimmed().isEmpty()) ++count;
  return count;
}
