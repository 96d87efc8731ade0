#pragma once

#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>

// What the popup window gets for "getPopupData", given its last revisions: either
// {"unchanged": true}, the weather part only, or a full snapshot with both
// revisions added. A full snapshot that cannot be built (settings not a non-empty
// map, events or to-dos not lists) is an error, so the popup keeps what it has.
struct PopupSnapshotAnswer {
  std::optional<Json> value;
  QString error;  // "Popup snapshot is unavailable" when there is no value
};

[[nodiscard]] PopupSnapshotAnswer loadPopupSnapshot(const QString& dataRevision,
                                                    const std::function<Json()>& weatherExporter, const Json& arguments,
                                                    const QString& weatherRevision,
                                                    const std::function<Json()>& buildSnapshot);
// Whether a built snapshot can be handed out.
[[nodiscard]] bool isUsablePopupSnapshot(const Json& snapshot);
