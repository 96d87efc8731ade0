#include "user/user_remote_settings.h"

namespace {

qint64 remoteInt(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end()) return 0;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number()) return qint64(it->get<double>());
  // Anything else is read as the digits of an integer: "1.9" is none.
  bool ok = false;
  const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

QString remoteText(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());  // a number's digits, a boolean's word
}

bool targetFlag(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const QString text = QString::fromStdString(it->get<std::string>()).trimmed().toLower();
    return text == u"1" || text == u"true" || text == u"yes";
  }
  return false;
}

}  // namespace

UserRemoteSettings UserRemoteSettings::fromJson(const Json& map) {
  UserRemoteSettings s;
  if (!map.is_object()) return s;
  s.emailNotify = int(remoteInt(map, "email_notify"));
  s.smsNotify = int(remoteInt(map, "sms_notify"));
  s.weixinNotify = int(remoteInt(map, "weixin_notify"));
  s.appNotify = int(remoteInt(map, "app_notify"));
  s.birthday = remoteText(map, "birthday");
  s.birthdayIsLunar = int(remoteInt(map, "birthday_is_lunar"));
  s.weixinCreateEventCategoryRemoteId = remoteInt(map, "weixin_create_event_category_remote_id");
  s.weixinCreateTodoListRemoteId = remoteInt(map, "weixin_create_todo_list_remote_id");
  s.weixinCreateTodoListName = remoteText(map, "weixin_create_todo_list_name");
  s.weixinCreateTodoPriority = int(remoteInt(map, "weixin_create_todo_priority"));
  return s;
}

Json UserRemoteSettings::toJson() const {
  return Json{{"email_notify", emailNotify},
              {"sms_notify", smsNotify},
              {"weixin_notify", weixinNotify},
              {"app_notify", appNotify},
              {"birthday", birthday.toStdString()},
              {"birthday_is_lunar", birthdayIsLunar},
              {"weixin_create_event_category_remote_id", weixinCreateEventCategoryRemoteId},
              {"weixin_create_todo_list_remote_id", weixinCreateTodoListRemoteId},
              {"weixin_create_todo_list_name", weixinCreateTodoListName.toStdString()},
              {"weixin_create_todo_priority", weixinCreateTodoPriority}};
}

UserNotificationTargets UserNotificationTargets::fromJson(const Json& map) {
  UserNotificationTargets t;
  if (!map.is_object()) return t;
  t.emailBound = targetFlag(map, "email_bound");
  t.weixinBound = targetFlag(map, "weixin_bound");
  t.weixinMpSubscribed = targetFlag(map, "weixin_mp_subscribed");
  return t;
}

Json UserNotificationTargets::toJson() const {
  return Json{{"email_bound", emailBound}, {"weixin_bound", weixinBound}, {"weixin_mp_subscribed", weixinMpSubscribed}};
}

std::optional<DateTime> UserRemoteSettings::birthdayDate() const {
  const QString text = birthday.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(text);
  if (!parsed) return std::nullopt;
  const DateTime local = parsed->isUtc() ? parsed->toLocal() : *parsed;
  return DateTime::local(local.year(), local.month(), local.day());
}
