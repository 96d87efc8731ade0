#pragma once

#include "sync/pull/pull_run.h"

#include <optional>

// A pulled row's "data" when it is non-empty text: the JSON object it holds.
// None for any other value (absent, empty, already an object): such a row
// stays staged without a failure line. Throws PullError when the text is not
// JSON or not an object.
[[nodiscard]] inline std::optional<Json> pulledDataObject(const Json& data) {
  if (!data.is_string() || data.get_ref<const std::string&>().empty()) return std::nullopt;
  QString error;
  std::optional<Json> object = json::parse(data.get_ref<const std::string&>(), &error);
  if (!object) throw PullError(error);
  if (!object->is_object()) throw PullError(QStringLiteral("云同步数据不是对象"));
  return object;
}
