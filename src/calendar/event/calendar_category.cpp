#include "calendar/event/calendar_category.h"

namespace calendar_category_detail {

[[noreturn]] void failCategory(const QString& message) { throw CalendarCategoryFormatError(message); }

QString requiredText(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_string()) failCategory(QStringLiteral("calendar category: \"%1\" must be text").arg(key));
  return json::toQ(it->get<std::string>());
}

// Text or null; anything else fails the read.
std::optional<QString> textOrNull(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) failCategory(QStringLiteral("calendar category: \"%1\" must be text or null").arg(key));
  return json::toQ(it->get<std::string>());
}

// The value's text form, for keys read leniently.
QString textForm(const Json& v) {
  if (v.is_string()) return json::toQ(v.get<std::string>());
  return json::toQ(v.dump());
}

std::optional<QString> lenientText(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  return textForm(*it);
}

// Only the number 1 is true (1 and 1.0 alike; a JSON true is not).
bool isOne(const Json& map, const char* key) {
  auto it = map.find(key);
  return it != map.end() && it->is_number() && it->get<double>() == 1.0;
}

std::optional<DateTime> dateOrAbsent(const Json& map, const char* key) {
  const auto text = textOrNull(map, key);
  return text ? DateTime::parseIso8601(*text) : std::nullopt;
}

std::optional<qint64> integerOf(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  bool ok = false;
  const qint64 n = textForm(v).trimmed().toLongLong(&ok);
  return ok ? std::optional(n) : std::nullopt;
}

}  // namespace calendar_category_detail

QString subscriptionReminderModeName(SubscriptionReminderMode mode) {
  return mode == SubscriptionReminderMode::ovDefault ? QStringLiteral("ovDefault") : QStringLiteral("source");
}

QString subscriptionReminderModeLabel(SubscriptionReminderMode mode) {
  return mode == SubscriptionReminderMode::ovDefault ? QStringLiteral("默认提醒") : QStringLiteral("源提醒");
}

CalendarCategory::CalendarCategory(QString id_, QString accountId_, QString name_, bool isEnabled_, bool isWritable_)
    : id(std::move(id_)), accountId(std::move(accountId_)), name(std::move(name_)), isEnabled(isEnabled_),
      isWritable(isWritable_) {}

Json CalendarCategory::toJson() const {
  auto nullable = [](const std::optional<QString>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["accountId"] = accountId;
  j["remoteId"] = remoteId;
  j["subscriptionReminderMode"] = subscriptionReminderModeName(subscriptionReminderMode);
  j["isWritable"] = isWritable ? 1 : 0;
  j["isEnabled"] = isEnabled ? 1 : 0;
  j["isDeletable"] = isDeletable ? 1 : 0;
  j["isSystem"] = isSystem ? 1 : 0;
  j["ctag"] = nullable(ctag);
  j["calDavSyncToken"] = nullable(calDavSyncToken);
  j["googleSyncToken"] = nullable(googleSyncToken);
  if (googleDefaultReminders) j["googleDefaultReminders"] = reminders::toJsonList(*googleDefaultReminders);
  j["color"] = qint64(color);
  if (listedColor) j["listedColor"] = qint64(*listedColor);
  j["calendarUrl"] = calendarUrl.value_or(QString());
  const Json meta = toSyncMetaJson();
  for (const auto& [k, v] : meta.items()) j[k] = v;  // "remoteId" keeps its place
  return j;
}

CalendarCategory CalendarCategory::fromJson(const Json& map, const DateTime& now) {
  using namespace calendar_category_detail;
  if (!map.is_object()) failCategory(QStringLiteral("calendar category: a map is expected"));
  CalendarCategory c;
  c.id = requiredText(map, "id");
  c.name = requiredText(map, "name");
  c.accountId = requiredText(map, "accountId");
  c.remoteId = lenientText(map, "remoteId").value_or(QString());
  const QString mode = lenientText(map, "subscriptionReminderMode").value_or(QString()).trimmed();
  c.subscriptionReminderMode =
      mode == QLatin1String("ovDefault") ? SubscriptionReminderMode::ovDefault : SubscriptionReminderMode::source;
  c.isWritable = isOne(map, "isWritable");
  c.isEnabled = isOne(map, "isEnabled");
  c.isDeletable = isOne(map, "isDeletable");
  c.isSystem = isOne(map, "isSystem");
  c.ctag = textOrNull(map, "ctag");
  c.calDavSyncToken = lenientText(map, "calDavSyncToken");
  c.googleSyncToken = lenientText(map, "googleSyncToken");
  if (auto it = map.find("googleDefaultReminders"); it != map.end() && !it->is_null()) {
    if (!it->is_array()) failCategory(QStringLiteral("calendar category: \"googleDefaultReminders\" must be a list"));
    QList<EventReminder> reminders;
    for (const Json& r : *it) {
      if (!r.is_object()) failCategory(QStringLiteral("calendar category: a reminder must be a map"));
      try {
        reminders << EventReminder::fromJson(r);
      } catch (const ReminderFormatError& e) {
        failCategory(QStringLiteral("calendar category: ") + QString::fromUtf8(e.what()));
      }
    }
    c.googleDefaultReminders = reminders;
  }
  if (auto it = map.find("color"); it != map.end() && !it->is_null())
    c.color = quint32(integerOf(*it).value_or(defaultColor));
  if (auto it = map.find("listedColor"); it != map.end() && !it->is_null())
    if (const auto v = integerOf(*it)) c.listedColor = quint32(*v);
  c.calendarUrl = textOrNull(map, "calendarUrl");
  c.createdAt = dateOrAbsent(map, "createdAt").value_or(now);
  c.updatedAt = dateOrAbsent(map, "updatedAt").value_or(now);
  c.setDeletedAt(dateOrAbsent(map, "deletedAt"));
  if (auto it = map.find("syncStatus"); it != map.end() && !it->is_null()) {
    const qint64 s = integerOf(*it).value_or(0);
    if (s < 0 || s > 4) failCategory(QStringLiteral("calendar category: syncStatus %1 is out of range").arg(s));
    c.syncStatus = SyncStatus(s);
  }
  if (auto it = map.find("syncRetryCount"); it != map.end() && !it->is_null())
    c.syncRetryCount = int(integerOf(*it).value_or(0));
  c.setLastSyncAttempt(dateOrAbsent(map, "lastSyncAttempt"));
  c.setSyncError(textOrNull(map, "syncError"));
  return c;
}
