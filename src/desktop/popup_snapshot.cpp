#include "desktop/popup_snapshot.h"

bool isUsablePopupSnapshot(const Json& snapshot) {
  if (!snapshot.is_object()) return false;
  const auto settings = snapshot.find("settings");
  const auto events = snapshot.find("events");
  const auto todos = snapshot.find("todos");
  return settings != snapshot.end() && settings->is_object() && !settings->empty() && events != snapshot.end() &&
         events->is_array() && todos != snapshot.end() && todos->is_array();
}

PopupSnapshotAnswer loadPopupSnapshot(const QString& dataRevision, const std::function<Json()>& weatherExporter,
                                      const Json& arguments, const QString& weatherRevision,
                                      const std::function<Json()>& buildSnapshot) {
  const Json args = arguments.is_object() ? arguments : Json::object();
  const auto given = [&](const char* key) -> std::optional<QString> { return json::optString(args, key); };
  const bool dataChanged = given("dataRevision") != std::optional<QString>(dataRevision);
  const bool weatherChanged = given("weatherRevision") != std::optional<QString>(weatherRevision);
  if (!dataChanged && !weatherChanged) return {Json{{"unchanged", true}}, {}};
  if (!dataChanged)
    return {Json{{"weather", weatherExporter ? weatherExporter() : Json::object()},
                 {"dataRevision", dataRevision},
                 {"weatherRevision", weatherRevision}},
            {}};
  Json snapshot = buildSnapshot ? buildSnapshot() : Json();
  if (!isUsablePopupSnapshot(snapshot)) return {std::nullopt, QStringLiteral("Popup snapshot is unavailable")};
  snapshot["dataRevision"] = dataRevision;
  snapshot["weatherRevision"] = weatherRevision;
  return {std::move(snapshot), {}};
}
