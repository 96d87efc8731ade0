#include "sync/transport/reminder_compatibility.h"

namespace {

// An object, or JSON text of one; `ok` false for text that is no JSON.
Json reminderCompatObject(const Json& value, bool& ok, bool wantList) {
  ok = true;
  if (value.is_string()) {
    const auto parsed = json::parse(std::string_view(value.get_ref<const std::string&>()));
    if (!parsed) {
      ok = false;
      return Json();
    }
    return *parsed;
  }
  (void)wantList;
  return value;
}

}  // namespace

std::optional<QList<EventReminder>> preserveSyncedReminderSettings(const std::optional<QList<EventReminder>>& local,
                                                                   const std::optional<QList<EventReminder>>& pulled,
                                                                   const Json& serverRow, QString* error) {
  if (!pulled || pulled->isEmpty()) return pulled;
  bool ok = true;
  const Json ext = serverRow.is_object() && serverRow.contains("ext_data")
                       ? reminderCompatObject(serverRow.at("ext_data"), ok, false)
                       : Json();
  if (!ok) {
    if (error) *error = QStringLiteral("ext_data is not JSON");
    return std::nullopt;
  }
  Json sources = Json::array();
  if (ext.is_object() && ext.contains("reminders")) {
    sources = reminderCompatObject(ext.at("reminders"), ok, true);
    if (!ok) {
      if (error) *error = QStringLiteral("ext_data.reminders is not JSON");
      return std::nullopt;
    }
  }
  Json maps = Json::array();
  for (qsizetype i = 0; i < pulled->size(); ++i) {
    Json map = pulled->at(i).toJson();
    const Json source = sources.is_array() && size_t(i) < sources.size() && sources[size_t(i)].is_object()
                            ? sources[size_t(i)]
                            : Json::object();
    for (const char* key : {"continuous", "description", "repeatCount", "repeatInterval"})
      if (!source.contains(key)) map.erase(key);
    maps.push_back(std::move(map));
  }
  try {
    return EventReminder::mergeUpdate(local, maps);
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return std::nullopt;
  }
}
