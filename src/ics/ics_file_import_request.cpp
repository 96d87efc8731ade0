#include "ics/ics_file_import_request.h"

namespace {

// A map entry turned into text (numbers as written); empty when missing.
QString entryText(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

std::optional<QString> nonBlank(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<IcsFileImportRequest> IcsFileImportRequest::fromChannelValue(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const QString path = entryText(value, "path");
  if (path.trimmed().isEmpty()) return std::nullopt;
  return IcsFileImportRequest{path, nonBlank(entryText(value, "name")), nonBlank(entryText(value, "sourceUri"))};
}

Json IcsFileImportRequest::toChannelValue() const {
  Json j = Json::object();
  j["path"] = path;
  j["name"] = name ? Json(*name) : Json(nullptr);
  j["sourceUri"] = sourceUri ? Json(*sourceUri) : Json(nullptr);
  return j;
}
