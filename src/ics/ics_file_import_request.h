#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// One .ics file that the host handed over: its path in the host's import
// cache, with the display name and origin when known.
struct IcsFileImportRequest {
  QString path;
  std::optional<QString> name;
  std::optional<QString> sourceUri;

  // Where the file came from when known, else its path: repeated opens of
  // one file share this key.
  [[nodiscard]] QString dedupeKey() const { return sourceUri && !sourceUri->isEmpty() ? *sourceUri : path; }

  // A request from a channel map {"path", "name", "sourceUri"}; none unless
  // the value is a map with a non-blank path.
  static std::optional<IcsFileImportRequest> fromChannelValue(const Json& value);
  [[nodiscard]] Json toChannelValue() const;

  bool operator==(const IcsFileImportRequest&) const = default;
};
